// The demo game as scripts/play builds it: its data folder is made once by the demo build step
// and the game starts in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Instance.h"
#include "compat/win32/Win32Window.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/core/EArchiveResourceLoader.h"
#include "source/core/VyFileData.h"
#include "source/core/VyGame.h"
#include "source/core/VyScreenGlobals.h"
#include "source/core/VySplash.h"

namespace {

const std::filesystem::path REPOSITORY = std::filesystem::path(VY_FIXTURES_DIR).parent_path().parent_path();
const std::filesystem::path BUILD = std::filesystem::path(VY_TOOLS_BIN_DIR).parent_path();

class DemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string base = std::filesystem::temp_directory_path().string() + "/vy-demo-XXXXXX";
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        root = base;
        std::string command = "bash '" + (REPOSITORY / "scripts/build-demo").string() + "' '" + BUILD.string() + "' '" +
                              root + "/game' >/dev/null";
        built = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void SetUp() override {
        ASSERT_TRUE(built) << "the demo build step failed";
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root + "/game");
        std::filesystem::create_directories(root + "/xdg-data");
        std::filesystem::create_directories(root + "/xdg-runtime");
        setenv("XDG_DATA_HOME", (root + "/xdg-data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/xdg-runtime").c_str(), 1);
        unsetenv("VY_PACK_PASSWORD");
    }
    void TearDown() override {
        deleteGame();
        compat::releaseInstanceClass();
        shutdownResources();
        systemServicesStarted = false;
        EArchiveResourceLoader::deleteInstance();
        std::filesystem::current_path(previous);
    }

    static inline std::string root;
    static inline bool built = false;
    std::filesystem::path previous;
};

}  // namespace

TEST_F(DemoTest, TheGameReadsTheDemoDescriptionAndFindsItsLogosInTheMainPack) {
    VyGame* game = getGame();
    EXPECT_STREQ(game->getWindowTitle(), "The Lantern Keeper");
    EXPECT_STREQ(game->getStateFolderName(), "LanternKeeper");
    EXPECT_FALSE(game->getGameInfo().hdResolution);
    EXPECT_EQ(screenWidth, 1280.0f);
    EXPECT_EQ(screenHeight, 768.0f);
    ASSERT_EQ(getResourceArchiveCount(), 1);

    for (int i = 0; i < SPLASH_PICTURE_COUNT; i++) {
        const char* name = VySplash::getPictureFile(false, i);
        VyFileData file;
        ASSERT_TRUE(file.load(name)) << name;
        ASSERT_GT(file.size, 8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data) + 1, 3), "PNG") << name;
        file.release();
        // Only the pack holds them: the data folder has nothing loose beside game.xml.
        EXPECT_FALSE(std::filesystem::exists(std::string(name))) << name;
    }
}

namespace {

struct Sample {
    int picture;
    double time;
    std::uint32_t centre;  // red in bits 0-7
    std::uint32_t bar;     // the left letterbox bar
};

// The demo's start with its real window on the offscreen driver. Each frame, once the splash
// has drawn, the game area is read back at the first frame past each of the given times of
// every picture; the window is closed when the splash is over.
class CapturingGame : public VyGame {
public:
    void onIdle() override {
        frames++;
        VySplash* splash = getSplash();
        if (!splash) {
            compat::win32::injectCloseRequest(m_window->getWindowHandle());
            return;
        }
        int picture = VySplash::getPictureIndex();
        double time = splash->getTime();
        if (picture != m_picture) {
            m_picture = picture;
            m_nextMark = 0;
        }
        if (m_nextMark >= MARK_COUNT || time < MARKS[m_nextMark])
            return;
        while (m_nextMark < MARK_COUNT && time >= MARKS[m_nextMark])
            m_nextMark++;
        auto* window = static_cast<KWindowD3D9*>(m_window);
        std::uint32_t* pixels = nullptr;
        int width = 0, height = 0;
        if (!window->captureGameArea(&pixels, &width, &height))
            return;
        auto at = [&](float gameX, float gameY) {
            int x = static_cast<int>(gameX * static_cast<float>(width) / screenWidth);
            int y = static_cast<int>(gameY * static_cast<float>(height) / screenHeight);
            return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        };
        samples.push_back({picture, time, at(screenWidth / 2, screenHeight / 2), at(4.0f, screenHeight / 2)});
        delete[] pixels;
    }

    static constexpr int MARK_COUNT = 5;
    static constexpr double MARKS[MARK_COUNT] = {250.0, 600.0, 2000.0, 3300.0, 3700.0};
    std::vector<Sample> samples;
    int frames = 0;

private:
    int m_picture = -1;
    int m_nextMark = 0;
};

int channel(std::uint32_t pixel, int index) {
    return static_cast<int>((pixel >> (8 * index)) & 0xFF);
}

}  // namespace

TEST_F(DemoTest, TheSplashShowsEachLogoFadingInHoldingAndFadingOut) {
    // Windowed, so that the window is the size the game asks for.
    std::filesystem::create_directories(root + "/xdg-data/Taldor/LanternKeeper");
    std::ofstream(root + "/xdg-data/Taldor/LanternKeeper/options.cfg") << "fullscreen=0\n";
    compat::setManualClock(true);
    CapturingGame* game = new CapturingGame();
    game->main();
    compat::setManualClock(false);

    // Four pictures of four seconds at about 60 frames a second.
    EXPECT_GT(game->frames, 4 * 4 * 50);
    EXPECT_LT(game->frames, 4 * 4 * 70);
    ASSERT_EQ(game->samples.size(), 4u * CapturingGame::MARK_COUNT);

    for (int picture = 0; picture < SPLASH_PICTURE_COUNT; picture++) {
        // The hold shows the logo at full brightness: the reference.
        const Sample& hold = game->samples[static_cast<size_t>(picture * CapturingGame::MARK_COUNT + 2)];
        ASSERT_EQ(hold.picture, picture);
        EXPECT_FLOAT_EQ(VySplash::visibility(hold.time), 1.0f);
        int brightest = std::max({channel(hold.centre, 0), channel(hold.centre, 1), channel(hold.centre, 2)});
        EXPECT_GT(brightest, 60) << "picture " << picture << " shows nothing in its centre";
        // The first logo covers the screen; the others leave their edges to the dark blue
        // backdrop that the splash clears to from the second picture on.
        const int backdrop[3] = {0, 53, 101};

        for (int mark = 0; mark < CapturingGame::MARK_COUNT; mark++) {
            const Sample& sample = game->samples[static_cast<size_t>(picture * CapturingGame::MARK_COUNT + mark)];
            ASSERT_EQ(sample.picture, picture);
            float a = VySplash::visibility(sample.time);
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(channel(sample.centre, c), channel(hold.centre, c) * a, 3.0)
                    << "picture " << picture << " at " << sample.time << " ms, channel " << c;
                if (picture > 0) {
                    EXPECT_NEAR(channel(sample.bar, c), backdrop[c] * a, 3.0)
                        << "bar of picture " << picture << " at " << sample.time << " ms, channel " << c;
                }
            }
        }
    }
    EXPECT_EQ(game->getSplash(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(root + "/xdg-data/Taldor/LanternKeeper/options.cfg"));
}
