// Items in saves: every kind written and read back in the binary and the XML form, with plus
// values and interactive pieces; older streams carry nothing; a damaged or mismatched record
// fails the read; an item saved while shrinking loads as used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/game/inventory/VyAparatusInventoryItem.h"
#include "source/game/inventory/VyGroupInventoryItem.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "tests/game/inventory/InventoryTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Each item is saved by its own serializeBinary or serializeXml, and the same call writes or reads
// according to how the helper has set up the stream or archive. Binary records pass through one
// file in the scratch folder, so a read gets whatever was written there last, while the XML form
// passes from writer to reader as a string. The tests put state into one item, read its record
// into another item and compare the two. Items with pieces must be built with the same pieces
// first, because reading fills in an item and does not create one.
class ItemSaves : public InventoryTest {
protected:
    // The version is fixed by beginWrite before the item is serialized, and the file is opened
    // only afterwards. The item's own result is tested last, so a failed item still has its file
    // opened and closed before false is returned.
    bool writeBinary(VyInventoryItem* item, std::int32_t version = SAVE_STREAM_VERSION) {
        VySaveStream stream(content());
        if (!stream.beginWrite(version))
            return false;
        const bool ok = item->serializeBinary(&stream);
        return stream.openWrite(path().c_str()) && stream.close() && ok;
    }
    // No version is passed in, as the stream has only the file to learn it from. False means
    // either that the file would not open or that the item refused its record.
    bool readBinary(VyInventoryItem* item) {
        VySaveStream stream(content());
        if (!stream.openRead(path().c_str()))
            return false;
        const bool ok = item->serializeBinary(&stream);
        stream.close();
        return ok;
    }
    // The item's node "item" as a save prints it.
    std::string writeXml(VyInventoryItem* item) {
        VySaveArchive archive(content());
        archive.writing = 1;
        // The current node has to be set before the item is serialized. readXml looks up the same
        // name "item", so the two must change together.
        archive.currentNode = archive.globalDocument.append_child("item");
        item->serializeXml(&archive);
        return VySaveArchive::printDocument(archive.globalDocument);
    }
    bool readXml(VyInventoryItem* item, const std::string& xml) {
        VySaveArchive archive(content());
        if (!VySaveArchive::parseDocument(&archive.globalDocument, xml.data(), xml.size()))
            return false;
        archive.reading = 1;
        archive.currentNode = archive.globalDocument.child("item");
        return item->serializeXml(&archive);
    }
    std::string path() const { return folder.path() + "/items.sav"; }

    // An item of each kind, with state set away from its defaults.
    static void giveState(VyInventoryItem* item) {
        // Picking comes first so that the counts assigned below are what gets saved, 3 of 5,
        // whatever picking does to them.
        item->picked(2, 0);
        item->maxCount.setNumber(5.0f);
        item->count.setNumber(3.0f);
        // Flags far apart, 0 and 15, make a record that shifts or drops flags differ in
        // expectSameState.
        item->piecePicked[0] = true;
        item->piecePicked[15] = true;
    }
    static void expectSameState(VyInventoryItem* a, VyInventoryItem* b) {
        EXPECT_EQ(a->isPicked(), b->isPicked());
        EXPECT_EQ(number(&a->used), number(&b->used));
        EXPECT_EQ(number(&a->count), number(&b->count));
        EXPECT_EQ(number(&a->maxCount), number(&b->maxCount));
        // Flags that were never set are compared too, so a read that sets too many also fails. The
        // index is printed because the flags look alike in a failure.
        for (int i = 0; i < ITEM_PIECE_LIMIT; i++)
            EXPECT_EQ(a->piecePicked[i], b->piecePicked[i]) << i;
        // A frame the saved item had is built again as the item is read.
        EXPECT_EQ(a->frameCreated, b->frameCreated);
    }

    ScratchFolder folder;
};

