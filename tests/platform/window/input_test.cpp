// Input injected through SDL reaches the game's event handler as input records, and the
// polled pointer, button and key states follow it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <limits>
#include <vector>

#include "WindowFixture.h"
#include "compat/win32/Win32Input.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/image/KImage.h"
#include "platform/image/KImageHandlerPng.h"
#include "platform/window/KInput.h"

namespace {

std::vector<KInputEvent>& records() {
    static std::vector<KInputEvent> list;
    return list;
}

bool record(KInputEvent* event) {
    records().push_back(*event);
    return true;
}

std::vector<int> kinds() {
    std::vector<int> out;
    for (const KInputEvent& e : records())
        out.push_back(e.kind);
    return out;
}

void advance(int milliseconds) {
    compat::advanceManualClock(std::uint64_t(milliseconds) * 1000);
}

class InputTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        compat::setManualClock(true);
        compat::win32::resetInputState();
        resetTouchEmulation();
        records().clear();
    }
    void TearDown() override {
        compat::win32::resetInputState();
        resetTouchEmulation();
        touchEmulationOn = false;  // a test stopped half-way must not leave it to the next
        leftPressLatched = rightPressLatched = false;
        WindowTest::TearDown();
    }
    // A window with the recording handler and the pointer at a known place.
    void open(bool windowed = true) {
        ASSERT_TRUE(create(windowed));
        window->setEventHandler(&record);
        compat::win32::pushMouseMove(0, 0);
        window->processEvents();
        records().clear();
    }
    void pump() { window->processEvents(); }
};

}  // namespace

TEST(InputKeyCodes, TableAndReverseTable) {
    for (int code = 0; code < KEY_CODE_COUNT; ++code)
        EXPECT_EQ(getKeyCodeOfVirtualKey(getVirtualKeyOfKeyCode(code)), code) << code;
    const struct {
        int virtualKey;
        int code;
    } cases[] = {{VK_LEFT, 0},     {VK_RETURN, 7},  {VK_LCONTROL, 9},  {'A', 25},      {'0', 51},
                 {VK_NUMPAD0, 61}, {VK_CLEAR, 76},  {VK_MENU, 77},     {VK_OEM_7, 92}, {VK_SNAPSHOT, 97},
                 {VK_NEXT, 99},    {VK_SHIFT, 100}, {VK_CAPITAL, 100}, {0, 100},       {255, 100},
                 {-1, 100},        {256, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(getKeyCodeOfVirtualKey(c.virtualKey), c.code) << c.virtualKey;
    EXPECT_EQ(getVirtualKeyOfKeyCode(100), 0);
}

TEST(InputPointerPicture, BuiltInArrowIsA16By23PngWithAWhiteBodyAndBlackOutline) {
    std::size_t size = 0;
    const std::uint8_t* png = getBuiltInPointerPng(&size);
    ASSERT_GT(size, 8u);
    KImageHandlerPng decoder;
    KImage image;
    ASSERT_TRUE(decoder.decode(png, size, &image));
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 23u);
    auto pixel = [&](int x, int y) { return image.pixels[std::size_t(y) * 16 + std::size_t(x)]; };
    EXPECT_EQ(pixel(0, 0), 0xFF000000u);  // the tip: outline
    EXPECT_EQ(pixel(1, 2), 0xFFFFFFFFu);  // body
    EXPECT_EQ(pixel(15, 0) >> 24, 0u);    // beside the arrow: clear
    EXPECT_EQ(pixel(15, 22) >> 24, 0u);
    int white = 0, black = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 16; ++x) {
            white += pixel(x, y) == 0xFFFFFFFFu;
            black += pixel(x, y) == 0xFF000000u;
        }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 30);
    image.releasePixels();
}

