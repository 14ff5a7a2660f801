// The choice of a scene's class by its local name: first the explicit table of
// "data/templates.cfg", then fixed name rules, otherwise the plain scene. One process-wide
// resolver with an ordered list of handlers, made on first use.
#pragma once

#include "source/core/base/EArray.h"

class VyConfiguration;
class VySceneManager;
class VyResourceManager;
class VyScene;

// The scene kinds the handlers choose between. Kinds whose classes do not exist yet are made
// as plain scenes.
enum class VySceneKind {
    None,  // no handler answered
    Plain,
    StrategyGuide,
    Credits,
    Match3Levels,  // the newer match-three with level files
    Mahjong,
    Match3Classic,
    Zuma,
    BubbleShooter,
    Untangle,
    HiddenObject,
    InteractiveHiddenObject,
};

// The scene object of a kind for the content.
VyScene* makeSceneOfKind(VySceneKind kind, VySceneManager* content);

// Makes a scene of a kind whose class lives in a layer above the scenes (the minigames).
using VySceneMaker = VyScene* (*)(VySceneManager* content);
// Installs the maker of a kind (null: its scenes are plain scenes again). The game installs
// them before it makes scenes; the content loader's thread reads them.
void setSceneKindMaker(VySceneKind kind, VySceneMaker maker);

class ESceneTypeResolverHandler {
public:
    virtual ~ESceneTypeResolverHandler() = default;
    // The scene object for the name, or null; handled is set when the handler claims the name
    // even without an object.
    virtual VyScene* resolve(const char* name, VySceneManager* content, bool* handled);
    // The kind the handler chooses for the name, or None.
    virtual VySceneKind kindFor(const char* name) = 0;
};

// The explicit table "data/templates.cfg": the first line whose key is the name decides, when
// its value names one of the four template classes.
class ETemplateSceneTypeResolverHandler : public ESceneTypeResolverHandler {
public:
    VySceneKind kindFor(const char* name) override;

private:
    // The table from the current engine's resource manager (retained when first made).
    static VyConfiguration* templates();
};

// The fixed name rules.
class EDefaultSceneTypeResolverHandler : public ESceneTypeResolverHandler {
public:
    VySceneKind kindFor(const char* name) override;
};

class SceneTypeResolver {
public:
    // Appends the template handler, then the default handler.
    SceneTypeResolver();
    // Deletes the handlers.
    virtual ~SceneTypeResolver();
    SceneTypeResolver(const SceneTypeResolver&) = delete;
    SceneTypeResolver& operator=(const SceneTypeResolver&) = delete;

    // The process-wide resolver, made on first use.
    static SceneTypeResolver* instance();

    // The first answer of the handlers in order (an object, or a claimed refusal); a new plain
    // scene when none answers.
    VyScene* createScene(const char* name, VySceneManager* content);
    // The kind createScene makes for the name.
    VySceneKind resolveKind(const char* name);
    // Empties the handler list (the handlers are deleted).
    void clearHandlers();

private:
    EArray<ESceneTypeResolverHandler*> m_handlers{10};
};
