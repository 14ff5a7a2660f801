// The script command "screenshoot" pictures the whole game at the game's own size, however the
// window shows it: at the game's size, stretched over a larger window or a desktop, or scaled
// between black bars in full screen. The quiet_harbour game (1024 x 768) shows its quay: water
// all over, with a crate, a lamp, a door and a rope at known places.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compat/win32/Win32Window.h"
#include "platform/image/KImage.h"
#include "platform/window/KWindowD3D9.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/core/engine/game/ScreenReading.h"
#include "tests/support/EngineHarness.h"

namespace {

// The PNG files in the game's extras folder.
std::vector<std::filesystem::path> screenshots(const EngineHarness& harness) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = harness.documentsFolder() + "/Quiet HarbourCE";
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".png")
                files.push_back(entry.path());
    return files;
}

// Pixels with red in bits 16-23.
bool decodePng(const std::filesystem::path& path, KImage* image) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return image->decode(3, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The quay as the game draws it, in game pixels: the four corners and the middle of its water,
// and the middles of the crate, the lamp, the door and the rope.
struct Probe {
    const char* what;
    int x, y;
    std::uint32_t rgb;
};
const Probe QUAY[] = {
    {"water top left", 3, 3, 0x204080},
    {"water top right", 1020, 3, 0x204080},
    {"water bottom left", 3, 764, 0x204080},
    {"water bottom right", 1020, 764, 0x204080},
    {"water in the middle", 512, 384, 0x204080},
    {"crate", 200, 300, 0xC03020},
    {"lamp", 600, 300, 0xF0D030},
    {"door", 900, 400, 0x603010},
    {"rope", 100, 650, 0xB09060},
};

::testing::AssertionResult showsTheWholeQuay(const KImage& image) {
    if (image.width != 1024 || image.height != 768)
        return ::testing::AssertionFailure() << "the picture is " << image.width << "x" << image.height;
    auto failure = ::testing::AssertionFailure();
    bool failed = false;
    for (const Probe& probe : QUAY) {
        const std::uint32_t p = image.pixels[std::size_t(probe.y) * image.width + std::size_t(probe.x)];
        for (int shift : {16, 8, 0}) {
            if (std::abs(int((p >> shift) & 0xFF) - int((probe.rgb >> shift) & 0xFF)) > 8) {
                failure << probe.what << " at " << probe.x << "," << probe.y << " is " << std::hex << (p & 0xFFFFFF)
                        << std::dec << "; ";
                failed = true;
                break;
            }
        }
    }
    return failed ? failure : ::testing::AssertionSuccess();
}

// Puts the window stand-in's system hooks back as a case ends.
struct SystemHooks {
    ~SystemHooks() {
        compat::win32::setDesktopSize(0, 0);
        compat::win32::refuseWindowSizes(false);
    }
};

}  // namespace

