// The pause over a real window: the content takes its white picture from the "images" scene, and
// a focus loss dims the frame left on screen with it and draws the "paused_menu" scene over it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TgaPicture.h"

namespace {

// A 4 x 4 opaque picture of one colour.
std::string plainTga(int r, int g, int b) {
    return solidTgaPicture(4, 4, 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b));
}

// One element filling a box of the scene, centred on (x, y).
std::string boxScene(const char* name, int w, int h, int x, int y) {
    return std::string("O ") + name + ":" + name + ".tga\nI " + name + ".tga\nW " + std::to_string(w) + "\nH " +
           std::to_string(h) + "\nX 1\nK " + std::to_string(x) + "\nY 1\nK " + std::to_string(y) + "\n";
}

bool near(std::uint32_t pixel, int r, int g, int b, int tolerance) {
    const int rgb[3] = {r, g, b};
    for (int channel = 0; channel < 3; channel++)
        if (std::abs(CapturedFrame::channel(pixel, channel) - rgb[channel]) > tolerance)
            return false;
    return true;
}

class EnginePausePixels : public EngineTest {};

}  // namespace

TEST_F(EnginePausePixels, APauseDimsTheFrameWithTheWhitePictureAndDrawsThePauseMenu) {
    writeData("game.xml",
              "<Game><GameName>Lantern Test</GameName><SafeGameName>LanternTest</SafeGameName>"
              "<WideScreen>0</WideScreen><ScreenWidth>1024</ScreenWidth><ScreenHeight>768</ScreenHeight></Game>");
    writeState("options.cfg", "fullscreen=0\n", "LanternTest");
    writeData("data/content.cfg", "main=main\n");
    writeData("data/game.cfg", "startup=loc1\n");
    writeData("data/main/scenes.cfg",
              "loc1=data/scenes/loc1/loc1\nimages=data/main/common/images/images\n"
              "paused_menu=data/main/common/paused_menu/paused_menu\n");
    writeData("data/scenes/loc1/loc1.scene", boxScene("ground", 1024, 768, 512, 384));
    writeData("data/scenes/loc1/ground.tga", plainTga(200, 120, 40));
    writeData("data/main/common/images/images.scene", boxScene("white", 4, 4, 2, 2));
    writeData("data/main/common/images/white.tga", plainTga(255, 255, 255));
    writeData("data/main/common/paused_menu/paused_menu.scene", boxScene("panel", 200, 100, 512, 384));
    writeData("data/main/common/paused_menu/panel.tga", plainTga(0, 200, 0));

    ASSERT_NE(boot(), nullptr);
    runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
    VyEngine* engine = game()->engine();
    ASSERT_NE(engine, nullptr);
    VyContent* content = engine->currentContent;
    ASSERT_NE(content, nullptr);
    VyScene* images = content->findScene("images");
    ASSERT_NE(images, nullptr);
    ESceneElement* white = images->findElementByText("white");
    ASSERT_NE(white, nullptr);
    // The content's white picture is the "white" element's of its images scene.
    EXPECT_EQ(content->whitePicture, white->picture);
    ASSERT_NE(content->whitePicture, nullptr);

    // The start scene fades in; then the frames show the ground.
    runTicks(300);
    keepFrames(true);
    runFrames(1);
    keepFrames(false);
    ASSERT_FALSE(lastFrame().empty());
    ASSERT_TRUE(near(lastFrame().at(100, 100), 200, 120, 40, 6));
    // The pause menu is not drawn while the game runs.
    ASSERT_TRUE(near(lastFrame().at(512, 384), 200, 120, 40, 6));

    game()->pause();
    EXPECT_FALSE(engine->running);
    CapturedFrame paused = captureFrame();
    ASSERT_FALSE(paused.empty());
    // A quarter of the ground shows through the dim; the menu's panel is drawn at the centre.
    EXPECT_TRUE(near(paused.at(100, 100), 50, 30, 10, 6)) << std::hex << paused.at(100, 100);
    EXPECT_TRUE(near(paused.at(512, 384), 0, 200, 0, 6)) << std::hex << paused.at(512, 384);
}
