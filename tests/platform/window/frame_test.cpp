// Presentation: frame cap and pacing, frame times, the inactive wait and device loss.
#include "WindowFixture.h"

#include <cstdio>
#include <thread>

#include "platform/image/KImage.h"
#include "tests/support/ScratchFolder.h"

// Presents frames through flipBackBuffer under controlled conditions and checks the effect on
// device counters, clock, log text and pixels. Timing tests switch to the manual clock, which they
// advance in microseconds and read back in milliseconds, so the results do not depend on the
// machine. Focus tests answer from the event handler, which runs inside the waiting presentation.
// Device tests set a simulated condition and let the next presentation react to it. Handlers and
// client callbacks are captureless functions, so what they record lies in static variables that a
// test resets before use.
TEST_F(WindowTest, FrameCapResetsTheDeviceOnlyOnAChangeOfSign) {
    ASSERT_TRUE(create());
    // Later counts are compared with this one, so resets made during creation do not matter.
    const int resets = compat::d3d9::getDeviceCounters().resets;
    window->setMaxFrameRate(60);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().resets, resets);
    // From 60 to -1 the sign changes and the device is reset once. The step to -30 below keeps the
    // sign and must cost no reset.
    window->setMaxFrameRate(-1);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().resets, resets + 1);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().swapInterval, 0);  // no vertical sync
    EXPECT_EQ(Access::presentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    window->setMaxFrameRate(-30);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().resets, resets + 1);
    // Zero counts with the positive caps: going from -30 to 0 is a change of sign again, and the
    // swap interval returns to 1.
    window->setMaxFrameRate(0);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().resets, resets + 2);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().swapInterval, 1);
    EXPECT_TRUE(window->isInScene());
    EXPECT_FALSE(window->isDeviceLost());
}

TEST_F(WindowTest, SixtyPacedFramesTakeOneSecond) {
    ASSERT_TRUE(create());
    compat::setManualClock(true);
    window->setMaxFrameRate(60);
    window->flipBackBuffer(false);  // the first frame only starts the timing
    const int start = getMilliseconds();
    int previous = start;
    for (int i = 0; i < 60; ++i) {
        window->flipBackBuffer(false);
        const int now = getMilliseconds();
        // A frame lasts 1000 / 60 = 16.67 ms, but the clock is read in whole milliseconds, so
        // single frames show 16 or 17.
        EXPECT_TRUE(now - previous == 16 || now - previous == 17) << now - previous;
        previous = now;
    }
    // This proves that the fraction is carried from frame to frame: 60 frames of 16 ms would end
    // at 960, and 60 of 17 ms at 1020.
    EXPECT_NEAR(getMilliseconds() - start, 1000, 1);
}

TEST_F(WindowTest, PacingDebtAfterAStallIsOneFrameAtMost) {
    ASSERT_TRUE(create());
    compat::setManualClock(true);
    window->setMaxFrameRate(60);
    window->flipBackBuffer(false);
    window->flipBackBuffer(false);
    compat::advanceManualClock(30000);  // a 30 ms frame: the next ones are shorter
    window->flipBackBuffer(false);
    // The carry is the time still owed to the cap: 16.67 - 30 = -13.33 ms. The tolerance of 1
    // covers the fraction left by the earlier frames.
    EXPECT_NEAR(Access::pacingCarry(*window), 1000.0f / 60.0f - 30.0f, 1.0f);
    int before = getMilliseconds();
    window->flipBackBuffer(false);
    // The debt shortens this frame to roughly 16.67 - 13.33 = 3.3 ms.
    EXPECT_LT(getMilliseconds() - before, 16);

    compat::advanceManualClock(5000000);  // a stall of 5 s
    window->flipBackBuffer(false);
    // Unlimited, the debt would be near 16.67 - 5000 = -4983 ms, and hundreds of frames would run
    // without a wait to pay it off. It is held at one frame, -16.67 ms.
    EXPECT_GE(Access::pacingCarry(*window), -1000.0f / 60.0f);
    // Within three frames the cap holds again.
    window->flipBackBuffer(false);
    window->flipBackBuffer(false);
    before = getMilliseconds();
    window->flipBackBuffer(false);
    EXPECT_GE(getMilliseconds() - before, 16);
}

