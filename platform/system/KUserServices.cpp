// What the user sees of the system: message boxes, the report dialog, the system cursor
// around them, the warning beep and the link opener.
#include <cstring>
#include <string>

#include "compat/win32/Win32Cursor.h"
#include "compat/win32/Win32Dialogs.h"
#include "compat/win32/Win32Shell.h"
#include "platform/system/KSystem.h"
#include "platform/system/KSystemInternal.h"

void showSystemCursor() {
    if (!systemCursorHidden)
        return;
    systemCursorHidden = false;
    while (ShowCursor(TRUE) < 0) {
    }
}

void hideSystemCursor() {
    systemCursorHidden = true;
    while (ShowCursor(FALSE) >= 0) {
    }
}

void playWarningBeep() {
    MessageBeep(MB_ICONEXCLAMATION);
}

// A box is a window of its own, shown above a full-screen game window: the game stays in full
// screen and its last picture stays on the screen behind the box (leaving full screen would
// reset the device, blank the screen and show the desktop until the box is closed).
void showMessageBox(const char* caption, const char* text) {
    bool cursorWasHidden = systemCursorHidden;
    showSystemCursor();
    MessageBoxA(nullptr, text, caption, MB_TOPMOST | MB_SETFOREGROUND | MB_ICONWARNING);
    if (cursorWasHidden)
        hideSystemCursor();
}

int showReportDialog(const char* caption, const char* buttonLabel) {
    // The message as it stands in the buffer (always ended), lines split at line feeds.
    std::string message;
    for (std::size_t i = 0; i < sizeof(reportMessageBuffer) && reportMessageBuffer[i]; ++i)
        if (reportMessageBuffer[i] != '\r')
            message += reportMessageBuffer[i];

    bool cursorWasHidden = systemCursorHidden;
    showSystemCursor();
    playWarningBeep();
    compat::showMessageDialog(caption, message.c_str(), buttonLabel);
    if (cursorWasHidden)
        hideSystemCursor();
    return 0;
}

void openUrl(const char* target) {
    if (!target)
        return;
    WCHAR wide[MAX_PATH];
    // A cut link would open some other page.
    if (!ksystem::convertToUtf16(wide, target, MAX_PATH)) {
        logMessage("System: link too long to open: %s, WARNING", target);
        return;
    }
    // Only http, https and mailto links are handed to the desktop, as one argument of its
    // opener and never through a shell (the stand-in refuses everything else).
    std::intptr_t result = ShellExecuteW(nullptr, u"open", wide, nullptr, nullptr, SW_SHOWMAXIMIZED);
    if (result <= 32)
        logMessage("System: link not opened: %s, WARNING", target);
}
