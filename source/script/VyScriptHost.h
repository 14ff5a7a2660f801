// What the script language asks of the game it runs in. The language holds scenes, elements and
// groups only as pointers (in values, in its records, in the context of each scene); whatever
// it needs of them, and of the content that owns the scenes, it asks through this interface, so
// that it includes nothing of the scenes or the game. The scene manager base implements it and
// every script context holds it as its host.
//
// Beside the operations, the host carries the state of the tick that the script passes and the
// game flow share (the current task, the pass being run, the activity counters): the passes
// read it on every command, so it is plain data rather than calls.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

class ESceneElement;
class ESceneGroup;
class VyContent;
class VyInventoryItemBase;
class VyScene;
class VyScriptContext;
struct ETaskInfo;
struct EValue;
struct VyScriptClosure;
struct VyScriptTask;

// A detached reference to a function, task, signal, variable or element of an unloaded scene,
// kept on the scene whose script holds the reference until the other scene is loaded again: the
// parameter slot, the scene that owned the target, the target's kind and its name.
struct VyScriptReferenceLink {
    EValue* slot = nullptr;
    VyScene* scene = nullptr;
    EInternedString name = nullptr;
    std::int32_t kind = 0;
};

// What the language reads of a scene to load its script files and to name it.
struct VyScriptSceneInfo {
    // The full name (a child's is its parent's full name, "_" and its local name), the local
    // name and the data folder of the scene's files.
    EInternedString fullName = nullptr;
    EInternedString localName = nullptr;
    EInternedString folder = nullptr;
    VyScene* parent = nullptr;
    // The kinds that choose the common script files a scene loads.
    bool gameplay = false;
    bool zoomZone = false;
    bool miniGame = false;
    bool hiddenObject = false;
    bool interactiveHiddenObject = false;
    bool keyHiddenObject = false;
    bool dialogue = false;
};

class VyScriptHost {
public:
    VyScriptHost() = default;
    VyScriptHost(const VyScriptHost&) = delete;
    VyScriptHost& operator=(const VyScriptHost&) = delete;

    // ---- The script state of the tick, shared with the game flow --------------------------------
    // The task whose block the script pass is in (scripts see it as "#@" and its element as
    // "#$").
    VyScriptTask* currentTask = nullptr;
    // Set while the scripts run their marking (pointer) pass, and their hint pass.
    bool pointerPass = false;
    bool hintPass = false;
    // Set from the previous tick's activity while anything blocking runs: handler rows and the
    // other commands of the script pass wait.
    bool busy = false;
    // The blocking work a tick gathers for the next one's activity flags (pending blocking
    // closures among it), and the tasks in state 4 counted by the last script pass.
    int activityCount = 0;
    int completedTaskCount = 0;
    // Set when a task's state changed in a way the task-state records follow.
    bool taskChanged = false;
    // Set by every script error.
    bool scriptError = false;
    // game.cfg "lazy_load", copied into new scenes (their tree loads wait for the content to be
    // ready); a closure of a task of another scene is then also listed on that scene.
    bool lazyLoad = false;

    // ---- The content -----------------------------------------------------------------------------
    // The content itself, which the command handlers take whole.
    virtual VyContent* asContent() = 0;
    // Every scene of the content, in registration order.
    virtual const EArray<VyScene*>& sceneList() const = 0;
    // The first scene whose full name is the text (looked up without being added), or null.
    virtual VyScene* findScene(const char* name) const = 0;
    // The context of the root scene, whose script holds the game-wide ("##") state; null
    // without one.
    virtual VyScriptContext* rootScriptContext() const = 0;
    // The scenes a script runs for while it is linked and initialised (null clears them); the
    // main scene is mirrored into the root script's globals, the language mirrors the active one.
    virtual void setActiveScene(VyScene* scene) = 0;
    virtual void setMainScene(VyScene* scene) = 0;

    // ---- Scenes ----------------------------------------------------------------------------------
    virtual VyScriptContext* scriptContextOf(const VyScene* scene) const = 0;
    virtual VyScriptSceneInfo sceneInfo(const VyScene* scene) const = 0;
    // The scene's gameplay kind alone (asked after every handler a task runs).
    virtual bool isGameplayScene(const VyScene* scene) const = 0;
    // The topmost ancestor (the scene itself for a root scene).
    virtual VyScene* rootSceneOf(VyScene* scene) = 0;
    // A value record (none) from the scene's value pool; it lives until the pool is emptied.
    virtual EValue* newSceneValue(VyScene* scene) = 0;
    // The element, group or inventory item of that name as the scene finds it, or null.
    virtual ESceneElement* findElement(VyScene* scene, EInternedString name) = 0;
    virtual ESceneGroup* findGroup(VyScene* scene, EInternedString name) = 0;
    virtual VyInventoryItemBase* findSceneInventoryItem(VyScene* scene, EInternedString name) = 0;
    // The scene's built-in value of that name, else its custom property (made, none, when
    // write is set); null when there is none.
    virtual EValue* sceneProperty(VyScene* scene, EInternedString name, bool write) = 0;
    // The closures the scene lists for its unload (closures of its tasks made by other scenes'
    // scripts, with lazy loading); a closure takes itself off the list when it goes.
    virtual EArray<VyScriptClosure*>* closuresOf(VyScene* scene) = 0;
    // The detached function references the scene's script holds, and their deletion.
    virtual EArray<VyScriptReferenceLink*>* referenceLinksOf(VyScene* scene) = 0;
    virtual void clearReferenceLinks(VyScene* scene) = 0;
    // Keeps a slot bound to a player-profile variable ("#&" names) for the content's start.
    virtual void addProfileVariableBinding(VyScene* scene, EInternedString name, EValue* slot) = 0;
    // The scene's task-state record of that name, or null.
    virtual ETaskInfo* findTaskInfo(VyScene* scene, EInternedString name) = 0;

    // ---- Elements and groups -----------------------------------------------------------------------
    virtual EInternedString elementName(const ESceneElement* element) const = 0;
    virtual VyScene* elementScene(const ESceneElement* element) const = 0;
    // The element's built-in value of that name, else its custom property (made, none, when
    // write is set), or null; the element is marked changed first, so that its properties are
    // refreshed.
    virtual EValue* elementProperty(ESceneElement* element, EInternedString name, bool write) = 0;
    // The element's own value (kind element, the element), the element marked changed.
    virtual EValue* elementValue(ESceneElement* element) = 0;
    virtual EInternedString groupName(const ESceneGroup* group) const = 0;
    virtual VyScene* groupScene(const ESceneGroup* group) const = 0;
    // The group's own value (kind group, the group).
    virtual EValue* groupValue(ESceneGroup* group) = 0;
    // Marks every element of the group changed.
    virtual void markGroupChanged(ESceneGroup* group) = 0;

protected:
    // Never deleted through this interface.
    ~VyScriptHost() = default;
};
