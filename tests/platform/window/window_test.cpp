// Game window creation, minimum requirements, display queries, full screen and the flags.
#include "WindowFixture.h"

#include "compat/win32/Win32Instance.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/system/KSystem.h"
#include "tests/support/ScratchFolder.h"

TEST_F(WindowTest, CreatesTheWindowedGameWindowWithItsLogLines) {
    ASSERT_TRUE(create());
    EXPECT_TRUE(logHas("D3D9: creating 1024x768 game window (windowed mode)\n"));
    EXPECT_TRUE(logHas("D3D9: device created successfully\n"));
    EXPECT_TRUE(logHas("D3D9: created 0 bits depth buffer\n"));
    EXPECT_TRUE(logHas("D3D9: display adapter uses hardware vertex processing\n"));
    EXPECT_TRUE(logHas("D3D9: non-square textures are supported\n"));
    EXPECT_TRUE(logHas("D3D9: X8R8G8B8 textures are supported\n"));
    EXPECT_TRUE(logHas("D3D9: A8R8G8B8 render targets are supported\n"));
    EXPECT_TRUE(logHas("D3D9: DXT1 render targets are NOT supported\n"));
    EXPECT_TRUE(logHas("D3D9: game window successfully created, actual size is 1024x768\n"));
    EXPECT_FALSE(logHas("fullscreen mode"));

    int maxWidth = 0, maxHeight = 0;
    EXPECT_TRUE(window->getMaxTextureSize(&maxWidth, &maxHeight));
    EXPECT_GE(maxWidth, 2048);
    EXPECT_EQ(maxWidth, maxHeight);
    const std::string supports =
        "D3D9: display adapter supports " + std::to_string(maxWidth) + "x" + std::to_string(maxHeight) + " textures\n";
    EXPECT_TRUE(logHas(supports));

    EXPECT_EQ(window->getGameWidth(), 1024);
    EXPECT_EQ(window->getGameHeight(), 768);
    EXPECT_EQ(window->getWindowWidth(), 1024);
    EXPECT_EQ(window->getWindowHeight(), 768);
    EXPECT_EQ(window->getDepth(), 32);
    EXPECT_TRUE(window->hasFocus());
    EXPECT_TRUE(window->isInScene());
    EXPECT_FALSE(window->isQuitRequested());
    EXPECT_EQ(KWindowD3D9::getCurrentWindow(), window);
    EXPECT_GT(window->getVramKB(), 0);
    // The adapter is named by the GL driver's renderer string, cut to the buffer and terminated.
    char name[256] = {};
    window->getAdapterName(name, sizeof(name));
    EXPECT_STRNE(name, "");
    char shortName[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    window->getAdapterName(shortName, sizeof(shortName));
    EXPECT_EQ(std::string(shortName), std::string(name).substr(0, 7));

    const D3DPRESENT_PARAMETERS& p = Access::presentParameters();
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    EXPECT_EQ(p.BackBufferHeight, 768u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_ONE);

    delete window;
    window = nullptr;
    EXPECT_EQ(KWindowD3D9::getCurrentWindow(), nullptr);
    EXPECT_TRUE(logHas("D3D9: cleaned up\n"));
}

TEST_F(WindowTest, DesktopDepthIsTakenForMinusOne) {
    window = new KWindowD3D9;
    window->setWindowedSize(640, 480);
    ASSERT_TRUE(window->createGameWindow(640, 480, -1, true, "t"));
    EXPECT_EQ(window->getDepth(), 32);
}

TEST_F(WindowTest, MinimumRequirementsAgainstTheDeviceCapabilities) {
    struct Case {
        int maxTexture;
        long long memory;
        bool created;
        const char* message;
    };
    const Case cases[] = {
        {256, -1, false, "D3D9: minimum requirement of 512x512 textures not met, ERROR\n"},
        {0, -1, true, nullptr},  // a device that reports no largest texture is not rejected
        {512, -1, true, nullptr},
        {-1, 1048576, false, "D3D9: minimum requirement of 4 MB of VRAM not met, ERROR\n"},
        {-1, 0, true, nullptr},  // no figure for the memory: not rejected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxTexture);
        compat::d3d9::setCapsOverride(c.maxTexture, c.memory, -1);
        clearLogBuffer();
        window = new KWindowD3D9;
        window->setWindowedSize(320, 240);
        EXPECT_EQ(window->createGameWindow(320, 240, 32, true, "t"), c.created);
        if (c.message) {
            EXPECT_TRUE(logHas(c.message));
            EXPECT_EQ(window->getWindowHandle(), nullptr);
            EXPECT_EQ(window->getDevice(), nullptr);
        }
        delete window;
        window = nullptr;
    }
}

TEST_F(WindowTest, RenderTargetRequirementAsksThePictures) {
    static bool renderTargetsWork = false;
    KDeviceClient pictures;
    pictures.testRenderTarget = [] { return renderTargetsWork; };
    window = new KWindowD3D9;
    registerDeviceClient(KDeviceClientKind::Pictures, pictures);  // in place of the window's own
    window->setWindowedSize(320, 240);
    window->setMinimumRequirements(512, 4194304, 1);
    EXPECT_FALSE(window->createGameWindow(320, 240, 32, true, "t"));
    EXPECT_TRUE(logHas("D3D9: render targets are NOT supported\n"));
    EXPECT_TRUE(logHas("D3D9: minimum requirement of render targets support not met, ERROR\n"));

    renderTargetsWork = true;
    clearLogBuffer();
    EXPECT_TRUE(window->createGameWindow(320, 240, 32, true, "t"));
    EXPECT_TRUE(logHas("D3D9: render targets are supported\n"));
}

TEST_F(WindowTest, DisplayQueriesOnTheOffscreenDesktop) {
    window = new KWindowD3D9;
    // The offscreen driver's desktop is one 1024 x 768 mode.
    const int w = window->getDesktopWidth(), h = window->getDesktopHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(window->isDisplayModeAvailable(w, h));
    EXPECT_FALSE(window->isDisplayModeAvailable(w + 1, h + 1));  // larger both ways: false at once
    EXPECT_FALSE(window->isDisplayModeAvailable(w / 2 + 1, h / 2 + 1));
    // A framed window needs room for its caption and border.
    EXPECT_FALSE(window->windowFitsOnDesktop(w, h));
    EXPECT_TRUE(window->windowFitsOnDesktop(w - 40, h - 40));
    EXPECT_GT(window->getRefreshRate(), 0);
}

TEST_F(WindowTest, FullScreenCreationAndSwitchingBack) {
    ASSERT_TRUE(create(false));
    const int w = window->getDesktopWidth(), h = window->getDesktopHeight();
    EXPECT_TRUE(logHas("D3D9: creating 1024x768 game window (fullscreen mode)\n"));
    EXPECT_TRUE(logHas("D3D9: switched to fullscreen mode, " + std::to_string(w) + "x" + std::to_string(h) + "x32\n"));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_FALSE(compat::d3d9::getDeviceCounters().windowed);
    EXPECT_EQ(Access::presentParameters().SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_FALSE(Access::presentParameters().Windowed);

    clearLogBuffer();
    const int resets = compat::d3d9::getDeviceCounters().resets;
    EXPECT_TRUE(window->toggleFullScreen(false));
    EXPECT_TRUE(logHas("D3D9: toggling display mode to windowed, depth 32\n"));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(compat::d3d9::getDeviceCounters().windowed);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().resets, resets + 1);
    EXPECT_EQ(window->getWindowWidth(), 1024);
    EXPECT_EQ(window->getWindowHeight(), 768);
    EXPECT_EQ(Access::presentParameters().PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_TRUE(window->isInScene());
    EXPECT_FALSE(window->isDeviceLost());

    // Asking for the mode already in use changes nothing.
    EXPECT_TRUE(window->toggleFullScreen(false));
    EXPECT_EQ(compat::d3d9::getDeviceCounters().resets, resets + 1);

    clearLogBuffer();
    EXPECT_TRUE(window->toggleFullScreen(true));
    EXPECT_TRUE(logHas("D3D9: toggling display mode to fullscreen, depth 32\n"));
    EXPECT_TRUE(logHas("D3D9: toggled to fullscreen mode, " + std::to_string(w) + "x" + std::to_string(h) + "\n"));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->getWindowWidth(), w);
    EXPECT_EQ(window->getWindowHeight(), h);
    window->flipBackBuffer(false);
    EXPECT_TRUE(window->isInScene());
}

TEST_F(WindowTest, SuspendedFullScreenReturnsAtTheNextPresentation) {
    ASSERT_TRUE(create(false));
    window->suspendFullScreen();
    EXPECT_FALSE(window->isFullScreen());
    window->flipBackBuffer(false);
    EXPECT_TRUE(window->isFullScreen());
    // Windowed, a suspension does nothing.
    ASSERT_TRUE(window->toggleFullScreen(false));
    window->suspendFullScreen();
    window->flipBackBuffer(false);
    EXPECT_FALSE(window->isFullScreen());
}

// The aspect fit of a resized full-screen game, by desktop shape.
TEST_F(WindowTest, FitToDesktopTable) {
    struct Case {
        const char* name;
        bool aspect;
        int desktopWidth, desktopHeight, gameWidth, gameHeight;
        float scale;
        int areaWidth, areaHeight, offsetX, offsetY;
        bool pillarBoxed, scaled;
        const char* log;
    };
    const Case cases[] = {
        {"wide", true, 1920, 1080, 1024, 768, 1.40625f, 1440, 1080, 240, 0, true, true,
         "D3D9: desktop dimensions are 1920x1080: widescreen\n"
         "D3D9: enabling 4:3 aspect correction, actual game window resized to 1440x1080\n"},
        {"narrow", true, 1280, 1024, 1024, 640, 1.25f, 1280, 800, 0, 112, false, true,
         "D3D9: desktop dimensions are 1280x1024: narrow\n"},
        {"portrait", true, 768, 1024, 1024, 768, 0.75f, 768, 576, 0, 224, false, true, nullptr},
        {"same shape", true, 1024, 768, 800, 600, 1.28f, 1024, 768, 0, 0, true, true,
         "D3D9: desktop dimensions are 1024x768: widescreen\n"},
        // The display never takes the game's size: a game of nearly the desktop's shape, or a
        // desktop wider than twice its height, is fitted like the others.
        {"4:3", true, 1024, 768, 1030, 770, 1024.0f / 1030.0f, 1024, 765, 0, 1, false, true,
         "D3D9: desktop dimensions are 1024x768: 4:3 screen\n"
         "D3D9: enabling 4:3 aspect correction, actual game window resized to 1024x765\n"},
        {"a little wider than the desktop", true, 1920, 1080, 1366, 768, 1920.0f / 1366.0f, 1920, 1079, 0, 0, false,
         true,
         "D3D9: desktop dimensions are 1920x1080: 4:3 screen\n"
         "D3D9: enabling 4:3 aspect correction, actual game window resized to 1920x1079\n"},
        {"very wide", true, 3840, 1080, 1024, 768, 1.40625f, 1440, 1080, 1200, 0, true, true,
         "D3D9: desktop dimensions are 3840x1080: 4:3 screen\n"
         "D3D9: enabling 4:3 aspect correction, actual game window resized to 1440x1080\n"},
        {"stretch", false, 1920, 1080, 1024, 768, 768.0f / 1080.0f, 1920, 1080, 0, 0, false, true,
         "D3D9: actual game window: 1024 x 768\nD3D9: stretch game window: 1920 x 1080\n"},
    };
    window = new KWindowD3D9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLogBuffer();
        Access::fullScreen(*window) = true;
        Access::aspectCorrection(*window) = c.aspect;
        Access::gameWidth(*window) = c.gameWidth;
        Access::gameHeight(*window) = c.gameHeight;
        int backWidth = c.gameWidth, backHeight = c.gameHeight;
        window->fitToDesktop(c.desktopWidth, c.desktopHeight, &backWidth, &backHeight);
        EXPECT_FLOAT_EQ(window->getScale(), c.scale);
        EXPECT_EQ(Access::windowWidth(*window), c.areaWidth);
        EXPECT_EQ(Access::windowHeight(*window), c.areaHeight);
        EXPECT_EQ(window->getOffsetX(), c.offsetX);
        EXPECT_EQ(window->getOffsetY(), c.offsetY);
        EXPECT_EQ(Access::pillarBoxed(*window), c.pillarBoxed);
        EXPECT_EQ(window->isScaledFullScreen(), c.scaled);
        const bool keepsGameSize = !c.scaled;
        EXPECT_EQ(backWidth, keepsGameSize ? c.gameWidth : c.desktopWidth);
        EXPECT_EQ(backHeight, keepsGameSize ? c.gameHeight : c.desktopHeight);
        if (c.log) {
            // Each expected line, as logged (after its time stamp).
            std::string lines = c.log;
            for (std::size_t end; (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1))
                EXPECT_TRUE(logHas(": " + lines.substr(0, end + 1))) << logText();
        } else
            EXPECT_EQ(logText(), "");
    }
    // Windowed: the game size, nothing scaled.
    Access::fullScreen(*window) = false;
    int backWidth = 1024, backHeight = 768;
    window->fitToDesktop(1920, 1080, &backWidth, &backHeight);
    EXPECT_EQ(backWidth, 1024);
    EXPECT_FALSE(window->isScaledFullScreen());
    EXPECT_FLOAT_EQ(window->getScale(), 1.0f);
}

