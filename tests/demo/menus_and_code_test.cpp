// The demo's text-entry fields and menus played by clicks and keys: the cabinet's code lock at
// the lighthouse's foot (unlocked, the cabinet opens with the next click), the players page of
// the main menu with its name field, and the paused menu with its options over the game and over
// the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "compat/win32/Win32Window.h"
#include "platform/window/KWindowD3D9.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VySplash.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"

namespace {

class DemoMenus : public DemoGameTest {
protected:
    ESceneElement* element(VyScene* scene, const char* name) {
        ESceneElement* found = scene->findElementByText(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A click on an element's centre, then time for the script to answer.
    void press(VyScene* scene, const char* name) {
        ESceneElement* button = element(scene, name);
        ASSERT_NE(button, nullptr);
        clickScene(button->transform.absX.payload.number, button->transform.absY.payload.number);
        runTicks(20);
    }
    EValue* variable(VyScene* scene, const char* name) {
        VyScriptVariable* found = scene->scriptContext->findVariable(internString(name));
        return found ? found->value : nullptr;
    }
    std::string text(VyScene* scene, const char* name) {
        EValue* value = variable(scene, name);
        return value && value->type == vtText && value->payload.text ? value->payload.text : "";
    }
    float number(VyScene* scene, const char* name) {
        EValue* value = variable(scene, name);
        return value && value->type == vtNumber ? value->payload.number : -999.0f;
    }
    // Goes from the harbour to the lighthouse's foot, to the end of the change.
    VyScene* toLighthouse(VyContent* content) {
        VyScene* base = content->findScene("lighthouse_base");
        if (!base)
            return nullptr;
        content->gotoScene(base, nullptr);
        runUntil([&] { return content->mainScene == base && content->transitionState == 0; }, 600);
        return content->mainScene == base ? base : nullptr;
    }
    static std::string fileText(const std::string& path) {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char chunk[4096];
            size_t got = 0;
            while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
                text.append(chunk, got);
            std::fclose(file);
        }
        return text;
    }
};

TEST_F(DemoMenus, TheCabinetLockTakesTheTypedCodeAndRefusesAWrongOne) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* base = toLighthouse(content);
    ASSERT_NE(base, nullptr);
    ESceneElement* field = element(base, "KUIEdit_code");
    ASSERT_TRUE(field && field->editField);
    EXPECT_FALSE(field->visible) << "the lock waits hidden";

    // The cabinet shows its lock, whose field takes the keys; Back puts it away unopened.
    press(base, "cabinet");
    ASSERT_TRUE(waitFor([&] { return field->visible && base->findFocusedEditElement() == field; }));
    press(base, "code_back");
    EXPECT_FALSE(field->visible);
    EXPECT_EQ(base->findFocusedEditElement(), nullptr);
    EXPECT_FALSE(element(base, "lens")->visible);

    // A wrong code (the field keeps letters and digits only) says so and empties the field.
    press(base, "cabinet");
    ASSERT_TRUE(waitFor([&] { return base->findFocusedEditElement() == field; }));
    typeText("18-48");
    runTicks(5);
    EXPECT_STREQ(field->editField->text, "1848");
    EXPECT_EQ(text(base, "#KUIEdit_code"), "1848");
    pressKey(VK_RETURN);
    ASSERT_TRUE(waitFor([&] { return element(base, "code_wrong")->visible; }));
    EXPECT_STREQ(field->editField->text, "");
    EXPECT_FALSE(element(base, "lens")->visible);