TEST(Screenshot, HoldsTheWholeGameAtItsOwnSizeHoweverTheWindowShowsIt) {
    struct Case {
        const char* name;
        int desktopWidth, desktopHeight;
        bool fullScreen, aspectCorrection;
        // Then windowed, in a window the system keeps at the desktop's size.
        bool windowedAfterStart;
        int areaX, areaY, areaWidth, areaHeight;  // where the game lies in the back buffer
    };
    const Case cases[] = {
        {"windowed at the game's size", 1920, 1080, false, true, false, 0, 0, 1024, 768},
        // 1440 x 1080 between bars of 240 at the sides.
        {"full screen, bars at the sides", 1920, 1080, true, true, false, 240, 0, 1440, 1080},
        // 1280 x 960 between bars of 32 above and below.
        {"full screen, bars above and below", 1280, 1024, true, true, false, 0, 32, 1280, 960},
        {"full screen, stretched", 1920, 1080, true, false, false, 0, 0, 1920, 1080},
        {"windowed, stretched over a larger window", 1280, 1024, true, false, true, 0, 0, 1280, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemHooks hooks;
        EngineHarness harness;
        compat::win32::setDesktopSize(c.desktopWidth, c.desktopHeight);
        ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
        harness.writeState("options.cfg",
                           std::string("fullscreen=") + (c.fullScreen ? "1" : "0") +
                               "\nfixed_aspect_ratio=" + (c.aspectCorrection ? "1" : "0") + "\n",
                           "QuietHarbour");
        VyGame* game = harness.boot();
        ASSERT_NE(game, nullptr);
        harness.runUntil([game] { return rootScript(game) != nullptr; }, 600);
        ASSERT_NE(rootScript(game), nullptr);
        if (c.windowedAfterStart) {
            compat::win32::refuseWindowSizes(true);
            VyScriptVariable* option = rootScript(game)->findVariable(internString("##fullscreen_mode"));
            ASSERT_TRUE(option && option->value);
            option->value->setNumber(0.0f);
        }
        harness.runTicks(20);
        KWindowD3D9* window = harness.window();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->isFullScreen(), c.fullScreen && !c.windowedAfterStart);
        ASSERT_EQ(window->getOffsetX(), c.areaX);
        ASSERT_EQ(window->getOffsetY(), c.areaY);
        ASSERT_EQ(window->getWindowWidth(), c.areaWidth);
        ASSERT_EQ(window->getWindowHeight(), c.areaHeight);

        VyScriptFunction* take = rootScript(game)->findOrCreateFunction(internString("take_picture"));
        ASSERT_TRUE(take && take->definition);
        take->call(true, nullptr);
        const std::vector<std::filesystem::path> files = screenshots(harness);
        ASSERT_EQ(files.size(), 1u);
        KImage image;
        ASSERT_TRUE(decodePng(files[0], &image));
        EXPECT_TRUE(showsTheWholeQuay(image));
        image.releasePixels();
    }
}

// A wide game that gave up its wide screen on a desktop of another shape draws 1024 x 768 (its
// normal width, the wide margins left out): the picture is those pixels, as drawn.
TEST(Screenshot, HoldsThePixelsAsDrawnWhenTheWideScreenIsGivenUp) {
    SystemHooks hooks;
    EngineHarness harness;
    compat::win32::setDesktopSize(1280, 1024);
    ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
    harness.writeData("game.xml",
                      "<Game><GameName>Quiet Harbour</GameName><SafeGameName>QuietHarbour</SafeGameName>"
                      "<WideScreen>1</WideScreen><WideScreenWidth>1366</WideScreenWidth><ScreenWidth>1024</ScreenWidth>"
                      "<ScreenHeight>768</ScreenHeight><HDResolution>0</HDResolution></Game>");
    harness.writeState("options.cfg", "fullscreen=0\n", "QuietHarbour");
    VyGame* game = harness.boot();
    ASSERT_NE(game, nullptr);
    harness.runUntil([game] { return rootScript(game) != nullptr; }, 600);
    ASSERT_NE(rootScript(game), nullptr);
    harness.runTicks(20);
    KWindowD3D9* window = harness.window();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->getGameWidth(), 1024);
    ASSERT_EQ(window->getGameHeight(), 768);

    VyScriptFunction* take = rootScript(game)->findOrCreateFunction(internString("take_picture"));
    ASSERT_TRUE(take && take->definition);
    take->call(true, nullptr);
    // The back buffer as the command left it (red in bits 0-7).
    std::uint32_t* drawn = nullptr;
    int drawnWidth = 0, drawnHeight = 0;
    ASSERT_TRUE(window->captureGameArea(&drawn, &drawnWidth, &drawnHeight));
    const std::vector<std::uint32_t> backBuffer(drawn, drawn + std::size_t(drawnWidth) * std::size_t(drawnHeight));
    delete[] drawn;

    const std::vector<std::filesystem::path> files = screenshots(harness);
    ASSERT_EQ(files.size(), 1u);
    KImage image;
    ASSERT_TRUE(decodePng(files[0], &image));
    EXPECT_EQ(image.width, 1024u);
    EXPECT_EQ(image.height, 768u);
    if (int(image.width) == drawnWidth && int(image.height) == drawnHeight) {
        int differing = 0;
        for (std::size_t i = 0; i < backBuffer.size(); ++i) {
            const std::uint32_t p = image.pixels[i], b = backBuffer[i];
            const std::uint32_t asDrawn = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
            if (asDrawn != (b & 0xFFFFFF))
                ++differing;
        }
        EXPECT_EQ(differing, 0);
    }
    image.releasePixels();
}

