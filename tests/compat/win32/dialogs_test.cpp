#include <gtest/gtest.h>

#include "compat/win32/Win32Dialogs.h"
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