TEST_F(ItemSaves, EveryKindRoundTripsInBothForms) {
    VyScene* lanternScene = harness.addScene("lantern");
    VyScene* attic = harness.addScene("iho_attic");
    VySceneImage image;
    ESceneElement* silhouette = addElement(attic, "sil_key");
    silhouette->picture = &image;
    std::vector<ESceneElement*> pieceElements;
    for (const char* name : {"iho_key_01", "iho_key_02", "iho_key_03"}) {
        pieceElements.push_back(addElement(attic, name));
        pieceElements.back()->picture = &image;
    }
    (void)lanternScene;
    // The suffix gives the first three items read another name than the items written: the record
    // of "crowbar" is loaded into "crowbar_b" and "crowbar_x". The order of the list matters,
    // since the casts below take index 3 as the plus item and index 4 as the interactive one.
    auto makeAll = [&](const char* suffix) {
        std::vector<VyInventoryItem*> items;
        items.push_back(add(new VyInventoryItem(inventory.get(), (std::string("crowbar") + suffix).c_str())));
        items.push_back(add(new VyAparatusInventoryItem(inventory.get(), (std::string("lens") + suffix).c_str())));
        items.push_back(add(new VyGroupInventoryItem(inventory.get(), (std::string("rope") + suffix).c_str())));
        auto* plus = add(new VyPlusInventoryItem(inventory.get(), "lantern"));
        items.push_back(plus);
        auto* iho = add(new VyInventoryIhoItem(inventory.get(), attic, silhouette));
        for (ESceneElement* e : pieceElements)
            iho->addPiece(e);
        items.push_back(iho);
        return items;
    };
    std::vector<VyInventoryItem*> written = makeAll("");
    for (VyInventoryItem* item : written)
        giveState(item);
    // The crowbar gets its frame from these two calls. The items read never receive them here, so
    // an equal frameCreated shows that reading built the frame.
    written[0]->loadImages();
    written[0]->update();
    ASSERT_TRUE(written[0]->frameCreated);
    auto* plus = static_cast<VyPlusInventoryItem*>(written[3]);
    plus->stateValue.setNumber(2.0f);
    plus->markActiveValue.setNumber(1.0f);
    plus->disableSceneValue.setNumber(1.0f);
    // A text among the numbers checks that a value keeps its type as well as its content.
    plus->disableTemplateValue.setText(harness.intern("off"));
    auto* iho = static_cast<VyInventoryIhoItem*>(written[4]);
    // Only the middle piece of three is collected, so flags read back one place off would show up
    // in the checks on pieces 0 to 2.
    iho->collectPiece(pieceElements[1]);

    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        // Each form gets new items, so the XML pass cannot succeed on state left by the binary
        // pass.
        std::vector<VyInventoryItem*> read = makeAll(xml ? "_x" : "_b");
        for (std::size_t k = 0; k < written.size(); k++) {
            SCOPED_TRACE(written[k]->kind);
            if (xml) {
                const std::string text = writeXml(written[k]);
                ASSERT_TRUE(readXml(read[k], text)) << text;
            } else {
                // Every item writes to the same path, so its record must be read before the next
                // item is written.
                ASSERT_TRUE(writeBinary(written[k]));
                ASSERT_TRUE(readBinary(read[k]));
            }
            expectSameState(written[k], read[k]);
        }
        auto* plusRead = static_cast<VyPlusInventoryItem*>(read[3]);
        EXPECT_EQ(number(&plusRead->stateValue), 2.0f);
        EXPECT_EQ(number(&plusRead->markActiveValue), 1.0f);
        EXPECT_EQ(number(&plusRead->disableSceneValue), 1.0f);
        EXPECT_EQ(plusRead->disableTemplateValue.payload.text, harness.intern("off"));
        auto* ihoRead = static_cast<VyInventoryIhoItem*>(read[4]);
        EXPECT_FALSE(ihoRead->pieces[0]->picked);
        EXPECT_TRUE(ihoRead->pieces[1]->picked);
        EXPECT_FALSE(ihoRead->pieces[2]->picked);
    }
}

TEST_F(ItemSaves, TheXmlNodesAreNamedAsSavesName) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    key->picked(1, 0);
    const std::string text = writeXml(key);
    // The whole tag name: a stored save names piece 3 "_ComplexItemsPicked3", not "...03".
    auto hasNode = [&text](const std::string& node) {
        // A match that is only the start of a longer name does not end the search. Looking for
        // "_ComplexItemsPicked1", for example, would also hit "_ComplexItemsPicked15", where the
        // next character is "5", and the search goes on one character later.
        for (auto at = text.find("<" + node); at != std::string::npos; at = text.find("<" + node, at + 1)) {
            // The 1 steps over the "<". A match at the very end of the text is still within
            // bounds, as a std::string gives a null character at its size.
            const char next = text[at + 1 + node.size()];
            if (next == ' ' || next == '>' || next == '/')
                return true;
        }
        return false;
    };
    for (const char* node : {"_PickedValue", "_UsedValue", "_CountValue", "_MaxCountValue", "_ComplexItemsPicked0",
                             "_ComplexItemsPicked3", "_ComplexItemsPicked15", "_Loaded"})
        EXPECT_TRUE(hasNode(node)) << node << "\n" << text;
}

