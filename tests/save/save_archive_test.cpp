#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unzip.h>
#include <vector>
#include <zlib.h>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveWriter.h"
#include "source/save/ZipData.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/AllocationMeter.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

class SaveArchiveTest : public ::testing::Test {
protected:
    // The archive's global document as a save prints it: the one being written, else the one read.
    std::string text() {
        return archive.isWriting() ? archive.globalTree().print()
                                   : VySaveArchive::printDocument(archive.globalDocument);
    }

    // Starts reading the global document from the given XML text.
    void readFrom(const std::string& xml) {
        ASSERT_TRUE(VySaveArchive::parseDocument(&archive.globalDocument, xml.data(), xml.size()));
        archive.writing = 0;
        archive.reading = 1;
        archive.currentNode = archive.globalDocument;
    }

    // Reads the value from the current node's child of that name.
    void readValue(const char* name, EValue& value) {
        ASSERT_TRUE(archive.enterChild(name)) << name;
        archive.serializeValue(value);
        archive.leaveChild();
    }

    ScriptHarness harness;
    ScratchFolder folder;
    VySaveArchive archive{harness.content()};
};

TEST_F(SaveArchiveTest, TypedNodesAreWrittenInTheirForm) {
    VyScene* hall = harness.addScene("hall");
    ESceneElement* lamp = harness.addElement("lamp", hall);
    VyScriptTask* quest = hall->scriptContext->findOrCreateTask(harness.intern("quest"));
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    std::int8_t small = -5;
    bool flag = true;
    std::int32_t count = 42;
    float precise = 3.14159274f;
    std::int64_t time = 0x100000005LL;
    EInternedString none = nullptr, word = harness.intern("word");
    ESceneElement* element = lamp;
    VyScriptTask* task = quest;
    VyScene* noScene = nullptr;
    archive.serializeChar(small);
    archive.serializeBool(flag, "Flag");
    archive.serializeInt(count, "Count");
    archive.serializeFloat(precise);
    archive.serializeTime(time, "ignored");
    archive.serializeString(none, "Nothing");
    archive.serializeString(word);
    archive.serializeElementRef(element);
    archive.serializeTaskRef(task, "ignored");
    archive.serializeSceneRef(noScene);
    EValue number;
    number.setNumber(1.5f);
    archive.serializeValue(number, "Number");
    EValue* missing = nullptr;
    archive.serializeValueRef(missing);
    // The other references, each under its own fixed node whatever name the caller gives.
    ESceneGroup row(hall, harness.intern("row"));
    VyInventoryItem key(harness.intern("key"));
    ESceneGroup* group = &row;
    VyInventoryItemBase* item = &key;
    VyScriptFunction* function = hall->scriptContext->findOrCreateFunction(harness.intern("greet"));
    VyScriptSignal* signal = hall->scriptContext->findOrCreateSignal(harness.intern("bell"));
    VyScene* scene = hall;
    archive.serializeGroupRef(group, "ignored");
    archive.serializeInventoryItemRef(item, "ignored");
    archive.serializeFunctionRef(function, "ignored");
    archive.serializeSignalRef(signal, "ignored");
    archive.serializeSceneRef(scene);
    EXPECT_EQ(text(),
              "<value type=\"char\" value=\"-5\" />\n"
              "<Flag type=\"bool\" value=\"true\" />\n"
              "<Count type=\"int\" value=\"42\" />\n"
              "<value type=\"float\" value=\"3.14159\" />\n"
              "<item type=\"time\" value=\"4294967301\" />\n"
              "<value type=\"string\" value=\"word\" />\n"
              "<element_ref type=\"element_ref\" name=\"lamp\" scene=\"hall\" />\n"
              "<item type=\"task_ref\" value=\"quest\" scene=\"hall\" />\n"
              "<Number evalue_type2=\"1\" type=\"evalue\" evalue_type=\"vtNumber\">\n"
              "\t<value type=\"float\" value=\"1.5\" />\n"
              "</Number>\n"
              "<value type=\"evalue\" evalue_type2=\"vtNone\" />\n"
              "<item type=\"group\" value=\"row\" scene=\"hall\" />\n"
              "<item type=\"inventoryItem_ref\" value=\"key\" />\n"
              "<item type=\"function\" value=\"greet\" scene=\"hall\" />\n"
              "<item type=\"signal\" value=\"bell\" scene=\"hall\" />\n"
              "<SceneRef type=\"scene_ref\" value=\"hall\" />\n");
}

