// The program's shared locks, made when the program loads and deleted at exit. They exist
// because the content loader thread reads files, configurations and resources while the main
// thread runs.
#pragma once

#include "platform/system/KSystem.h"

extern KSysLock configurationLock;  // configuration load, unload, save and added values
extern KSysLock engineLock;         // engine installation and its deletion on restart
extern KSysLock gameSingletonLock;  // creation of the one game object
extern KSysLock resourceLock;       // loading and reloading a resource
extern KSysLock fileAccessLock;     // whole-file reads and the opening of sound files