    // A click elsewhere on the lock takes the keys from the field; a click on it gives them
    // back. Backspace mends a typing slip, and Open tries the code.
    clickScene(450.0f, 300.0f);
    runTicks(20);
    EXPECT_EQ(base->findFocusedEditElement(), nullptr);
    typeText("9");
    runTicks(3);
    EXPECT_STREQ(field->editField->text, "");
    EXPECT_TRUE(element(base, "code_wrong")->visible) << "no new try yet";
    press(base, "KUIEdit_code");
    ASSERT_EQ(base->findFocusedEditElement(), field);
    // The first key of a new try takes the word about the last one away.
    typeText("1");
    runTicks(3);
    EXPECT_FALSE(element(base, "code_wrong")->visible);
    typeText("8470");
    pressKey(VK_BACK);
    runTicks(5);
    EXPECT_EQ(text(base, "#KUIEdit_code"), "1847");
    press(base, "code_open");
    ASSERT_TRUE(waitFor([&] { return !field->visible; }));
    EXPECT_EQ(base->findFocusedEditElement(), nullptr);
    EXPECT_FALSE(element(base, "lens")->visible);
    // Unlocked, the cabinet opens with a click and shows the lens; the lock stays away.
    runFrames(60);
    press(base, "cabinet");
    ASSERT_TRUE(waitFor([&] { return element(base, "lens")->visible; }));
    EXPECT_TRUE(element(base, "cabinet_open")->visible);
    EXPECT_FALSE(field->visible);
    EXPECT_FALSE(content->scriptError) << logText();
}

TEST_F(DemoMenus, ThePlayersPageOpensWithItsNameFieldTakingTheKeys) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* menu = content->findScene("main_menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(content->mainScene, menu);
    ESceneElement* field = element(menu, "KUIEdit_name");
    ASSERT_TRUE(field && field->editField);
    EXPECT_FALSE(field->visible);
    EXPECT_TRUE(element(menu, "button_profiles")->visible);

    press(menu, "button_profiles");
    EXPECT_TRUE(element(menu, "profiles_panel")->visible);
    EXPECT_TRUE(field->visible);
    EXPECT_FALSE(element(menu, "button_play")->visible) << "the page replaces the main buttons";
    EXPECT_FALSE(element(menu, "button_profiles")->visible);
    ASSERT_EQ(menu->findFocusedEditElement(), field);

    // A name of letters and digits, twelve at most.
    typeText("Ann Lee-2 and more letters");
    runTicks(5);
    EXPECT_STREQ(field->editField->text, "AnnLee2andmo");
    EXPECT_EQ(text(menu, "#KUIEdit_name"), "AnnLee2andmo");

    press(menu, "profiles_back");
    EXPECT_FALSE(field->visible);
    EXPECT_EQ(menu->findFocusedEditElement(), nullptr);
    EXPECT_TRUE(element(menu, "button_play")->visible);
    EXPECT_TRUE(element(menu, "button_profiles")->visible);
    // Opened again, the field starts empty.
    press(menu, "button_profiles");
    EXPECT_STREQ(field->editField->text, "");
    EXPECT_FALSE(content->scriptError) << logText();
}

// The players page marks the player who plays, and asks before it deletes one: Keep leaves
// everyone, Delete lets the marked player go.
TEST_F(DemoMenus, ThePlayersPageMarksWhoPlaysAndAsksBeforeDeleting) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* menu = content->findScene("main_menu");
    ASSERT_NE(menu, nullptr);
    press(menu, "button_profiles");
    ESceneElement* mark = element(menu, "profile_mark");
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->visible) << "nobody plays yet";
    // A pause before each Create, so that the second is no double click.
    for (const char* name : {"Ann", "Bo"}) {
        runFrames(40);
        typeText(name);
        runTicks(5);
        press(menu, "profiles_create");
    }
    // Bo, made last, plays: the mark sits at the left end of his plate, inside it.
    ESceneElement* ann = element(menu, "profile_slot_01");
    ESceneElement* bo = element(menu, "profile_slot_02");
    ASSERT_TRUE(ann && bo);
    auto markedRow = [&]() -> ESceneElement* {
        for (ESceneElement* row : {ann, bo}) {
            const float left = row->xValue.payload.number - row->baseWidth / 2.0f;
            if (mark->visible && std::fabs(mark->yValue.payload.number - row->yValue.payload.number) < 1.0f &&
                mark->xValue.payload.number > left && mark->xValue.payload.number < left + 40.0f)
                return row;
        }
        return nullptr;
    };
    runTicks(2);
    EXPECT_EQ(markedRow(), bo);
    press(menu, "profile_slot_01");
    runTicks(2);
    EXPECT_EQ(markedRow(), ann);
    EXPECT_EQ(number(content->rootScene, "##profile_index"), 1.0f);

    // Delete asks, naming her; Keep leaves both.
    press(menu, "profiles_delete");
    ESceneElement* question = element(menu, "delete_question");
    ASSERT_TRUE(question && question->visible);
    EXPECT_FALSE(ann->visible) << "the question replaces the page";
    EXPECT_EQ(element(menu, "delete_name")->textValue.type, vtText);
    EXPECT_STREQ(element(menu, "delete_name")->textValue.payload.text, "Ann");
    press(menu, "delete_no");
    EXPECT_FALSE(question->visible);
    EXPECT_TRUE(ann->visible && bo->visible);
    EXPECT_EQ(text(content->rootScene, "##profile_name_01"), "Ann");
    EXPECT_EQ(text(content->rootScene, "##profile_name_02"), "Bo");
    // Asked again, Delete lets her go; Bo is left.
    press(menu, "profiles_delete");
    press(menu, "delete_yes");
    EXPECT_FALSE(question->visible);
    EXPECT_TRUE(element(menu, "profiles_notice")->visible);
    std::string left;
    for (const char* slot : {"##profile_name_01", "##profile_name_02"})
        left += text(content->rootScene, slot) + ";";
    EXPECT_EQ(left.find("Ann"), std::string::npos) << left;
    EXPECT_NE(left.find("Bo"), std::string::npos) << left;
    EXPECT_NE(markedRow(), nullptr) << "the player who plays now is marked";
    EXPECT_FALSE(content->scriptError) << logText();
}

