#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compat/win32/Win32Cursor.h"
#include "compat/win32/Win32Dialogs.h"
#include "compat/win32/Win32Instance.h"
#include "compat/win32/Win32Shell.h"
#include "platform/system/KSystem.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Boxes must never wait for a user here: no display, so they go to standard error.
class UserServices : public ::testing::Test {
protected:
    ScopedEnv headless{"SDL_VIDEODRIVER", "offscreen"};
};

int cursorCount() {
    int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

int countDuringBox = 99;
void recordCursorDuringBox(const char*, const char*) {
    countDuringBox = cursorCount();
}

}  // namespace

TEST_F(UserServices, OpenUrlHandsOnlyWebAndMailLinksToXdgOpen) {
    std::vector<std::vector<std::string>> started;
    compat::setSpawnHook([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    });
    clearLogBuffer();
    openUrl("https://x y");
    openUrl("mailto:keeper@example.org");
    openUrl("file:///etc/passwd");
    openUrl("javascript:alert(1)");
    openUrl("https://example.org/a\nb");
    openUrl(("https://example.org/" + std::string(300, 'p')).c_str());
    openUrl(nullptr);
    compat::setSpawnHook(nullptr);

    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://x y"}));
    EXPECT_EQ(started[1], (std::vector<std::string>{"xdg-open", "mailto:keeper@example.org"}));
    std::string log = logText();
    EXPECT_NE(log.find("System: link not opened: file:///etc/passwd, WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("System: link not opened: javascript:alert(1), WARNING"), std::string::npos);
    EXPECT_NE(log.find("System: link too long to open: https://example.org/ppp"), std::string::npos);
}

TEST_F(UserServices, MessageBoxGoesToStandardErrorAndShowsTheHiddenCursorMeanwhile) {
    compat::setMessageBoxHook(&recordCursorDuringBox);
    systemCursorHidden = false;
    hideSystemCursor();
    EXPECT_TRUE(systemCursorHidden);
    EXPECT_LT(cursorCount(), 0);

    countDuringBox = 99;
    testing::internal::CaptureStderr();
    showMessageBox("Error", "Sound card is disabled or not available");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Sound card is disabled or not available\n");
    EXPECT_GE(countDuringBox, 0);
    EXPECT_TRUE(systemCursorHidden);
    EXPECT_LT(cursorCount(), 0);

    showSystemCursor();
    EXPECT_FALSE(systemCursorHidden);
    EXPECT_GE(cursorCount(), 0);
    compat::setMessageBoxHook(nullptr);
}

TEST_F(UserServices, ReportDialogShowsTheReportBufferAndReturnsZero) {
    std::snprintf(reportMessageBuffer, sizeof(reportMessageBuffer), "Cannot open file\r\ndata/x.png");
    testing::internal::CaptureStderr();
    EXPECT_EQ(showReportDialog("The Lantern Keeper", "Quit"), 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("The Lantern Keeper: Cannot open file\ndata/x.png\n"), std::string::npos) << out;

    // A buffer filled to the end without a terminator is read no further than its size.
    std::memset(reportMessageBuffer, 'm', sizeof(reportMessageBuffer));
    testing::internal::CaptureStderr();
    EXPECT_EQ(showReportDialog("Game", "Quit"), 0);
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Game: " + std::string(sizeof(reportMessageBuffer), 'm') + "\n"), std::string::npos);
    reportMessageBuffer[0] = 0;
}

TEST(SingleInstance, SecondStartIsDetectedAndTheFirstAskedForward) {
    ScratchFolder scratch;
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.path().c_str());

    gameWindowClassNameSet = false;
    EXPECT_FALSE(activatePreviousInstance("lantern_keeper"));
    EXPECT_TRUE(gameWindowClassNameSet);
    EXPECT_EQ(std::u16string(gameWindowClassName), u"__zandri_wclass_lantern_keeper__");
    EXPECT_TRUE(fileExists(scratch.at("__zandri_wclass_lantern_keeper__.lock").c_str()));
    EXPECT_FALSE(compat::takeActivationRequest());

    // The second start, in this process: it finds the class taken.
    EXPECT_TRUE(activatePreviousInstance("lantern_keeper"));
    EXPECT_TRUE(compat::takeActivationRequest());
    EXPECT_FALSE(compat::takeActivationRequest());

    compat::releaseInstanceClass();

    // The class name keeps at most 255 units.
    EXPECT_FALSE(activatePreviousInstance(std::string(300, 'z').c_str()));
    EXPECT_EQ(std::u16string(gameWindowClassName).size(), 255u);
    compat::releaseInstanceClass();
}

TEST(SystemThread, RunsTheEntryWithItsArgumentsAndSetsFinished) {
    struct Seen {
        void* first = nullptr;
        void* second = reinterpret_cast<void*>(1);
    } seen;
    {
        KSysThread thread(
            [](void* first, void* second) {
                auto* s = static_cast<Seen*>(first);
                s->first = first;
                s->second = second;
            },
            &seen);
        while (!thread.isFinished())
            Sleep(0);
    }
    EXPECT_EQ(seen.first, &seen);
    EXPECT_EQ(seen.second, nullptr);
}
