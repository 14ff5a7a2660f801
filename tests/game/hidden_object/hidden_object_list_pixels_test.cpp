// The quiet_harbour attic's list as the player sees it: the HUD draws the names to find, a found
// object's name is struck through by the HUD's line picture from left to right with its struck
// part grey, and of an object found twice only the last find strikes the name. The quay's desk,
// an "mho" close-up, shows its list on an element of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "compat/win32/Win32Input.h"
#include "source/game/VyContent.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/engine/VyEngine.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TgaPicture.h"

namespace {

class HiddenObjectListPixels : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        if (!makeFont())
            GTEST_SKIP() << "the font tool or DejaVu Sans is missing";
        // A HUD with the bar's background (which draws the list) and the red strikeout line,
        // kept off the screen itself.
        writeData("data/hud/hud.scene",
                  "O inventory_background\nW 600\nH 90\nX 1\nK 512\nY 1\nK 720\nZ 1\nK 10\n"
                  "O ho_strikeout:strikeout.tga\nI strikeout.tga\nW 8\nH 4\nX 1\nK -300\nY 1\nK -300\nZ 1\nK 5\n");
        writeData("data/hud/strikeout.tga", solidTgaPicture(8, 4, 0xFFFF0000u));
        // The particle templates of a find.
        writeData("data/fx/particles.scene",
                  "O ho_dissolve:puff.particles\nZ 1\nK 1\nO ho_found:puff.particles\nZ 1\nK 1\n");
        appendData("data/main/scenes.cfg", "hud=data/hud/hud\nparticles=data/fx/particles\n");
        ASSERT_NE(boot(), nullptr);
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        content = game()->engine()->currentContent;
        ASSERT_NE(content, nullptr);
        attic = dynamic_cast<VySceneHo*>(content->findScene("quay_ho_attic"));
        ASSERT_NE(attic, nullptr);
        ASSERT_NE(content->hudScene, nullptr);
        keepFrames(true);
    }

    // Font 1 (the list's) from DejaVu Sans at 24 pixels, made by the font tool.
    bool makeFont() {
        const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        const std::string texts = dataFolder() + "/data/texts";
        if (!std::filesystem::exists(face))
            return false;
        std::filesystem::create_directories(texts);
        const std::string command =
            std::string(VY_TOOLS_BIN_DIR) + "/fontgen/fontgen " + face + " 24 " + texts + "/font_1_0 >/dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
        std::filesystem::rename(texts + "/font_1_0.ktext", texts + "/font_1.ktext");
        writeData("data/texts/fonts.cfg", "Sans=24");
        appendData("data/game.cfg", "textures.atlas_format=png\n");
        return true;
    }
    void appendData(const std::string& relative, const std::string& text) {
        const std::string path = dataFolder() + "/" + relative;
        std::string old;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
                old.append(buffer, n);
            std::fclose(file);
        }
        if (!old.empty() && old.back() != '\n')
            old += '\n';
        writeData(relative, old + text);
    }

    void tick() {
        content->forcedTickCount = 1;
        ASSERT_EQ(runFrames(1), 1);
    }
    // Ticks count times; only the last frame is read back.
    void ticks(int count) {
        keepFrames(false);
        for (int i = 0; i < count; i++) {
            keepFrames(i == count - 1);
            tick();
        }
        keepFrames(true);
    }
    void click(int x, int y) {
        compat::win32::pushMouseMove(x, y);
        tick();
        compat::win32::pushMouseButton(1, true, x, y);
        compat::win32::pushMouseButton(1, false, x, y);
        tick();
    }
    // Ticks until the condition holds (at most the count); whether it did. The frames drawn
    // meanwhile are not read back (the checks read the frame of the tick after).
    bool tickUntil(const std::function<bool()>& done, int most) {
        keepFrames(false);
        for (int i = 0; i < most && !done(); i++)
            tick();
        keepFrames(true);
        return done();
    }

    // Pixels of a box of the last frame that pass the test.
    int count(int x1, int y1, int x2, int y2, const std::function<bool(int, int, int)>& test) {
        const CapturedFrame& frame = lastFrame();
        int n = 0;
        for (int y = y1; y < y2; y++)
            for (int x = x1; x < x2; x++) {
                const std::uint32_t p = frame.at(x, y);
                n += test(CapturedFrame::channel(p, 0), CapturedFrame::channel(p, 1), CapturedFrame::channel(p, 2)) ? 1
                                                                                                                    : 0;
            }
        return n;
    }
    static bool white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
    static bool red(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
    static bool grey(int r, int g, int b) { return r > 100 && r < 160 && std::abs(r - g) < 12 && std::abs(g - b) < 12; }

    // The box of an object's name: from its left edge, the text's height below y - 10.
    struct Box {
        int left, top, right, bottom;
    };
    Box nameBox(VySceneHOItem* object) { return nameBox(attic, object); }
    Box nameBox(VySceneHo* scene, VySceneHOItem* object) {
        const float width = scene->listTextWidth(scene->listText(object));
        const int left = int(object->x - width / 2.0f + 0.5f);
        const int top = int(object->y) - 10;
        return {left, top, left + int(width), top + 28};
    }
    int inBox(const Box& box, bool (*test)(int, int, int)) {
        return count(box.left, box.top, box.right, box.bottom, test);
    }
    // The left and right halves of a box.
    static Box leftHalf(Box box) {
        box.right = (box.left + box.right) / 2;
        return box;
    }
    static Box rightHalf(Box box) {
        box.left = (box.left + box.right) / 2;
        return box;
    }

    void openAttic() {
        for (int i = 0; i < 200 && content->transitionState != 0; i++)
            tick();
        content->gotoScene(attic, nullptr);
        ASSERT_TRUE(tickUntil([&] { return content->mainScene == attic && content->transitionState == 0; }, 300));
        ticks(4);
        ASSERT_TRUE(attic->started);
    }
    // The running instance of a particle template in a scene, or null.
    VyParticleSystemInstance* running(const char* templateName, VyScene* scene) {
        for (VyParticleSystemInstance* instance : content->particles.running)
            if (instance->owner && std::strcmp(instance->owner->name, templateName) == 0 && instance->scene == scene)
                return instance;
        return nullptr;
    }

    VyContent* content = nullptr;
    VySceneHo* attic = nullptr;
};

