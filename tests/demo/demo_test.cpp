// The demo game as scripts/play builds it: its data folder is made once by the demo build step
// and the game starts in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compat/win32/Win32Instance.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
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
