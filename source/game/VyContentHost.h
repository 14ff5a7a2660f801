// The engine that owns a content, as the content sees it: the engine's services (its base) and
// what the content asks of the engine about content switching and the logic tick. The engine
// implements it; a content made without an engine has none.
#pragma once

#include "source/core/base/EInternedString.h"
#include "source/core/services/VyServices.h"

class VyContent;

class VyContentHost : public VyServices {
public:
    // One line of "data/content.cfg": a content's name and its type ("main", "se" or "ce"),
    // both interned.
    struct EContentInfo {
        EInternedString name = nullptr;
        EInternedString type = nullptr;
    };

    VyContentHost() = default;
    virtual ~VyContentHost() = default;

    // The record of a content of "data/content.cfg" by its interned name, or null.
    virtual const EContentInfo* findContentInfo(EInternedString name) const = 0;
    // Waits for the content loader thread to end (a scene switch does so before it swaps
    // scenes).
    virtual void waitForContentLoader() = 0;
    // Called by the content being built as it progresses (any thread).
    virtual void addLoadingPercentage(float amount) = 0;
    // The loaded content waiting for the running one's scene change to fade out, or none.
    virtual VyContent* nextContent() = 0;
    // The display step of each logic tick: Alt+Enter, forced full screen, the window following
    // the options, the playing sounds taking their volumes again.
    virtual void applyDisplayOptions() = 0;
    // True while a content is being loaded (the music holds still meanwhile).
    virtual bool isLoadingContent() const { return false; }

    // Published to the scripts by the content as "##m3_is_low_end".
    bool lowEnd = false;
};
