#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Cursor.h"
#include "compat/win32/Win32Window.h"
#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/resources/KResource.h"
#include "platform/image/KImage.h"
#include "platform/sound/KSoundSystem.h"
#include "platform/text/KTrueText.h"
#include "platform/window/KWindowD3D9.h"
#include "platform/window/KInput.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyDisplayOptions.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyTexture.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/EArchiveResourceLoader.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VySplash.h"
#include "tests/core/engine/game/StandInWindow.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/RecordingGraphic.h"

namespace {

// A game whose inner state the tests may look at and set.
class TestGame : public VyGame {
public:
    void startSplash() { m_splash = new VySplash(this); }
    void setSuspended(bool on) { m_suspended = on; }
    StandInWindow* standIn() { return static_cast<StandInWindow*>(m_window); }
};

const char* const WINDOWED_GAME_XML =
    "<Game><GameName>Lantern Test</GameName><SafeGameName>LanternTest</SafeGameName>"
    "<WideScreen>0</WideScreen><ScreenWidth>1024</ScreenWidth><ScreenHeight>768</ScreenHeight>"
    "<HDResolution>0</HDResolution></Game>";

class GameTest : public EngineTest {
protected:
    // Once the splash is over the game makes its engine, which quits at once without a
    // content list.
    void SetUp() override { writeData("data/content.cfg", "main=main\n"); }
    void TearDown() override {
        delete nextWindow;
        nextWindow = nullptr;
    }

    // A game with a stand-in window made the way start-up makes it.
    TestGame* startGame(StandInWindow* window = new StandInWindow()) {
        nextWindow = window;
        setGameWindowFactory(makeNextWindow);
        TestGame* game = new TestGame();
        game->loadOptionsAndWindow();
        return game;
    }
};

}  // namespace

TEST_F(GameTest, TheDescriptionComesFromThePasswordProtectedMainPackBeforeLooseFiles) {
    makePack("data.pak",
             {{"game.xml",
               "<Game><GameName>Packed Lantern</GameName><SafeGameName>PackedLantern</SafeGameName>"
               "<WideScreen>0</WideScreen><ScreenWidth>1024</ScreenWidth><ScreenHeight>768</ScreenHeight>"
               "<GameVersion>0.3</GameVersion></Game>"}},
             "harbour-light");
    writeData("game.xml", "<Game><GameName>Loose</GameName></Game>");
    setenv("VY_PACK_PASSWORD", "harbour-light", 1);

    VyGame* game = getGame();
    EXPECT_STREQ(game->getWindowTitle(), "Packed Lantern");
    EXPECT_STREQ(game->getStateFolderName(), "PackedLantern");
    EXPECT_STREQ(game->getStateRootFolderName(), "Taldor");
    EXPECT_STREQ(game->getSettingString(), "0.3");
    EXPECT_TRUE(std::filesystem::is_directory(stateFolder("PackedLantern")));
    EXPECT_FALSE(game->isWide());
    EXPECT_EQ(screenWidth, 1024.0f);
    EXPECT_EQ(screenHeight, 768.0f);
    EXPECT_EQ(screenHalfWidth, 512.0f);
    EXPECT_EQ(wideScreenWidth, 2560.0f);
    ASSERT_EQ(EArchiveResourceLoader::instance()->mountedPaths().size(), 1u);
    EXPECT_EQ(EArchiveResourceLoader::instance()->mountedPaths()[0], dataFolder() + "/data.pak");
    EXPECT_EQ(std::string(getLogBuffer()).find("harbour-light"), std::string::npos);
}

TEST_F(GameTest, WithoutPackOrDescriptionTheStartValuesHold) {
    testing::internal::CaptureStdout();
    VyGame* game = getGame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(game->getWindowTitle(), "TaldorGame");
    EXPECT_TRUE(game->isWide());
    EXPECT_EQ(screenWidth, 2560.0f);
    EXPECT_EQ(screenHeight, 1536.0f);
    EXPECT_TRUE(std::filesystem::is_directory(stateFolder("TaldorGame")));
    EXPECT_NE(std::string(getLogBuffer()).find("missing archive"), std::string::npos);
    EXPECT_TRUE(game->getOption(OPTION_MUSIC_FADE_OFF)->type == vtNumber);
    EXPECT_TRUE(game->isFullScreenOptionOn());
    EXPECT_TRUE(game->isHdOptionOn());
}

// Scripts may leave any number in "##fullscreen_mode" and "##hd_graphic": each switch reads the
// number rounded half away from zero, full screen on when that is not 0, HD only when it is
// above 0 (so -1 means full screen but SD pictures).
TEST_F(GameTest, TheFullScreenAndHdSwitchesReadTheRoundedOption) {
    struct SwitchCase {
        float number;
        bool fullScreen;
        bool hd;
    };
    const SwitchCase cases[] = {{1.0f, true, true},   {0.5f, true, true},     {0.49f, false, false},
                                {0.0f, false, false}, {-0.49f, false, false}, {-0.5f, true, false},
                                {-1.0f, true, false}, {7.0f, true, true}};
    VyGame* game = getGame();
    for (const SwitchCase& c : cases) {
        game->getOption(OPTION_FULLSCREEN)->setNumber(c.number);
        game->getOption(OPTION_HD_GRAPHICS)->setNumber(c.number);
        EXPECT_EQ(game->isFullScreenOptionOn(), c.fullScreen) << c.number;
        EXPECT_EQ(game->isHdOptionOn(), c.hd) << c.number;
    }
    // A value a script cleared reads as 0: both off.
    game->getOption(OPTION_FULLSCREEN)->clear();
    game->getOption(OPTION_HD_GRAPHICS)->clear();
    EXPECT_FALSE(game->isFullScreenOptionOn());
    EXPECT_FALSE(game->isHdOptionOn());
}

