// The workbench at the lighthouse's foot, an interactive hidden-object scene, played by clicks:
// the works' spot on the bench leads in; the gear (two halves), the spring and the lens clip are
// found, each flying into the HUD's bar onto its part's outline; taken from the bar, each is
// fitted into its place; once all three are in, the foot of the lighthouse gives the mended
// frame. The hint button leads to the works, then to a piece, then to a place. Saved mid-play (a part found, not yet
// fitted), the bench, and the boathouse mid-round, read back into a freshly booted game equal in both save forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"
#include "tests/support/SavedState.h"

namespace {

// Where the pieces lie, and the part each belongs to.
struct Piece {
    const char* element;
    const char* part;
    float x, y;
};
const Piece GEAR_LEFT{"iho_gear_01", "gear", 300, 250};
const Piece SPRING{"iho_spring", "spring", 960, 240};
const Piece GEAR_RIGHT{"iho_gear_02", "gear", 1050, 600};
const Piece CLIP{"iho_clip", "clip", 300, 610};

// Where each part is fitted, and the picture that shows it fitted.
struct Place {
    const char* part;
    const char* fitted;
    float x, y;
};
const Place PLACES[] = {
    {"gear", "gear_fitted", 540, 415}, {"spring", "spring_fitted", 690, 415}, {"clip", "clip_fitted", 840, 415}};

// The bar's three slots while three parts wait (the HUD's bar, its middle five slots of 120).
const float SLOT_X[] = {520.0f, 640.0f, 760.0f};
const float SLOT_Y = 723.0f;

// The outlines' cream, and the brass of the gear.
bool cream(std::uint32_t pixel) {
    const int r = CapturedFrame::channel(pixel, 0);
    const int g = CapturedFrame::channel(pixel, 1);
    const int b = CapturedFrame::channel(pixel, 2);
    return r > 200 && g > 190 && b > 150 && r - b > 15;
}
bool brass(std::uint32_t pixel) {
    const int r = CapturedFrame::channel(pixel, 0);
    const int g = CapturedFrame::channel(pixel, 1);
    const int b = CapturedFrame::channel(pixel, 2);
    return r > 170 && g > 120 && b < 90 && r - b > 100;
}

class Workbench : public DemoGameTest {
protected:
    // From the harbour to the lighthouse's foot, and in through the works' spot on the bench.
    VySceneIho* enterBench() {
        VyScene* base = content->findScene("lighthouse_base");
        if (!base)
            return nullptr;
        content->gotoScene(base, nullptr);
        if (!waitFor([&] { return settledIn(base); }, 600))
            return nullptr;
        runFrames(3);
        clickScene(945.0f, 505.0f);
        auto* bench = dynamic_cast<VySceneIho*>(content->findScene("lighthouse_base_iho_workbench"));
        return bench && waitFor([&] { return settledIn(bench); }, 600) ? bench : nullptr;
    }
    bool settledIn(VyScene* scene) { return content->mainScene == scene && content->transitionState == 0; }
    // The player presses the hint button; the name of the element the hint shows, or "".
    std::string askHint() {
        runFrames(2);
        clickScene(1060.0f, 723.0f);
        runFrames(3);
        VyScriptVariable* shown = content->hudScene->scriptContext->findVariable(internString("#hint_element"));
        const EValue* value = shown ? shown->value : nullptr;
        const auto* element =
            value && value->type == vtElement ? static_cast<const ESceneElement*>(value->payload.pointer) : nullptr;
        return element && element->name ? element->name : "";
    }
    VyInventoryIhoItem* part(VySceneIho* bench, const char* name) {
        return static_cast<VyInventoryIhoItem*>(bench->findInventoryItem(findInternedString(name)));
    }
    static float count(const VyInventoryIhoItem* item) {
        return item->count.type == vtNumber ? item->count.payload.number : -1.0f;
    }
    // A piece clicked in the scene flies into the bar and is counted into its part.
    void find(VySceneIho* bench, const Piece& piece) {
        SCOPED_TRACE(piece.element);
        VyInventoryIhoItem* item = part(bench, piece.part);
        ASSERT_NE(item, nullptr);
        const float before = count(item);
        runFrames(3);
        clickScene(piece.x, piece.y);
        ASSERT_TRUE(waitFor([&] { return count(item) == before + 1.0f && content->inventory->runningPickups == 0; }));
        EXPECT_FALSE(bench->findElementByText(piece.element)->visible);
    }
    // A part taken from its slot in the bar and used on its place is fitted there, and shrinks
    // out of the bar.
    void fit(VySceneIho* bench, const Place& place) {
        SCOPED_TRACE(place.part);
        VyInventoryIhoItem* item = part(bench, place.part);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isPicked());
        runFrames(10);
        clickScene(item->xValue.payload.number, item->yValue.payload.number);
        runFrames(3);
        ASSERT_EQ(content->interaction.carriedItem, item);
        clickScene(place.x, place.y);
        ASSERT_TRUE(waitFor([&] { return item->isUsed(); }));
        EXPECT_TRUE(bench->findElementByText(place.fitted)->visible);
        EXPECT_EQ(content->interaction.carriedItem, nullptr);
    }
    // The share of the points of a slot's box (80 x 70 around its centre, or its left or right
    // half) that pass the test.
    static float share(const CapturedFrame& frame, float x, float y, bool (*test)(std::uint32_t), float from = -40.0f,
                       float to = 40.0f) {
        int hits = 0;
        int all = 0;
        for (float dy = -35.0f; dy <= 35.0f; dy += 2.0f) {
            for (float dx = from; dx <= to; dx += 2.0f) {
                hits += test(sceneAt(frame, x + dx, y + dy)) ? 1 : 0;
                all++;
            }
        }
        return float(hits) / float(all);
    }