TEST_F(InputTest, InjectedInputBecomesTheRecordSequence) {
    open();
    compat::win32::pushMouseMove(100, 50);
    pump();
    // A left double click: press, release, then the double click preceded by its press.
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 100, 50);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 100, 50);
    pump();
    advance(200);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 100, 50);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 100, 50);
    compat::win32::pushMouseButton(SDL_BUTTON_RIGHT, true, 100, 50);
    compat::win32::pushMouseButton(SDL_BUTTON_RIGHT, false, 100, 50);
    compat::win32::pushWheel(-1);
    compat::win32::pushKey('A', true);
    compat::win32::pushKey('A', false);
    compat::win32::pushKey(VK_CAPITAL, true);  // a key without an engine code
    compat::win32::pushText("\xC3\xA9");       // 233: the 8-bit record, then the character
    compat::win32::pushText("\xE2\x82\xAC");   // above 255: the character only
    pump();

    const std::vector<int> expected = {1, 3, 2, 3, 8, 2, 3, 2, 12, 11, 6, 7, 6, 5, 50, 50};
    ASSERT_EQ(kinds(), expected);
    const auto& r = records();
    EXPECT_EQ(r[0].x, 100);
    EXPECT_EQ(r[0].y, 50);
    EXPECT_EQ(r[0].keyCode, 100);
    EXPECT_EQ(r[0].message, int(WM_MOUSEMOVE));
    for (int i : {1, 2, 3, 4, 5})
        EXPECT_EQ(r[i].button, 1) << i;
    EXPECT_EQ(r[4].message, int(WM_LBUTTONDBLCLK));
    EXPECT_EQ(r[3].message, int(WM_LBUTTONDBLCLK));  // the press copied from the double click
    EXPECT_EQ(r[6].button, 2);
    EXPECT_EQ(r[7].button, 2);
    EXPECT_EQ(r[9].wheelDelta, -120);
    EXPECT_EQ(lastWheelDelta, -120);
    EXPECT_EQ(r[10].keyCode, 25);
    EXPECT_EQ(r[10].virtualKey, 'A');
    EXPECT_EQ(r[10].keyByte, 0x1E);  // the scan code
    EXPECT_EQ(r[11].keyCode, 25);
    EXPECT_EQ(r[11].keyByte, 'A');  // the virtual key's low byte
    EXPECT_EQ(r[12].keyCode, 100);
    EXPECT_EQ(r[12].virtualKey, int(VK_CAPITAL));
    EXPECT_EQ(r[13].keyByte, 233);
    EXPECT_EQ(r[13].message, 0);  // sent before the record is filled in
    EXPECT_EQ(r[14].character, 233);
    EXPECT_EQ(r[14].x, 100);
    EXPECT_EQ(r[15].character, 0x20AC);
    EXPECT_TRUE(leftPressLatched);
    EXPECT_TRUE(rightPressLatched);
    compat::win32::pushKey(VK_CAPITAL, false);
    pump();
}

TEST_F(InputTest, HookAndHandlerDecideWhatIsDeliveredAndHandled) {
    open();
    window->setMessageHook([](HWND, UINT message, WPARAM, LPARAM) { return message != WM_MOUSEMOVE; });
    compat::win32::pushMouseMove(5, 5);
    compat::win32::pushKey('B', true);
    compat::win32::pushKey('B', false);
    pump();
    EXPECT_EQ(kinds(), (std::vector<int>{6, 7}));

    // A handler that refuses a record ends the message: a refused close does not quit.
    window->setMessageHook(nullptr);
    window->setEventHandler([](KInputEvent*) { return false; });
    SendMessageW(window->getWindowHandle(), WM_CLOSE, 0, 0);  // no record: the default handling runs
    EXPECT_TRUE(window->isQuitRequested());
    MSG quit{};
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

TEST_F(InputTest, PrintScreenInFullScreenCopiesTheFrame) {
    open(false);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    device()->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 10, 20, 30), 1.0f, 0);
    compat::win32::pushKey(VK_SNAPSHOT, true);
    compat::win32::pushKey(VK_SNAPSHOT, false);
    pump();
    ASSERT_EQ(kinds(), (std::vector<int>{7}));
    EXPECT_EQ(records()[0].keyCode, 97);

    const std::string dib = compat::win32::clipboardBitmap();
    const int width = int(Access::presentParameters().BackBufferWidth);
    const int height = int(Access::presentParameters().BackBufferHeight);
    ASSERT_EQ(dib.size(), 40u + std::size_t(width) * std::size_t(height) * 4);
    auto field = [&](int offset) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(dib[std::size_t(offset + i)]);
        return v;
    };
    EXPECT_EQ(field(0), 40u);
    EXPECT_EQ(int(field(4)), width);
    EXPECT_EQ(int(field(8)), height);
    EXPECT_EQ(field(12), 1u | (32u << 16));
    EXPECT_EQ(std::uint8_t(dib[40]), 30);  // blue, green, red
    EXPECT_EQ(std::uint8_t(dib[41]), 20);
    EXPECT_EQ(std::uint8_t(dib[42]), 10);

    // Windowed, the key is only a key.
    ASSERT_TRUE(window->toggleFullScreen(false));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    compat::win32::pushKey(VK_SNAPSHOT, false);
    pump();
    EXPECT_EQ(compat::win32::clipboardBitmap(), "");
}