TEST_F(GameTest, NamesAreInternedInTheGamesOwnTableWhileItLives) {
    VyStringTable* before = getStringTable();
    VyGame* game = getGame();
    EXPECT_EQ(getStringTable(), &game->getStringTable());
    EInternedString name = internString("lantern_room");
    ASSERT_NE(game->getStringTable().findString("lantern_room"), nullptr);
    EXPECT_EQ(game->getStringTable().findString("lantern_room")->text, name);
    deleteGame();
    EXPECT_EQ(getStringTable(), before);
}

TEST_F(GameTest, LongNamesAreCutToTheirBuffers) {
    std::string name(300, 'n');
    writeData("game.xml", "<Game><GameName>" + name + "</GameName><SafeGameName>" + name + "</SafeGameName></Game>");
    VyGame* game = getGame();
    EXPECT_EQ(std::string(game->getWindowTitle()), name.substr(0, 149));
    EXPECT_EQ(std::string(game->getStateFolderName()), name.substr(0, 99));
    deleteGame();

    // A character that does not fit whole is left out rather than cut in two.
    std::string accented = std::string(148, 'a') + "\xC3\xA9";
    writeData("game.xml", "<Game><GameName>" + accented + "</GameName></Game>");
    game = getGame();
    EXPECT_EQ(std::string(game->getWindowTitle()), std::string(148, 'a'));
}

TEST_F(GameTest, TheStateFolderStaysInTheMakerFolderWhateverTheSafeName) {
    // A name that would climb out, or name a folder below, is kept as one folder's name.
    for (const char* name : {"../../Escaped", "Sub/Folder", "..", "C:\\Games"}) {
        SCOPED_TRACE(name);
        writeData("game.xml", std::string("<Game><SafeGameName>") + name + "</SafeGameName></Game>");
        VyGame* game = getGame();
        const std::filesystem::path state = std::filesystem::weakly_canonical(game->getStatePath());
        EXPECT_EQ(state.parent_path(), std::filesystem::weakly_canonical(dataHome() + "/Taldor"));
        EXPECT_TRUE(std::filesystem::is_directory(state));
        deleteGame();
    }
    // A plain name is the folder's name as it stands.
    writeData("game.xml", "<Game><SafeGameName>Lantern Test-2</SafeGameName></Game>");
    EXPECT_STREQ(getGame()->getStateFolderName(), "Lantern Test-2");
}

TEST_F(GameTest, OptionsAreReadClampedFromTheStateFolder) {
    writeData("game.xml", WINDOWED_GAME_XML);
    writeState("options.cfg", "music=1.7\nfullscreen=5\nhardware_cursor=-3\nsfx=0.25\nhd_graphics=0\n", "LanternTest");
    VyGame* game = getGame();
    game->loadOptions();
    EXPECT_EQ(game->getOption(OPTION_MUSIC)->payload.number, 1.0f);
    EXPECT_EQ(game->getOptionInt(OPTION_FULLSCREEN), 1);
    EXPECT_EQ(game->getOptionInt(OPTION_HARDWARE_CURSOR), 0);
    EXPECT_EQ(game->getOption(OPTION_SFX)->payload.number, 0.25f);
    EXPECT_FALSE(game->isHdOptionOn());
}

TEST_F(GameTest, ACollectorsEditionKeepsItsOptionsInItsOwnFolder) {
    writeData("game.xml",
              "<Game><SafeGameName>LanternCE</SafeGameName><CollectorsEdition>1</CollectorsEdition>"
              "<HDResolution>0</HDResolution></Game>");
    writeState("options.cfg", "music=0.1\n", "LanternCE");
    TestGame* game = startGame();
    ASSERT_NE(game->getWindow(), nullptr);
    EXPECT_TRUE(game->isCollectorsEdition());
    EXPECT_EQ(game->getOption(OPTION_MUSIC)->payload.number, 0.75f);  // the plain file is not read
    EXPECT_TRUE(std::filesystem::is_directory(stateFolder("LanternCE") + "/CE"));

    game->getOption(OPTION_MUSIC)->setNumber(0.5f);
    EXPECT_TRUE(game->saveOptions());
    EXPECT_NE(fixtures::readFile(stateFolder("LanternCE") + "/CE/options.cfg").find("music=0.500\n"),
              std::string::npos);
    EXPECT_EQ(fixtures::readFile(stateFolder("LanternCE") + "/options.cfg"), "music=0.1\n");

    game->loadOptions();
    EXPECT_EQ(game->getOption(OPTION_MUSIC)->payload.number, 0.5f);
}

TEST_F(GameTest, SavingReplacesTheOptionsFileWholeAndLeavesNothingElse) {
    writeData("game.xml", WINDOWED_GAME_XML);
    writeState("options.cfg", std::string(5000, 'x'), "LanternTest");
    VyGame* game = getGame();
    game->getOption(OPTION_VOICE)->setNumber(0.125f);
    ASSERT_TRUE(game->saveOptions());
    EXPECT_EQ(fixtures::readFile(stateFolder("LanternTest") + "/options.cfg"),
              "fullscreen=1\nhardware_cursor=0\nmusic=0.750\ncutscene_music=0.750\nsfx=0.750\nvoice=0.125\n"
              "fixed_aspect_ratio=1\nhd_graphics=1\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(stateFolder("LanternTest")))
        files++;
    EXPECT_EQ(files, 1);

    // A target that cannot be replaced: a failure, reported, and nothing left beside it.
    std::filesystem::remove(stateFolder("LanternTest") + "/options.cfg");
    std::filesystem::create_directories(stateFolder("LanternTest") + "/options.cfg/inside");
    EXPECT_FALSE(game->saveOptions());
    EXPECT_NE(std::string(getLogBuffer()).find("cannot write options file"), std::string::npos);
    files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(stateFolder("LanternTest")))
        files++;
    EXPECT_EQ(files, 1);
}

