#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Input.h"

namespace {

struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Posted>& posted() {
    static std::vector<Posted> list;
    return list;
}

void collect(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    posted().push_back(Posted{window, message, wParam, lParam});
}

int fakeWindowObject;
HWND const FAKE_WINDOW = reinterpret_cast<HWND>(&fakeWindowObject);

// A real (offscreen) SDL window attached as the input window of a fake handle.
class Win32Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("input", 100, 50, 320, 200, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        compat::win32::attachInputWindow(FAKE_WINDOW, window);
        compat::win32::resetInputState();
        compat::setManualClock(true);
        drain();
        posted().clear();
    }
    void TearDown() override {
        compat::setManualClock(false);
        compat::win32::detachInputWindow(FAKE_WINDOW);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Takes every pending SDL event through the translation, as the queue does.
    static void drain() {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            compat::win32::translateInputEvent(event, &collect);
    }
    static std::vector<Posted> take() {
        drain();
        std::vector<Posted> result = posted();
        posted().clear();
        return result;
    }
    SDL_Window* window = nullptr;
};

LPARAM point(int x, int y) {
    return LPARAM((std::uint32_t(std::uint16_t(y)) << 16) | std::uint16_t(x));
}

}  // namespace

TEST(Win32KeyTable, KeysOfAUsLayout) {
    struct Case {
        int scancode;
        bool numLock;
        UINT virtualKey;
        UINT scanCode;
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_A, true, 'A', 0x1E, false},
        {SDL_SCANCODE_0, true, '0', 0x0B, false},
        {SDL_SCANCODE_LEFT, true, VK_LEFT, 0x4B, true},
        {SDL_SCANCODE_KP_5, true, VK_NUMPAD0 + 5, 0x4C, false},
        {SDL_SCANCODE_KP_5, false, VK_CLEAR, 0x4C, false},
        {SDL_SCANCODE_KP_1, false, VK_END, 0x4F, false},
        {SDL_SCANCODE_KP_PERIOD, false, VK_DELETE, 0x53, false},
        {SDL_SCANCODE_KP_ENTER, true, VK_RETURN, 0x1C, true},
        {SDL_SCANCODE_RCTRL, true, VK_RCONTROL, 0x1D, true},
        {SDL_SCANCODE_LSHIFT, true, VK_LSHIFT, 0x2A, false},
        {SDL_SCANCODE_RSHIFT, true, VK_RSHIFT, 0x36, false},
        {SDL_SCANCODE_SEMICOLON, true, VK_OEM_1, 0x27, false},
        {SDL_SCANCODE_APOSTROPHE, true, VK_OEM_7, 0x28, false},
        {SDL_SCANCODE_F11, true, 0x7A, 0x57, false},
        {SDL_SCANCODE_PRINTSCREEN, true, VK_SNAPSHOT, 0x37, true},
    };
    for (const Case& c : cases) {
        compat::win32::KeyInfo info;
        ASSERT_TRUE(compat::win32::keyInfoOf(c.scancode, c.numLock, &info)) << c.scancode;
        EXPECT_EQ(info.virtualKey, c.virtualKey) << c.scancode;
        EXPECT_EQ(info.scanCode, c.scanCode) << c.scancode;
        EXPECT_EQ(info.extended, c.extended) << c.scancode;
    }
    EXPECT_FALSE(compat::win32::keyInfoOf(SDL_SCANCODE_F20, true, nullptr));

    // Every virtual key the table produces leads back to a key that produces it.
    for (UINT vk = 1; vk < 256; ++vk) {
        int scancode = compat::win32::scancodeOf(vk);
        if (scancode == 0)
            continue;
        compat::win32::KeyInfo info;
        ASSERT_TRUE(compat::win32::keyInfoOf(scancode, true, &info));
        if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU) {
            EXPECT_EQ(info.virtualKey, vk);
        }
    }
}

TEST(Win32ClipboardText, Utf8BecomesLatin1WithQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* latin1;
    } cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9", "Caf\xE9"},
        {"\xE2\x82\xAC 5", "? 5"},    // euro sign: no 8-bit form
        {"\xF0\x9F\x98\x80!", "?!"},  // beyond the basic plane
        {"\xC3", "?"},                // cut at the end
        {"\xE2\x82"
         "A",
         "?A"},                   // cut before a plain character
        {"\xC0\x80", "??"},       // over-long form
        {"\xED\xA0\x80x", "?x"},  // a surrogate written out
        {"\xFF"
         "a",
         "?a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compat::win32::utf8ToLatin1(c.utf8), c.latin1) << c.utf8;
}