TEST_F(WindowTest, FrameTimeMeanAndClamp) {
    ASSERT_TRUE(create());
    compat::setManualClock(true);
    window->setMaxFrameRate(0);
    // Empties the history, so that the frames counted below start from none; the mean of no frames
    // is the default, 1000 / 60.
    window->resetFrameTiming();
    EXPECT_DOUBLE_EQ(window->getFrameTime(), 16.666666666666668);
    window->flipBackBuffer(false);  // frame time 0: still the default
    EXPECT_DOUBLE_EQ(window->getFrameTime(), 16.666666666666668);
    compat::advanceManualClock(10000);
    window->flipBackBuffer(false);
    EXPECT_DOUBLE_EQ(window->getFrameTime(), 10.0 / 2.0);  // 0 and 10 over two frames
    compat::advanceManualClock(5000000);                   // 5 s is recorded as 2 s
    window->flipBackBuffer(false);
    EXPECT_DOUBLE_EQ(window->getFrameTime(), (0.0 + 10.0 + 2000.0) / 3.0);
    // Eight frames push out the earlier 0, 10 and 2000. Had the 2000 stayed beside seven frames of
    // 20, the mean would be 267.5.
    for (int i = 0; i < 8; ++i) {
        compat::advanceManualClock(20000);
        window->flipBackBuffer(false);
    }
    EXPECT_DOUBLE_EQ(window->getFrameTime(), 20.0);  // only the last eight count
    window->resetFrameTiming();
    EXPECT_DOUBLE_EQ(window->getFrameTime(), 16.666666666666668);
}

namespace {
std::vector<int> seenKinds;
// A record of kind 14 with message 0 comes from inside the wait, while the one for the focus loss
// itself carries a message. Without the test on message, the loss would be undone at once and the
// wait never reached.
bool recordKind(KInputEvent* event) {
    seenKinds.push_back(event->kind);
    // While the presentation waits for focus, give it back.
    if (event->kind == 14 && event->message == 0)
        compat::win32::injectFocusChange(KWindowD3D9::getCurrentWindow()->getWindowHandle(), true);
    return true;
}
}  // namespace

TEST_F(WindowTest, FocusLossSkipsOneWaitThenWaitsForFocus) {
    ASSERT_TRUE(create());
    seenKinds.clear();
    window->setEventHandler(&recordKind);
    compat::win32::injectFocusChange(window->getWindowHandle(), false);
    const int presents = compat::d3d9::getDeviceCounters().presents;
    // Were this frame to wait, the handler would have been asked again and a second 14 recorded.
    // The skip flag is used up here, so the next frame does wait.
    window->flipBackBuffer(true);  // the loss arrives in this frame: no wait
    EXPECT_EQ(compat::d3d9::getDeviceCounters().presents, presents + 1);
    EXPECT_FALSE(window->hasFocus());
    EXPECT_FALSE(Access::skipNextWait(*window));
    ASSERT_EQ(seenKinds, std::vector<int>{14});

    seenKinds.clear();
    // The call returns because recordKind injects the focus from inside the wait; a handler that
    // did not would leave the test hanging here.
    window->flipBackBuffer(true);  // waits: one round, then focus comes back
    EXPECT_TRUE(window->hasFocus());
    // Delivers whatever the wait left in the queue, so that the 13 for the regained focus is the
    // last record.
    window->processEvents();
    // Stops the test before the vector is indexed, should records be missing.
    ASSERT_GE(seenKinds.size(), 2u);
    EXPECT_EQ(seenKinds[0], 14);
    EXPECT_EQ(seenKinds.back(), 13);
    EXPECT_TRUE(window->isInScene());
}