namespace {
// The back buffer as the presentation leaves it just before presenting.
std::vector<std::uint32_t> barsFrame;
int barsWidth = 0;
void readBackBufferBeforePresent() {
    IDirect3DDevice9* d = KWindowD3D9::getCurrentWindow()->getDevice();
    IDirect3DSurface9* back = nullptr;
    D3DSURFACE_DESC desc{};
    d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    back->GetDesc(&desc);
    IDirect3DTexture9* copy = nullptr;
    d->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    IDirect3DSurface9* surface = nullptr;
    copy->GetSurfaceLevel(0, &surface);
    d->GetRenderTargetData(back, surface);
    D3DLOCKED_RECT locked{};
    surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    barsWidth = int(desc.Width);
    barsFrame.assign(static_cast<std::uint32_t*>(locked.pBits),
                     static_cast<std::uint32_t*>(locked.pBits) + desc.Width);  // the first row
    surface->UnlockRect();
    surface->Release();
    copy->Release();
    back->Release();
}
}  // namespace

TEST_F(WindowTest, ResizedFullScreenGameDrawsBarsBesideItsArea) {
    ASSERT_TRUE(create(false, 640, 480));
    window->setAspectCorrection(true);
    // The offscreen desktop is 1024 x 768: a 600 x 480 game is narrower, scaled by 1.6 to
    // 960 x 768 between two bars of 32 pixels.
    ASSERT_TRUE(window->resizeGameWindow(600, 480));
    ASSERT_TRUE(window->isScaledFullScreen());
    ASSERT_TRUE(window->isWidescreenCorrected());
    ASSERT_EQ(window->getOffsetX(), 32);
    ASSERT_EQ(window->getWindowWidth(), 960);
    ASSERT_EQ(window->getWindowHeight(), 768);

    KDeviceClient pictures;
    pictures.endFrame = &readBackBufferBeforePresent;
    registerDeviceClient(KDeviceClientKind::Pictures, pictures);
    const D3DVIEWPORT9 whole{0, 0, 1024, 768, 0.0f, 1.0f};
    device()->SetViewport(&whole);
    device()->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 255, 255, 255), 1.0f, 0);
    window->flipBackBuffer(false);
    ASSERT_EQ(barsWidth, 1024);
    for (int x : {0, 31, 992, 1023})
        EXPECT_EQ(barsFrame[x] & 0xFFFFFF, 0u) << x;
    for (int x : {32, 500, 991})
        EXPECT_EQ(barsFrame[x] & 0xFFFFFF, 0xFFFFFFu) << x;
}