TEST_F(GameTest, TheWindowIsMadeFromTheDescriptionAndTheOptions) {
    writeData("game.xml", WINDOWED_GAME_XML);
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    TestGame* game = startGame();
    StandInWindow* window = game->standIn();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->created);
    EXPECT_TRUE(window->createdWindowed);
    EXPECT_EQ(window->createdWidth, 1024);
    EXPECT_EQ(window->createdHeight, 768);
    EXPECT_EQ(window->windowedW(), 1024);
    EXPECT_EQ(window->windowedH(), 768);
    EXPECT_EQ(window->maxFrameRate, 60);
    EXPECT_EQ(window->handler, &VyGame::onWindowEvent);
    EXPECT_TRUE(systemCursorHidden);
    deleteGame();

    // A portrait game stands the description's screen upright; its window is as tall as the
    // desktop leaves room for (1080 - 96).
    writeData("game.xml",
              "<Game><SafeGameName>LanternTest</SafeGameName><WideScreen>0</WideScreen>"
              "<PortraitMode>1</PortraitMode></Game>");
    window = startGame()->standIn();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(screenWidth, 1536.0f);
    EXPECT_EQ(screenHeight, 2048.0f);
    EXPECT_EQ(screenHalfWidth, 768.0f);
    EXPECT_EQ(window->createdWidth, 1536);
    EXPECT_EQ(window->createdHeight, 2048);
    EXPECT_EQ(window->windowedW(), 768 * 984 / 1024);
    EXPECT_EQ(window->windowedH(), 984);
    deleteGame();

    // Sizes no game screen has (a damaged or hostile description) are held to 256 .. 4096 with
    // one log line each: a 0 x 0 game failed at its first mode switch, and 16000 x 11985 took
    // gigabytes and seconds to make. NaN keeps the start value.
    struct SizeCase {
        const char* width;
        const char* height;
        int expectedWidth;
        int expectedHeight;
        bool held;
    };
    const SizeCase sizes[] = {{"0", "0", 256, 256, true},         {"16000", "11985", 4096, 4096, true},
                              {"1e30", "-inf", 4096, 256, true},  {"nan", "-1", 2048, 256, true},
                              {"", "", 256, 256, true},           {"256", "4096", 256, 4096, false},
                              {"1023.5", "767", 1023, 767, false}};
    for (const SizeCase& c : sizes) {
        deleteGame();
        clearLogBuffer();
        writeData("game.xml", std::string("<Game><SafeGameName>LanternTest</SafeGameName><WideScreen>0</WideScreen>"
                                          "<ScreenWidth>") +
                                  c.width + "</ScreenWidth><ScreenHeight>" + c.height + "</ScreenHeight></Game>");
        window = startGame()->standIn();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->createdWidth, c.expectedWidth) << c.width;
        EXPECT_EQ(window->createdHeight, c.expectedHeight) << c.height;
        EXPECT_EQ(logHas("Game: game.xml Screen"), c.held) << c.width << " x " << c.height << "\n" << logText();
    }
}

TEST_F(GameTest, AWideGameOnASquareDesktopGivesUpWideScreenBeforeTheWindowIsMade) {
    auto* window = new StandInWindow();
    window->desktopWidth = 1280;
    window->desktopHeight = 1024;
    TestGame* game = startGame(window);
    ASSERT_NE(game->getWindow(), nullptr);
    EXPECT_FALSE(game->isWide());
    EXPECT_EQ(window->createdWidth, 2048);
    EXPECT_EQ(window->createdHeight, 1536);
    EXPECT_EQ(screenOffsetX, 256.0f);
    EXPECT_FALSE(window->createdWindowed);  // full screen by default
}