// A save writes into a save tree and a caller's document is a pugixml one: the same calls print
// the same text through either, awkward numbers and texts included.
TEST_F(SaveArchiveTest, TypedItemsPrintTheSameIntoATreeAndADocument) {
    VyScene* hall = harness.addScene("hall");
    ESceneElement* lamp = harness.addElement("lamp", hall);
    lamp->forcedX = 0.1f;
    lamp->forcedY = -0.0f;
    lamp->customAlpha = 1e7f;
    lamp->textValue.setText(harness.intern("a<&\"b\x01"));
    VyScriptTask* quest = hall->scriptContext->findOrCreateTask(harness.intern("quest"));
    VyScriptVariable* motto = harness.context()->findOrCreateVariable("#motto");
    motto->value->setText(harness.intern("tab\there"));
    auto writeAll = [&] {
        std::int8_t small = -128;
        bool on = true, off = false;
        std::int32_t lowest = INT32_MIN, highest = INT32_MAX;
        float tiny = 1.5e-7f, negative = -123456.7f;
        std::int64_t late = 0x1FFFFFFFFLL, early = -0x100000001LL, plain = -5;
        EInternedString none = nullptr, word = harness.intern("x > y");
        ESceneElement* element = lamp;
        VyScriptTask* task = quest;
        VyScene* scene = hall;
        archive.serializeChar(small, "Small");
        archive.serializeBool(on);
        archive.serializeBool(off, "Off");
        archive.serializeInt(lowest);
        archive.serializeInt(highest, "Highest");
        archive.serializeFloat(tiny);
        archive.serializeFloat(negative, "Negative");
        archive.serializeTime(late);
        archive.serializeTime(early);
        archive.serializeTime(plain);
        archive.serializeString(none);
        archive.serializeString(word, "Word");
        archive.serializeElementRef(element, "Lamp");
        archive.serializeTaskRef(task);
        archive.serializeSceneRef(scene);
        EValue values[4];
        values[0].setNumber(2.5f);
        values[1].setText(word);
        values[2].setPointer(vtArray, harness.context()->newArray());
        storeArrayEntry(EValue::asArray(&values[2]), 1, &values[0]);
        values[3].setTime(late);
        for (EValue& value : values)
            archive.serializeValue(value, "V");
        EValue* missing = nullptr;
        archive.serializeValueRef(missing, "Missing");
        archive.serializeElement(*lamp);
        archive.serializeVariable(*motto);
        archive.serializeVariable(*motto, "Motto");
    };
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    writeAll();
    const std::string fromTree = archive.globalTree().print();
    pugi::xml_document document;
    archive.currentNode = document;
    writeAll();
    EXPECT_EQ(fromTree, VySaveArchive::printDocument(document));
    EXPECT_NE(fromTree.find("<Small type=\"char\" value=\"-128\" />"), std::string::npos) << fromTree;
    EXPECT_NE(fromTree.find("<item type=\"time\" value=\"-4294967297\" />"), std::string::npos) << fromTree;
}

TEST_F(SaveArchiveTest, ValuesRoundTripWithTheirLimits) {
    VyScene* hall = harness.addScene("hall");
    ESceneElement* lamp = harness.addElement("lamp", hall);
    VyInventoryItem key(harness.intern("key"));
    harness.content()->inventoryItems.append(&key);
    VyScriptSignal* bell = hall->scriptContext->findOrCreateSignal(harness.intern("bell"));
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    EValue values[7];
    values[0].setNumber(3.14159274f);
    values[1].setText(harness.intern("hello"));
    values[2].setPointer(vtElement, lamp);
    values[3].setPointer(vtInventoryItem, &key);
    values[4].setPointer(vtSignal, bell);
    values[5].setTime(0x1FFFFFFFFLL);
    // An array with a null entry between two others.
    values[6].setPointer(vtArray, harness.context()->newArray());
    storeArrayEntry(EValue::asArray(&values[6]), 0, &values[0]);
    storeArrayEntry(EValue::asArray(&values[6]), 2, &values[1]);
    static constexpr VySaveName names[] = {"A", "B", "C", "D", "E", "F", "G"};
    for (int i = 0; i < 7; i++)
        archive.serializeValue(values[i], names[i]);
    const std::string written = text();

    readFrom(written);
    EValue read[7];
    for (int i = 0; i < 7; i++)
        readValue(names[i].text(), read[i]);
    EXPECT_EQ(read[0].payload.number, 3.14159f);
    EXPECT_EQ(read[1].payload.text, harness.intern("hello"));
    EXPECT_EQ(read[2].payload.pointer, lamp);
    EXPECT_EQ(read[3].payload.pointer, &key);
    EXPECT_EQ(read[4].payload.pointer, bell);
    // The whole 64-bit time travels (one past 2038 included); a file that kept only the low
    // 32 bits reads as it always did, with their sign.
    EXPECT_EQ(read[5].type, vtTime);
    EXPECT_EQ(read[5].payload.time, 0x1FFFFFFFFLL);
    readFrom("<Old evalue_type2=\"21\" type=\"evalue\"><item type=\"time\" value=\"-1\" /></Old>");
    EValue old;
    readValue("Old", old);
    EXPECT_EQ(old.type, vtTime);
    EXPECT_EQ(old.payload.time, -1);
    ASSERT_EQ(read[6].type, vtArray);
    EArray<EValue*>* array = EValue::asArray(&read[6]);
    ASSERT_EQ(array->count(), 3);
    EXPECT_EQ((*array)[0]->payload.number, 3.14159f);
    EXPECT_EQ((*array)[1], nullptr);
    EXPECT_EQ((*array)[2]->payload.text, harness.intern("hello"));
}