    // Every field a save holds of the bench: the scene's own, and each part with its pieces.
    static std::vector<std::string> benchFields(VySceneIho* bench) {
        std::vector<std::string> fields = savedSceneFields(bench);
        for (VyInventoryIhoItem* item : bench->objects) {
            std::string line = std::string("part ") + item->name + " picked " + std::to_string(item->isPicked()) +
                               " used " + std::to_string(item->isUsed()) + " count " +
                               std::to_string(int(count(item))) + " pieces";
            for (VyInventoryIhoItem::Piece* piece : item->pieces)
                line += std::string(" ") + piece->name + "=" + std::to_string(piece->picked);
            fields.push_back(line);
        }
        return fields;
    }
    // The same for the boathouse: the scene's own, the round, each object on the list and each
    // element's hidden-object record.
    // (The scene's elements in name order: finds bring them to the front, and the draw order
    // is made again only when the scene is drawn. The pending signals count too: the "ho_init"
    // a freshly booted game raises has fired in the saved game and must not fire again.)
    static std::vector<std::string> boathouseFields(VySceneHo* boathouse) {
        std::vector<std::vector<std::string>> blocks;
        for (const std::string& field : savedSceneFields(boathouse)) {
            if (blocks.empty() || field.rfind("element ", 0) == 0 || field.rfind("variable ", 0) == 0)
                blocks.emplace_back();
            blocks.back().push_back(field);
        }
        std::stable_sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
            return a[0].rfind("element ", 0) == 0 && b[0].rfind("element ", 0) == 0 && a[0] < b[0];
        });
        std::vector<std::string> fields;
        for (const auto& block : blocks)
            fields.insert(fields.end(), block.begin(), block.end());
        fields.push_back("round " + std::to_string(boathouse->currentIteration) + " of " +
                         std::to_string(boathouse->totalIterations) + " started " + std::to_string(boathouse->started) +
                         " finished " + std::to_string(boathouse->finished));
        for (VySceneHOItem* object : boathouse->objects)
            fields.push_back(std::string("object ") + object->name + " index " + std::to_string(object->Index) +
                             " found " + std::to_string(object->lastFoundIndex) + "/" +
                             std::to_string(object->foundCount));
        for (ESceneElement* element : boathouse->elements) {
            const VySceneElementHoInfo* info = element->hoInfo;
            if (!info)
                continue;
            fields.push_back(std::string("record ") + element->name + " found " + std::to_string(info->found) + " at " +
                             std::to_string(info->foundIndex) + " of " +
                             (info->object ? info->object->name : "(none)"));
        }
        return fields;
    }

    std::string binaryPath(const char* name) { return stateFolder("LanternKeeper") + "/" + name + ".sav"; }
    std::string xmlFolder(const char* name) { return stateFolder("LanternKeeper") + "/" + name; }
    // The scene written in both forms.
    void save(VyScene* scene, const char* name) {
        VySaveStream stream(content);
        ASSERT_TRUE(stream.beginWrite());
        ASSERT_TRUE(scene->serializeBinary(&stream));
        ASSERT_TRUE(stream.openWrite(binaryPath(name).c_str()) && stream.close());
        VySaveArchive archive(content);
        ASSERT_TRUE(archive.beginWrite(xmlFolder(name).c_str()));
        archive.currentNode = archive.sceneRoot(scene->fullName);
        archive.serializeScene(*scene);
        archive.writeAll();
        content->waitForQueuedSaves();
    }
    // The scene read back from the form asked for.
    void load(VyScene* scene, const char* name, bool xml) {
        if (xml) {
            VySaveArchive archive(content);
            ASSERT_TRUE(archive.beginRead(xmlFolder(name).c_str(), false));
            archive.currentNode = *archive.openSceneDocument(scene->fullName);
            ASSERT_TRUE(archive.enterChild("Scene"));
            ASSERT_TRUE(scene->serializeXml(&archive));
            return;
        }
        VySaveStream stream(content);
        ASSERT_TRUE(stream.openRead(binaryPath(name).c_str()));
        std::uint8_t tag = 0;
        EInternedString sceneName = nullptr;
        ASSERT_TRUE(stream.serializeByte(tag) && stream.serializeString(sceneName));
        ASSERT_EQ(sceneName, scene->fullName);
        ASSERT_TRUE(scene->serializeBinary(&stream));
        EXPECT_EQ(stream.remainingBytes(), 0);
    }
};