TEST_F(GameTest, AWindowThatCannotBeMadeEndsTheRunBeforeTheSplash) {
    writeData("game.xml", WINDOWED_GAME_XML);
    auto* window = new StandInWindow();
    window->createSucceeds = false;
    bool deleted = false;
    window->deletedFlag = &deleted;
    nextWindow = window;
    setGameWindowFactory(makeNextWindow);
    TestGame* game = new TestGame();
    game->main();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_EQ(game->getSplash(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(stateFolder("LanternTest") + "/options.cfg"));
}

namespace {

struct PackCase {
    bool hdResolution;
    const char* hdOption;
    int maxTexture;
    const char* expectedPicturePack;  // null: none
    int expectedHdOption;
    float expectedTextScale;
    const char* fontScale;
};

}  // namespace

TEST_F(GameTest, TheHdOrSdPackFollowsTheDescriptionTheOptionAndTheDevice) {
    const PackCase cases[] = {
        {true, "1", 4096, "data_hd.pak", 1, 1.0f, nullptr},
        {true, "0", 4096, "data_sd.pak", 0, 0.5f, nullptr},
        {true, "1", 2048, "data_sd.pak", 0, 0.5f, nullptr},
        {false, "1", 4096, nullptr, 1, 1.0f, nullptr},
        {true, "1", 4096, "data_hd.pak", 1, 0.75f, "0.75"},
        {true, "0", 4096, "data_sd.pak", 0, 0.75f, "0.75"},
        {false, "0", 4096, nullptr, 0, 1.0f, "0.75"},
        // A font scale that is no scale (nothing, a mirror, no end) leaves the HD option's.
        {true, "1", 4096, "data_hd.pak", 1, 1.0f, "0"},
        {true, "0", 4096, "data_sd.pak", 0, 0.5f, "-2"},
        {true, "1", 4096, "data_hd.pak", 1, 1.0f, "inf"},
        {true, "0", 4096, "data_sd.pak", 0, 0.5f, "nan"},
        // One far outside the scales a font set is made for is refused as well.
        {true, "1", 4096, "data_hd.pak", 1, 1.0f, "1e30"},
        {true, "0", 4096, "data_sd.pak", 0, 0.5f, "0.01"},
    };
    makePack("data.pak", {{"data/which.txt", "main"}});
    makePack("data_hd.pak", {{"data/which.txt", "hd"}});
    makePack("data_sd.pak", {{"data/which.txt", "sd"}});
    for (const PackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "HDResolution " << c.hdResolution << ", hd_graphics " << c.hdOption
                                        << ", textures " << c.maxTexture << ", FontScale "
                                        << (c.fontScale ? c.fontScale : "none"));
        std::string xml = std::string("<Game><SafeGameName>LanternPacks</SafeGameName><HDResolution>") +
                          (c.hdResolution ? "1" : "0") + "</HDResolution>";
        if (c.fontScale)
            xml += std::string("<FontScale>") + c.fontScale + "</FontScale>";
        writeData("game.xml", xml + "</Game>");
        writeState("options.cfg", std::string("hd_graphics=") + c.hdOption + "\n", "LanternPacks");
        textScale = 1.0f;
        auto* window = new StandInWindow();
        window->maxTexture = c.maxTexture;
        TestGame* game = startGame(window);
        ASSERT_NE(game->getWindow(), nullptr);

        EXPECT_EQ(game->getOptionInt(OPTION_HD_GRAPHICS), c.expectedHdOption);
        EXPECT_EQ(game->isHdState(), c.expectedHdOption == 1);
        // The splash shows the HD logos exactly when HD pictures are in use.
        EXPECT_EQ(VySplash(game).isHdList(), c.hdResolution && c.expectedHdOption == 1);
        EXPECT_FLOAT_EQ(textScale, c.expectedTextScale);
        const auto& mounted = EArchiveResourceLoader::instance()->mountedPaths();
        ASSERT_FALSE(mounted.empty());
        VyFileData which;
        ASSERT_TRUE(which.load("data/which.txt"));
        std::string text(reinterpret_cast<const char*>(which.data), static_cast<size_t>(which.size));
        which.release();
        if (c.expectedPicturePack) {
            EXPECT_EQ(mounted.back(), dataFolder() + "/" + c.expectedPicturePack);
            EXPECT_EQ(getResourceArchiveCount(), 2);
            // The picture pack is searched after the main pack.
            EXPECT_EQ(text, "main");
        } else {
            EXPECT_EQ(mounted.size(), 1u);
            EXPECT_EQ(getResourceArchiveCount(), 1);
        }

        // The options written at quit keep what start-up decided.
        game->standIn()->quit = true;
        EXPECT_FALSE(game->frame());
        EXPECT_NE(fixtures::readFile(stateFolder("LanternPacks") + "/options.cfg")
                      .find("hd_graphics=" + std::to_string(c.expectedHdOption) + "\n"),
                  std::string::npos);
        deleteGame();
    }
}

TEST_F(GameTest, OneFrameRunsInItsExactOrder) {
    writeData("game.xml", WINDOWED_GAME_XML);
    auto* window = new StandInWindow();
    window->frameTime = 25.0;
    TestGame* game = startGame(window);
    game->startSplash();
    window->calls.clear();

    ASSERT_TRUE(game->frame());
    const std::vector<std::string> withSplash = {"processEvents", "getFrameTime",   "setWorldView(clear)",
                                                 "setWorldView",  "flipBackBuffer", "isQuitRequested",
                                                 "hasFocus"};
    EXPECT_EQ(window->calls, withSplash);
    EXPECT_EQ(game->getTicks(), 2);
    EXPECT_DOUBLE_EQ(game->getLag(), -5.0);
    EXPECT_DOUBLE_EQ(game->getLastFrameTime(), 25.0);
    EXPECT_DOUBLE_EQ(game->getSplash()->getTime(), 25.0);
}

TEST_F(GameTest, AnEmptySplashLastsFourSecondsThenFramesGoOnBeingPresented) {
    writeData("game.xml", WINDOWED_GAME_XML);
    auto* window = new StandInWindow();
    window->frameTime = 1000.0;
    TestGame* game = startGame(window);
    game->startSplash();
    for (int frame = 1; frame <= 3; frame++) {
        ASSERT_TRUE(game->frame());
        ASSERT_NE(game->getSplash(), nullptr) << frame;
    }
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(game->getSplash(), nullptr);

    window->calls.clear();
    ASSERT_TRUE(game->frame());
    // The content's frame starts from the plain view, the pointer is drawn from it again, and
    // the frame resets it after the step.
    const std::vector<std::string> afterSplash = {"processEvents", "getFrameTime",   "setWorldView",    "setWorldView",
                                                  "setWorldView",  "flipBackBuffer", "isQuitRequested", "hasFocus"};
    EXPECT_EQ(window->calls, afterSplash);
}

namespace {
bool buttonDown = false;
bool readButton() {
    return buttonDown;
}
}  // namespace

TEST_F(GameTest, APressSkipsTheSplashHoldOnlyWhileItHolds) {
    writeData("game.xml", WINDOWED_GAME_XML);
    auto* window = new StandInWindow();
    window->frameTime = 500.0;
    TestGame* game = startGame(window);
    game->startSplash();
    VySplash::setPrimaryButtonSource(readButton);
    buttonDown = true;
    ASSERT_TRUE(game->frame());
    EXPECT_DOUBLE_EQ(game->getSplash()->getTime(), 500.0);  // fading in: ignored
    buttonDown = false;
    ASSERT_TRUE(game->frame());
    buttonDown = true;
    ASSERT_TRUE(game->frame());
    EXPECT_DOUBLE_EQ(game->getSplash()->getTime(), 3000.0);  // holding: the fade-out starts
    buttonDown = false;
    ASSERT_TRUE(game->frame());
    ASSERT_TRUE(game->frame());
    EXPECT_EQ(game->getSplash(), nullptr);
}