TEST_F(Win32Input, KeysBecomeKeyMessagesWithScanCodesAndState) {
    compat::win32::pushKey('A', true);
    compat::win32::pushKey('A', true, true);
    auto messages = take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].window, FAKE_WINDOW);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[0].wParam, WPARAM('A'));
    EXPECT_EQ(messages[0].lParam, LPARAM(1 | (0x1E << 16)));
    EXPECT_EQ(messages[1].lParam, LPARAM(1 | (0x1E << 16) | (1 << 30)));  // repeat: was down
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);
    EXPECT_NE(GetKeyState('A') & 0x8000, 0);

    compat::win32::pushKey('A', false);
    messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KEYUP);
    EXPECT_EQ(std::uint32_t(messages[0].lParam), 1u | (0x1Eu << 16) | (1u << 30) | (1u << 31));
    EXPECT_EQ(GetAsyncKeyState('A'), 0);

    // Sides of a modifier: the message names the generic key, the state both.
    compat::win32::pushKey(VK_RSHIFT, true);
    messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, WPARAM(VK_SHIFT));
    EXPECT_EQ((messages[0].lParam >> 16) & 0xFF, 0x36);
    EXPECT_NE(GetAsyncKeyState(VK_RSHIFT) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT), 0);
    compat::win32::pushKey(VK_RSHIFT, false);

    // An extended key carries bit 24.
    compat::win32::pushKey(VK_LEFT, true);
    messages = take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].lParam & (LPARAM(1) << 24), 0);
    compat::win32::pushKey(VK_LEFT, false);
    take();
}

TEST_F(Win32Input, AltKeysArriveAsSystemKeysAndPrintScreenOnlyOnRelease) {
    compat::win32::pushKey(VK_LMENU, true);
    compat::win32::pushKey(VK_RETURN, true);
    compat::win32::pushKey(VK_RETURN, false);
    compat::win32::pushKey(VK_LMENU, false);
    auto messages = take();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(messages[0].wParam, WPARAM(VK_MENU));
    EXPECT_EQ(messages[1].message, WM_SYSKEYDOWN);  // no character for Alt+Enter
    EXPECT_EQ(messages[1].wParam, WPARAM(VK_RETURN));
    EXPECT_NE(messages[1].lParam & (LPARAM(1) << 29), 0);
    EXPECT_EQ(messages[2].message, WM_SYSKEYUP);
    EXPECT_EQ(messages[3].message, WM_SYSKEYUP);

    compat::win32::pushKey(VK_SNAPSHOT, true);
    compat::win32::pushKey(VK_SNAPSHOT, false);
    messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KEYUP);
    EXPECT_EQ(messages[0].wParam, WPARAM(VK_SNAPSHOT));
}

TEST_F(Win32Input, APressSinceTheLastQueryShowsInTheLowBitOnce) {
    // Tapped between two queries: not held, but pressed since the last one, once.
    compat::win32::pushKey(VK_ESCAPE, true);
    compat::win32::pushKey(VK_ESCAPE, false);
    take();
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);

    // Held: the first query also tells of the press; auto-repeat is no new press.
    compat::win32::pushKey('A', true);
    take();
    EXPECT_EQ(std::uint16_t(GetAsyncKeyState('A')), 0x8001u);
    compat::win32::pushKey('A', true, true);
    take();
    EXPECT_EQ(std::uint16_t(GetAsyncKeyState('A')), 0x8000u);
    compat::win32::pushKey('A', false);
    take();
    EXPECT_EQ(GetAsyncKeyState('A'), 0);

    // A side of a modifier is a press of its side and of the generic key; buttons alike.
    compat::win32::pushKey(VK_LMENU, true);
    compat::win32::pushKey(VK_LMENU, false);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, true, 10, 10);
    compat::win32::pushMouseButton(SDL_BUTTON_LEFT, false, 10, 10);
    take();
    EXPECT_EQ(GetAsyncKeyState(VK_MENU), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_LMENU), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_RMENU), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);

    // The test hook forgets presses not yet queried.
    compat::win32::pushKey(VK_SPACE, true);
    compat::win32::pushKey(VK_SPACE, false);
    take();
    compat::win32::resetInputState();
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
}

