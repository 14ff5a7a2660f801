// The single-instance check: one running game per window class.
#include "compat/win32/Win32Instance.h"
#include "platform/system/KSystem.h"

bool activatePreviousInstance(const char* programName) {
    // The program name is copied one unit per byte (safe names are ASCII).
    char16_t name[256];
    int length = 0;
    for (; programName && programName[length] && length < 255; ++length)
        name[length] = static_cast<unsigned char>(programName[length]);
    name[length] = 0;

    static const char16_t prefix[] = u"__zandri_wclass_";
    static const char16_t suffix[] = u"__";
    int out = 0;
    for (const char16_t* part : {static_cast<const char16_t*>(prefix), static_cast<const char16_t*>(name),
                                 static_cast<const char16_t*>(suffix)})
        for (const char16_t* p = part; *p && out < 255; ++p)
            gameWindowClassName[out++] = *p;
    gameWindowClassName[out] = 0;
    gameWindowClassNameSet = true;

    if (!compat::findRunningInstance(gameWindowClassName))
        return false;
    // The running instance raises (and restores) its window when it takes the request.
    compat::requestInstanceActivation(gameWindowClassName);
    return true;
}