// Time spent waiting for focus is no frame time: the frame after the wait counts from zero, so
// the game does not turn the time away into a burst of logic ticks.
TEST_F(WindowTest, TimeWaitingForFocusIsNoFrameTime) {
    ASSERT_TRUE(create());
    compat::setManualClock(true);
    window->setMaxFrameRate(0);
    window->flipBackBuffer(false);
    compat::advanceManualClock(10000);
    window->flipBackBuffer(false);
    EXPECT_DOUBLE_EQ(window->getFrameTime(), 5.0);
    // The clock moves on inside the wait, so the five seconds fall wholly between the start and
    // the end of one presentation.
    window->setEventHandler([](KInputEvent* event) {
        if (event->kind == 14 && event->message == 0) {
            compat::advanceManualClock(5000000);  // five seconds away
            compat::win32::injectFocusChange(KWindowD3D9::getCurrentWindow()->getWindowHandle(), true);
        }
        return true;
    });
    compat::win32::injectFocusChange(window->getWindowHandle(), false);
    window->flipBackBuffer(true);  // the loss arrives: this frame does not wait
    compat::advanceManualClock(10000);
    window->flipBackBuffer(true);  // waits one round
    EXPECT_TRUE(window->hasFocus());
    // Counted and clamped to 2 s, the wait would make the frames 0, 10, 0 and 2000 average 502.5.
    // The default shows that the history was started again.
    EXPECT_DOUBLE_EQ(window->getFrameTime(), 16.666666666666668);
}

TEST_F(WindowTest, WaitStopsWhenQuitIsRequested) {
    ASSERT_TRUE(create());
    window->minimize();
    window->processEvents();
    // Installed after the minimizing has been processed, so the handler is not called for those
    // messages.
    window->setEventHandler([](KInputEvent* event) {
        if (event->kind == 14 && event->message == 0)
            KWindowD3D9::getCurrentWindow()->setQuitRequested(true);
        return true;
    });
    // The quit is requested from the handler alone, and the focus never returns. That this call
    // comes back at all shows that the quit flag ends the wait.
    window->flipBackBuffer(true);
    EXPECT_TRUE(window->isQuitRequested());
    EXPECT_FALSE(window->hasFocus());
}

// A picture module stand-in: one texture loaded from a file (managed) and one render target.
namespace {
// The release callback raises targetLost when it gives up a target, and isTargetLost reports it.
// The counters show how often each callback ran.
struct FakePictures {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DTexture9* target = nullptr;
    bool targetLost = false;
    int releases = 0, restores = 0, attaches = 0;
};
FakePictures fake;

// Reading clears the flag, so one loss is reported once, however often the caller asks.
bool isTargetLost() {
    const bool lost = fake.targetLost;
    fake.targetLost = false;
    return lost;
}
}  // namespace