// Hand-made documents: the reading rules for absent attributes, surplus and missing element
// nodes, and a kind that changes under a value that held a pointer.
TEST_F(SaveArchiveTest, ReadingRulesForHandMadeNodes) {
    readFrom(
        "<Text type=\"string\" />\n"
        "<Scene type=\"scene_ref\" />\n"
        "<Flag type=\"bool\" value=\"yes\" />\n"
        "<List evalue_type2=\"14\" type=\"evalue\" evalue_type=\"vtArray\" array_lenght=\"2\">\n"
        " <value evalue_type2=\"1\" type=\"evalue\"><value type=\"float\" value=\"1\" /></value>\n"
        " <value evalue_type2=\"vtNone\" type=\"evalue\" />\n"
        " <value evalue_type2=\"1\" type=\"evalue\"><value type=\"float\" value=\"3\" /></value>\n"
        "</List>\n"
        "<Huge evalue_type2=\"14\" type=\"evalue\" array_lenght=\"2000000000\">\n"
        " <value evalue_type2=\"1\" type=\"evalue\"><value type=\"float\" value=\"7\" /></value>\n"
        "</Huge>\n"
        "<Changed evalue_type2=\"2\" type=\"evalue\" evalue_type=\"vtText\"><value type=\"string\" /></Changed>\n"
        "<Odd evalue_type2=\"15\" type=\"evalue\" />\n");
    EInternedString text = harness.intern("kept");
    VyScene* scene = harness.scene();
    bool flag = false;
    ASSERT_TRUE(archive.enterChild("Text"));
    archive.serializeString(text);
    archive.leaveChild();
    EXPECT_EQ(text, harness.intern("kept"));
    ASSERT_TRUE(archive.enterChild("Scene"));
    archive.serializeSceneRef(scene);
    archive.leaveChild();
    EXPECT_EQ(scene, harness.scene());
    ASSERT_TRUE(archive.enterChild("Flag"));
    archive.serializeBool(flag);
    archive.leaveChild();
    EXPECT_TRUE(flag);

    EValue list;
    readValue("List", list);
    ASSERT_EQ(list.type, vtArray);
    EArray<EValue*>* array = EValue::asArray(&list);
    ASSERT_EQ(array->count(), 2);
    EXPECT_EQ((*array)[0]->payload.number, 1.0f);
    EXPECT_EQ((*array)[1], nullptr);
    // Read into a value that holds an array already (a variable the scene's script filled before
    // the save was read), the value gets a fresh array of the saved entries alone: the old one,
    // longer, keeps its entries, and none of them shows through the saved null entry.
    EValue filled;
    EArray<EValue*>* old = harness.context()->newArray();
    filled.setPointer(vtArray, old);
    EValue entries[3];
    for (int i = 0; i < 3; i++) {
        entries[i].setNumber(9.0f);
        storeArrayEntry(old, i, &entries[i]);
    }
    readValue("List", filled);
    ASSERT_EQ(filled.type, vtArray);
    EArray<EValue*>* fresh = EValue::asArray(&filled);
    ASSERT_NE(fresh, old);
    ASSERT_EQ(fresh->count(), 2);
    EXPECT_EQ((*fresh)[0]->payload.number, 1.0f);
    EXPECT_EQ((*fresh)[1], nullptr);
    EXPECT_EQ(old->count(), 3);
    EXPECT_EQ((*old)[0]->payload.number, 9.0f);

    EValue huge;
    readValue("Huge", huge);
    ASSERT_EQ(huge.type, vtArray);
    EXPECT_EQ(EValue::asArray(&huge)->count(), 1);

    // A value that held an array and reads a text without one must not keep the pointer.
    EValue changed;
    changed.setPointer(vtArray, harness.context()->newArray());
    readValue("Changed", changed);
    EXPECT_EQ(changed.type, vtText);
    EXPECT_EQ(changed.payload.text, nullptr);
    EValue odd;
    odd.setNumber(2.0f);
    readValue("Odd", odd);
    EXPECT_EQ(odd.type, vtNone);
}

