// The harbour's HUD, end to end: the inventory bar slides in when the pointer nears the bottom
// of the screen and out again, the pointer takes the shape of what lies under it and names it
// on its tooltip, the lighthouse door answers that it is locked, and with the hardware-cursor
// option on the pointer is the system cursor made from the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "platform/text/KTextEncoding.h"
#include "platform/text/KTextFace.h"
#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "compat/win32/Win32Input.h"
#include "platform/image/KImage.h"
#include "tests/support/DemoGameTest.h"

namespace {

class HarbourHudTest : public DemoGameTest {
protected:
    static int channel(std::uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }
    // In the harbour, the crate's close-up opened and its crowbar clicked: the item flies to
    // the bar.
    void takeCrowbarFromTheCrate() {
        content = bootToHarbour();
        ASSERT_NE(content, nullptr);
        ASSERT_NE(content->inventoryBar, nullptr);
        ASSERT_NE(item("crowbar"), nullptr);
        clickScene(298.0f, 620.0f);
        ASSERT_TRUE(waitFor([&] { return content->bottomLayer.count() == 1 && content->bottomLayer[0]->state == 0; }));
        runFrames(5);
        clickScene(560.0f, 400.0f);
        runFrames(5);
    }
};

TEST_F(HarbourHudTest, TheBarSlidesInNearTheBottomAndOutAfterwards) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyInventoryBar* bar = content->inventoryBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(content->inventoryBackground, nullptr);
    pointTo(640.0f, 300.0f);
    runTicks(20);
    EXPECT_EQ(bar->state, VyInventoryBar::HIDDEN);
    const CapturedFrame before = nextFrame();

    pointTo(640.0f, 760.0f);
    runUntil([&] { return bar->state == VyInventoryBar::SHOWN; }, 300);
    ASSERT_EQ(bar->state, VyInventoryBar::SHOWN);
    pointTo(640.0f, 700.0f);
    runTicks(5);
    const CapturedFrame shown = nextFrame();
    // Nothing to scroll to: the game keeps the bar's arrows hidden.
    ASSERT_NE(content->hudInventoryLeft, nullptr);
    EXPECT_FALSE(content->hudInventoryLeft->visible);
    EXPECT_FALSE(content->hudInventoryRight->visible);
    // The bar's dusk-purple plank now lies where the quay showed before.
    const std::uint32_t plank = sceneAt(shown, 640.0f, 740.0f);
    EXPECT_NE(plank, sceneAt(before, 640.0f, 740.0f));
    EXPECT_GT(channel(plank, 0), channel(plank, 8)) << std::hex << plank;  // blue over green

    // Away from the bottom, it stays a second and slides away.
    pointTo(640.0f, 300.0f);
    runTicks(60);
    EXPECT_EQ(bar->state, VyInventoryBar::SHOWN);
    runUntil([&] { return bar->state == VyInventoryBar::HIDDEN; }, 300);
    EXPECT_EQ(bar->state, VyInventoryBar::HIDDEN);
}

TEST_F(HarbourHudTest, ThePointerTakesTheShapeOfWhatLiesUnderItAndNamesIt) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    struct Thing {
        const char* what;
        float x, y;
        int shape;
        const char* tooltip;
    };
    const Thing things[] = {
        {"lantern post", 1028.0f, 600.0f, 5, "The lantern post"},
        {"red boat", 458.0f, 495.0f, 1, "The red boat"},
        {"small crate", 318.0f, 518.0f, 4, "Crates of the harbour"},
        // Locked, the door is looked at, not walked through: no "go" pointer on a way that is shut.
        {"lighthouse door", 958.0f, 430.0f, 1, "The lighthouse door"},
    };
    for (const Thing& thing : things) {
        SCOPED_TRACE(thing.what);
        pointTo(thing.x, thing.y);
        runTicks(60);
        runFrames(2);
        EXPECT_EQ(content->pointer.shape, thing.shape);
        EXPECT_EQ(content->pointer.tooltip, thing.tooltip);
        EXPECT_TRUE(content->pointer.tooltipShown);
    }
    // The tooltip plate lies beside the pointer, 40 pixels right and 20 down, but the lantern
    // post stands near the right edge: the plate is pushed left, its text ending 16 pixels
    // before the edge, its dark plate under the text's last characters.
    pointTo(640.0f, 200.0f);
    runTicks(60);
    const CapturedFrame empty = nextFrame();
    pointTo(1028.0f, 600.0f);
    runTicks(60);
    const CapturedFrame named = nextFrame();
    const float right = screenOffsetX + screenWidth;
    const float plateY = 600.0f + 20.0f + 11.0f;
    EXPECT_NE(sceneAt(named, right - 30.0f, plateY), sceneAt(empty, right - 30.0f, plateY));
    const std::uint32_t plate = sceneAt(named, right - 12.0f, plateY);
    EXPECT_LT(channel(plate, 16) + channel(plate, 8) + channel(plate, 0), 3 * 110) << std::hex << plate;
}