TEST_F(GameTest, AClickDuringTheFadeInIsTakenAndDoesNotSkipTheHoldLater) {
    writeData("game.xml", WINDOWED_GAME_XML);
    auto* window = new StandInWindow();
    window->frameTime = 500.0;
    TestGame* game = startGame(window);
    game->startSplash();
    leftPressLatched = true;  // a click between two frames
    ASSERT_TRUE(game->frame());
    EXPECT_FALSE(leftPressLatched);
    ASSERT_TRUE(game->frame());
    ASSERT_TRUE(game->frame());
    EXPECT_DOUBLE_EQ(game->getSplash()->getTime(), 1500.0);
    leftPressLatched = true;
    ASSERT_TRUE(game->frame());
    EXPECT_DOUBLE_EQ(game->getSplash()->getTime(), 3000.0);
}

TEST_F(GameTest, AQuitRequestEndsTheLoopAndWritesTheOptionsAsScriptsLeftThem) {
    writeData("game.xml", WINDOWED_GAME_XML);
    auto* window = new StandInWindow();
    bool deleted = false;
    window->deletedFlag = &deleted;
    TestGame* game = startGame(window);
    ASSERT_TRUE(game->frame());
    game->getOption(OPTION_MUSIC)->setNumber(0.3f);
    game->getOption(OPTION_FULLSCREEN)->setNumber(0.0f);
    window->quit = true;
    window->focus = false;  // quitting while paused still ends the loop

    textFaceBatch = createBatch();
    ASSERT_NE(textFaceBatch, nullptr);

    EXPECT_FALSE(game->frame());
    EXPECT_TRUE(deleted);
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_EQ(textFaceBatch, nullptr);
    EXPECT_FALSE(EArchiveResourceLoader::exists());
    EXPECT_FALSE(systemServicesStarted);
    // No data folder is left behind for what runs next in the process.
    EXPECT_STREQ(getDataFolder(), "");
    std::string options = fixtures::readFile(stateFolder("LanternTest") + "/options.cfg");
    EXPECT_NE(options.find("fullscreen=0\n"), std::string::npos);
    EXPECT_NE(options.find("music=0.300\n"), std::string::npos);
}

TEST_F(GameTest, MainRunsUntilTheWindowIsClosed) {
    writeData("game.xml", WINDOWED_GAME_XML);
    auto* window = new StandInWindow();
    int frames = 0;
    window->onProcessEvents = [&] {
        if (++frames == 3)
            window->quit = true;
    };
    nextWindow = window;
    setGameWindowFactory(makeNextWindow);
    TestGame* game = new TestGame();
    game->main();
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(stateFolder("LanternTest") + "/options.cfg"));
}

TEST_F(GameTest, LosingTheFocusPausesTheSoundsAndTheActivationResumesThem) {
    writeData("game.xml", WINDOWED_GAME_XML);
    TestGame* game = startGame();
    StandInWindow* window = game->standIn();
    startSoundSystem();
    if (!soundSystem().started || !soundSystem().directSound) {
        shutdownSound();
        GTEST_SKIP() << "no sound device";
    }
    // The first frame makes the engine, whose start-up loads only with the focus.
    ASSERT_TRUE(game->frame());
    window->focus = false;
    ASSERT_TRUE(game->frame());
    EXPECT_TRUE(soundSystem().allPaused);

    // An activation that arrives while the window still has no focus changes nothing.
    window->send(13);
    EXPECT_TRUE(soundSystem().allPaused);

    window->focus = true;
    window->send(13);
    EXPECT_FALSE(soundSystem().allPaused);

    window->send(14);
    EXPECT_TRUE(soundSystem().allPaused);
    shutdownSound();
}

TEST_F(GameTest, WhileSuspendedTheEventsKeepFlowingSoTheResumeCanArrive) {
    writeData("game.xml", WINDOWED_GAME_XML);
    TestGame* game = startGame();
    StandInWindow* window = game->standIn();
    ASSERT_TRUE(game->isFullScreenOptionOn());
    window->send(16);
    ASSERT_TRUE(game->isSuspended());

    // Without the resume the game stands still but keeps listening.
    window->calls.clear();
    ASSERT_TRUE(game->frame());
    const std::vector<std::string> suspended = {"processEvents", "isQuitRequested", "hasFocus"};
    EXPECT_EQ(window->calls, suspended);
    EXPECT_TRUE(game->isSuspended());

    window->onProcessEvents = [window] { window->send(17); };
    ASSERT_TRUE(game->frame());
    EXPECT_FALSE(game->isSuspended());

    // A resume without the focus leaves the flag as it is.
    window->onProcessEvents = nullptr;
    game->setSuspended(true);
    window->focus = false;
    window->send(13);
    EXPECT_TRUE(game->isSuspended());

    // Windowed, the system's suspension does not stop the game.
    game->setSuspended(false);
    game->getOption(OPTION_FULLSCREEN)->setNumber(0.0f);
    window->send(16);
    EXPECT_FALSE(game->isSuspended());

    // Low memory is only logged.
    window->send(102);
    EXPECT_NE(std::string(getLogBuffer()).find("LOW MEMORY"), std::string::npos);
}

TEST_F(GameTest, AnotherRunningInstanceEndsTheStartBeforeAnythingIsRead) {
    writeData("game.xml", WINDOWED_GAME_XML);
    ASSERT_FALSE(activatePreviousInstance("LanternTest"));  // the instance that runs first
    bool made = false;
    static bool* madeFlag = nullptr;
    madeFlag = &made;
    setGameWindowFactory([]() -> KWindow* {
        *madeFlag = true;
        return new StandInWindow();
    });
    TestGame* game = new TestGame();
    clearLogBuffer();
    ::testing::internal::CaptureStderr();
    game->main();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(made);
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(stateFolder("LanternTest") + "/options.cfg"));
    // The second start says why it ends, in the log and on the terminal.
    const char* notice = "Game: another instance is already running; its window was brought to the front";
    EXPECT_NE(std::string(getLogBuffer()).find(notice), std::string::npos) << getLogBuffer();
    EXPECT_NE(said.find(notice), std::string::npos) << said;
}

namespace {
// The system cursor's display count, left as it was.
int cursorCount() {
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}
}  // namespace