TEST_F(WindowTest, QuitFocusMinimiseAndTitle) {
    ASSERT_TRUE(create());
    window->setTitle("Lantern");
    compat::win32::injectCloseRequest(window->getWindowHandle());
    window->processEvents();
    EXPECT_TRUE(window->isQuitRequested());
    window->setQuitRequested(false);
    EXPECT_FALSE(window->isQuitRequested());
    window->terminate();
    EXPECT_TRUE(window->isQuitRequested());

    EXPECT_TRUE(window->hasFocus());
    window->minimize();
    EXPECT_FALSE(window->hasFocus());
    EXPECT_FALSE(window->isCursorInsideWindow());
    window->restore();
    EXPECT_TRUE(window->hasFocus());
    EXPECT_TRUE(window->isCursorInsideWindow());
}

TEST_F(WindowTest, ASecondStartOfTheGameRestoresTheWindow) {
    ScratchFolder runtime;
    ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path().c_str());
    ASSERT_FALSE(activatePreviousInstance("window_test"));  // this process is the running game
    ASSERT_TRUE(create());
    window->minimize();
    window->processEvents();
    EXPECT_FALSE(window->hasFocus());
    // A second start (in this process: the lock is per open file) asks the running game to come
    // forward; its window takes the request with its events.
    EXPECT_TRUE(activatePreviousInstance("window_test"));
    window->processEvents();
    EXPECT_TRUE(window->hasFocus());
    compat::releaseInstanceClass();
    gameWindowClassNameSet = false;
}