TEST_F(HarbourHudTest, TheLockedDoorSaysSoAndTheCursorFollowsTheOption) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    clickScene(958.0f, 430.0f);
    runTicks(30);
    EXPECT_TRUE(content->hudMessage.showing);
    ASSERT_NE(content->messageText, nullptr);
    EXPECT_EQ(content->messageText->textKeyValue.payload.text, internString("msg_door_locked"));
    EXPECT_GT(content->messageText->alphaValue.payload.number, 0.0f);
    // It stays long enough to be read: still whole two seconds after the click.
    runTicks(170);
    EXPECT_TRUE(content->hudMessage.showing);
    EXPECT_FLOAT_EQ(content->messageText->alphaValue.payload.number, 1.0f);

    // The hardware cursor: the use shape's own cursor file over the lantern post.
    for (int shape : {0, 1, 4, 5, 6, 14})
        EXPECT_NE(content->systemCursors[shape], nullptr) << shape;
    VyScriptVariable* option = content->rootScene->scriptContext->findVariable(internString("##hardware_cursor"));
    ASSERT_NE(option, nullptr);
    option->value->setNumber(1.0f);
    pointTo(1028.0f, 600.0f);
    runTicks(30);
    runFrames(2);
    EXPECT_EQ(content->pointer.shape, 5);
    EXPECT_EQ(content->pointer.cursorSet, content->systemCursors[5]);
    option->value->setNumber(0.0f);
    runFrames(2);
    EXPECT_EQ(content->pointer.cursorSet, nullptr);
}

// The bar's scroll arrows ride on the bar: through a change of place and after it, an arrow that
// is shown lies at the bar's height, never alone at the bottom of the screen while the bar is
// out of sight.
TEST_F(HarbourHudTest, TheScrollArrowsNeverStandWithoutTheBar) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* hud = content->hudScene;
    ASSERT_NE(hud, nullptr);
    ESceneElement* bar = hud->findElementByText("inventory_background");
    ESceneElement* arrows[] = {hud->findElementByText("_hud_inventory_left"),
                               hud->findElementByText("_hud_inventory_right")};
    ASSERT_TRUE(bar && arrows[0] && arrows[1]);
    int alone = 0;
    auto check = [&](const char* when) {
        for (ESceneElement* arrow : arrows) {
            if (!arrow->visible)
                continue;
            const float gap = arrow->transform.absY.payload.number - bar->transform.absY.payload.number;
            if (std::abs(gap) > 1.0f && alone++ == 0)
                ADD_FAILURE() << when << ": " << arrow->name << " shown at y " << arrow->transform.absY.payload.number
                              << ", the bar at " << bar->transform.absY.payload.number;
        }
    };
    pointTo(640.0f, 300.0f);
    for (const char* place : {"lighthouse_base", "harbour"}) {
        VyScene* scene = content->findScene(place);
        ASSERT_NE(scene, nullptr);
        content->gotoScene(scene, nullptr);
        for (int frame = 0; frame < 400 && !(content->mainScene == scene && content->transitionState == 0); frame++) {
            runFrames(1);
            check(place);
        }
        ASSERT_EQ(content->mainScene, scene);
        for (int frame = 0; frame < 120; frame++) {
            runFrames(1);
            check(place);
        }
    }
    // Brought in by the pointer, the bar holds nothing to scroll to: no arrow either.
    pointTo(640.0f, 760.0f);
    ASSERT_TRUE(waitFor([&] { return content->inventoryBar->state == VyInventoryBar::SHOWN; }));
    runFrames(2);
    EXPECT_FALSE(arrows[0]->visible);
    EXPECT_FALSE(arrows[1]->visible);
}