TEST_F(Win32Input, TextBecomesUtf16CharactersAndEnterTypesACarriageReturn) {
    compat::win32::pushText("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    auto messages = take();
    ASSERT_EQ(messages.size(), 4u);
    const WPARAM expected[] = {0xE9, 0x20AC, 0xD83D, 0xDE00};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(messages[i].message, WM_CHAR);
        EXPECT_EQ(messages[i].wParam, expected[i]);
    }

    compat::win32::pushKey(VK_RETURN, true);
    compat::win32::pushKey(VK_RETURN, false);
    messages = take();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[1].message, WM_CHAR);
    EXPECT_EQ(messages[1].wParam, WPARAM(13));
    EXPECT_EQ(messages[2].message, WM_KEYUP);
}

TEST_F(Win32Input, ToggleKeysFlipTheirStateAndNumLockChangesTheKeypad) {
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
    compat::win32::pushKey(VK_NUMLOCK, true);
    compat::win32::pushKey(VK_NUMLOCK, false);
    compat::win32::pushKey(VK_NUMPAD0 + 5, true);
    auto messages = take();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].wParam, WPARAM(VK_NUMPAD0 + 5));
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
    EXPECT_EQ(GetAsyncKeyState(VK_NUMLOCK) & 0x8000, 0);  // toggled on, not held
    compat::win32::pushKey(VK_NUMPAD0 + 5, false);

    compat::win32::pushKey(VK_NUMLOCK, true);
    compat::win32::pushKey(VK_NUMLOCK, false);
    compat::win32::pushKey(VK_NUMPAD0 + 5, true);
    messages = take();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[3].wParam, WPARAM(VK_CLEAR));
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 0);
}

TEST_F(Win32Input, LockLightsAreReadAgainAtEachAsk) {
    // A light switched while another window had the keyboard reaches SDL's modifier state
    // only: every ask reads it again, Scroll Lock's light with the other two.
    const struct {
        UINT key;
        SDL_Keymod light;
    } locks[] = {{VK_CAPITAL, KMOD_CAPS}, {VK_NUMLOCK, KMOD_NUM}, {VK_SCROLL, KMOD_SCROLL}};
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.key);
        EXPECT_EQ(GetKeyState(int(lock.key)) & 1, 0);
        SDL_SetModState(SDL_Keymod(SDL_GetModState() | lock.light));
        EXPECT_EQ(GetKeyState(int(lock.key)), 1);  // on, not held
        SDL_SetModState(SDL_Keymod(SDL_GetModState() & ~lock.light));
        EXPECT_EQ(GetKeyState(int(lock.key)), 0);
    }
    // Pressing the key itself switches the light as the keyboard does.
    compat::win32::pushKey(VK_SCROLL, true);
    compat::win32::pushKey(VK_SCROLL, false);
    take();
    EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 1);
    EXPECT_NE(SDL_GetModState() & KMOD_SCROLL, 0);
    // The test hook puts every light out.
    compat::win32::resetInputState();
    EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 0);
}