TEST_F(DemoMenus, ThePausedMenuOpensOverTheGameAndItsOptionsActAtOnce) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* harbour = content->mainScene;
    VyScene* paused = content->findScene("paused_menu");
    ASSERT_NE(paused, nullptr);
    VyScene* root = content->rootScene;

    // The HUD's menu button opens it over the harbour.
    VyScene* hud = content->findScene("hud");
    ASSERT_NE(hud, nullptr);
    press(hud, "hud_menu");
    ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(content, paused); }));
    EXPECT_EQ(content->mainScene, harbour);
    // In the top layer, so that it and its backdrop are drawn over the HUD's buttons.
    ASSERT_EQ(content->topLayer.count(), 1);
    EXPECT_EQ(content->topLayer[0]->scene, paused);
    EXPECT_TRUE(element(paused, "paused_resume")->visible);
    EXPECT_FALSE(element(paused, "options_music_up")->visible);

    // The options: each volume (0 .. 1) moves by a tenth onto whole tenths and is kept at once.
    press(paused, "paused_options");
    ASSERT_TRUE(element(paused, "options_music_up")->visible);
    EXPECT_FALSE(element(paused, "paused_resume")->visible);
    const std::string optionsPath = stateFolder("LanternKeeper") + "/options.cfg";
    struct Step {
        const char* button;
        const char* option;
        float change;
    };
    for (const Step& step :
         {Step{"options_music_down", "##music_volume", -0.1f}, Step{"options_effects_down", "##sound_volume", -0.1f},
          Step{"options_voice_down", "##voice_volume", -0.1f}, Step{"options_voice_up", "##voice_volume", 0.1f}}) {
        const float before = number(root, step.option);
        ASSERT_GE(before, 0.1f) << step.option;
        const std::string keptBefore = fileText(optionsPath);
        press(paused, step.button);
        const float expected = std::clamp(std::round((before + step.change) * 10.0f) / 10.0f, 0.0f, 1.0f);
        EXPECT_NEAR(number(root, step.option), expected, 1e-4f) << step.button;
        EXPECT_NE(fileText(optionsPath), keptBefore) << step.button << " is kept";
    }
    char shown[16];
    std::snprintf(shown, sizeof(shown), "%g", double(std::round(number(root, "##music_volume") * 100.0f)));
    const EValue& musicText = element(paused, "options_music_value")->textValue;
    ASSERT_EQ(musicText.type, vtText);
    EXPECT_STREQ(musicText.payload.text, shown);
    // Down to silence and no further (a pause between clicks, so that none is a double click).
    for (int i = 0; i < 24 && number(root, "##music_volume") > 0.0f; i++) {
        press(paused, "options_music_down");
        runFrames(40);
    }
    press(paused, "options_music_down");
    EXPECT_EQ(number(root, "##music_volume"), 0.0f);

    // Back to the first page, then back to the game.
    press(paused, "options_back");
    EXPECT_TRUE(element(paused, "paused_resume")->visible);
    press(paused, "paused_resume");
    ASSERT_TRUE(waitFor([&] { return content->topLayer.isEmpty(); }));
    EXPECT_EQ(content->activeScene, harbour);

    // Opened again, it starts on its first page; Main menu leads there.
    press(hud, "hud_menu");
    ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(content, paused); }));
    EXPECT_TRUE(element(paused, "paused_resume")->visible);
    // Main menu leaves the game's content for the menu's.
    EXPECT_FALSE(content->scriptError) << logText();
    press(paused, "paused_main_menu");
    VyContent* menus = waitForContent("main", "main_menu");
    ASSERT_NE(menus, nullptr);
    EXPECT_TRUE(menus->bottomLayer.isEmpty() && menus->topLayer.isEmpty());
    EXPECT_FALSE(menus->scriptError) << logText();
}