namespace {

std::string fixtureText(const std::string& relative) {
    std::ifstream in(std::string(VY_FIXTURES_DIR) + "/games/quiet_harbour/data/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int channelOf(std::uint32_t pixel, int shift) {
    return int((pixel >> shift) & 0xFF);
}

}  // namespace

// A screenshot a script takes inside a logic tick (a key, a button, a timer) holds the frame the
// window shows: the HUD's message plate, which the engine sets to its lowest alpha every tick
// while no message shows, is there as the screen shows it (not at all at alpha 0, see-through
// at a partial alpha), never at the alpha the element has before the HUD's step of the tick.
TEST(Screenshot, TakenInsideATickHoldsTheFrameTheWindowShows) {
    struct Case {
        const char* name;
        const char* lowestPlateAlpha;
        float plateAlpha;
    };
    const Case cases[] = {
        {"the plate at alpha 0", "0", 0.0f},
        {"the plate at a partial alpha", "0.4", 0.4f},
    };
    const int plateX = 512, plateY = 120;  // the middle of the fixture HUD's plate
    const std::uint32_t plateRgb = 0xD060C0, waterRgb = 0x204080;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemHooks hooks;
        EngineHarness harness;
        compat::win32::setDesktopSize(1920, 1080);
        ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
        harness.writeData("data/main/scenes.cfg",
                          fixtureText("data/main/scenes.cfg") + "hud=data/main/common/hud/hud\n");
        harness.writeData("data/game.cfg",
                          fixtureText("data/game.cfg") + "hud.msg.min_alpha=" + c.lowestPlateAlpha + "\n");
        harness.writeState("options.cfg", "fullscreen=0\n", "QuietHarbour");
        VyGame* game = harness.boot();
        ASSERT_NE(game, nullptr);
        harness.runUntil([game] { return rootScript(game) != nullptr; }, 600);
        ASSERT_NE(rootScript(game), nullptr);
        harness.runTicks(20);

        harness.keepFrames(true);
        VyScriptFunction* take = rootScript(game)->findOrCreateFunction(internString("take_picture_in_a_tick"));
        ASSERT_TRUE(take && take->definition);
        take->call(true, nullptr);
        harness.runUntil([&harness] { return !screenshots(harness).empty(); }, 60);
        const std::vector<std::filesystem::path> files = screenshots(harness);
        ASSERT_EQ(files.size(), 1u);
        // The frame the window shows next (nothing moves on the quay meanwhile).
        harness.runFrames(2);
        const CapturedFrame& screen = harness.lastFrame();
        ASSERT_EQ(screen.width, 1024);
        ASSERT_EQ(screen.height, 768);

        // The screen itself shows the plate at its alpha over the water.
        const std::uint32_t shown = screen.at(plateX, plateY);
        for (int shift : {16, 8, 0}) {
            const float expected = float(channelOf(plateRgb, shift)) * c.plateAlpha +
                                   float(channelOf(waterRgb, shift)) * (1.0f - c.plateAlpha);
            EXPECT_NEAR(float(CapturedFrame::channel(shown, 2 - shift / 8)), expected, 8.0f)
                << "the screen's plate, channel shift " << shift;
        }

        KImage image;
        ASSERT_TRUE(decodePng(files[0], &image));
        ASSERT_EQ(int(image.width), screen.width);
        ASSERT_EQ(int(image.height), screen.height);
        int differing = 0;
        for (int y = 0; y < screen.height; ++y) {
            for (int x = 0; x < screen.width; ++x) {
                const std::uint32_t p = image.pixels[std::size_t(y) * image.width + std::size_t(x)];
                const std::uint32_t s = screen.at(x, y);
                for (int channel = 0; channel < 3; ++channel) {
                    if (std::abs(channelOf(p, 16 - 8 * channel) - CapturedFrame::channel(s, channel)) > 8) {
                        ++differing;
                        break;
                    }
                }
            }
        }
        const std::uint32_t pictured = image.pixels[std::size_t(plateY) * image.width + std::size_t(plateX)];
        EXPECT_EQ(differing, 0) << "the picture's plate is " << std::hex << (pictured & 0xFFFFFF)
                                << ", the screen's is " << (shown & 0xFFFFFF) << " (red low)";
        image.releasePixels();
    }
}