TEST_F(HiddenObjectListPixels, NamesAreListedAndStruckOutWhereTheyStand) {
    openAttic();
    VySceneHOItem* boat = attic->findObject("ho_boat");
    VySceneHOItem* buoy = attic->findObject("ho_buoy");
    ASSERT_TRUE(boat && buoy);

    // Two names side by side under the picture, white on the water; nothing struck yet.
    const Box boatBox = nameBox(boat);
    const Box buoyBox = nameBox(buoy);
    EXPECT_GT(inBox(boatBox, white), 40);
    EXPECT_GT(inBox(buoyBox, white), 40);
    EXPECT_EQ(inBox(boatBox, red) + inBox(buoyBox, red), 0);
    // Nothing written left of the first name nor between the two.
    const Box left = {boatBox.left - 60, boatBox.top, boatBox.left - 4, boatBox.bottom};
    EXPECT_EQ(inBox(left, white), 0);
    const Box digitBefore = {buoyBox.right - 24, buoyBox.top, buoyBox.right, buoyBox.bottom};
    const int digitPixelsBefore = inBox(digitBefore, white);
    // A scene that blocks the list's drawing shows no names either, until it lets them be.
    EValue* block = attic->scriptContext->findOrCreateVariable("#e_block_ho_inventory_render")->value;
    block->setNumber(1.0f);
    ticks(2);
    EXPECT_EQ(inBox(boatBox, white) + inBox(buoyBox, white), 0);
    block->setNumber(0.0f);
    ticks(2);
    EXPECT_GT(inBox(boatBox, white), 40);

    // The boat is found; after its 0.7 s in the picture the line runs over its name from the
    // left: part way, the start is struck and the end not yet.
    click(200, 300);
    const float boatWidth = float(boatBox.right - boatBox.left);
    VySceneElementHoInfo* boatRecord = boat->instances[0]->hoInfo;
    ASSERT_TRUE(tickUntil([&] { return boatRecord->strikeoutWidth >= 0.6f * boatWidth; }, 200));
    tick();
    const Box end = {boatBox.left + int(0.75f * boatWidth), boatBox.top, boatBox.right, boatBox.bottom};
    EXPECT_GT(inBox(leftHalf(boatBox), red), 0);
    EXPECT_EQ(inBox(end, red), 0);
    EXPECT_GT(inBox(end, white), 0);
    EXPECT_GT(inBox(leftHalf(boatBox), grey), 0);

    // Done: the whole name is struck and grey, no longer white.
    ASSERT_TRUE(tickUntil([&] { return boat->foundCount == 1; }, 200));
    tick();
    EXPECT_GT(inBox(rightHalf(boatBox), red), 0);
    EXPECT_GT(inBox(rightHalf(boatBox), grey), 0);
    EXPECT_EQ(inBox(boatBox, white), 0);

    // The first buoy counts the name down but does not strike it; the second does.
    click(500, 300);
    ASSERT_TRUE(tickUntil([&] { return buoy->foundCount == 1; }, 300));
    tick();
    EXPECT_EQ(attic->listText(buoy), "buoy (1)");
    EXPECT_EQ(inBox(buoyBox, red), 0);
    EXPECT_GT(inBox(buoyBox, white), 40);
    EXPECT_NE(inBox(digitBefore, white), digitPixelsBefore);
    click(800, 300);
    ASSERT_TRUE(tickUntil([&] { return buoy->foundCount == 2; }, 300));
    tick();
    EXPECT_GT(inBox(buoyBox, red), 0);
    EXPECT_GT(inBox(buoyBox, grey), 0);

    // A scene that blocks the list's drawing shows neither the grey parts nor the lines.
    attic->scriptContext->findOrCreateVariable("#e_block_ho_inventory_render")->value->setNumber(1.0f);
    ticks(2);
    EXPECT_EQ(inBox(boatBox, red) + inBox(buoyBox, red), 0);
    EXPECT_EQ(inBox(boatBox, grey) + inBox(buoyBox, grey), 0);
}

}  // namespace

