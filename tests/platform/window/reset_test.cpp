// Recovery after a mode switch whose device reset failed, sizes a resize refuses, and captures
// into a used image.
#include "WindowFixture.h"

#include "platform/image/KImage.h"

TEST_F(WindowTest, ModeSwitchWhoseResetFailedRecoversAtTheNextPresentation) {
    ASSERT_TRUE(create());
    // A default-pool texture nobody released makes the switch's reset fail.
    IDirect3DTexture9* leaked = nullptr;
    ASSERT_EQ(
        device()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &leaked, nullptr),
        D3D_OK);
    clearLogBuffer();
    window->toggleFullScreen(true);
    EXPECT_NE(logText().find("D3D9: waiting for device in toggleFullScreen, Reset returned 0x8876086C\n"),
              std::string::npos);
    EXPECT_TRUE(window->isDeviceLost());
    EXPECT_EQ(logText().find("D3D9: toggled to fullscreen mode"), std::string::npos);
    // The device is left lost and waiting to be reset, as the runtime leaves it.
    EXPECT_EQ(device()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    leaked->Release();
    const int presents = compat::d3d9::getDeviceCounters().presents;
    window->flipBackBuffer(false);
    EXPECT_FALSE(window->isDeviceLost());
    EXPECT_TRUE(window->isInScene());
    EXPECT_FALSE(compat::d3d9::getDeviceCounters().windowed);  // the full-screen parameters took effect
    EXPECT_GT(compat::d3d9::getDeviceCounters().presents, presents);
    EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
}

TEST_F(WindowTest, WindowedSwitchWhoseResetFailedStillDropsTheFullScreenArea) {
    ASSERT_TRUE(create(false, 640, 480));
    window->setAspectCorrection(true);
    ASSERT_TRUE(window->resizeGameWindow(600, 480));
    ASSERT_EQ(window->getOffsetX(), 32);
    IDirect3DTexture9* leaked = nullptr;
    ASSERT_EQ(
        device()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &leaked, nullptr),
        D3D_OK);
    window->toggleFullScreen(false);
    EXPECT_TRUE(window->isDeviceLost());
    EXPECT_FALSE(window->isFullScreen());
    // The windowed game area holds at once, so the recovery works on a consistent window.
    EXPECT_EQ(window->getOffsetX(), 0);
    EXPECT_FALSE(window->isScaledFullScreen());
    EXPECT_FLOAT_EQ(window->getScale(), 1.0f);

    leaked->Release();
    window->flipBackBuffer(false);
    ASSERT_FALSE(window->isDeviceLost());
    D3DVIEWPORT9 v{};
    device()->GetViewport(&v);
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Width, 640u);
    window->setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    window->setWorldView(0, 0, 0, 1, true);
    int w = 0, h = 0;
    const auto pixels = capture(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.back(), 0xFF00FF00u);
}

// A game area of no pixels has no scale: the resize is refused and the window keeps its game
// area, so the mode switches that follow still map the pointer (they turned NaN into an int).
TEST_F(WindowTest, AResizeToNoPixelsIsRefusedAndTheModeSwitchesStillWork) {
    ASSERT_TRUE(create(true, 640, 480));
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 480}, std::pair{640, -1}}) {
        clearLogBuffer();
        EXPECT_FALSE(window->resizeGameWindow(width, height)) << width << " x " << height;
        EXPECT_TRUE(logHas("D3D9: game area of " + std::to_string(width) + "x" + std::to_string(height) + " refused"))
            << logText();
        EXPECT_EQ(window->getGameWidth(), 640);
        EXPECT_EQ(window->getGameHeight(), 480);
    }
    EXPECT_TRUE(window->toggleFullScreen(true));
    EXPECT_TRUE(window->toggleFullScreen(false));
    EXPECT_EQ(window->getWindowWidth(), 640);
    EXPECT_EQ(window->getWindowHeight(), 480);
}

TEST_F(WindowTest, BackBufferAsImageReplacesWhatTheImageHeld) {
    ASSERT_TRUE(create());
    window->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    window->setWorldView(0, 0, 0, 1, true);
    KImage image;
    image.kind = K_IMAGE_KIND_DXT1;
    image.trueColour = false;
    image.width = image.height = 4;
    image.pixels = new uint32_t[2]();  // one DXT1 block: released, not leaked
    ASSERT_TRUE(window->getBackBufferAsImage(0, 0, &image));
    EXPECT_EQ(image.kind, K_IMAGE_KIND_PLAIN);
    EXPECT_TRUE(image.trueColour);
    EXPECT_EQ(image.width, 1024u);
    EXPECT_EQ(image.height, 768u);
    EXPECT_EQ(image.pixels[0], 0xFFFF0000u);  // blue, red in the low byte
    image.releasePixels();
}