TEST_F(Win32Input, DoubleClicksFollowTheSystemRule) {
    using compat::win32::pushMouseButton;
    auto step = [](int ms) { compat::advanceManualClock(std::uint64_t(ms) * 1000); };
    pushMouseButton(SDL_BUTTON_LEFT, true, 10, 10);
    drain();
    step(300);
    pushMouseButton(SDL_BUTTON_LEFT, false, 10, 10);
    pushMouseButton(SDL_BUTTON_LEFT, true, 12, 8);  // 300 ms later, 2 pixels away
    drain();
    step(50);
    pushMouseButton(SDL_BUTTON_LEFT, false, 12, 8);
    pushMouseButton(SDL_BUTTON_LEFT, true, 12, 8);  // a third press is a new click
    drain();
    step(499);
    pushMouseButton(SDL_BUTTON_LEFT, false, 12, 8);
    pushMouseButton(SDL_BUTTON_LEFT, true, 15, 8);  // in time but 3 pixels away
    drain();
    step(500);
    pushMouseButton(SDL_BUTTON_LEFT, false, 15, 8);
    pushMouseButton(SDL_BUTTON_LEFT, true, 15, 8);  // same place, 500 ms: too late
    drain();
    step(10);
    pushMouseButton(SDL_BUTTON_RIGHT, true, 15, 8);  // another button
    pushMouseButton(SDL_BUTTON_RIGHT, false, 15, 8);
    pushMouseButton(SDL_BUTTON_RIGHT, true, 15, 8);

    auto messages = take();
    const UINT expected[] = {WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_LBUTTONDBLCLK, WM_LBUTTONUP,   WM_LBUTTONDOWN,
                             WM_LBUTTONUP,   WM_LBUTTONDOWN, WM_LBUTTONUP,     WM_LBUTTONDOWN, WM_RBUTTONDOWN,
                             WM_RBUTTONUP,   WM_CONTEXTMENU, WM_RBUTTONDBLCLK};
    ASSERT_EQ(messages.size(), std::size(expected));
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].message, expected[i]) << i;
    EXPECT_EQ(messages[2].lParam, point(12, 8));
    EXPECT_NE(messages[2].wParam & MK_LBUTTON, 0u);
    // The left button is held at the end, the right one too.
    EXPECT_NE(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_RBUTTON) & 0x8000, 0);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(messages[11].lParam, point(15 + x, 8 + y));  // the context menu at the screen position
    pushMouseButton(SDL_BUTTON_LEFT, false, 15, 8);
    pushMouseButton(SDL_BUTTON_RIGHT, false, 15, 8);
    take();
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(Win32Input, PointerWheelAndLeavingTheWindow) {
    compat::win32::pushMouseMove(30, 40);
    compat::win32::pushWheel(1);
    compat::win32::pushWheel(-2);
    auto messages = take();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(messages[0].lParam, point(30, 40));
    EXPECT_EQ(messages[1].message, WM_MOUSEWHEEL);
    EXPECT_EQ(std::int16_t(messages[1].wParam >> 16), 120);
    EXPECT_EQ(std::int16_t(messages[2].wParam >> 16), -240);

    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    POINT screen{};
    ASSERT_TRUE(GetCursorPos(&screen));
    EXPECT_EQ(screen.x, 30 + wx);
    EXPECT_EQ(screen.y, 40 + wy);
    POINT client = screen;
    ScreenToClient(FAKE_WINDOW, &client);
    EXPECT_EQ(client.x, 30);
    EXPECT_EQ(client.y, 40);
    ClientToScreen(FAKE_WINDOW, &client);
    EXPECT_EQ(client.x, screen.x);

    // Setting the position moves the pointer inside the window.
    SetCursorPos(wx + 5, wy + 6);
    take();
    ASSERT_TRUE(GetCursorPos(&screen));
    EXPECT_EQ(screen.x, wx + 5);
    EXPECT_EQ(screen.y, wy + 6);

    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    leave.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&leave);
    messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_NCMOUSEMOVE);
}

TEST_F(Win32Input, EventsOfOtherWindowsAreIgnored) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(window) + 1000;
    key.key.keysym.scancode = SDL_SCANCODE_B;
    SDL_PushEvent(&key);
    EXPECT_TRUE(take().empty());
}

TEST_F(Win32Input, ClipboardTextAndBitmap) {
    ASSERT_EQ(SDL_SetClipboardText("Caf\xC3\xA9 \xE2\x98\x95"), 0);
    ASSERT_TRUE(OpenClipboard(FAKE_WINDOW));
    EXPECT_FALSE(OpenClipboard(FAKE_WINDOW));  // one opener at a time
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    HGLOBAL text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "Caf\xE9 ?");
    GlobalUnlock(text);
    HGLOBAL wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"Caf\u00E9 \u2615");

    // Text written as 8-bit characters reads back the same.
    HGLOBAL latin = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(latin), "\xE9t\xE9", 4);
    SetClipboardData(CF_TEXT, latin);
    char* back = SDL_GetClipboardText();
    EXPECT_STREQ(back, "\xC3\xA9t\xC3\xA9");
    SDL_free(back);

    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    HGLOBAL bitmap = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(bitmap), "abc", 3);
    SetClipboardData(CF_DIB, bitmap);
    EXPECT_EQ(compat::win32::clipboardBitmap(), "abc");
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);  // closed
    EXPECT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(compat::win32::clipboardBitmap(), "");
}