// A whole number read from a node is the number its text names, held to the 32 bits it is kept in:
// a number beyond them reads as the nearest it can be, never as another number that its low bits
// make (4294967296 is not 0, nor 4294967295 -1); a byte is the low byte of that.
TEST_F(SaveArchiveTest, WholeNumbersBeyondThirtyTwoBitsReadAsTheNearestOne) {
    struct Case {
        const char* text;
        std::int32_t number;
        std::int8_t byte;
    } cases[] = {
        {"-7", -7, -7},
        {"12abc", 12, 12},
        {"300", 300, 44},
        {"2147483647", INT32_MAX, -1},
        {"2147483648", INT32_MAX, -1},
        {"4294967295", INT32_MAX, -1},
        {"4294967296", INT32_MAX, -1},
        {"-2147483649", INT32_MIN, 0},
        {"-4294967297", INT32_MIN, 0},
        {"99999999999999999999999", INT32_MAX, -1},
        {"none", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        readFrom(std::string("<N type=\"int\" value=\"") + c.text + "\" />");
        std::int32_t number = 5;
        std::int8_t byte = 5;
        ASSERT_TRUE(archive.enterChild("N"));
        archive.serializeInt(number);
        archive.serializeChar(byte);
        archive.leaveChild();
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(byte, c.byte);
    }
}

// A kind whose payload a save does not hold (a script object, say) is written as its kind alone.
// Read into a value of that kind, the value keeps what it holds (the object a scene's script made
// before the save was read); read into a value of another kind it becomes none, never a pointer
// made of the old payload.
TEST_F(SaveArchiveTest, AKindWithoutPayloadKeepsOnlyWhatAValueOfThatKindHolds) {
    VyScriptObject* settings = harness.context()->createAnonymousObject();
    ASSERT_NE(settings, nullptr);
    EValue written;
    written.setPointer(vtObject, settings);
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    archive.serializeValue(written, "Settings");
    const std::string saved = text();
    EXPECT_EQ(saved.find("<value"), std::string::npos) << "no payload: " << saved;

    VyScriptObject* made = harness.context()->createAnonymousObject();
    struct Case {
        const char* what;
        EValue held;
        EValueType kind;
        void* pointer;
    } cases[] = {
        {"an object", {}, vtObject, made},
        {"a number", {}, vtNone, nullptr},
        {"nothing", {}, vtNone, nullptr},
    };
    cases[0].held.setPointer(vtObject, made);
    cases[1].held.setNumber(2.0f);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        readFrom(saved);
        readValue("Settings", c.held);
        EXPECT_EQ(c.held.type, c.kind);
        EXPECT_EQ(c.held.payload.pointer, c.pointer);
    }
}

TEST_F(SaveArchiveTest, WriteAllQueuesDocumentsThatGotNodes) {
    harness.addScene("hall");
    harness.addScene("cellar");
    // A save folder of its own inside the scratch folder: a written generation keeps the one
    // before it beside the folder, where the scratch folder's removal finds it too.
    folder.makeFolder("saves");
    const std::string saves = folder.at("saves");
    ASSERT_TRUE(archive.beginWrite(saves.c_str()));
    std::int32_t profile = 3;
    archive.serializeInt(profile, "ProfileIndex");
    archive.currentNode = archive.sceneRoot("hall");
    std::int32_t visits = 2;
    archive.serializeInt(visits, "Visits");
    archive.sceneRoot("cellar");  // made, but nothing written into it
    // A lazy scene never loaded has no state in memory: its document is not written.
    VyScene* attic = harness.addScene("attic");
    attic->lazy = true;
    archive.currentNode = archive.sceneRoot("attic");
    archive.serializeInt(visits, "Visits");
    // The writer is held so the queue can be seen before it writes.
    VySaveWriter& writer = VySaveWriter::shared();
    writer.hold(true);
    archive.writeAll();

    auto queue = writer.queued();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].first, saves + "/global.sav");
    EXPECT_EQ(queue[0].second, "<ProfileIndex type=\"int\" value=\"3\" />\n");
    EXPECT_EQ(queue[1].first, saves + "/hall.sav");

    // A second save before the writer ran supersedes the queued record of its path: one write,
    // with the newer text, and a read of the queued path meanwhile gets that text. The scene
    // written in the first save is not written again: writeAll started empty documents.
    archive.beginWrite(saves.c_str());
    profile = 4;
    archive.serializeInt(profile, "ProfileIndex");
    archive.writeAll();
    queue = writer.queued();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].first, saves + "/hall.sav");
    EXPECT_EQ(queue[1].second, "<ProfileIndex type=\"int\" value=\"4\" />\n");
    VySaveArchive early(harness.content());
    ASSERT_TRUE(early.beginRead(saves.c_str(), false));
    ASSERT_TRUE(early.enterChild("ProfileIndex"));
    std::int32_t read = 0;
    early.serializeInt(read);
    EXPECT_EQ(read, 4);
    EXPECT_FALSE(std::filesystem::exists(saves + "/global.sav"));

    // Destroying the content waits for its files: here, its wait writes them.
    const std::uint64_t writtenBefore = writer.writtenCount();
    harness.content()->waitForQueuedSaves();
    writer.hold(false);
    EXPECT_EQ(writer.writtenCount() - writtenBefore, 2u);
    EXPECT_TRUE(writer.queued().empty());
    VySaveArchive reader(harness.content());
    ASSERT_TRUE(reader.beginRead(saves.c_str(), true));
    ASSERT_TRUE(reader.enterChild("ProfileIndex"));
    reader.serializeInt(read);
    EXPECT_EQ(read, 4);
    reader.currentNode = *reader.openSceneDocument("hall");
    ASSERT_TRUE(reader.enterChild("Visits"));
    reader.serializeInt(read);
    EXPECT_EQ(read, 2);

    // A read of another folder never sees this folder's documents.
    ScratchFolder other;
    ASSERT_TRUE(reader.beginRead(other.path().c_str(), true));
    EXPECT_FALSE(reader.globalDocument.first_child());
    EXPECT_FALSE(reader.openSceneDocument("hall")->first_child());
}