TEST_F(GameTest, TheHardwareCursorOptionShowsOrHidesTheSystemCursor) {
    writeData("game.xml", WINDOWED_GAME_XML);
    TestGame* game = startGame();
    EXPECT_TRUE(systemCursorHidden);
    EXPECT_LT(cursorCount(), 0);
    game->getOption(OPTION_HARDWARE_CURSOR)->setNumber(1.0f);
    EXPECT_TRUE(game->applyHardwareCursorOption());
    EXPECT_FALSE(systemCursorHidden);
    EXPECT_GE(cursorCount(), 0);
    game->getOption(OPTION_HARDWARE_CURSOR)->setNumber(0.0f);
    EXPECT_TRUE(game->applyHardwareCursorOption());
    EXPECT_TRUE(systemCursorHidden);
    EXPECT_LT(cursorCount(), 0);
}

namespace {

// A texture's picture that keeps the bytes of the file it was loaded from, so a test sees which
// pack gave it.
struct FileKeepingPicture : fixtures::RecordingGraphic {
    std::string content;
    bool loadPicture(const char* fileName, int mode) override {
        unsigned char* data = nullptr;
        std::uint32_t size = 0;
        if (!RecordingGraphic::loadPicture(fileName, mode) || !loadResourceFile(fileName, &data, &size))
            return false;
        content.assign(reinterpret_cast<const char*>(data), size);
        delete[] data;
        return true;
    }
};
KGraphic* makeFileKeepingPicture() {
    return new FileKeepingPicture();
}
std::string pictureContent(const VyTexture* texture) {
    const auto* picture = texture ? dynamic_cast<const FileKeepingPicture*>(texture->picture) : nullptr;
    return picture ? picture->content : "<none>";
}

}  // namespace

TEST_F(GameTest, SwitchingHdModeRemountsThePacksAndReadsThePicturesAgain) {
    makePack("data.pak", {{"data/which.txt", "main"}});
    makePack("data_hd.pak", {{"data/hd_only.txt", "hd"}, {"data/pictures/lamp.png", "hd lamp"}});
    // Only the SD pictures are packed in an atlas.
    makePack("data_sd.pak", {{"data/sd_only.txt", "sd"},
                             {"data/pictures/lamp.png", "sd lamp"},
                             {"data/atlas/atlas_map.cfg", "ui\n"},
                             {"data/atlas/ui.map", "pages=1\nformat=png\nbutton=4,4,8,8,1\n"},
                             {"data/atlas/ui_01.png", "page"}});
    writeData("game.xml", "<Game><SafeGameName>LanternHd</SafeGameName><HDResolution>1</HDResolution></Game>");
    TestGame* game = startGame();
    ASSERT_TRUE(game->isHdState());
    EXPECT_FALSE(game->setHdMode(true));
    VyFileData file;
    EXPECT_TRUE(file.load("data/hd_only.txt"));
    file.release();

    // The running engine holds a picture read from the HD pack.
    setTexturePictureFactory(makeFileKeepingPicture);
    game->createEngine();
    VyEngine* engine = game->engine();
    ASSERT_TRUE(engine && engine->resourceManager && engine->atlasList);
    VyTexture* lamp = engine->resourceManager->getTexture("data/pictures/lamp.png", true);
    engine->resourceManager->retain(lamp);
    EXPECT_EQ(pictureContent(lamp), "hd lamp");
    EXPECT_EQ(engine->atlasList->findAtlasTextureInfo("button"), nullptr);

    game->getOption(OPTION_HD_GRAPHICS)->setNumber(0.0f);
    EXPECT_TRUE(game->setHdMode(game->isHdOptionOn()));
    EXPECT_FALSE(game->isHdState());
    EXPECT_FLOAT_EQ(textScale, 0.5f);
    EXPECT_FALSE(file.load("data/hd_only.txt"));
    EXPECT_TRUE(file.load("data/sd_only.txt"));
    file.release();
    EXPECT_EQ(getResourceArchiveCount(), 2);
    // The loader's list only grows.
    EXPECT_EQ(EArchiveResourceLoader::instance()->mountedPaths().size(), 4u);
    // The picture still in use is read again from the packs mounted now, and the atlas maps too.
    EXPECT_EQ(pictureContent(lamp), "sd lamp");
    EXPECT_NE(engine->atlasList->findAtlasTextureInfo("button"), nullptr);
    engine->resourceManager->release(lamp);
    setTexturePictureFactory(nullptr);
}

// links.cfg is read as the engine is made, before its scripts and commands: a link named like
// one of the engine's fixed words ("qvd_privacy", "survey") is still found, and the word still
// interns as the engine's own constant that code compares by address.
TEST_F(GameTest, LinksNamedLikeFixedWordsAreFoundByTheirName) {
    writeData("links.cfg", "qvd_privacy=https://example.org/privacy\nsurvey=https://example.org/ask\n");
    TestGame* game = startGame();
    game->createEngine();
    VyEngine* engine = game->engine();
    ASSERT_NE(engine, nullptr);
    const char* privacy = engine->findLink("qvd_privacy");
    ASSERT_NE(privacy, nullptr);
    EXPECT_STREQ(privacy, "https://example.org/privacy");
    const char* survey = engine->findLink("survey");
    ASSERT_NE(survey, nullptr);
    EXPECT_STREQ(survey, "https://example.org/ask");
    EXPECT_EQ(internString("qvd_privacy"), builtInNames[BN_qvd_privacy]);
    EXPECT_EQ(internString("survey"), builtInNames[BN_survey]);
}

namespace {

struct EnterKey {
    int downReads;  // how many more reads find Enter down
    int reads = 0;
};

bool readEnter(void* user) {
    auto* key = static_cast<EnterKey*>(user);
    key->reads++;
    if (key->downReads > 0) {
        key->downReads--;
        return true;
    }
    return false;
}

}  // namespace