TEST_F(Workbench, ThePartsAreFoundAndFittedAndTheFrameIsGiven) {
    content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    // (The hint that leads from the foot of the lighthouse to the works is played in the hint
    // test, after the cabinet it names first.)
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_NE(base, nullptr);
    VySceneIho* bench = enterBench();
    ASSERT_NE(bench, nullptr);
    ASSERT_EQ(bench->objects.count(), 3);
    // In the close-up it names a piece to find.
    EXPECT_EQ(askHint().rfind("iho_", 0), 0u);
    VyInventoryIhoItem* gear = part(bench, "gear");
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->pieceCount(), 2);
    EXPECT_EQ(part(bench, "spring")->pieceCount(), 1);
    EXPECT_EQ(part(bench, "clip")->pieceCount(), 1);

    // The three outlines wait in the middle of the bar, cream on its dusk.
    runFrames(30);
    {
        const CapturedFrame frame = nextFrame();
        for (int slot = 0; slot < 3; slot++) {
            VyInventoryIhoItem* item = bench->objects[slot];
            EXPECT_FLOAT_EQ(item->xValue.payload.number, SLOT_X[slot]) << item->name;
            EXPECT_FLOAT_EQ(item->yValue.payload.number, SLOT_Y) << item->name;
            EXPECT_GT(share(frame, SLOT_X[slot], SLOT_Y, cream), 0.12f) << item->name << " has no outline in the bar";
        }
        EXPECT_LT(share(frame, 580.0f, SLOT_Y, cream, -8.0f, 8.0f), 0.02f);
    }

    // One half of the gear: counted, the gear not whole yet; in the bar its left half is brass,
    // its right half still the outline.
    find(bench, GEAR_LEFT);
    EXPECT_EQ(count(gear), 1.0f);
    EXPECT_FALSE(gear->isPicked());
    runFrames(5);
    {
        const CapturedFrame frame = nextFrame();
        EXPECT_GT(share(frame, SLOT_X[0], SLOT_Y, brass, -36.0f, -4.0f), 0.2f) << "the half found is not in the bar";
        EXPECT_LT(share(frame, SLOT_X[0], SLOT_Y, brass, 4.0f, 36.0f), 0.02f);
        EXPECT_GT(share(frame, SLOT_X[0], SLOT_Y, cream, 4.0f, 36.0f), 0.2f);
    }
    // Half a gear is not taken from the bar.
    runFrames(10);
    clickScene(SLOT_X[0], SLOT_Y);
    runFrames(3);
    EXPECT_EQ(content->interaction.carriedItem, nullptr);

    for (const Piece& piece : {SPRING, GEAR_RIGHT, CLIP})
        find(bench, piece);
    for (const char* name : {"gear", "spring", "clip"})
        EXPECT_TRUE(part(bench, name)->isPicked()) << name;
    runFrames(5);
    EXPECT_GT(share(nextFrame(), SLOT_X[0], SLOT_Y, brass, 4.0f, 36.0f), 0.2f) << "the gear is not whole in the bar";
    // All found: the hint names a place to fit a part.
    const std::string place = askHint();
    EXPECT_TRUE(place == "axle" || place == "barrel" || place == "ring") << place;

    // The gear fitted shows on the axle, in brass; the other two parts close up in the bar.
    const float axleBefore = share(nextFrame(), 540.0f, 415.0f, brass);
    fit(bench, PLACES[0]);
    EXPECT_GT(share(nextFrame(), 540.0f, 415.0f, brass), axleBefore + 0.3f) << "no gear on the axle";
    ASSERT_TRUE(waitFor([&] {
        return part(bench, "spring")->xValue.payload.number == 580.0f &&
               part(bench, "clip")->xValue.payload.number == 700.0f;
    }));
    EXPECT_FALSE(bench->finished);
    fit(bench, PLACES[1]);
    fit(bench, PLACES[2]);

    // All fitted: the bench is done, and back at the foot of the lighthouse the mended frame
    // flies into the bag; the way to the bench is gone.
    ASSERT_TRUE(waitFor([&] { return bench->finished; }));
    ASSERT_TRUE(waitFor([&] { return settledIn(base); }, 600));
    VyInventoryItem* frame = item("frame");
    ASSERT_TRUE(waitFor([&] { return frame->isPicked(); }));
    EXPECT_FALSE(base->findElementByText("iho_workbench")->visible);
    EXPECT_NE(askHint(), "iho_workbench");
    EXPECT_FALSE(content->scriptError) << logText();
}