// The writer zips a batch's files ahead of writing them: each file is the zip of its own text,
// a file that cannot be written fails alone, and the next batch's large texts, copied into the
// storage the previous batch's texts left (shorter texts into longer ones), arrive whole.
TEST_F(SaveArchiveTest, TheWriterWritesEachFileOfABatchWithItsOwnText) {
    VySaveWriter& writer = VySaveWriter::shared();
    auto xml = [](int round, int i) {
        const std::size_t length = static_cast<std::size_t>((round == 0 ? 90000 : 70000) + i * 1000);
        return "<Doc body=\"" + std::string(length, static_cast<char>('a' + (round * 7 + i) % 26)) + "\" />";
    };
    auto pathOf = [&](int i) {
        return i == 2 ? folder.at("missing/f.sav") : folder.at("f" + std::to_string(i) + ".sav");
    };
    for (int round = 0; round < 2; round++) {
        std::vector<std::unique_ptr<ZipData>> batch;
        for (int i = 0; i < 5; i++)
            batch.push_back(std::make_unique<ZipData>(pathOf(i).c_str(), xml(round, i).c_str(), nullptr));
        const std::uint64_t failedBefore = writer.failedCount();
        writer.queueBatch(std::move(batch));
        writer.waitAll();
        EXPECT_EQ(writer.failedCount() - failedBefore, 1u);
        for (int i : {0, 1, 3, 4}) {
            SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(i));
            std::string expected;
            ASSERT_TRUE(ZipData::buildZip(xml(round, i), &expected));
            std::ifstream in(pathOf(i), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
        }
    }
}

// A writer that ends (the program quitting) writes every file queued before, held or not, in
// batches taken one at a time.
TEST_F(SaveArchiveTest, AWriterThatEndsWritesEverythingQueuedFirst) {
    {
        VySaveWriter writer;
        writer.hold(true);
        for (int i = 0; i < 3; i++) {
            const std::string path = folder.at("end" + std::to_string(i) + ".sav");
            writer.queue(std::make_unique<ZipData>(path.c_str(), "<End />", nullptr));
        }
    }
    for (int i = 0; i < 3; i++) {
        pugi::xml_document document;
        EXPECT_TRUE(VySaveArchive::loadZipDocument(&document, folder.at("end" + std::to_string(i) + ".sav").c_str()))
            << i;
        EXPECT_TRUE(document.child("End")) << i;
    }
}