// Every message the demo's scripts show ("msg ~key") fits the message box on one line, and so do
// the engine's own (a save that failed, a state folder that cannot be written, in its usual place
// under the home folder): a longer one was wrapped by the text's width and its second line hung
// below the box.
TEST_F(HarbourHudTest, EveryMessageFitsItsBoxOnOneLine) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    ESceneElement* back = content->hudScene->findElementByText("msg_back");
    ESceneElement* text = content->hudScene->findElementByText("msg_text");
    ASSERT_TRUE(back && text);
    EXPECT_LE(text->baseWidth, back->baseWidth);
    KTextFace* face = getFontTable()->getTextFace(text->fontId);
    ASSERT_NE(face, nullptr);
    const int encoding = face->getDefaultEncoding();

    std::set<std::string> keys;
    const std::regex shown("msg ~([A-Za-z0-9_]+)");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VY_SOURCE_DIR) + "/demo/data")) {
        if (entry.path().extension() != ".script")
            continue;
        std::ifstream in(entry.path());
        const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(script.begin(), script.end(), shown), end; it != end; ++it)
            keys.insert((*it)[1].str());
    }
    ASSERT_TRUE(keys.count("msg_hint_none"));
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const void* localized = getLocalization()->getLocalizedText(key.c_str(), encoding);
        ASSERT_NE(localized, nullptr);
        EXPECT_LE(face->getStringWidth(localized, text->characterSpacing, 1.0f, encoding), text->baseWidth);
    }
    const std::string unsaved = std::string(VyEngine::UNSAVED_PROGRESS_MESSAGE) + "~/.local/share/Taldor/LanternKeeper";
    for (const char* told : {VyContent::SAVE_FAILED_MESSAGE, unsaved.c_str()}) {
        SCOPED_TRACE(told);
        EXPECT_LE(face->getStringWidth(told, text->characterSpacing, 1.0f, K_TEXT_ENCODING_UTF8), text->baseWidth);
    }
}

}  // namespace

// A picked item's name shows a while on a plate by its slot; the plate lies above the bar, so
// the item in its slot stays in sight under it.
TEST_F(HarbourHudTest, APickedItemsNameLiesAboveItsSlot) {
    ASSERT_NO_FATAL_FAILURE(takeCrowbarFromTheCrate());
    VyInventoryBar* bar = content->inventoryBar;
    VyInventoryItem* crowbar = item("crowbar");
    // The pointer stays down by the bar, away from the slot, so that the bar stays out.
    pointTo(640.0f, 760.0f);
    ASSERT_TRUE(waitFor([&] {
        return crowbar->isPicked() && crowbar->runningPickups <= 0 && bar->state == VyInventoryBar::SHOWN &&
               bar->tooltipItem == crowbar && bar->tooltipCountdown > 20.0f;
    }));
    // Once the landing flash has gone, while the plate still shows.
    ESceneElement* flash = content->hudScene->findElementByText("pickup_back");
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(waitFor([&] { return !flash->visible || flash->aValue.payload.number <= 0.0f; }));
    ASSERT_TRUE(waitFor([&] { return bar->tooltipCountdown < 120.0f; }));
    ASSERT_GT(bar->tooltipCountdown, 30.0f);
    const CapturedFrame named = nextFrame();
    ASSERT_TRUE(waitFor([&] { return bar->tooltipCountdown <= 0.0f; }, 600));
    runFrames(3);
    ASSERT_EQ(bar->state, VyInventoryBar::SHOWN);
    const CapturedFrame plain = nextFrame();
    int worst = 0;
    for (int i = 1; i < 8; i++) {
        for (int j = 1; j < 8; j++) {
            const float x = crowbar->left + crowbar->drawnWidth * float(i) / 8.0f;
            const float y = crowbar->top + crowbar->drawnHeight * float(j) / 8.0f;
            worst = std::max(worst, colourDistance(sceneAt(named, x, y), sceneAt(plain, x, y)));
        }
    }
    EXPECT_LT(worst, 30) << "the name's plate covers the slot";
}