TEST_F(WindowTest, DeviceLossKeepsTexturesAndRebuildsRenderTargetsEmpty) {
    ASSERT_TRUE(create());
    fake = FakePictures{};
    KDeviceClient pictures;
    // Default-pool resources must be gone before a device reset, so the target is released here.
    // The managed texture is left alone, as the runtime keeps its contents. Without a target the
    // call is counted but reports no loss.
    pictures.release = [](bool) {
        ++fake.releases;
        if (fake.target) {
            fake.target->Release();
            fake.target = nullptr;
            fake.targetLost = true;
        }
    };
    // Makes a new target of the same size; what was drawn in the old one is not brought back. The
    // result is checked further down through fake.target.
    pictures.restore = [] {
        ++fake.restores;
        KWindowD3D9::getCurrentWindow()->getDevice()->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                                    D3DPOOL_DEFAULT, &fake.target, nullptr);
    };
    pictures.attach = [](KWindowD3D9*, IDirect3DDevice9*) { ++fake.attaches; };
    registerDeviceClient(KDeviceClientKind::Pictures, pictures);

    ASSERT_EQ(device()->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fake.texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(fake.texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Pitch is in bytes and may exceed the row's width, so it is divided by 4 to step in 32-bit
    // words.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            static_cast<std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFF204080u;
    fake.texture->UnlockRect(0);
    ASSERT_EQ(device()->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fake.target,
                                      nullptr),
              D3D_OK);

    // Lost and not ready: nothing is presented, nothing blocks.
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Lost);
    const int presents = compat::d3d9::getDeviceCounters().presents;
    window->flipBackBuffer(true);
    EXPECT_TRUE(window->isDeviceLost());
    EXPECT_EQ(compat::d3d9::getDeviceCounters().presents, presents);
    // Clients keep their resources while the device cannot be reset yet; giving them up now would
    // gain nothing.
    EXPECT_EQ(fake.releases, 0);

    // Ready to be reset: the next presentation resets, render targets come back empty.
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    // Empties the log, so that the message found below must come from this presentation.
    clearLogBuffer();
    window->flipBackBuffer(true);
    EXPECT_NE(logText().find("D3D9: device lost, resetting\n"), std::string::npos);
    EXPECT_FALSE(window->isDeviceLost());
    EXPECT_TRUE(window->isInScene());
    EXPECT_EQ(fake.releases, 1);
    EXPECT_EQ(fake.restores, 1);
    EXPECT_GE(fake.attaches, 1);
    ASSERT_NE(fake.target, nullptr);
    EXPECT_TRUE(isTargetLost());
    EXPECT_FALSE(isTargetLost());  // said once
    EXPECT_EQ(compat::d3d9::getDeviceCondition(), compat::d3d9::DeviceCondition::Fine);

    // The managed texture survived: it still draws its pixels.
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
        float u, v;
    };
    // Pixel centres lie on whole numbers here, so edges at -0.5 and 3.5 cover pixels 0 to 3 both
    // ways. The 2 x 2 texture has one colour, so stretching it to 4 x 4 cannot change a value.
    const Vertex quad[4] = {{-0.5f, 0.5f, 0, 0xFFFFFFFFu, 0, 0},
                            {3.5f, 0.5f, 0, 0xFFFFFFFFu, 1, 0},
                            {-0.5f, -3.5f, 0, 0xFFFFFFFFu, 0, 1},
                            {3.5f, -3.5f, 0, 0xFFFFFFFFu, 1, 1}};
    device()->SetTexture(0, fake.texture);
    // Texel times a white vertex colour is the texel itself.
    device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device()->SetTexture(0, nullptr);
    const auto pixels = capture();
    // The texel 0xFF204080 has red 0x20 and blue 0x80. The capture swaps those two, which gives
    // 0xFF804020. Pixel 4 below lies just outside the quad and keeps the black background.
    EXPECT_EQ(pixels[0], 0xFF804020u);  // red in the low byte
    EXPECT_EQ(pixels[3 * 1024 + 3], 0xFF804020u);
    EXPECT_EQ(pixels[4], 0xFF000000u);

    // A reset with a render target still alive fails, as the real runtime does.
    D3DPRESENT_PARAMETERS parameters = Access::presentParameters();
    // Calling Reset directly bypasses the release callback, so the target made by the restore is
    // still alive.
    EXPECT_EQ(device()->Reset(&parameters), D3DERR_INVALIDCALL);
    fake.target->Release();
    // With the pointer null, a later release callback does not release the target a second time.
    fake.target = nullptr;
    fake.texture->Release();
    fake.texture = nullptr;
}

