// Message boxes over SDL: SDL's message box when a display exists, standard error otherwise
// (headless runs and tests never block on a box).
#pragma once

#include "compat/win32/Win32.h"

#ifndef MB_OK
#define MB_OK 0x00000000u
#endif
#ifndef MB_ICONWARNING
#define MB_ICONWARNING 0x00000030u
#endif
#ifndef MB_ICONEXCLAMATION
#define MB_ICONEXCLAMATION 0x00000030u
#endif
#ifndef MB_ICONERROR
#define MB_ICONERROR 0x00000010u
#endif
#ifndef MB_SETFOREGROUND
#define MB_SETFOREGROUND 0x00010000u
#endif
#ifndef MB_TOPMOST
#define MB_TOPMOST 0x00040000u
#endif
#ifndef IDOK
#define IDOK 1
#endif

// A modal box with one "OK" button; the icon follows MB_ICONWARNING / MB_ICONERROR.
// Returns IDOK once closed.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// The warning sound: a terminal bell when standard error is a terminal; a desktop without
// one has no portable system sound to play.
BOOL MessageBeep(UINT type);

namespace compat {

// Whether a box can be shown on a display: SDL video (when initialised) runs a real
// driver, or else a display is named in the environment and SDL_VIDEODRIVER does not ask
// for a headless driver.
bool hasDisplay();

// Test hook: called with the caption and the text as each box is about to show (on a display or
// on standard error); none to stop.
void setMessageBoxHook(void (*hook)(const char* caption, const char* text));

// A modal warning box with the caption, the text and one button with the given label;
// returns 0 once closed. Without a display the box is written to standard error as
// "caption: text" and 0 is returned at once.
int showMessageDialog(const char* caption, const char* text, const char* buttonLabel);

}  // namespace compat