namespace {

// The sweep: the found picture swells and is wiped away from the left, dissolving where the
// sweep runs; then a spark runs along the name with the line.
TEST_F(HiddenObjectListPixels, ASweptPictureDissolvesAndASparkRunsAlongTheName) {
    openAttic();
    attic->scriptContext->findOrCreateVariable("#e_override_ho_pick")->value->setNumber(1.0f);
    VySceneHOItem* boat = attic->findObject("ho_boat");
    ASSERT_NE(boat, nullptr);
    ESceneElement* picture = boat->instances[0];
    VySceneElementHoInfo* record = picture->hoInfo;
    click(200, 300);
    ASSERT_TRUE(record->disappearing);
    EXPECT_EQ(running("ho_dissolve", attic), nullptr);
    // The orange boat's pixels on the water in a band of its width from left to right.
    auto boatPixels = [&](float from, float to) {
        const int x1 = int(record->minX + (record->maxX - record->minX) * from) + 2;
        const int x2 = int(record->minX + (record->maxX - record->minX) * to) - 2;
        return count(x1, 292, x2, 308, [](int r, int g, int b) { return r > 200 && g > 90 && g < 150 && b < 60; });
    };

    // While it swells the whole picture shows.
    ticks(20);
    ASSERT_LT(record->disappearTimer, 0);
    EXPECT_GT(boatPixels(0.0f, 0.3f), 0);
    EXPECT_GT(boatPixels(0.7f, 1.0f), 0);

    // At the end of the swell the dissolve starts at the picture's left edge and follows the
    // sweep to the right.
    ASSERT_TRUE(tickUntil([&] { return record->disappearTimer >= 1; }, 100));
    VyParticleSystemInstance* dissolve = running("ho_dissolve", attic);
    ASSERT_NE(dissolve, nullptr);
    EXPECT_EQ(record->dissolveParticles[0], dissolve);
    const float first = dissolve->emitterX;
    EXPECT_NEAR(first, record->minX + record->disappearHeight, 0.01f);
    // Its births keep within half the picture's width and a band about its middle.
    EXPECT_NEAR(dissolve->boundX, (record->maxX - record->minX) / 2.0f, 0.01f);
    EXPECT_NEAR(dissolve->boundY, 3.5f * std::sqrt((record->maxY - record->minY) * 0.2f), 0.01f);
    ticks(30);
    EXPECT_GT(dissolve->emitterX, first + 5.0f);
    EXPECT_TRUE(picture->visible || !record->disappearing);

    // Half way the part the sweep has passed is gone and the rest still shows.
    ASSERT_TRUE(tickUntil([&] { return record->disappearHeight >= 0.5f * (record->maxX - record->minX); }, 200));
    tick();
    EXPECT_EQ(boatPixels(0.0f, 0.45f), 0);
    EXPECT_GT(boatPixels(0.6f, 1.0f), 0);

    // Swept away: the picture is gone, the dissolve emits no more and the spark runs in the
    // HUD from the start of the name along the growing line.
    ASSERT_TRUE(tickUntil([&] { return !record->disappearing; }, 200));
    EXPECT_FALSE(picture->visible);
    EXPECT_FALSE(dissolve->loop);
    for (auto* particle : record->dissolveParticles)
        EXPECT_EQ(particle, nullptr);
    VyParticleSystemInstance* spark = running("ho_found", content->hudScene);
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(record->strikeoutParticle, spark);
    EXPECT_FALSE(spark->loop);
    ticks(5);
    const float width = attic->listTextWidth(attic->listText(boat));
    EXPECT_NEAR(spark->emitterX, boat->x - (width + 20.0f) / 2.0f + record->strikeoutWidth, 2.1f);
    const float before = spark->emitterX;
    ticks(5);
    EXPECT_GT(spark->emitterX, before + 5.0f);
    ASSERT_TRUE(tickUntil([&] { return boat->foundCount == 1; }, 200));
    EXPECT_EQ(record->strikeoutParticle, nullptr);
}

}  // namespace