TEST_F(WindowTest, FailedResetLeavesTheDeviceLostUntilTheNextFrame) {
    ASSERT_TRUE(create());
    IDirect3DTexture9* leaked = nullptr;
    // A default-pool texture nobody releases makes the reset fail.
    ASSERT_EQ(
        device()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &leaked, nullptr),
        D3D_OK);
    compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::NotReset);
    clearLogBuffer();
    window->flipBackBuffer(false);
    // 0x8876086C is D3DERR_INVALIDCALL, the answer to a reset while a default-pool resource is
    // alive.
    EXPECT_NE(logText().find("D3D9: Reset returned 0x8876086C for flipBackBuffer, ERROR\n"), std::string::npos);
    EXPECT_TRUE(window->isDeviceLost());
    // Nothing else changes between the two presentations, so the success below shows that a failed
    // reset is tried again by the next frame.
    leaked->Release();
    window->flipBackBuffer(false);
    EXPECT_FALSE(window->isDeviceLost());
    EXPECT_TRUE(window->isInScene());
}

TEST_F(WindowTest, ClearedAndDrawnFrameReadsBackPixelExact) {
    ASSERT_TRUE(create());
    window->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    window->setWorldView(0, 0, 0, 1, true);
    // An untextured quad over the game pixels 10..19 x 20..29, placed the way pictures place
    // positions: (x - 0.5, 0.5 - y).
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    const D3DCOLOR red = D3DCOLOR_ARGB(255, 255, 0, 0);
    // Game pixel 10 starts at 10 - 0.5 = 9.5 and row 20 at 0.5 - 20 = -19.5. The far edges, 19.5
    // and -29.5, lie before the centres of column 20 and row 30, which stay blue.
    const Vertex quad[4] = {
        {9.5f, -19.5f, 0, red}, {19.5f, -19.5f, 0, red}, {9.5f, -29.5f, 0, red}, {19.5f, -29.5f, 0, red}};
    device()->SetTexture(0, nullptr);
    device()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    // A pre-transformed half-transparent green pixel row at y = 40, x = 0..1023.
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    const D3DCOLOR green = D3DCOLOR_ARGB(128, 0, 255, 0);
    // Pre-transformed vertices skip the world view and are in screen pixels with y downwards. From
    // 39.5 to 40.5 only the centre of row 40 is covered.
    const ScreenVertex row[4] = {{-0.5f, 39.5f, 0, 1, green},
                                 {1023.5f, 39.5f, 0, 1, green},
                                 {-0.5f, 40.5f, 0, 1, green},
                                 {1023.5f, 40.5f, 0, 1, green}};
    device()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The source weighs 128 / 255 = 0.502. Green becomes 255 x 0.502 = 128 and the blue behind it
    // 255 x 0.498 = 127, with 1 allowed for rounding.
    device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, row, sizeof(ScreenVertex)), D3D_OK);

    int width = 0, height = 0;
    const auto pixels = capture(&width, &height);
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * 1024 + std::size_t(x)]; };
    const std::uint32_t blue = 0xFFFF0000u, redWord = 0xFF0000FFu;
    // The range reaches one pixel beyond the quad on each side, so an edge shifted by a single
    // pixel is caught.
    for (int y = 19; y <= 30; ++y)
        for (int x = 9; x <= 20; ++x) {
            const bool inside = x >= 10 && x <= 19 && y >= 20 && y <= 29;
            ASSERT_EQ(at(x, y), inside ? redWord : blue) << x << "," << y;
        }
    // Both ends and the middle, each with its neighbours above and below, show that the row is
    // full width and one pixel high.
    for (int x : {0, 512, 1023}) {
        const std::uint32_t p = at(x, 40);
        EXPECT_EQ(p & 0xFF, 0u);
        EXPECT_NEAR(int((p >> 8) & 0xFF), 128, 1);
        EXPECT_NEAR(int((p >> 16) & 0xFF), 127, 1);
        EXPECT_EQ(at(x, 39), blue);
        EXPECT_EQ(at(x, 41), blue);
    }
    EXPECT_EQ(at(0, 0), blue);
    EXPECT_EQ(at(1023, 767), blue);
}