// A plus item's record starts with its four values in a fixed order, which older saves keep.
TEST_F(ItemSaves, APlusItemWritesItsValuesFirstInTheirOrder) {
    harness.addScene("lantern");
    auto* lantern = add(new VyPlusInventoryItem(inventory.get(), "lantern"));
    // Four different numbers, so that any two values swapped in the record are noticed.
    lantern->stateValue.setNumber(2.0f);
    lantern->markActiveValue.setNumber(3.0f);
    lantern->disableSceneValue.setNumber(4.0f);
    lantern->disableTemplateValue.setNumber(5.0f);
    ASSERT_TRUE(writeBinary(lantern));
    // The values are read straight from the stream and not through an item. A round trip would
    // still pass if writing and reading changed their order together, but this does not.
    VySaveStream stream(content());
    ASSERT_TRUE(stream.openRead(path().c_str()));
    for (float expected : {2.0f, 3.0f, 4.0f, 5.0f}) {
        EValue read;
        ASSERT_TRUE(stream.serializeValue(read));
        EXPECT_EQ(number(&read), expected);
    }
    stream.close();
    // For the XML form only the presence of the nodes is checked, not their order.
    const std::string text = writeXml(lantern);
    for (const char* node : {"_State", "_MarkActive", "_IsDisabledScene", "_IsDisabledTemplate"})
        EXPECT_NE(text.find(std::string("<") + node), std::string::npos) << node << "\n" << text;
}

TEST_F(ItemSaves, OldStreamsCarryNothingAndBadRecordsFail) {
    auto* key = add(new VyInventoryItem(inventory.get(), "key"));
    giveState(key);
    // Writing and reading at version 9 both succeed. The picked state of "key" simply does not
    // reach "fresh".
    ASSERT_TRUE(writeBinary(key, 9));
    auto* fresh = add(new VyInventoryItem(inventory.get(), "fresh"));
    ASSERT_TRUE(readBinary(fresh));
    EXPECT_FALSE(fresh->isPicked());
    // Version 10 is the first to carry the item's record.
    ASSERT_TRUE(writeBinary(key, 10));
    auto* tenth = add(new VyInventoryItem(inventory.get(), "tenth"));
    ASSERT_TRUE(readBinary(tenth));
    EXPECT_TRUE(tenth->isPicked());
    EXPECT_EQ(number(&tenth->count), 3.0f);
    EXPECT_TRUE(tenth->piecePicked[15]);

    // A stream cut inside the piece flags fails the read.
    ASSERT_TRUE(writeBinary(key));
    const auto size = std::filesystem::file_size(path());
    // The cut comes off the end, after the write at the current version. The failed read may leave
    // "fresh" partly filled, so nothing looks at it afterwards.
    std::filesystem::resize_file(path(), size - 6);
    EXPECT_FALSE(readBinary(fresh));
}

TEST_F(ItemSaves, InteractivePiecesMustMatchAndAShrinkingItemLoadsUsed) {
    VyScene* attic = harness.addScene("iho_attic");
    VySceneImage image;
    ESceneElement* silhouette = addElement(attic, "sil_key");
    auto make = [&](std::initializer_list<const char*> names) {
        auto* item = add(new VyInventoryIhoItem(inventory.get(), attic, silhouette));
        for (const char* name : names) {
            ESceneElement* e = attic->findElementByText(name);
            // Elements are shared between the items by name: "iho_key_01" is created for the first
            // item and found again for the others. A new one needs a picture, because an element
            // without one is not kept as a piece.
            if (!e) {
                e = addElement(attic, name);
                e->picture = &image;
            }
            item->addPiece(e);
        }
        return item;
    };
    auto* shrinking = make({"iho_key_01", "iho_key_02"});
    // No update follows, so the shrink is still under way when the item is saved.
    shrinking->shrinkAway();
    ASSERT_TRUE(writeBinary(shrinking));
    auto* loaded = make({"iho_key_01", "iho_key_02"});
    ASSERT_TRUE(readBinary(loaded));
    EXPECT_TRUE(loaded->isUsed());
    const std::string text = writeXml(shrinking);
    auto* loadedXml = make({"iho_key_01", "iho_key_02"});
    ASSERT_TRUE(readXml(loadedXml, text));
    EXPECT_TRUE(loadedXml->isUsed());

    // Another number of pieces, or a name the item does not have, fails the binary read; the
    // XML form fails on the count and skips an unknown name.
    auto* three = make({"iho_key_01", "iho_key_02", "iho_key_03"});
    // The file and the text still hold the two-piece record of the shrinking item, here and for
    // the item below. Another writeBinary in between would change what these reads are given.
    EXPECT_FALSE(readBinary(three));
    EXPECT_FALSE(readXml(three, text));
    // Two pieces again, so the count agrees and only the name differs: the record has "iho_key_02"
    // where this item has "iho_key_09".
    auto* other = make({"iho_key_01", "iho_key_09"});
    EXPECT_FALSE(readBinary(other));
    EXPECT_TRUE(readXml(other, text));
}

}  // namespace