TEST_F(GameTest, AltEnterTogglesFullScreenOnceWhenEnterIsReleased) {
    writeData("game.xml", WINDOWED_GAME_XML);
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    TestGame* game = startGame();
    StandInWindow* window = game->standIn();
    VyDisplayOptions display;

    window->calls.clear();
    EnterKey enter{3};
    display.apply(game, game->getWindow(), true, false, readEnter, &enter);
    EXPECT_EQ(game->getOptionInt(OPTION_FULLSCREEN), 1);
    EXPECT_EQ(std::count(window->calls.begin(), window->calls.end(), "processEvents"), 2);
    EXPECT_EQ(std::count(window->calls.begin(), window->calls.end(), "toggleFullScreen(1)"), 1);
    EXPECT_TRUE(display.isFullScreenApplied());
    EXPECT_TRUE(window->fullScreen);

    // Alt alone, or Enter alone, does nothing more.
    window->calls.clear();
    EnterKey up{0};
    display.apply(game, game->getWindow(), true, false, readEnter, &up);
    EnterKey enterOnly{5};
    display.apply(game, game->getWindow(), false, false, readEnter, &enterOnly);
    EXPECT_EQ(enterOnly.reads, 0);
    EXPECT_EQ(game->getOptionInt(OPTION_FULLSCREEN), 1);
    EXPECT_TRUE(window->calls.empty() ||
                std::count(window->calls.begin(), window->calls.end(), "toggleFullScreen(0)") == 0);

    // A switch that fails puts the option back.
    window->toggleSucceeds = false;
    EnterKey again{1};
    display.apply(game, game->getWindow(), true, false, readEnter, &again);
    EXPECT_EQ(game->getOptionInt(OPTION_FULLSCREEN), 1);
    EXPECT_TRUE(display.isFullScreenApplied());
}

TEST_F(GameTest, ADesktopTooSmallForAWindowForcesFullScreen) {
    writeData("game.xml", WINDOWED_GAME_XML);
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    auto* window = new StandInWindow();
    TestGame* game = startGame(window);
    EXPECT_FALSE(game->forceFullScreenIfNeeded());
    window->desktopWidth = 700;
    window->desktopHeight = 500;
    VyDisplayOptions display;
    display.apply(game, game->getWindow(), false, false, nullptr, nullptr);
    EXPECT_EQ(game->getOptionInt(OPTION_FULLSCREEN), 1);
    EXPECT_TRUE(window->fullScreen);
}

TEST_F(GameTest, TheGameOpensItsWindowRunsFramesAndClosesCleanly) {
    writeData("game.xml", WINDOWED_GAME_XML);
    writeState("options.cfg", "fullscreen=0\nmusic=0.5\n", "LanternTest");
    // The real game window on the offscreen driver, closed after 30 frames as a player would.
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(runFrames(29), 29);
    requestClose();
    EXPECT_EQ(runToEnd(10), 1);
    EXPECT_FALSE(isRunning());
    EXPECT_EQ(game->getWindow(), nullptr);
    EXPECT_TRUE(logHas("game window successfully created")) << logText();
    std::string options = fixtures::readFile(stateFolder("LanternTest") + "/options.cfg");
    EXPECT_NE(options.find("fullscreen=0\n"), std::string::npos);
    EXPECT_NE(options.find("music=0.500\n"), std::string::npos);
}

namespace {

// A PNG of the given ARGB pixels, row by row.
std::string pngOf(int width, int height, const std::vector<uint32_t>& pixels) {
    KImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.pixels = new uint32_t[static_cast<size_t>(width * height)];
    for (int i = 0; i < width * height; i++)
        image.pixels[i] = pixels[static_cast<size_t>(i)];
    uint8_t* data = nullptr;
    size_t size = 0;
    bool ok = image.encode(&data, &size, KImage::formatFromExtension("logo.png"), KPixelLayout::ARGB);
    image.releasePixels();
    std::string bytes = ok ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    delete[] data;
    return bytes;
}

std::string redPng(int width, int height) {
    return pngOf(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), 0xFFFF0000u));
}

// The windowed test game with an opaque red 64 x 48 logo in the file, booted; null when the
// logo could not be made or the game did not start.
VyGame* bootWithRedLogo(EngineHarness& harness, const char* logoFile) {
    harness.writeData("game.xml", WINDOWED_GAME_XML);
    harness.writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    const std::string png = redPng(64, 48);
    if (png.empty())
        return nullptr;
    harness.writeData(logoFile, png);
    return harness.boot();
}

}  // namespace

TEST_F(GameTest, WithOnlyTheLastLogoTheSplashShowsItAloneForFourSeconds) {
    VyGame* game = bootWithRedLogo(*this, "data/splash/TaldorLogoStatic.png");
    ASSERT_NE(game, nullptr);
    // The splash each frame as it is drawn, and the middle of the screen once it holds.
    int splashFrames = 0;
    std::vector<int> indices;
    float pictureWidth = 0.0f;
    std::uint32_t holdCentre = 0;
    onFrameDrawn([&] {
        VySplash* splash = game->getSplash();
        if (!splash)
            return;
        splashFrames++;
        indices.push_back(VySplash::getPictureIndex());
        if (splash->getPicture())
            pictureWidth = splash->getPicture()->getWidth();
        if (splash->getTime() >= 2000.0 && holdCentre == 0) {
            CapturedFrame frame = captureFrame();
            holdCentre = frame.at(frame.width / 2, frame.height / 2);
        }
    });
    runUntil([&] { return game->getSplash() == nullptr; }, 1000);

    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(indices.front(), 3);
    EXPECT_EQ(indices.back(), 3);
    EXPECT_EQ(pictureWidth, 64.0f);
    // Four seconds of frames at about 60 a second.
    EXPECT_GT(splashFrames, 4 * 50);
    EXPECT_LT(splashFrames, 4 * 70);
    // Red in bits 0-7 of a captured pixel: the logo fills the middle of the screen while it holds.
    EXPECT_NEAR(CapturedFrame::channel(holdCentre, 0), 255, 2);
    EXPECT_NEAR(CapturedFrame::channel(holdCentre, 1), 0, 2);
}