// The copy is the whole screen: a game area smaller than the back buffer comes with the
// black around it.
TEST_F(InputTest, PrintScreenCopiesTheWholeBackBuffer) {
    ASSERT_TRUE(create(true, 600, 900));  // a portrait game keeps its shape in full screen
    window->setEventHandler(&record);
    ASSERT_TRUE(window->toggleFullScreen(true));
    const int width = int(Access::presentParameters().BackBufferWidth);
    const int height = int(Access::presentParameters().BackBufferHeight);
    const int areaWidth = window->getWindowWidth(), areaX = window->getOffsetX(), areaY = window->getOffsetY();
    if (areaWidth >= width)
        GTEST_SKIP() << "the game fills the back buffer's width";
    device()->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 10, 20, 30), 1.0f, 0);  // the game area
    compat::win32::pushKey(VK_SNAPSHOT, false);
    pump();
    const std::string dib = compat::win32::clipboardBitmap();
    ASSERT_EQ(dib.size(), 40u + std::size_t(width) * std::size_t(height) * 4);
    auto field = [&](int offset) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(dib[std::size_t(offset + i)]);
        return v;
    };
    EXPECT_EQ(int(field(4)), width);
    EXPECT_EQ(int(field(8)), height);
    // Rows are stored bottom-up, each pixel blue, green, red.
    auto red = [&](int x, int y) {
        return std::uint8_t(dib[40 + (std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4 + 2]);
    };
    EXPECT_EQ(red(areaX, areaY), 10);                     // the game area
    EXPECT_EQ(red(areaX > 0 ? 0 : width - 1, areaY), 0);  // beside it: black
}

TEST_F(InputTest, TouchEmulationTurnsClicksIntoTouches) {
    open();
    window->setTouchEmulation(true);
    EXPECT_TRUE(touchEmulationOn);
    window->flipBackBuffer(false);  // the first frame starts the frame clock

    // Other buttons are dropped, their releases as well as their presses: a handler never
    // gets a release whose press it did not get.
    for (int button : {SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
        compat::win32::pushMouseButton(button, true, 90, 90);
        compat::win32::pushMouseButton(button, false, 90, 90);
    }
    compat::win32::pushMouseMove(95, 95);  // a move without a touch too
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 100, 100);
    pump();
    EXPECT_TRUE(isMouseButtonDown());
    EXPECT_EQ(getMouseX(), 100);
    compat::win32::pushMouseMove(104, 103);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 104, 103);
    pump();
    EXPECT_FALSE(isTouchDown());
    advance(10);
    window->flipBackBuffer(false);  // 10 of the 20 ms: the release waits
    const std::size_t beforeRelease = records().size();
    advance(15);
    window->flipBackBuffer(false);  // the delayed release and the move out of sight
    ASSERT_EQ(records().size(), beforeRelease + 2);

    advance(275);  // the second press 300 ms after the first
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 104, 103);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 104, 103);
    pump();

    // The right button's release still asks for the context menu (12), as the system does.
    const std::vector<int> expected = {12, 100, 3, 1, 100, 1, 100, 2, 1, 106, 100, 3, 1, 8, 100};
    ASSERT_EQ(kinds(), expected);
    records().erase(records().begin());
    const auto& r = records();
    EXPECT_EQ(r[0].touchPhase, 0);
    EXPECT_EQ(r[0].touchX, 100);
    EXPECT_EQ(r[0].previousTouchX, -1);
    EXPECT_EQ(r[0].x, 0);
    EXPECT_EQ(r[0].touchCount, 1);
    EXPECT_EQ(r[0].touchFlag, 1);
    EXPECT_EQ(r[1].x, 100);
    EXPECT_EQ(r[1].button, 1);
    EXPECT_EQ(r[3].touchPhase, 1);
    EXPECT_EQ(r[3].touchX, 104);
    EXPECT_EQ(r[3].previousTouchX, 100);
    EXPECT_EQ(r[5].touchPhase, 2);
    EXPECT_EQ(r[5].previousTouchY, 103);
    EXPECT_EQ(r[6].x, 104);  // the release at the touch's end
    EXPECT_EQ(r[6].button, 1);
    EXPECT_EQ(r[7].x, -1000);
    EXPECT_EQ(r[7].y, -1000);
    EXPECT_EQ(r[8].touchX, 104);
    EXPECT_EQ(r[9].touchPhase, 0);
    EXPECT_EQ(r[12].button, 1);
    EXPECT_EQ(r[12].x, 104);
    EXPECT_EQ(r[13].touchPhase, 2);

    // A press while the release is still pending delivers the release first.
    records().clear();
    advance(600);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 50, 60);
    pump();
    EXPECT_EQ(kinds(), (std::vector<int>{2, 1, 100, 3, 1}));
    EXPECT_EQ(records()[0].x, 104);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 50, 60);
    pump();
    window->setTouchEmulation(false);
}

