// The named things of a script context: variables, functions, tasks, signals and script
// objects, and the deferred blocks (closures). Each comes from a pool of its context and lives
// until the context is destroyed.
#pragma once

#include <cstdint>

#include "source/core/EArray.h"
#include "source/core/EInternedString.h"
#include "source/core/EValue.h"

class ESceneElement;
class VyScene;
class VyScriptContext;
struct VyScriptBlock;
struct VyScriptCommand;
struct VyScriptClosure;

// How many links a signal follows before it stops looking (links that loop end there).
constexpr int SCRIPT_SIGNAL_LINK_LIMIT = 64;

struct VyScriptVariable {
    EInternedString name = nullptr;
    // The value record (from the scene's value pool, or a record the owner keeps).
    EValue* value = nullptr;
    std::uint8_t saved = 0;
    VyScriptContext* owner = nullptr;
};

// The common part of the named things a script finds or creates by name: the name, the
// context that owns it, and the value record of its own kind that refers to it.
template <typename Self, EValueType Kind>
struct VyScriptNamedRecord {
    void init(VyScriptContext* owner, EInternedString recordName) {
        context = owner;
        name = recordName;
        selfValue.setPointer(Kind, static_cast<Self*>(this));
    }

    EInternedString name = nullptr;
    VyScriptContext* context = nullptr;
    EValue selfValue;
};

struct VyScriptFunction : VyScriptNamedRecord<VyScriptFunction, vtFunction> {
    // The defining "fun" command; null while undefined.
    VyScriptCommand* definition = nullptr;
};

struct VyScriptTask : VyScriptNamedRecord<VyScriptTask, vtTask> {
    // 0 initial, 1 disabled, 2 enabled, 3 running a handler, 4 completed, 5 completed and
    // settled.
    std::int32_t state = 0;
    ESceneElement* element = nullptr;
    // The scene the task's element leads to (portal, zoom zone, hidden-object scene), or null.
    VyScene* targetScene = nullptr;
    VyScriptBlock* block = nullptr;
    EArray<VyScriptTask*> subTasks{10};
    // Blocking closures started by this task and not yet run.
    EArray<VyScriptClosure*> pendingClosures{10};
};

struct VyScriptSignal : VyScriptNamedRecord<VyScriptSignal, vtSignal> {
    // Fired in this tick, or linked (through any chain of links) to a signal that was.
    bool hasFired() const {
        const VyScriptSignal* signal = this;
        for (int hops = 0; signal && hops < SCRIPT_SIGNAL_LINK_LIMIT; hops++, signal = signal->link) {
            if (signal->fired)
                return true;
        }
        return false;
    }

    bool fired = false;
    // Fires at the next signal pass.
    bool firePending = false;
    bool waitedOn = false;
    // Ticks until a delayed firing; 0 for none.
    std::int32_t countdown = 0;
    VyScriptSignal* link = nullptr;
};

class VyScriptObject : public VyScriptNamedRecord<VyScriptObject, vtObject> {
public:
    // The object's held value.
    EValue value;
};

// A deferred block of a context. It is owned by a scene's closure list (its own scene's, or
// another scene's for closures of that scene's tasks) and may also wait on its context's
// delayed or waiting list and on its task's pending list.
struct VyScriptClosure {
    VyScriptClosure(VyScriptContext* owner, VyScene* ownerScene, VyScriptTask* ownerTask);
    // Takes the closure off its scene's closure list and its task's pending list.
    ~VyScriptClosure();
    VyScriptClosure(const VyScriptClosure&) = delete;
    VyScriptClosure& operator=(const VyScriptClosure&) = delete;

    VyScriptContext* context;
    VyScene* scene;
    VyScriptTask* task;
    VyScriptBlock* block = nullptr;
    std::int32_t delay = 0;
    bool nonBlocking = false;
};

// References that command parameters hold once bound.
struct EValueIndexing {
    EValue base;
    EValue first;
    // The second index (from the scene's value pool), or null for a single index.
    EValue* second = nullptr;
};

struct EValueProperty {
    EValue owner;
    EInternedString name = nullptr;
};

struct EValueSceneObject {
    EValue scene;
    EValue name;
    // 4 element, 5 group, 9 function, 10 task, 11 signal, 13 variable.
    std::int32_t kind = 0;
};
