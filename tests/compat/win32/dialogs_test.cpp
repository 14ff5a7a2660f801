#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

#include "compat/win32/Win32Dialogs.h"
#include "compat/win32/Win32Window.h"
#include "tests/compat/win32/BareXDisplay.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"

TEST(Win32Dialogs, DisplayOnlyWithARealDriverAndADisplay) {
    struct Case {
        const char* driver;
        const char* x11;
        const char* wayland;
        bool display;
    };
    const Case cases[] = {
        {"offscreen", ":0", nullptr, false}, {"dummy", nullptr, "wayland-0", false},
        {nullptr, nullptr, nullptr, false},  {nullptr, ":0", nullptr, true},
        {"x11", ":0", nullptr, true},        {nullptr, nullptr, "wayland-0", true},
        {nullptr, "", nullptr, false},
    };
    for (const Case& c : cases) {
        ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
        ScopedEnv x11("DISPLAY", c.x11);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(compat::hasDisplay(), c.display) << (c.driver ? c.driver : "-") << (c.x11 ? c.x11 : "-");
    }
}

TEST(Win32Dialogs, HeadlessBoxesGoToStandardErrorAsOneCaptionedLine) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "No content to load", "Loading error.", MB_ICONWARNING), IDOK);
    EXPECT_EQ(compat::showMessageDialog("Game", "line 1\nline 2", "Quit"), 0);
    MessageBoxA(nullptr, "Sound card is disabled or not available", "Warning:", MB_ICONWARNING);
    MessageBoxA(nullptr, "Quit?", "Really?", MB_ICONWARNING);
    MessageBoxA(nullptr, "alone", "", MB_ICONWARNING);
    MessageBoxA(nullptr, "alone too", nullptr, MB_ICONWARNING);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Loading error: No content to load\n"
              "Game: line 1\nline 2\n"
              "Warning: Sound card is disabled or not available\n"
              "Really? Quit?\n"
              "alone\n"
              "alone too\n");
}

namespace {

LRESULT boxTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The game's case: its window shown (and drawn into), then the warning box over it; ends when the
// box is answered.
int showTheWarningOverAWindow(const std::vector<std::string>&) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &boxTestProcedure;
    windowClass.lpszClassName = u"box test";
    if (!RegisterClassExW(&windowClass))
        return 2;
    HWND window = CreateWindowExW(0, u"box test", u"game", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 1280, 768, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 3;
    ShowWindow(window, SW_SHOW);
    for (int i = 0; i < 30; i++) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    MessageBoxA(nullptr, "Sound card is disabled or not available", "Error", MB_ICONWARNING);
    return 0;
}

[[maybe_unused]] const bool warningRoleRegistered = registerChildRole("warning-over-window", showTheWarningOverAWindow);

}  // namespace

// On an X display without a window manager (a virtual display, as a tryout on a headless machine
// has it), the sound warning's box over the game's window is seen where it takes its clicks: in a
// screenshot of the screen (xwd, read as its header says), the box and its OK lie inside the
// box's window, and a click on the OK seen there answers it. (xwd writes the screen with 24-bit
// pixels while the game's GL window is shown; read as 32-bit ones, the shot shows the box three
// quarters of the way from the screen's left edge to its real place, where it never was.)
TEST(Win32Dialogs, TheBoxOnABareXDisplayAnswersWhereItIsSeen) {
    VY_SKIP_WITHOUT_OUTSIDE_TOOL(xvfbServer());
    VY_SKIP_WITHOUT_OUTSIDE_TOOL(xdotoolTool());
    BareXDisplay display(1920, 1080);
    ASSERT_FALSE(display.name().empty()) << display.error();
    VY_SKIP_WITHOUT_OUTSIDE_TOOL(xwdTool(display.name()));
    ScratchFolder scratch;
    const pid_t child = spawnChildRole("warning-over-window", {}, scratch.path(), -1,
                                       {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"});
    ASSERT_GT(child, 0);
    auto ended = [&](int waitMs) {
        for (int waited = 0; waited <= waitMs; waited += 50) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    };
    // The box's window comes up; then SDL's box is seen in it: its button's face (105, 102, 99)
    // on the box's grey (56, 54, 53).
    ScreenBox box, button, grey;
    bool up = false, seen = false;
    for (int waited = 0; waited < 20000 && !up; waited += 100) {
        up = display.findWindow("Error", &box);
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int shot = 0; shot < 10 && up && !seen; shot++) {
        seen = display.findColour(0x696663, &button) && display.findColour(0x383635, &grey);
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(up) << "no box came up";
    EXPECT_TRUE(!up || seen) << "the box is not seen in a screenshot";
    if (up && seen) {
        EXPECT_TRUE(box.contains(grey.x, grey.y) && box.contains(grey.x + grey.width - 1, grey.y + grey.height - 1))
            << "the box is seen at " << grey.x << "," << grey.y << " (" << grey.width << " x " << grey.height
            << "), its window lies at " << box.x << "," << box.y << " (" << box.width << " x " << box.height << ")";
        const int x = button.x + button.width / 2, y = button.y + button.height / 2;
        EXPECT_TRUE(box.contains(x, y)) << "the OK is seen at " << x << "," << y;
        EXPECT_TRUE(display.click(x, y));
        EXPECT_EQ(ended(5000), 0) << "a click on the OK seen at " << x << "," << y << " answered nothing";
    }
    // A child still waiting on its box goes with the display.
    if (ended(0) < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}