namespace {

// "ho_reset" in the middle of a sweep deals a fresh game: the dissolve of the picture that was
// being swept is stopped before its record forgets it, instead of looping on where it stood.
TEST_F(HiddenObjectListPixels, AResetDuringASweepStopsItsDissolve) {
    openAttic();
    attic->scriptContext->findOrCreateVariable("#e_override_ho_pick")->value->setNumber(1.0f);
    VySceneElementHoInfo* record = attic->findElementByText("ho_boat")->hoInfo;
    click(200, 300);
    ASSERT_TRUE(tickUntil([&] { return record->disappearTimer >= 1; }, 100));
    VyParticleSystemInstance* dissolve = running("ho_dissolve", attic);
    ASSERT_NE(dissolve, nullptr);
    ASSERT_TRUE(dissolve->loop);

    attic->scriptContext->findOrCreateFunction(internString("ho_reset"))->call(true, nullptr);
    EXPECT_TRUE(attic->started);
    EXPECT_FALSE(record->disappearing);
    for (auto* particle : record->dissolveParticles)
        EXPECT_EQ(particle, nullptr);
    // Stopped: it emits no more and goes once its last specks are gone.
    EXPECT_FALSE(dissolve->loop);
}

}  // namespace

namespace {

// The quay's desk is an "mho" close-up: its names are not in the HUD but on its own list
// element, two columns over the element's centre, and a find strikes its name there.
TEST_F(HiddenObjectListPixels, AnMhoCloseUpListsAndStrikesItsNamesOnItsListElement) {
    auto* desk = dynamic_cast<VySceneHo*>(content->findScene("quay_mho_desk"));
    ASSERT_NE(desk, nullptr);
    ESceneElement* listElement = desk->findElementByText("inventory_mho_background");
    ASSERT_NE(listElement, nullptr);
    for (int i = 0; i < 200 && content->transitionState != 0; i++)
        tick();
    content->openMiniScene(desk, nullptr, false);
    ASSERT_TRUE(tickUntil(
        [&] { return content->bottomLayer.count() == 1 && content->bottomLayer[0]->state == EMiniSceneInfo::OPEN; },
        100));
    ticks(4);
    ASSERT_TRUE(desk->started);
    VySceneHOItem* lamp = desk->findObject("ho_lamp");
    VySceneHOItem* crate = desk->findObject("ho_crate");
    ASSERT_TRUE(lamp && crate);
    EXPECT_NE(listElement->customDraw, nullptr);

    // Both names, white, on the dark blue list element (centre 512, 520; slots 168 wide).
    std::set<float> columns = {lamp->x, crate->x};
    EXPECT_EQ(columns, (std::set<float>{428.0f, 596.0f}));
    EXPECT_FLOAT_EQ(lamp->y, 520.0f);
    const Box lampBox = nameBox(desk, lamp);
    const Box crateBox = nameBox(desk, crate);
    EXPECT_GT(inBox(lampBox, white), 40);
    EXPECT_GT(inBox(crateBox, white), 40);
    EXPECT_EQ(inBox(lampBox, red) + inBox(crateBox, red), 0);
    // The list element itself is still drawn around the names.
    auto darkBlue = [](int r, int g, int b) { return r < 60 && g > 40 && g < 90 && b > 100 && b < 160; };
    EXPECT_GT(count(310, 500, 330, 540, darkBlue), 300);

    // The lamp is found: after its 0.7 s its name is struck through in red over grey, and the
    // crate's name stays as it was.
    click(380, 260);
    ASSERT_TRUE(tickUntil([&] { return lamp->foundCount == 1; }, 300));
    tick();
    EXPECT_GT(inBox(leftHalf(lampBox), red), 0);
    EXPECT_GT(inBox(rightHalf(lampBox), red), 0);
    EXPECT_GT(inBox(lampBox, grey), 0);
    EXPECT_EQ(inBox(lampBox, white), 0);
    EXPECT_GT(inBox(crateBox, white), 40);
    EXPECT_EQ(inBox(crateBox, red), 0);
}

}  // namespace
