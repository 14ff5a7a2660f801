// One running instance per game. Windows finds the first instance by its window class;
// here a lock file named after the class, in $XDG_RUNTIME_DIR (else the temporary folder),
// marks the running instance, and a local (unix) socket beside it carries the request of a
// later start to come to the front.
#pragma once

#include "compat/win32/Win32.h"

namespace compat {

// True when another instance holds the class. Otherwise this process takes the class (it
// is about to make the window of that class) and starts listening for requests; the class
// then stays taken until releaseInstanceClass or the end of the process. The lock and socket
// files live in $XDG_RUNTIME_DIR when it is set (else the temporary folder, named with the
// user's id) and are removed when the class is given back, at the latest at exit.
bool findRunningInstance(const WCHAR* className);

// Asks the instance holding the class to come to the front; true when the request was
// delivered.
bool requestInstanceActivation(const WCHAR* className);

// The first instance's side, polled by the window layer: true when one or more requests
// to come to the front arrived since the last call. Never blocks.
bool takeActivationRequest();

// Gives the class back (the lock is released, and the lock and socket files removed).
void releaseInstanceClass();

}  // namespace compat