// A save file is a zip of one entry "data.xml" holding the text's bytes (no terminator),
// deflated at zlib's default level, with no password, extra field or comment, and no date or
// time: the same text always gives the same file.
TEST_F(SaveArchiveTest, ASaveFileHoldsItsTextAloneDeflatedWithoutADate) {
    std::string xml;
    for (int i = 0; i < 200; i++)
        xml += "<Var name=\"#&amp;flag_" + std::to_string(i % 37) + "\" value=\"" + std::to_string(i * 7919 % 1000) +
               "\" />\n";
    const std::string path = folder.at("one.sav");
    ASSERT_TRUE(ZipData(path.c_str(), xml.c_str(), nullptr).writeFile());

    // The size the default level gives for the text as one raw deflate stream.
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string deflated(deflateBound(&stream, xml.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(xml.data());
    stream.avail_in = static_cast<uInt>(xml.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = static_cast<uInt>(deflated.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    const uLong defaultSize = stream.total_out;
    deflateEnd(&stream);

    unzFile zip = unzOpen64(path.c_str());
    ASSERT_NE(zip, nullptr);
    unz_global_info64 global{};
    ASSERT_EQ(unzGetGlobalInfo64(zip, &global), UNZ_OK);
    EXPECT_EQ(global.number_entry, 1u);
    EXPECT_EQ(global.size_comment, 0u);
    ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
    unz_file_info64 info{};
    char name[64] = {};
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_STREQ(name, "data.xml");
    EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED));
    EXPECT_EQ(info.flag & 1u, 0u);  // no password
    EXPECT_EQ(info.size_file_extra, 0u);
    EXPECT_EQ(info.size_file_comment, 0u);
    EXPECT_EQ(info.uncompressed_size, xml.size());
    EXPECT_EQ(info.compressed_size, defaultSize);
    // The DOS time and the date's day and year are 0 (the month field cannot hold 0).
    EXPECT_EQ(info.dosDate & 0xFFFFu, 0u);
    EXPECT_EQ((info.dosDate >> 16) & 0x1Fu, 0u);
    EXPECT_EQ(info.dosDate >> 25, 0u);
    ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    std::string entry(xml.size() + 16, '\0');
    const int read = unzReadCurrentFile(zip, entry.data(), static_cast<unsigned>(entry.size()));
    unzCloseCurrentFile(zip);
    unzClose(zip);
    ASSERT_GE(read, 0);
    entry.resize(static_cast<std::size_t>(read));
    EXPECT_EQ(entry, xml);
}

namespace {

// Holds a write until the test lets it go, so that a test can act while a file is being written.
struct WriteGate {
    void stopHere() {
        std::unique_lock<std::mutex> lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    void waitUntilStopped() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
};

// A file of a kind that writes itself, stopping at its gate before it does.
struct GatedRecord : ZipData {
    GatedRecord(const std::string& filePath, const char* xmlText, std::shared_ptr<WriteGate> writeGate)
        : ZipData(filePath.c_str(), xmlText, nullptr), gate(std::move(writeGate)) {}
    bool writesOwnFile() const override { return true; }
    bool writeFile(bool /*syncFolder*/) const override {
        gate->stopHere();
        return ZipData::writeFile(true);
    }
    std::shared_ptr<WriteGate> gate;
};

}  // namespace

// A save of a path that the writer is writing at that moment waits in the queue and is written
// after it, so the file ends with the newer text; a read of the path meanwhile gets the newer text.
TEST_F(SaveArchiveTest, AFileQueuedWhileItsPathIsWrittenIsWrittenAgainAfterIt) {
    const std::string path = folder.at("again.sav");
    auto gate = std::make_shared<WriteGate>();
    {
        VySaveWriter writer;
        // Whatever fails below, the gate opens before the writer ends.
        struct Opener {
            WriteGate& gate;
            ~Opener() { gate.release(); }
        } opener{*gate};
        writer.queue(std::make_unique<GatedRecord>(path, "<Old />", gate));
        gate->waitUntilStopped();
        writer.queue(std::make_unique<ZipData>(path.c_str(), "<New />", nullptr));
        const auto queued = writer.queued();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].second, "<New />");
        std::string newest;
        ASSERT_TRUE(writer.newestText(makeDataPathString(path.c_str()), &newest));
        EXPECT_EQ(newest, "<New />");
        gate->release();
        writer.waitAll();
        EXPECT_EQ(writer.writtenCount(), 2u);
    }
    pugi::xml_document document;
    ASSERT_TRUE(VySaveArchive::loadZipDocument(&document, path.c_str()));
    EXPECT_TRUE(document.child("New"));
}

TEST_F(SaveArchiveTest, ZipDocumentsThatCannotBeReadLeaveTheDocument) {
    const std::string original = "<Kept />";
    ASSERT_TRUE(VySaveArchive::parseDocument(&archive.globalDocument, original.data(), original.size()));
    ZipData noEntry((folder.path() + "/other.sav").c_str(), "<Other />", nullptr);
    ASSERT_TRUE(noEntry.writeFile());
    std::ofstream(folder.at("damaged.sav"), std::ios::binary) << "PK\x03\x04 not a zip";
    ZipData badXml((folder.path() + "/bad.sav").c_str(), "<Open><Unclosed>", nullptr);
    ASSERT_TRUE(badXml.writeFile());
    // An archive whose entry has another name.
    const std::string renamed = folder.at("renamed.sav");
    {
        std::ifstream in(folder.at("other.sav"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (size_t at = bytes.find("data.xml"); at != std::string::npos; at = bytes.find("data.xml", at + 1))
            bytes.replace(at, 8, "else.xml");
        std::ofstream(renamed, std::ios::binary) << bytes;
    }
    for (const char* name : {"missing.sav", "damaged.sav", "bad.sav", "renamed.sav"}) {
        VySaveArchive::loadZipDocument(&archive.globalDocument, folder.at(name).c_str());
        EXPECT_EQ(text(), "<Kept />\n") << name;
    }
    VySaveArchive::loadZipDocument(&archive.globalDocument, folder.at("other.sav").c_str());
    EXPECT_EQ(text(), "<Other />\n");
}

// A save's document is read whole into memory before it is parsed: its size comes from the zip,
// which may claim up to about a thousand times its deflated bytes. A claim past the largest
// document a save may hold is refused before anything is taken for it, with one log line.
TEST_F(SaveArchiveTest, AZipDocumentClaimingMoreThanASaveHoldsIsRefusedBeforeItsMemoryIsTaken) {
    const std::string original = "<Kept />";
    ASSERT_TRUE(VySaveArchive::parseDocument(&archive.globalDocument, original.data(), original.size()));
    // Text that deflate cannot shrink much: about 1.5 MB of deflated bytes.
    std::string noise = "<Big><!-- ";
    std::uint32_t state = 12345;
    for (int i = 0; i < 2000000; i++) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>('a' + (state >> 16) % 26);
    }
    noise += " --></Big>";
    const std::string path = folder.at("claims.sav");
    ASSERT_TRUE(ZipData(path.c_str(), noise.c_str(), nullptr).writeFile());
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The deflated size, and a claim of a thousand times it (within what deflate allows).
    const std::size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    auto word = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    auto setWord = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; i++)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    const std::uint32_t deflated = word(central + 20);
    ASSERT_GT(deflated, 1000000u);
    const std::uint32_t claim = deflated * 1000u;
    setWord(central + 24, claim);
    ASSERT_EQ(bytes.compare(0, 4, std::string("PK\x03\x04", 4)), 0);
    if (word(22) != 0)
        setWord(22, claim);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    clearLogBuffer();
    allocationMeter::start();
    EXPECT_FALSE(VySaveArchive::loadZipDocument(&archive.globalDocument, path.c_str()));
    allocationMeter::stop();
    EXPECT_EQ(text(), "<Kept />\n");
    EXPECT_TRUE(logHas("Save: the document of")) << logText();
    if (allocationMeter::available()) {
        EXPECT_LT(allocationMeter::peak(), std::size_t{64} << 20)
            << "bytes held at once for a file of " << bytes.size() << " bytes claiming " << claim;
    }
}

namespace {

// A document of elements each holding the next, levels deep.
std::string nestedDocument(int levels) {
    std::string text;
    for (int i = 0; i < levels; i++)
        text += "<a>";
    for (int i = 0; i < levels; i++)
        text += "</a>";
    return text;
}

}  // namespace

// A save document nested past what the game writes is refused as damage, as a file or as text,
// so that it is never printed again with a tab per level (a task document of 20,000 levels
// would print as hundreds of megabytes at the next save); the deepest value the game writes reads back.
TEST_F(SaveArchiveTest, DocumentsNestedPastTheLimitAreRefused) {
    const std::string original = "<Kept />";
    ASSERT_TRUE(VySaveArchive::parseDocument(&archive.globalDocument, original.data(), original.size()));
    for (const int levels : {SAVE_DOCUMENT_DEPTH_LIMIT + 1, 20000}) {
        const std::string deep = nestedDocument(levels);
        // Stopped at once when taken: printed, such a document takes gigabytes.
        ASSERT_FALSE(VySaveArchive::parseDocument(&archive.globalDocument, deep.data(), deep.size())) << levels;
        ASSERT_TRUE(ZipData((folder.path() + "/deep.sav").c_str(), deep.c_str(), nullptr).writeFile());
        ASSERT_FALSE(VySaveArchive::loadZipDocument(&archive.globalDocument, folder.at("deep.sav").c_str())) << levels;
        EXPECT_EQ(text(), "<Kept />\n") << levels;
    }
    const std::string deepest = nestedDocument(SAVE_DOCUMENT_DEPTH_LIMIT);
    EXPECT_TRUE(VySaveArchive::parseDocument(&archive.globalDocument, deepest.data(), deepest.size()));

    // Arrays nested as deep as a save writes them.
    EValue values[SAVE_VALUE_DEPTH_LIMIT];
    for (int i = 0; i + 1 < SAVE_VALUE_DEPTH_LIMIT; i++) {
        values[i].setPointer(vtArray, harness.context()->newArray());
        storeArrayEntry(EValue::asArray(&values[i]), 0, &values[i + 1]);
    }
    values[SAVE_VALUE_DEPTH_LIMIT - 1].setNumber(7.0f);
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    archive.appendChild("SCENES");
    archive.appendChild("Scene");
    archive.appendChild("VARS");
    archive.serializeValue(values[0], "Deep");
    const std::string written = text();
    readFrom(written);
    ASSERT_TRUE(archive.enterChild("SCENES") && archive.enterChild("Scene") && archive.enterChild("VARS"));
    EValue read;
    readValue("Deep", read);
    const EValue* at = &read;
    for (int i = 0; i + 1 < SAVE_VALUE_DEPTH_LIMIT && at; i++) {
        const EArray<EValue*>* array = EValue::asArray(at);
        at = array && array->count() == 1 ? (*array)[0] : nullptr;
    }
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->payload.number, 7.0f);
}