TEST_F(GameTest, TheFirstLogoDecodedWhileTheWindowIsMadeShowsAsItsFileSays) {
    VyGame* game = bootWithRedLogo(*this, "splash/splash.png");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->getSplash(), nullptr);
    ASSERT_NE(game->getSplash()->getPicture(), nullptr);
    EXPECT_EQ(game->getSplash()->getPicture()->getWidth(), 64.0f);
    std::uint32_t holdCentre = 0;
    onFrameDrawn([&] {
        VySplash* splash = game->getSplash();
        if (splash && splash->getTime() >= 2000.0 && holdCentre == 0) {
            CapturedFrame frame = captureFrame();
            holdCentre = frame.at(frame.width / 2, frame.height / 2);
        }
    });
    runUntil([&] { return holdCentre != 0; }, 400);
    onFrameDrawn(nullptr);
    EXPECT_NEAR(CapturedFrame::channel(holdCentre, 0), 255, 2);
    EXPECT_NEAR(CapturedFrame::channel(holdCentre, 1), 0, 2);
    EXPECT_NEAR(CapturedFrame::channel(holdCentre, 2), 0, 2);

    // A file that changed after it was decoded is loaded again, as it is now.
    VySplash::prefetchFirstPicture();
    writeData("splash/splash.png", redPng(32, 16));
    VySplash again(game);
    ASSERT_NE(again.getPicture(), nullptr);
    EXPECT_EQ(again.getPicture()->getWidth(), 32.0f);
    // A logo wider than the screen keeps its proportions: as wide as the 1024 x 768 screen,
    // centred between bars above and below.
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    again.fitRect(&x1, &y1, &x2, &y2);
    EXPECT_EQ(std::vector<float>({x1, y1, x2, y2}), std::vector<float>({0.0f, 128.0f, 1024.0f, 640.0f}));
}

TEST_F(GameTest, ALogoScaledUpIsSmoothedBetweenItsPixels) {
    // A 2 x 1 logo, black then white, drawn 1024 x 512: between the centres of its two pixels
    // (a quarter and three quarters of the screen's width) the logo blends from black to white
    // rather than jumping from one to the other in the middle.
    writeData("game.xml", WINDOWED_GAME_XML);
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    const std::string png = pngOf(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    ASSERT_FALSE(png.empty());
    writeData("splash/splash.png", png);
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    int quarterWay = -1;
    int threeQuartersWay = -1;
    onFrameDrawn([&] {
        VySplash* splash = game->getSplash();
        if (!splash || splash->getTime() < 2000.0 || quarterWay >= 0)
            return;
        CapturedFrame frame = captureFrame();
        if (frame.empty())
            return;
        quarterWay = CapturedFrame::channel(frame.at(frame.width * 3 / 8, frame.height / 2), 0);
        threeQuartersWay = CapturedFrame::channel(frame.at(frame.width * 5 / 8, frame.height / 2), 0);
    });
    runUntil([&] { return quarterWay >= 0; }, 400);
    onFrameDrawn(nullptr);
    EXPECT_NEAR(quarterWay, 64, 24);
    EXPECT_NEAR(threeQuartersWay, 191, 24);
}

TEST_F(GameTest, ClosingTheWindowWhileALogoShowsEndsCleanly) {
    VyGame* game = bootWithRedLogo(*this, "splash/splash.png");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(runFrames(29), 29);
    requestClose();
    EXPECT_EQ(runToEnd(10), 1);
    ASSERT_NE(game->getSplash(), nullptr);
    EXPECT_NE(game->getSplash()->getPicture(), nullptr);
    deleteGame();
    EXPECT_TRUE(std::filesystem::exists(stateFolder("LanternTest") + "/options.cfg"));
}

TEST_F(GameTest, EachLogoShownStartsItsOwnFourSecondsOnTheBackdrop) {
    // The first and the last logos are missing: the second shows, then the third. The second is
    // flatter than the screen, so bars lie above and below it.
    writeData("data/splash/qvd.png", redPng(64, 32));
    VyGame* game = bootWithRedLogo(*this, "data/splash/vendrith.png");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->getSplash(), nullptr);
    EXPECT_EQ(VySplash::getPictureIndex(), 1);
    // The time of each logo's first and last frame, found with long frames of the manual clock,
    // and a bar's colour while the second logo holds.
    std::map<int, std::pair<double, double>> spans;
    std::uint32_t bar = 0;
    onFrameDrawn([&] {
        VySplash* splash = game->getSplash();
        if (!splash || !splash->getPicture())
            return;
        auto [at, added] = spans.try_emplace(VySplash::getPictureIndex(), splash->getTime(), splash->getTime());
        at->second.second = splash->getTime();
        if (VySplash::getPictureIndex() == 1 && splash->getTime() >= 1500.0 && bar == 0) {
            CapturedFrame frame = captureFrame();
            bar = frame.empty() ? 1 : frame.at(frame.width / 2, 4);
        }
    });
    for (int frame = 0; frame < 200 && game->getSplash(); frame++) {
        advanceClock(250.0);
        runFrames(1);
    }
    EXPECT_EQ(game->getSplash(), nullptr);
    ASSERT_EQ(spans.size(), 2u);
    for (auto [index, span] : spans) {
        SCOPED_TRACE(index);
        EXPECT_LT(span.first, 300.0);
        EXPECT_GT(span.second, 3700.0);
        EXPECT_LT(span.second, 4000.0);
    }
    // From the second logo on, the bars show the dark blue backdrop.
    EXPECT_NEAR(CapturedFrame::channel(bar, 0), 0, 2);
    EXPECT_NEAR(CapturedFrame::channel(bar, 1), 53, 2);
    EXPECT_NEAR(CapturedFrame::channel(bar, 2), 101, 2);
}