TEST_F(InputTest, KeyboardModeMovesAVirtualPointerInGameUnitsAndEnterIsTheButton) {
    open();
    mouseEnabled = false;
    pointerSpeed = 7.9f;  // used truncated
    // A mapping other than 1:1 must not change what the game sees in keyboard mode.
    setPointerMapping(100.0f, 20.0f, 0.5f, 0.5f);
    setVirtualCursor(40, 300);
    compat::win32::pushKey(VK_LEFT, true);
    pump();
    const int expected[] = {33, 26, 19, 12, 10, 10};
    for (int x : expected)
        EXPECT_EQ(getMouseX(), x);
    EXPECT_EQ(getPointerGameX(), 10);
    compat::win32::pushKey(VK_LEFT, false);
    compat::win32::pushKey(VK_DOWN, true);
    pump();
    EXPECT_EQ(getMouseY(), 307);
    // getMouseY puts the system pointer on the virtual one: client = game / scale + offset.
    POINT client{};
    GetCursorPos(&client);
    ScreenToClient(window->getWindowHandle(), &client);
    EXPECT_EQ(client.x, 10 * 2 + 100);
    EXPECT_EQ(client.y, 307 * 2 + 20);
    setVirtualCursor(1020, 760);
    EXPECT_EQ(getMouseX(), 1014);  // at most gameWidth - 10
    EXPECT_EQ(getMouseY(), 758);
    compat::win32::pushKey(VK_DOWN, false);

    EXPECT_FALSE(isMouseButtonDown());
    compat::win32::pushKey(VK_RETURN, true);
    pump();
    EXPECT_TRUE(isMouseButtonDown());
    compat::win32::pushKey(VK_RETURN, false);
    pump();
    EXPECT_FALSE(isMouseButtonDown());
    mouseEnabled = true;
}

// The step comes from game.cfg ("cursor_speed"): a speed past any screen takes the pointer to
// the edge and one that is no number leaves it in place; none of them overflows.
TEST_F(InputTest, KeyboardPointerSpeedFromTheConfigurationKeepsThePointerInside) {
    open();
    mouseEnabled = false;
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float speed;
        int x;
    } cases[] = {{1e30f, 10},
                 {infinity, 10},
                 {2147483520.0f, 10},
                 {-1e30f, 1014},
                 {-infinity, 1014},
                 {-2147483648.0f, 1014},
                 {std::numeric_limits<float>::quiet_NaN(), 500},
                 {-1.5f, 501},
                 {0.9f, 500}};
    compat::win32::pushKey(VK_LEFT, true);
    pump();
    for (const auto& c : cases) {
        setVirtualCursor(500, 300);
        pointerSpeed = c.speed;
        EXPECT_EQ(getMouseX(), c.x) << c.speed;
    }
    compat::win32::pushKey(VK_LEFT, false);
    pump();
    pointerSpeed = 1.0f;
    mouseEnabled = true;
}

TEST_F(InputTest, MouseModeButtonIsThePhysicalButtonOrTheLatch) {
    open();
    EXPECT_FALSE(isMouseButtonDown());
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 3, 3);
    pump();
    EXPECT_TRUE(isMouseButtonDown());
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 3, 3);
    pump();
    EXPECT_TRUE(isMouseButtonDown());  // latched until the engine clears it
    leftPressLatched = false;
    EXPECT_FALSE(isMouseButtonDown());
}

