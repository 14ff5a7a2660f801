// The engine that owns a content, as the content sees it: the engine's services (its base) and
// what the content asks of the engine about content switching and the logic tick. The engine
// implements it; a content made without an engine has none.
#pragma once

#include <vector>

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
        // A content a script generated: the content it was made from and its scenes, in order.
        EInternedString sourceName = nullptr;
        std::vector<EInternedString> sceneNames;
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

    // ---- What the scripts ask of the engine (an engine-less host does nothing) ----
    // True when the content list or the generated-content list has the name; otherwise the
    // error is reported.
    virtual bool contentExists(const char* /*name*/) { return false; }
    // Builds the named content at once and holds it as the next content; -1 when nothing was
    // placed.
    virtual int loadContent(const char* /*name*/) { return -1; }
    // Starts building the named content on the loader thread; false when it cannot start.
    virtual bool startContentLoader(const char* /*name*/) { return false; }
    // Keeps the running content as the pushed one and loads the named one / loads the pushed
    // one back.
    virtual void pushContent(const char* /*name*/) {}
    virtual void popContent() {}
    virtual bool hasPushedContent() const { return false; }
    // The generated content of that name, or null; a new record appended to the generated
    // contents (the host owns it).
    virtual EContentInfo* findGeneratedContentInfo(EInternedString /*name*/) { return nullptr; }
    virtual EContentInfo* addGeneratedContentInfo(EInternedString /*name*/) { return nullptr; }
    // links.cfg: the text of a key, or null.
    virtual const char* findLink(const char* /*key*/) { return nullptr; }
    virtual void openSurveyLink() {}
    // Adds the names of the content list (and of the generated contents) not in the list yet.
    virtual void listContentNames(std::vector<EInternedString>* /*names*/) const {}
    // Loads the current profile's game state into the content being started (built-in
    // "load_profile"); nothing without one.
    virtual void loadProfile() {}

    // Published to the scripts by the content as "##m3_is_low_end".
    bool lowEnd = false;
};