TEST_F(SaveArchiveTest, TasksRoundTripWithSubTasksAndProperties) {
    ESceneElement* door = harness.addElement("door");
    ESceneElement* box = harness.addElement("box");
    harness.load("task quest {\n}\n");
    VyScriptTask* quest = harness.context()->findOrCreateTask(harness.intern("quest"));
    quest->setState(TASK_DISABLED);
    quest->temporarilyDisabled = true;
    quest->isCompletedValue.setNumber(1.0f);
    quest->findOrCreateSubTask(door)->setState(TASK_ENABLED);
    quest->findOrCreateSubTask(box)->setState(TASK_SETTLED);
    quest->properties.findOrAdd(harness.intern("tries"), true)->value.setNumber(3.0f);
    quest->properties.findOrAdd(harness.intern("helper"), true)
        ->value.setPointer(vtFunction, harness.context()->findOrCreateFunction(harness.intern("helper")));
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    archive.serializeTask(*quest);
    const std::string written = text();
    EXPECT_NE(written.find("<Task type=\"task\" name=\"quest\">"), std::string::npos);
    EXPECT_EQ(written.find("helper"), std::string::npos);

    // Read into the task made fresh.
    quest->subTasks.removeAll();
    quest->temporarilyDisabled = false;
    quest->setState(TASK_DISABLED);
    quest->isCompletedValue.setNumber(0.0f);
    quest->properties.findOrAdd(harness.intern("tries"), true)->value.clear();
    readFrom(written);
    ASSERT_TRUE(archive.enterChild("Task"));
    archive.serializeTask(*quest);
    EXPECT_EQ(quest->state, TASK_ENABLED);
    EXPECT_EQ(quest->isCompletedValue.payload.number, 1.0f);
    EXPECT_EQ(quest->isEnabledValue.payload.number, 0.0f);
    ASSERT_EQ(quest->subTasks.count(), 2);
    EXPECT_EQ(quest->subTasks[0]->element, door);
    EXPECT_EQ(quest->subTasks[0]->state, TASK_ENABLED);
    EXPECT_EQ(quest->subTasks[1]->element, box);
    EXPECT_EQ(quest->subTasks[1]->state, TASK_SETTLED);
    EXPECT_EQ(quest->properties.findOrAdd(harness.intern("tries"), false)->value.payload.number, 3.0f);
}