TEST_F(InputTest, GameAndWindowPositionsRoundTripAtAScale) {
    open();
    // A 1024 x 768 game shown at 1440 x 1080 with 240-pixel bars.
    setPointerMapping(240.0f, 0.0f, 1024.0f / 1440.0f, 768.0f / 1080.0f);
    compat::win32::pushMouseMove(960, 540);
    pump();
    EXPECT_EQ(getPointerGameX(), 512);
    EXPECT_EQ(getPointerGameY(), 384);
    EXPECT_EQ(getMouseX(), 512);
    EXPECT_EQ(getMouseY(), 384);
    // Every game position the pointer is put on reads back the same.
    for (int g = 0; g < 768; ++g) {
        setSystemPointerToGame(1023 - g, g);
        ASSERT_EQ(getPointerGameX(), 1023 - g);
        ASSERT_EQ(getPointerGameY(), g);
    }
    EXPECT_FALSE(setPointerMapping(240.0f, 0.0f, 1024.0f / 1440.0f, 768.0f / 1080.0f));
    EXPECT_TRUE(setPointerMapping(0.0f, 0.0f, 1.0f, 1.0f));
}

TEST_F(InputTest, FocusChangesInWindowedMode) {
    open();
    compat::win32::injectFocusChange(window->getWindowHandle(), false);
    pump();
    ASSERT_EQ(kinds(), (std::vector<int>{14}));
    EXPECT_TRUE(Access::skipNextWait(*window));
    window->flipBackBuffer(true);  // does not wait
    EXPECT_FALSE(Access::skipNextWait(*window));
    records().clear();
    compat::win32::injectFocusChange(window->getWindowHandle(), true);
    pump();
    EXPECT_EQ(kinds(), (std::vector<int>{13}));
}

TEST_F(InputTest, PowerQueriesAndMenuCharacters) {
    open();
    HWND hwnd = window->getWindowHandle();
    EXPECT_EQ(SendMessageW(hwnd, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), 1);
    EXPECT_EQ(SendMessageW(hwnd, WM_MENUCHAR, 'x', 0), LRESULT(MNC_CLOSE) << 16);
    EXPECT_TRUE(records().empty());
    SendMessageW(hwnd, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    EXPECT_EQ(kinds(), (std::vector<int>{17}));
    // A suspend is told to the game; a window stays as it is.
    SendMessageW(hwnd, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_EQ(kinds(), (std::vector<int>{17, 16}));
    EXPECT_FALSE(IsIconic(hwnd));
    delete window;
    window = nullptr;
    open(false);
    // A full screen gives the desktop back before the system sleeps.
    SendMessageW(window->getWindowHandle(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_TRUE(IsIconic(window->getWindowHandle()));
    EXPECT_EQ(kinds(), (std::vector<int>{16}));
    window->restore();
    pump();
    if (!window->hasFocus())
        GTEST_SKIP() << "the full-screen window did not take the focus";
    EXPECT_EQ(SendMessageW(window->getWindowHandle(), WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0),
              LRESULT(BROADCAST_QUERY_DENY));
}

TEST_F(InputTest, ClipboardTextIsHandedOnAs8BitText) {
    open();
    ASSERT_EQ(SDL_SetClipboardText("Caf\xC3\xA9 \xE2\x98\x95"), 0);
    char* text = window->getClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Caf\xE9 ?");
    delete[] text;
    ASSERT_EQ(SDL_SetClipboardText(""), 0);
    EXPECT_EQ(window->getClipboardText(), nullptr);
}

TEST_F(InputTest, WithoutAWindowThePointerIsZero) {
    open();
    compat::win32::pushMouseMove(30, 30);
    pump();
    EXPECT_EQ(getMouseX(), 30);
    delete window;
    window = nullptr;
    EXPECT_EQ(getInputWindow(), nullptr);
    EXPECT_EQ(getMouseX(), 0);
    EXPECT_EQ(getPointerGameY(), 0);
}

TEST_F(InputTest, FullScreenActivationAndTheCursorClip) {
    const char* const noPreviews = "Cannot change aero state in KWindowD3D9Ex::setAeroPreviewImage";
    open(false);
    // No desktop previews here: a full-screen window only says so.
    EXPECT_NE(logText().find(noPreviews), std::string::npos);
    SDL_Window* sdl = compat::win32::sdlWindowOf(window->getWindowHandle());
    const SDL_Rect* clip = SDL_GetWindowMouseRect(sdl);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->w, window->isScaledFullScreen() ? window->getWindowWidth() : window->getGameWidth());
    compat::win32::injectFocusChange(window->getWindowHandle(), false);
    pump();
    EXPECT_EQ(kinds(), (std::vector<int>{14}));  // the activation message alone
    records().clear();
    compat::win32::injectFocusChange(window->getWindowHandle(), true);
    pump();
    EXPECT_EQ(kinds(), (std::vector<int>{13}));
    ASSERT_TRUE(window->toggleFullScreen(false));
    EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr);  // windowed: no clip

    // A windowed creation leaves the previews alone.
    delete window;
    window = nullptr;
    clearLogBuffer();
    open();
    EXPECT_EQ(logText().find(noPreviews), std::string::npos);
}

TEST_F(InputTest, PointerOverTheFrameShowsTheHiddenCursor) {
    open();
    hideSystemCursor();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_TRUE(window->isCursorInsideWindow());
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    leave.window.windowID = SDL_GetWindowID(compat::win32::sdlWindowOf(window->getWindowHandle()));
    SDL_PushEvent(&leave);
    pump();
    EXPECT_FALSE(window->isCursorInsideWindow());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    compat::win32::pushMouseMove(20, 20);
    pump();
    EXPECT_TRUE(window->isCursorInsideWindow());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    showSystemCursor();
}

TEST_F(InputTest, TouchPointerIsInGameUnitsAtAScale) {
    open();
    window->setTouchEmulation(true);
    setPointerMapping(100.0f, 40.0f, 0.5f, 0.5f);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 300, 240);
    pump();
    ASSERT_FALSE(records().empty());
    EXPECT_EQ(records()[0].touchX, 100);
    EXPECT_EQ(records()[0].touchY, 100);
    EXPECT_EQ(getMouseX(), 100);  // not mapped a second time
    EXPECT_EQ(getMouseY(), 100);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 300, 240);
    pump();
    window->setTouchEmulation(false);
}