TEST_F(Workbench, SavedMidPlayItReadsBackEqualInBothFormsAndPlaysOn) {
    std::vector<std::string> saved;
    {
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        VySceneIho* bench = enterBench();
        ASSERT_NE(bench, nullptr);
        // Half the gear and the whole spring found; nothing fitted yet.
        find(bench, GEAR_LEFT);
        find(bench, SPRING);
        ASSERT_TRUE(part(bench, "spring")->isPicked());
        ASSERT_FALSE(part(bench, "spring")->isUsed());
        bench->flushPendingActions();
        saved = benchFields(bench);
        save(bench, "bench");
        resetProcessState();
    }
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        auto* bench = dynamic_cast<VySceneIho*>(content->findScene("lighthouse_base_iho_workbench"));
        ASSERT_NE(bench, nullptr);
        // A fresh game differs, or the round trip would prove nothing.
        EXPECT_NE(benchFields(bench), saved);
        load(bench, "bench", xml);
        EXPECT_EQ(benchFields(bench), saved);
        if (!xml) {
            resetProcessState();
            continue;
        }
        // Played on from there: the bench shows what was found, and the rest is done.
        ASSERT_EQ(enterBench(), bench);
        EXPECT_FALSE(bench->findElementByText(GEAR_LEFT.element)->visible);
        EXPECT_EQ(count(part(bench, "gear")), 1.0f);
        find(bench, GEAR_RIGHT);
        find(bench, CLIP);
        for (const Place& place : PLACES)
            fit(bench, place);
        ASSERT_TRUE(waitFor([&] { return bench->finished; }));
        ASSERT_TRUE(waitFor([&] { return item("frame")->isPicked(); }, 600));
        EXPECT_FALSE(content->scriptError) << logText();
        resetProcessState();
    }
}

TEST_F(Workbench, TheBoathouseSavedMidRoundReadsBackEqualInBothForms) {
    std::vector<std::string> saved;
    {
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        VySceneHo* boathouse = enterBoathouse();
        ASSERT_NE(boathouse, nullptr);
        // Two of the first round's four found.
        for (const auto& [name, x, y] : {std::tuple{"ho_net", 300.0f, 125.0f}, std::tuple{"ho_oar", 722.0f, 518.0f}}) {
            VySceneHOItem* object = boathouse->findObject(name);
            ASSERT_NE(object, nullptr) << name;
            runFrames(3);
            clickScene(x, y);
            ASSERT_TRUE(waitFor([&] { return object->lastFoundIndex == 1; }, 300)) << name;
        }
        runFrames(200);
        boathouse->flushPendingActions();
        saved = boathouseFields(boathouse);
        save(boathouse, "boathouse");
        resetProcessState();
    }
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        auto* boathouse = dynamic_cast<VySceneHo*>(content->findScene("harbour_ho_boathouse"));
        ASSERT_NE(boathouse, nullptr);
        EXPECT_NE(boathouseFields(boathouse), saved);
        load(boathouse, "boathouse", xml);
        EXPECT_EQ(boathouseFields(boathouse), saved);
        resetProcessState();
    }
}

}  // namespace