TEST_F(SaveArchiveTest, VariablesRoundTripUnderTheirOwnNode) {
    VyScriptVariable* motto = harness.context()->findOrCreateVariable("#motto");
    VyScriptVariable* gold = harness.context()->findOrCreateVariable("#gold");
    ASSERT_TRUE(motto->value && gold->value);
    motto->value->setText(harness.intern("onward"));
    gold->value->setNumber(12.5f);
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    archive.serializeVariable(*motto);
    archive.serializeVariable(*gold, "Gold");
    const std::string written = text();
    EXPECT_NE(written.find("<var type=\"var\" name=\"#motto\">\n\t<value evalue_type2=\"2\" type=\"evalue\""),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<Gold type=\"var\" name=\"#gold\">"), std::string::npos) << written;

    // Read back into a cleared value, and into a variable without a value record.
    motto->value->clear();
    gold->value = nullptr;
    readFrom(written);
    ASSERT_TRUE(archive.enterChild("var"));
    archive.serializeVariable(*motto);
    archive.leaveChild();
    ASSERT_TRUE(archive.enterChild("Gold"));
    archive.serializeVariable(*gold);
    ASSERT_EQ(motto->value->type, vtText);
    EXPECT_STREQ(motto->value->payload.text, "onward");
    ASSERT_NE(gold->value, nullptr);
    ASSERT_EQ(gold->value->type, vtNumber);
    EXPECT_EQ(gold->value->payload.number, 12.5f);
}

}  // namespace

namespace {

// An element's XML state: its nodes by name in their order (saves written before stay readable
// only while names and order hold), both colour groups meeting in one, and a property listed
// twice read into one.
TEST_F(SaveArchiveTest, AnElementWritesItsNodesInTheirOrderAndReadsRepeatedProperties) {
    ESceneElement* lamp = harness.addElement("lamp");
    lamp->forcedRgba = true;
    lamp->forcedRgb = true;
    lamp->forcedAlpha = 0.5f;
    lamp->customProperties.findOrAdd(harness.intern("weight"), true)->value.setNumber(3.0f);
    // Null references write no node: the references name another element.
    ESceneElement* crate = harness.addElement("crate");
    lamp->parent = crate;
    lamp->forcedBounder = crate;
    lamp->imageElement = crate;
    ASSERT_TRUE(archive.beginWrite(folder.path().c_str()));
    archive.serializeElement(*lamp);
    const std::string written = text();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(written.c_str())) << written;
    pugi::xml_node node = document.find_node([](pugi::xml_node n) { return std::string(n.name()) == "Element"; });
    ASSERT_TRUE(node) << written;
    std::vector<std::string> names;
    for (pugi::xml_node child : node.children())
        names.push_back(child.name());
    const std::vector<std::string> expected = {
        "_AnimateFromTime", "_AnimateToTime",   "ELEMENT_PROPERTIES", "_AnimateSpeed",   "_CurrentTime",
        "_IsAnimateActive", "_AnimateIsEffect", "_HasForcedPosition", "_ForcedX",        "_ForcedY",
        "_HasForcedZ",      "_HasForcedRGBA",   "_HasForcedRGB",      "_ForcedR",        "_ForcedG",
        "_ForcedB",         "_ForcedA",         "_ForcedZ",           "_HasForcedAngle", "_ForcedAngle",
        "_CustomAlpha",     "_Parent",          "_IsVisible",         "_IsActiveVar",    "_IsProActiveVar",
        "_IsLookable",      "_IsPickable",      "_IsGotoable",        "_IsMovable",      "_ForcedBounder",
        "_MovingType",      "_IsRotatable",     "_IsClickable",       "_IsSlidable",     "_IsTakeable",
        "_PointerIndex",    "_NoHintVar",       "_ImageElement",      "_HoverVolume",    "_CustomText",
        "_TextKey",         "_TextColorR",      "_TextColorG",        "_TextColorB"};
    EXPECT_EQ(names, expected);

    // The same name twice under the properties: one property, the second value wins.
    pugi::xml_node list = node.child("ELEMENT_PROPERTIES");
    pugi::xml_node entry = list.first_child();
    ASSERT_TRUE(entry);
    list.append_copy(entry).child("NamedVal").child("value").attribute("value").set_value("9");
    std::ostringstream twice;
    document.save(twice);
    lamp->customProperties.findOrAdd(harness.intern("weight"), false)->value.setNumber(0.0f);
    readFrom(twice.str());
    ASSERT_TRUE(archive.enterChild("Element")) << twice.str();
    archive.serializeElement(*lamp);
    EXPECT_EQ(lamp->customProperties.entries().count(), 1);
    EXPECT_EQ(lamp->customProperties.findOrAdd(harness.intern("weight"), false)->value.payload.number, 9.0f)
        << twice.str();
    EXPECT_EQ(lamp->forcedAlpha, 0.5f);
}

}  // namespace
