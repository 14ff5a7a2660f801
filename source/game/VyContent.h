// The loaded content: its registered scenes and the state scripts read and write. Here: the
// scene list, the active and main scenes and the script-error flag.
#pragma once

#include "source/core/EArray.h"

class VyScene;

class VyContent {
public:
    VyContent() = default;
    VyContent(const VyContent&) = delete;
    VyContent& operator=(const VyContent&) = delete;

    // Every registered scene, in registration order (the content does not own them here).
    EArray<VyScene*> scenes{10};
    VyScene* activeScene = nullptr;
    VyScene* mainScene = nullptr;
    // Set by every script error.
    bool scriptError = false;
};