TEST_F(InputTest, SoftwareCursorDrawsTheArrowWithItsTipAtThePointer) {
    open();
    ASSERT_NE(getPointerPicture(), nullptr);
    compat::win32::pushMouseMove(100, 100);
    pump();
    device()->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 255), 1.0f, 0);
    window->drawSoftwareCursor();
    int width = 0;
    const std::vector<std::uint32_t> pixels = capture(&width);
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(99, 99), 0x000000u);    // the tip: outline
    EXPECT_EQ(at(100, 101), 0xFFFFFFu);  // the body
    EXPECT_EQ(at(98, 99), 0xFF0000u);    // left of the tip: the cleared blue (red in bits 0-7)
    EXPECT_EQ(at(114, 99), 0xFF0000u);   // beside the arrow: clear pixels of the picture
}

TEST_F(InputTest, ModeSwitchesKeepThePointersGamePosition) {
    open();
    compat::win32::pushMouseMove(200, 150);
    pump();
    ASSERT_TRUE(window->toggleFullScreen(true));
    window->flipBackBuffer(false);  // a scaled full screen takes its mapping here
    float offsetX, offsetY, scaleX, scaleY;
    getPointerMapping(&offsetX, &offsetY, &scaleX, &scaleY);
    EXPECT_FLOAT_EQ(offsetX, float(window->getOffsetX()));
    EXPECT_FLOAT_EQ(scaleX, 1024.0f / float(window->getWindowWidth()));
    EXPECT_FLOAT_EQ(scaleY, 768.0f / float(window->getWindowHeight()));
    if (scaleX <= 1.0f && scaleY <= 1.0f) {  // every game unit has a pixel
        EXPECT_EQ(getPointerGameX(), 200);
        EXPECT_EQ(getPointerGameY(), 150);
    }
    ASSERT_TRUE(window->toggleFullScreen(false));
    getPointerMapping(&offsetX, &offsetY, &scaleX, &scaleY);
    EXPECT_EQ(offsetX, 0.0f);
    EXPECT_EQ(offsetY, 0.0f);
    EXPECT_EQ(scaleX, 1.0f);
    EXPECT_EQ(scaleY, 1.0f);
    EXPECT_EQ(getPointerGameX(), 200);
    EXPECT_EQ(getPointerGameY(), 150);
}