TEST_F(WindowTest, BrightnessDarkensThePresentedFrame) {
    ASSERT_TRUE(create());
    // Static, because the captureless endFrame callback could not reach an ordinary local
    // variable.
    static std::uint32_t firstPixel = 0;
    KDeviceClient pictures;
    // The frame is captured from inside the presentation, where the darkening is already in the
    // back buffer.
    pictures.endFrame = [] {
        std::uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        if (KWindowD3D9::getCurrentWindow()->captureGameArea(&pixels, &w, &h))
            firstPixel = pixels[0];
        delete[] pixels;
    };
    registerDeviceClient(KDeviceClientKind::Pictures, pictures);
    window->setClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    // White at a brightness b is shown as 255 x b; a brightness below 0 is as dark as 0.
    const struct {
        float brightness;
        int shown;
    } cases[] = {{0.5f, 128}, {0.25f, 64}, {0.0f, 0}, {-1.0f, 0}, {-1e30f, 0}};
    for (const auto& c : cases) {
        window->setWorldView(0, 0, 0, 1, true);
        window->setBrightness(c.brightness);
        window->flipBackBuffer(false);
        EXPECT_NEAR(int(firstPixel & 0xFF), c.shown, 1) << c.brightness;
    }
    window->setWorldView(0, 0, 0, 1, true);
    window->setBrightness(1.0f);
    window->flipBackBuffer(false);
    // Full brightness must leave white exactly as it is, even after darker frames, so no tolerance
    // is given.
    EXPECT_EQ(firstPixel, 0xFFFFFFFFu);
}

TEST_F(WindowTest, SavedBackBufferIsAPictureOfTheScreen) {
    ScratchFolder folder;
    ASSERT_TRUE(create());
    window->setClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    window->setWorldView(0, 0, 0, 1, true);
    const std::string path = folder.at("shot.png");
    // With a width and height of 0 the picture keeps the size of the game area, 1024 x 768.
    ASSERT_TRUE(window->saveBackBuffer(path.c_str(), 3, 0, 0));
    EXPECT_FALSE(fileExists((path + ".tmp").c_str()));

    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> bytes;
    // The variable is an int, so that a byte of 0xFF is not taken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(std::uint8_t(c));
    std::fclose(file);
    KImage image;
    ASSERT_TRUE(image.decode(3, bytes.data(), bytes.size()));
    EXPECT_EQ(image.width, 1024u);
    EXPECT_EQ(image.height, 768u);
    // Green 0.5 is 127.5, stored as 127 or 0x7F. The mask leaves the alpha byte out of the
    // comparison.
    EXPECT_EQ(image.pixels[0] & 0xFFFFFFu, 0xFF7F00u);  // decoded words carry red at 16-23
    EXPECT_EQ(image.pixels[1024 * 768 - 1] & 0xFFFFFFu, 0xFF7F00u);
    image.releasePixels();

    // A smaller picture is resampled from the game area.
    ASSERT_TRUE(window->saveBackBuffer(path.c_str(), 2, 256, 192));

    // A file that cannot be written is a failure, and an unknown format is refused.
    clearLogBuffer();
    EXPECT_FALSE(window->saveBackBuffer(folder.at("no/such/folder/shot.png").c_str(), 3, 0, 0));
    // The path itself was written to above, so the format number is the sole reason for this
    // failure.
    EXPECT_FALSE(window->saveBackBuffer(path.c_str(), 7, 0, 0));
    EXPECT_NE(logText().find("D3D9: failed to encode image in format 7 for saveBackBuffer\n"), std::string::npos);
}

TEST_F(WindowTest, BackBufferAsImageIsResized) {
    ASSERT_TRUE(create());
    window->setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    window->setWorldView(0, 0, 0, 1, true);
    KImage image;
    ASSERT_TRUE(window->getBackBufferAsImage(512, 384, &image));
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.height, 384u);
    // The image is marked as having no alpha, although the top byte of its pixels is 0xFF.
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.pixels[0], 0xFF00FF00u);
    image.releasePixels();
}