TEST_F(WindowTest, AcceleratorKeysBecomeTheCommandAndNotKeys) {
    ASSERT_TRUE(create());
    static std::vector<UINT> seen;
    seen.clear();
    window->setMessageHook([](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND)
            seen.push_back(UINT(0x10000 | (wParam & 0xFFFF)));
        else
            seen.push_back(message);
        return true;
    });
    compat::win32::injectKeyDown(window->getWindowHandle(), VK_RETURN, true);
    compat::win32::injectKeyDown(window->getWindowHandle(), VK_F10, false);
    compat::win32::injectKeyDown(window->getWindowHandle(), VK_RETURN, false);
    window->processEvents();
    // Enter without Alt is a key and the carriage return it types.
    const std::vector<UINT> expected = {0x10000 | 1024, 0x10000 | 1024, WM_KEYDOWN, WM_CHAR};
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, ScreenSaverFollowsTheMode) {
    ASSERT_TRUE(create());
    EXPECT_TRUE(compat::win32::isScreenSaverAllowed());
    ASSERT_TRUE(window->toggleFullScreen(true));
    EXPECT_FALSE(compat::win32::isScreenSaverAllowed());
    ASSERT_TRUE(window->toggleFullScreen(false));
    EXPECT_TRUE(compat::win32::isScreenSaverAllowed());
}

