// The demo's main menu end to end: the menu after the logos with its texts drawn from the
// localization, the extras page copying the wallpapers and the soundtrack into the player's
// documents folder, the screenshot key, and Quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/LogText.h"

namespace fs = std::filesystem;

namespace {

std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            text.append(chunk, got);
        std::fclose(file);
    }
    return text;
}

// The names of the files of a folder, sorted; none when it is missing.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MainMenuTest : public DemoGameTest {
protected:
    VyScene* menu(VyContent* content) { return content ? content->findScene("main_menu") : nullptr; }
    ESceneElement* element(VyScene* scene, const char* name) { return scene->findElementByText(name); }
    // A click on an element's centre, then time for the script to answer.
    void press(VyScene* scene, const char* name) {
        ESceneElement* button = element(scene, name);
        ASSERT_NE(button, nullptr) << name;
        clickScene(button->transform.absX.payload.number, button->transform.absY.payload.number);
        runTicks(20);
    }
    // The player's extras folder, "<documents>/<game name>CE".
    std::string extrasFolder() const { return documentsFolder() + "/The Lantern KeeperCE"; }
    // How many pixels of a rectangle of the scene are bright and warm, as the menu's texts are
    // drawn (the plates and the sky behind them are dark or cool there).
    static int textPixels(const CapturedFrame& frame, float left, float top, float right, float bottom) {
        int count = 0;
        for (float y = top; y < bottom; y += 1.0f)
            for (float x = left; x < right; x += 1.0f) {
                const std::uint32_t pixel = sceneAt(frame, x, y);
                const int r = CapturedFrame::channel(pixel, 0), g = CapturedFrame::channel(pixel, 1),
                          b = CapturedFrame::channel(pixel, 2);
                count += r > 200 && g > 170 && b > 110 && b < 215 ? 1 : 0;
            }
        return count;
    }
};

}  // namespace

TEST_F(MainMenuTest, AfterTheLogosTheMenuShowsItsTitleAndButtonsInTheLocalizedTexts) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* scene = menu(content);
    ASSERT_NE(scene, nullptr) << "data/main/scenes.cfg lists main_menu";
    EXPECT_EQ(content->mainScene, scene) << "game.cfg starts the game at the menu";
    EXPECT_FALSE(content->showsHud());
    const char* const buttons[] = {"button_play", "button_extras", "button_guide", "button_credits", "button_quit"};
    for (const char* name : buttons) {
        ESceneElement* button = element(scene, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->visible) << name;
        ASSERT_EQ(button->textKeyValue.type, vtText) << name;
    }
    EXPECT_FALSE(element(scene, "extras_wallpapers")->visible) << "the extras page starts hidden";

    // Each button's text is drawn over its plate: without it the plate's middle has no bright
    // warm pixel. The title is drawn too.
    const CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    for (const char* name : buttons) {
        ESceneElement* button = element(scene, name);
        const float x = button->transform.absX.payload.number, y = button->transform.absY.payload.number;
        EXPECT_GT(textPixels(frame, x - 120, y - 20, x + 120, y + 20), 20) << name;
    }
    EXPECT_GT(textPixels(frame, 200, 100, 760, 160), 100) << "the title";
}

