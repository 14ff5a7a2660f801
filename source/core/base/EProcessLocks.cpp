#include "source/core/base/EProcessLocks.h"

KSysLock configurationLock;
KSysLock engineLock;
KSysLock gameSingletonLock;
KSysLock resourceLock;
KSysLock fileAccessLock;

namespace {

KSysLock* const processLocksInLoadOrder[] = {&configurationLock, &engineLock, &gameSingletonLock, &resourceLock,
                                             &fileAccessLock};

// Initialises the locks in load order when the program loads and deletes them at exit.
struct ProcessLocks {
    ProcessLocks() {
        for (KSysLock* lock : processLocksInLoadOrder)
            InitializeCriticalSection(lock);
    }
    ~ProcessLocks() {
        for (KSysLock* lock : processLocksInLoadOrder)
            DeleteCriticalSection(lock);
    }
} processLocks;

}  // namespace