TEST_F(WindowTest, ClearColourPacking) {
    window = new KWindowD3D9;
    window->setClearColor(1.0f, 0.5f, 0.25f, 0.999f);
    EXPECT_EQ(Access::clearColour(*window), 0xFEFF7F3Fu);
    window->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Access::clearColour(*window), 0xFF0000FFu);
}

TEST_F(WindowTest, PortraitGameKeepsItsShapeInFullScreen) {
    ASSERT_TRUE(create(true, 600, 900));
    ASSERT_TRUE(window->toggleFullScreen(true));
    const int desktopHeight = window->getDesktopHeight();
    const float f = 1.0f + float(desktopHeight - 900) / float(desktopHeight);
    EXPECT_EQ(window->getWindowWidth(), int(600 * f));
    EXPECT_EQ(window->getWindowHeight(), int(900 * f));
    EXPECT_EQ(Access::presentParameters().BackBufferWidth, UINT(window->getDesktopWidth()));
    EXPECT_EQ(Access::presentParameters().BackBufferHeight, UINT(desktopHeight));
}

TEST_F(WindowTest, WindowedResizeTakesTheNewGameSize) {
    ASSERT_TRUE(create());
    ASSERT_TRUE(window->resizeGameWindow(800, 600));
    EXPECT_EQ(window->getGameWidth(), 800);
    EXPECT_EQ(window->getWindowWidth(), 800);
    EXPECT_EQ(window->getWindowHeight(), 600);
    EXPECT_EQ(Access::presentParameters().BackBufferWidth, 800u);
    D3DVIEWPORT9 v{};
    device()->GetViewport(&v);
    EXPECT_EQ(v.Width, 800u);
    EXPECT_EQ(v.Height, 600u);
    RECT client{};
    GetClientRect(window->getWindowHandle(), &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    window->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    window->setWorldView(0, 0, 0, 1, true);
    int w = 0, h = 0;
    const auto pixels = capture(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(pixels.back(), 0xFFFF0000u);
}

namespace {
// The game drawn black with a 16-pixel square in each corner: red top left, green top right,
// blue bottom left, white bottom right.
void drawCorners(KWindowD3D9* window) {
    const float w = float(window->getGameWidth()), h = float(window->getGameHeight());
    auto* shapes = new KGraphicD3D9;
    shapes->fillRect(0, 0, w, h, 0, 0, 0, 1);
    shapes->fillRect(0, 0, 16, 16, 1, 0, 0, 1);
    shapes->fillRect(w - 16, 0, w, 16, 0, 1, 0, 1);
    shapes->fillRect(0, h - 16, 16, h, 0, 0, 1, 1);
    shapes->fillRect(w - 16, h - 16, w, h, 1, 1, 1, 1);
    delete shapes;
}

// The whole game in the window the system gave, whatever its size: the window's client area is
// width x height, and the game's corners are the screen's (the whole back buffer read, of the
// client area's size).
void expectWholeGameIn(KWindowD3D9* window, int width, int height) {
    RECT client{};
    ASSERT_TRUE(GetClientRect(window->getWindowHandle(), &client));
    ASSERT_EQ(client.right, width);
    ASSERT_EQ(client.bottom, height);
    drawCorners(window);
    std::uint32_t* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(window->captureGameArea(&pixels, &w, &h, true));
    std::vector<std::uint32_t> screen(pixels, pixels + std::size_t(w) * std::size_t(h));
    delete[] pixels;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    auto at = [&](int x, int y) { return screen[std::size_t(y) * std::size_t(w) + std::size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(2, 2), 0x0000FFu);          // red (red in bits 0-7)
    EXPECT_EQ(at(w - 3, 2), 0x00FF00u);      // green
    EXPECT_EQ(at(2, h - 3), 0xFF0000u);      // blue
    EXPECT_EQ(at(w - 3, h - 3), 0xFFFFFFu);  // white
    EXPECT_EQ(at(w / 2, h / 2), 0u);
}

// Puts the window stand-in's system hooks back as a test leaves.
struct SystemHooks {
    ~SystemHooks() {
        compat::win32::setDesktopSize(0, 0);
        compat::win32::refuseWindowSizes(false);
        compat::win32::runWithoutWindowManager(false);
    }
};
}  // namespace

TEST_F(WindowTest, TheFrameFitsTheClientAreaTheSystemGives) {
    SystemHooks hooks;
    // A 1280 x 1024 desktop: the window starts full screen there (an offscreen window cannot
    // outgrow its first size), then goes windowed.
    compat::win32::setDesktopSize(1280, 1024);
    ASSERT_TRUE(create(false));
    ASSERT_TRUE(window->toggleFullScreen(false));

    // A window manager that leaves the window at its size when it asks for full screen: the
    // game is fitted into the 1024 x 768 it has.
    compat::win32::refuseWindowSizes(true);
    clearLogBuffer();
    ASSERT_TRUE(window->toggleFullScreen(true));
    EXPECT_TRUE(logHas("D3D9: the window was given 1024x768 instead of 1280x1024\n")) << logText();
    EXPECT_EQ(Access::presentParameters().BackBufferWidth, 1024u);
    EXPECT_EQ(Access::presentParameters().BackBufferHeight, 768u);
    expectWholeGameIn(window, 1024, 768);

    // A window manager that grants the size late: the size event reaches the next presentation,
    // which fits the game into the whole desktop.
    compat::win32::refuseWindowSizes(false);
    window->flipBackBuffer(false);
    EXPECT_EQ(Access::presentParameters().BackBufferWidth, 1280u);
    EXPECT_EQ(Access::presentParameters().BackBufferHeight, 1024u);
    EXPECT_EQ(window->getWindowWidth(), 1280);
    expectWholeGameIn(window, 1280, 1024);
}

TEST_F(WindowTest, FullScreenFillsTheDesktopAgainWithoutAWindowManager) {
    SystemHooks hooks;
    // Nobody acts on a request for full screen, while a size and a place asked for are given
    // at once (an X display without a window manager).
    compat::win32::setDesktopSize(1280, 1024);
    compat::win32::runWithoutWindowManager(true);
    ASSERT_TRUE(create(false));
    expectWholeGameIn(window, 1280, 1024);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(window->toggleFullScreen(false));
        expectWholeGameIn(window, 1024, 768);
        clearLogBuffer();
        ASSERT_TRUE(window->toggleFullScreen(true));
        EXPECT_FALSE(logHas("the window was given")) << logText();
        EXPECT_EQ(Access::presentParameters().BackBufferWidth, 1280u);
        EXPECT_EQ(Access::presentParameters().BackBufferHeight, 1024u);
        expectWholeGameIn(window, 1280, 1024);
        // It stays so at the presentations that follow.
        window->flipBackBuffer(false);
        expectWholeGameIn(window, 1280, 1024);
    }
}

namespace {
// The pointer's clip on the screen, as "x1,y1-x2,y2" (inclusive), or "free".
std::string pointerClip() {
    RECT clip{};
    if (!compat::win32::currentCursorClip(&clip))
        return "free";
    return std::to_string(clip.left) + "," + std::to_string(clip.top) + "-" + std::to_string(clip.right) + "," +
           std::to_string(clip.bottom);
}

// Puts the game's own pointer setting back as a test leaves.
struct SystemPointer {
    explicit SystemPointer(bool hidden) {
        if (hidden)
            hideSystemCursor();
        else
            showSystemCursor();
    }
    ~SystemPointer() { showSystemCursor(); }
};
}  // namespace

// In full screen the pointer reaches the whole game area on the screen and nothing beside it,
// whichever pointer the game shows, from the window's creation on, after each switch and each
// resize; windowed, the pointer is free to leave the window.
TEST_F(WindowTest, ThePointerIsClippedToTheGameAreaOnTheScreen) {
    struct Case {
        const char* name;
        int desktopWidth, desktopHeight;
        bool aspectCorrection, gamePointer;
        const char* clip;         // the 1024 x 768 game
        const char* resizedClip;  // resized to 1280 x 768
    };
    const Case cases[] = {
        // 1440 x 1080 between bars of 240; resized, 1800 x 1080 between bars of 60.
        {"bars at the sides, game's pointer", 1920, 1080, true, true, "240,0-1679,1079", "60,0-1859,1079"},
        {"bars at the sides, system pointer", 1920, 1080, true, false, "240,0-1679,1079", "60,0-1859,1079"},
        // 1280 x 960 between bars of 32 above and below; resized, 1280 x 768 between bars of 128.
        {"bars above and below", 1280, 1024, true, true, "0,32-1279,991", "0,128-1279,895"},
        {"stretched", 1920, 1080, false, true, "0,0-1919,1079", "0,0-1919,1079"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemHooks hooks;
        SystemPointer pointer(c.gamePointer);
        compat::win32::setDesktopSize(c.desktopWidth, c.desktopHeight);
        window = new KWindowD3D9;
        window->setWindowedSize(1024, 768);
        window->setAspectCorrection(c.aspectCorrection);
        ASSERT_TRUE(window->createGameWindow(1024, 768, 32, false, "Window test"));
        EXPECT_EQ(pointerClip(), c.clip) << "at creation";
        window->flipBackBuffer(false);
        EXPECT_EQ(pointerClip(), c.clip) << "after a presentation";

        ASSERT_TRUE(window->toggleFullScreen(false));
        EXPECT_EQ(pointerClip(), "free") << "windowed";
        window->flipBackBuffer(false);
        EXPECT_EQ(pointerClip(), "free") << "windowed, after a presentation";
        ASSERT_TRUE(window->toggleFullScreen(true));
        EXPECT_EQ(pointerClip(), c.clip) << "back in full screen";

        ASSERT_TRUE(window->resizeGameWindow(1280, 768));
        EXPECT_EQ(pointerClip(), c.resizedClip) << "resized";
        window->flipBackBuffer(false);
        EXPECT_EQ(pointerClip(), c.resizedClip) << "resized, after a presentation";
        delete window;
        window = nullptr;
    }
}

TEST_F(WindowTest, AGameALittleWiderThanTheDesktopFillsTheScreen) {
    SystemHooks hooks;
    // 1366 x 768 is a little wider than 1920 x 1080: the game is scaled to the desktop's width,
    // not left at its own size in a corner of a display that never switches its mode.
    compat::win32::setDesktopSize(1920, 1080);
    window = new KWindowD3D9;
    window->setWindowedSize(1366, 768);
    window->setAspectCorrection(true);
    ASSERT_TRUE(window->createGameWindow(1366, 768, 32, false, "Window test"));
    EXPECT_EQ(Access::presentParameters().BackBufferWidth, 1920u);
    EXPECT_EQ(Access::presentParameters().BackBufferHeight, 1080u);
    EXPECT_EQ(window->getWindowWidth(), 1920);
    EXPECT_EQ(window->getWindowHeight(), 1079);
    expectWholeGameIn(window, 1920, 1080);
    window->flipBackBuffer(false);
    expectWholeGameIn(window, 1920, 1080);
    // And again after going windowed and back.
    ASSERT_TRUE(window->toggleFullScreen(false));
    ASSERT_TRUE(window->toggleFullScreen(true));
    EXPECT_EQ(window->getWindowWidth(), 1920);
    expectWholeGameIn(window, 1920, 1080);
}
