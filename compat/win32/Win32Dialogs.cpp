#include "compat/win32/Win32Dialogs.h"

#include "compat/win32/Win32Window.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool isHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// One line, the caption leading the text: "Loading error." and "No content to load" become
// "Loading error: No content to load". A caption ending a question or an exclamation keeps its
// mark; without a caption the text stands alone.
std::string captionedLine(const char* caption, const char* text) {
    std::string lead = caption ? caption : "";
    while (!lead.empty() && (lead.back() == ' ' || lead.back() == '.' || lead.back() == ':'))
        lead.pop_back();
    std::string line;
    if (!lead.empty())
        line = lead + (lead.back() == '?' || lead.back() == '!' ? " " : ": ");
    return line + (text ? text : "") + "\n";
}

void writeToStandardError(const char* caption, const char* text) {
    std::fputs(captionedLine(caption, text).c_str(), stderr);
    std::fflush(stderr);
}

void (*messageBoxHook)(const char* caption, const char* text) = nullptr;

int showBox(const char* caption, const char* text, const char* buttonLabel, Uint32 iconFlag) {
    if (messageBoxHook)
        messageBoxHook(caption, text);
    if (!compat::hasDisplay()) {
        writeToStandardError(caption, text);
        return 0;
    }
    SDL_MessageBoxButtonData button{};
    button.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    button.buttonid = 0;
    button.text = buttonLabel && *buttonLabel ? buttonLabel : "OK";
    SDL_MessageBoxData data{};
    data.flags = iconFlag;
    // Tied to the game's window, when there is one, so that a window manager keeps the box
    // above the game also while the game fills the screen.
    data.window = compat::win32::newestSdlWindow();
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    data.numbuttons = 1;
    data.buttons = &button;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        writeToStandardError(caption, text);  // no box could be made: the text is not lost
    return 0;
}

}  // namespace

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    Uint32 icon = (type & 0xF0u) == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                  : (type & 0xF0u) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    showBox(caption, text, "OK", icon);
    return IDOK;
}

BOOL MessageBeep(UINT) {
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
    return TRUE;
}

namespace compat {

bool hasDisplay() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return !isHeadlessDriver(SDL_GetCurrentVideoDriver());
    if (isHeadlessDriver(std::getenv("SDL_VIDEODRIVER")))
        return false;
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

void setMessageBoxHook(void (*hook)(const char* caption, const char* text)) {
    messageBoxHook = hook;
}

int showMessageDialog(const char* caption, const char* text, const char* buttonLabel) {
    return showBox(caption, text, buttonLabel, SDL_MESSAGEBOX_WARNING);
}

}  // namespace compat