// On a wide desktop the demo's picture keeps its proportions from the very first frame of the
// very first start (bars at the sides, not stretched): the splash's logos once showed stretched,
// before the game's scripts could choose. The options page, from the main menu and from the
// paused menu, turns that off and on; the player's choice is kept across starts.
TEST_F(DemoMenus, ThePictureKeepsItsProportionsUnlessThePlayerChoosesOtherwise) {
    const std::string optionsPath = stateFolder("LanternKeeper") + "/options.cfg";
    // Full screen on a 16:9 desktop, never started before.
    auto start = [&]() -> VyContent* {
        compat::win32::setDesktopSize(1920, 1080);
        return bootToMenu();
    };
    writeState("options.cfg", "fullscreen=1\n", "LanternKeeper");
    compat::win32::setDesktopSize(1920, 1080);
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    // 1280 x 768 grown to 1800 x 1080 in the middle, bars of 60 at the sides, from the start.
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isScaledFullScreen());
    EXPECT_EQ(window()->getOffsetX(), 60);
    EXPECT_EQ(window()->getWindowWidth(), 1800);
    // The second logo (1024 wide, on its blue backdrop), fully shown: the backdrop stops at the
    // bar on the left.
    VySplash::setPrimaryButtonSource([] { return true; });
    runUntil([] { return VySplash::getPictureIndex() == 1; }, 600);
    VySplash::setPrimaryButtonSource(nullptr);
    ASSERT_EQ(VySplash::getPictureIndex(), 1);
    runUntil([&] { return game->getSplash() && game->getSplash()->getTime() > 1200.0; }, 300);
    std::vector<std::uint32_t> screen;
    int screenWidth = 0, screenHeight = 0;
    onFrameDrawn([&] {
        std::uint32_t* pixels = nullptr;
        if (window()->captureGameArea(&pixels, &screenWidth, &screenHeight, true)) {
            screen.assign(pixels, pixels + std::size_t(screenWidth) * std::size_t(screenHeight));
            delete[] pixels;
        }
    });
    runFrames(1);
    onFrameDrawn(nullptr);
    ASSERT_EQ(screenWidth, 1920);
    ASSERT_EQ(screenHeight, 1080);
    for (int y : {100, 540, 980}) {
        const std::uint32_t bar = screen[std::size_t(y) * 1920 + 20], backdrop = screen[std::size_t(y) * 1920 + 150];
        EXPECT_EQ(bar & 0xFFFFFFu, 0u) << y << ": " << std::hex << bar;
        EXPECT_NEAR(CapturedFrame::channel(backdrop, 2), 101, 8) << y << ": " << std::hex << backdrop;
    }
    VySplash::setPrimaryButtonSource([] { return true; });
    runUntil([&] { return game->getSplash() == nullptr; }, 2000);
    VySplash::setPrimaryButtonSource(nullptr);
    VyContent* menus = game->engine() ? game->engine()->currentContent : nullptr;
    ASSERT_NE(menus, nullptr);
    runUntil([&] { return menus->mainScene && menus->transitionState == 0; }, 300);
    runTicks(5);
    EXPECT_EQ(number(menus->rootScene, "##fixed_aspect_ratio"), 1.0f);
    EXPECT_EQ(window()->getOffsetX(), 60);

    // The main menu's Options: the paused menu's options alone, over the menu.
    VyScene* menu = menus->findScene("main_menu");
    VyScene* options = menus->findScene("paused_menu");
    ASSERT_TRUE(menu && options);
    press(menu, "button_options");
    ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(menus, options); }));
    EXPECT_FALSE(element(options, "paused_resume")->visible);
    ESceneElement* proportions = element(options, "options_proportions");
    ASSERT_TRUE(proportions && proportions->visible);
    auto shows = [](const ESceneElement* button) -> std::string {
        const EValue& key = button->textKeyValue;
        return key.type == vtText && key.payload.text ? key.payload.text : "";
    };
    EXPECT_EQ(shows(proportions), "options_proportions_on");
    // Alt+Enter while the page is open: full screen goes off and on again, and the page's label
    // says so each time (it kept saying what it said when the page opened).
    ESceneElement* fullScreen = element(options, "options_fullscreen");
    ASSERT_NE(fullScreen, nullptr);
    EXPECT_EQ(shows(fullScreen), "options_fullscreen_on");
    for (const char* label : {"options_fullscreen_off", "options_fullscreen_on"}) {
        compat::win32::pushKey(VK_LMENU, true);
        compat::win32::pushKey(VK_RETURN, true);
        compat::win32::pushKey(VK_RETURN, false);
        compat::win32::pushKey(VK_LMENU, false);
        runTicks(40);
        EXPECT_EQ(shows(fullScreen), label);
        EXPECT_EQ(window()->isScaledFullScreen(), std::string(label) == "options_fullscreen_on");
    }
    press(options, "options_proportions");
    EXPECT_EQ(number(menus->rootScene, "##fixed_aspect_ratio"), 0.0f);
    EXPECT_EQ(shows(proportions), "options_proportions_off");
    EXPECT_NE(fileText(optionsPath).find("fixed_aspect_ratio=0"), std::string::npos);
    runTicks(5);
    EXPECT_EQ(window()->getOffsetX(), 0) << "stretched over the whole desktop";
    // Back closes the options: the menu's buttons again.
    press(options, "options_back");
    ASSERT_TRUE(waitFor([&] { return menus->topLayer.isEmpty(); }));
    EXPECT_TRUE(element(menu, "button_play")->visible);
    EXPECT_FALSE(menus->scriptError) << logText();

    // Started again, the choice holds; in the game the paused menu's options turn it back on.
    resetProcessState();
    menus = start();
    ASSERT_NE(menus, nullptr);
    runTicks(5);
    EXPECT_EQ(number(menus->rootScene, "##fixed_aspect_ratio"), 0.0f);
    EXPECT_EQ(window()->getOffsetX(), 0);
    VyContent* content = playFrom(menus);
    ASSERT_NE(content, nullptr);
    VyScene* paused = content->findScene("paused_menu");
    ASSERT_NE(paused, nullptr);
    press(content->findScene("hud"), "hud_menu");
    ASSERT_TRUE(waitFor([&] { return isMiniSceneOpen(content, paused); }));
    EXPECT_TRUE(element(paused, "paused_resume")->visible) << "opened from the game, on its first page";
    press(paused, "paused_options");
    proportions = element(paused, "options_proportions");
    ASSERT_TRUE(proportions && proportions->visible);
    EXPECT_EQ(shows(proportions), "options_proportions_off");
    press(paused, "options_proportions");
    EXPECT_EQ(number(content->rootScene, "##fixed_aspect_ratio"), 1.0f);
    runTicks(5);
    EXPECT_EQ(window()->getOffsetX(), 60);
    press(paused, "options_back");
    EXPECT_TRUE(element(paused, "paused_resume")->visible) << "Back leads to the first page";
    EXPECT_NE(fileText(optionsPath).find("fixed_aspect_ratio=1"), std::string::npos);
    EXPECT_FALSE(content->scriptError) << logText();
}

}  // namespace