// A bar item's name shown while the pointer lies on its slot sits where every tooltip sits: 40
// pixels right of the pointer and 20 below it, kept clear of the screen's bottom edge, over the
// bar beside the item; nothing shows above the slot.
TEST_F(HarbourHudTest, AHoveredItemsNameLiesBesideThePointer) {
    ASSERT_NO_FATAL_FAILURE(takeCrowbarFromTheCrate());
    VyInventoryBar* bar = content->inventoryBar;
    VyInventoryItem* crowbar = item("crowbar");
    pointTo(900.0f, 760.0f);
    ASSERT_TRUE(waitFor(
        [&] { return crowbar->isPicked() && crowbar->runningPickups <= 0 && bar->state == VyInventoryBar::SHOWN; }));
    ASSERT_TRUE(waitFor([&] { return bar->tooltipCountdown <= 0.0f; }, 600));
    runFrames(30);
    const CapturedFrame plain = nextFrame();

    const float pointerX = crowbar->left + 4.0f;
    const float pointerY = crowbar->top + crowbar->drawnHeight / 2.0f;
    pointTo(pointerX, pointerY);
    ASSERT_TRUE(waitFor([&] { return bar->hoveredItem == crowbar; }));
    runFrames(60);
    ASSERT_EQ(bar->state, VyInventoryBar::SHOWN);
    const CapturedFrame named = nextFrame();
    KTextFace* face = getFontTable()->getTextFace(content->pointer.tooltipFont);
    ASSERT_NE(face, nullptr);
    const float textTop = std::min(pointerY + 20.0f, screenHeight - float(face->getHeight()) - 6.0f);
    // Sampled right of the item grown under the pointer, where the plate lies.
    int above = 0, beside = 0;
    for (float x = pointerX + 75.0f; x < pointerX + 115.0f; x += 8.0f) {
        above = std::max(
            above, colourDistance(sceneAt(named, x, crowbar->top - 16.0f), sceneAt(plain, x, crowbar->top - 16.0f)));
        for (float y = textTop; y < std::min(textTop + 12.0f, 766.0f); y += 4.0f)
            beside = std::max(beside, colourDistance(sceneAt(named, x, y), sceneAt(plain, x, y)));
    }
    EXPECT_GT(beside, 60) << "no name plate beside the pointer";
    EXPECT_LT(above, 30) << "the name's plate lies above the slot";
}

// Escape in the harbour takes a screenshot from inside a logic tick: the picture is the harbour
// as the window shows it, without the message plate the HUD keeps at alpha 0 while no message
// shows.
TEST_F(HarbourHudTest, EscapesScreenshotShowsNoHiddenMessagePlate) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    ESceneElement* plate = content->hudScene ? content->hudScene->findElementByText("msg_back") : nullptr;
    ASSERT_NE(plate, nullptr);
    pointTo(640.0f, 300.0f);
    ASSERT_TRUE(
        waitFor([&] { return plate->alphaValue.type == vtNumber && plate->alphaValue.payload.number == 0.0f; }));
    runTicks(20);

    const std::string folder = documentsFolder() + "/The Lantern KeeperCE";
    compat::win32::pushKey(VK_ESCAPE, true);
    runFrames(2);
    compat::win32::pushKey(VK_ESCAPE, false);
    runTicks(10);
    std::vector<std::filesystem::path> shots;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".png")
            shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u);
    const CapturedFrame shown = nextFrame();

    std::ifstream in(shots[0], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The picture (at the game's size) in the frame's layout, red in the low byte.
    KImage image;
    const bool decoded = image.decode(3, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    CapturedFrame pictured;
    if (decoded) {
        pictured.width = int(image.width);
        pictured.height = int(image.height);
        for (std::size_t i = 0; i < std::size_t(image.width) * std::size_t(image.height); ++i) {
            const std::uint32_t p = image.pixels[i];
            pictured.pixels.push_back(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
        }
        image.releasePixels();
    }
    ASSERT_TRUE(decoded);
    // Across the plate's place (1016 x 56 about 640,620), the picture is the screen (the window
    // shows the game scaled; the sea moves a little between the two).
    int points = 0, differing = 0;
    for (float y = 596.0f; y < 646.0f; y += 4.0f)
        for (float x = 140.0f; x < 1140.0f; x += 4.0f) {
            ++points;
            if (colourDistance(sceneAt(pictured, x, y), sceneAt(shown, x, y)) > 60)
                ++differing;
        }
    EXPECT_LT(differing, points / 50) << differing << " of " << points << " points differ";
}