TEST_F(MainMenuTest, TheExtrasPageSavesTheWallpapersAndTheSoundtrackIntoTheDocumentsFolder) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* scene = menu(content);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(content->mainScene, scene);

    press(scene, "button_extras");
    EXPECT_TRUE(element(scene, "extras_wallpapers")->visible);
    EXPECT_FALSE(element(scene, "button_play")->visible) << "the page replaces the main buttons";
    EXPECT_FALSE(element(scene, "extras_notice")->visible);

    press(scene, "extras_wallpapers");
    const std::vector<std::string> wallpapers = {"LanternKeeper_wallpaper01_1024x768.jpg",
                                                 "LanternKeeper_wallpaper01_1280x800.jpg",
                                                 "LanternKeeper_wallpaper01_1920x1080.jpg"};
    EXPECT_EQ(filesIn(extrasFolder()), wallpapers);
    for (const std::string& name : wallpapers) {
        const std::string copy = fileText(extrasFolder() + "/" + name);
        EXPECT_EQ(copy.compare(0, 3, "\xff\xd8\xff"), 0) << name << " is a JPEG";
        EXPECT_EQ(copy, fileText(dataFolder() + "/CE/wallpapers/" + name)) << name;
    }
    EXPECT_TRUE(element(scene, "extras_notice")->visible);
    EXPECT_TRUE(logHas("wallpaper saved to " + extrasFolder() + "/LanternKeeper_wallpaper01_1920x1080.jpg"));

    press(scene, "extras_soundtrack");
    // Every tune the demo ships, whichever they are; the harbour's is always among them.
    const std::vector<std::string> music = filesIn(dataFolder() + "/CE/soundtrack");
    EXPECT_NE(std::find(music.begin(), music.end(), "harbour.ogg"), music.end());
    EXPECT_EQ(filesIn(extrasFolder() + "/soundtrack"), music);
    for (const std::string& name : music) {
        const std::string copy = fileText(extrasFolder() + "/soundtrack/" + name);
        EXPECT_EQ(copy.compare(0, 4, "OggS"), 0) << name;
        EXPECT_EQ(copy, fileText(dataFolder() + "/CE/soundtrack/" + name)) << name;
    }
    EXPECT_TRUE(logHas("soundtrack saved to " + extrasFolder() + "/soundtrack"));

    press(scene, "extras_back");
    EXPECT_TRUE(element(scene, "button_play")->visible);
    EXPECT_FALSE(element(scene, "extras_wallpapers")->visible);
}

TEST_F(MainMenuTest, EscapeTakesAScreenshotOfTheMenu) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->mainScene, menu(content));
    // Held over a frame, as a player's key is: the engine polls the keys' held state once a frame.
    compat::win32::pushKey(VK_ESCAPE, true);
    runFrames(2);
    compat::win32::pushKey(VK_ESCAPE, false);
    runTicks(10);
    EXPECT_TRUE(logHas("screenshot taken"));
    const std::vector<std::string> shots = filesIn(extrasFolder());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].rfind("main_main_menu_", 0), 0u) << shots[0];
    EXPECT_EQ(fileText(extrasFolder() + "/" + shots[0]).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

TEST_F(MainMenuTest, QuitEndsTheGame) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* scene = menu(content);
    ASSERT_EQ(content->mainScene, scene);
    ESceneElement* quit = element(scene, "button_quit");
    ASSERT_NE(quit, nullptr);
    clickScene(quit->transform.absX.payload.number, quit->transform.absY.payload.number);
    EXPECT_LT(runToEnd(300), 300);
    EXPECT_FALSE(isRunning());
}

TEST_F(MainMenuTest, TheArcadeLeadsBackToTheMenuBySignNamedOnTheTooltip) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* scene = menu(content);
    ASSERT_EQ(content->mainScene, scene);
    press(scene, "button_extras");
    // The soundtrack copied first: the page says where it went.
    press(scene, "extras_soundtrack");
    EXPECT_TRUE(element(scene, "extras_notice")->visible);
    press(scene, "extras_arcade");
    VyScene* arcade = content->findScene("arcade");
    ASSERT_NE(arcade, nullptr);
    runUntil([&] { return content->mainScene == arcade && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, arcade);

    ESceneElement* sign = element(arcade, "door_menu");
    ASSERT_NE(sign, nullptr);
    const float x = sign->transform.absX.payload.number, y = sign->transform.absY.payload.number;
    pointTo(x, y);
    runTicks(60);
    runFrames(2);
    EXPECT_EQ(content->pointer.tooltip, "Back to the menu");
    EXPECT_TRUE(content->pointer.tooltipShown);

    clickScene(x, y);
    runUntil([&] { return content->mainScene == scene && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, scene);
    // The menu shows the page the arcade was entered from, and its way on works as before; the
    // notice of the copy made before the arcade is gone (it was shown still, as if just made).
    EXPECT_TRUE(element(scene, "extras_arcade")->visible);
    EXPECT_FALSE(element(scene, "extras_notice")->visible);
    press(scene, "extras_back");
    EXPECT_TRUE(element(scene, "button_play")->visible);
}
