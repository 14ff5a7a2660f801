// The system cursor's display counter: ShowCursor(TRUE) adds one, ShowCursor(FALSE) takes
// one away, and the cursor is visible while the count is at least 0. The count is kept
// here; SDL is told only when its video subsystem is initialised.
#pragma once

#include "compat/win32/Win32.h"

// Returns the new display count.
int ShowCursor(BOOL show);