TEST_F(WindowTest, SixteenBitFullScreenBackBufferIsWidenedOnCapture) {
    // Built by hand, because create() asks for a depth of 32 bits.
    window = new KWindowD3D9;
    window->setWindowedSize(1024, 768);
    ASSERT_TRUE(window->createGameWindow(1024, 768, 16, false, "t"));
    EXPECT_EQ(Access::presentParameters().BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(window->getDepth(), 16);
    window->setClearColor(1.0f, 0.5f, 0.25f, 1.0f);
    window->setWorldView(0, 0, 0, 1, true);
    const auto pixels = capture();
    // Each channel shifted to the top of its byte, the low bits 0; red in bits 0-7.
    EXPECT_EQ(pixels[0], 0xFF000000u | (56u << 16) | (124u << 8) | 248u);
}

TEST_F(WindowTest, TextureMadeOnAnotherThreadIsUploadedWhenFirstBound) {
    ASSERT_TRUE(create());
    IDirect3DTexture9* texture = nullptr;
    std::thread loader([&] {
        IDirect3DTexture9* made = nullptr;
        // A failure leaves texture null and is reported after the join, since an ASSERT in here
        // would end just the lambda and not the test.
        if (device()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &made, nullptr) != D3D_OK)
            return;
        D3DLOCKED_RECT locked{};
        made->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0x00112233u;  // alpha unused
        made->UnlockRect(0);
        if (made->glName() == 0)
            texture = made;  // nothing is made on the loader thread
        else
            made->Release();
    });
    // The join makes the loader's write to texture visible here, so no lock is needed.
    loader.join();
    ASSERT_NE(texture, nullptr);
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
        float u, v;
    };
    const Vertex quad[4] = {{-0.5f, 0.5f, 0, 0xFFFFFFFFu, 0, 0},
                            {1.5f, 0.5f, 0, 0xFFFFFFFFu, 1, 0},
                            {-0.5f, -1.5f, 0, 0xFFFFFFFFu, 0, 1},
                            {1.5f, -1.5f, 0, 0xFFFFFFFFu, 1, 1}};
    // The first binding happens on the device thread, where the pixels written by the loader can
    // be uploaded.
    device()->SetTexture(0, texture);
    device()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device()->SetTexture(0, nullptr);
    const auto pixels = capture();
    // 0x112233 with red and blue swapped is 0x332211, and the unused alpha byte of 0 reads as
    // 0xFF.
    EXPECT_EQ(pixels[0], 0xFF332211u);  // an X8 texture draws opaque
    EXPECT_EQ(pixels[1024 + 1], 0xFF332211u);
    // Released away from the device thread, its GL name is deleted by the next presentation.
    std::thread releaser([&] { texture->Release(); });
    // The release must be over before the presentation starts, or there might be no name waiting
    // to be deleted.
    releaser.join();
    window->flipBackBuffer(false);
}

TEST_F(WindowTest, FullScreenBackBufferFormatByRequestedDepth) {
    const struct {
        int requested;
        D3DFORMAT format;
        int depth;
    } cases[] = {{16, D3DFMT_R5G6B5, 16}, {24, D3DFMT_X8R8G8B8, 32}, {32, D3DFMT_X8R8G8B8, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        window = new KWindowD3D9;
        window->setWindowedSize(640, 480);
        ASSERT_TRUE(window->createGameWindow(640, 480, c.requested, false, "t"));
        EXPECT_EQ(Access::presentParameters().BackBufferFormat, c.format);  // never a 3-byte format
        EXPECT_EQ(window->getDepth(), c.depth);
        // Each case needs a window of its own. If an ASSERT above ends the test early, the pointer
        // is still set and TearDown deletes the window.
        delete window;
        window = nullptr;
    }
}
