// The named things of a script context: variables, functions, tasks, signals and script
// objects, and the deferred blocks (closures). Each comes from a pool of its context and lives
// until the context is destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/ELiveObjects.h"
#include "source/core/base/EPropertiesArray.h"
#include "source/core/base/EValue.h"
#include "source/save/VyArchivedObject.h"

class ESceneElement;
struct ETaskInfo;
class XMLDataStoreSnapshot;
class VySaveArchive;
class VySaveStream;
class VyScene;
class VyScriptContext;
struct VyScriptBlock;
struct VyScriptCommand;
struct VyScriptClosure;
struct VyScriptTask;

// How many links a signal follows before it stops looking (links that loop end there).
constexpr int SCRIPT_SIGNAL_LINK_LIMIT = 64;

struct VyScriptVariable : VyArchivedObject {
    // In the XML save form: the value as an evalue node "value" under the variable's node.
    EInternedString archivedName() const override { return name; }
    bool serializeXml(VySaveArchive* archive) override;

    EInternedString name = nullptr;
    // The value record (from the scene's value pool, or a record the owner keeps).
    EValue* value = nullptr;
    std::uint8_t saved = 0;
    VyScriptContext* owner = nullptr;
    // For a local named by "%name_NN" aliases: the array whose entries are their records.
    // Setting the block's locals to none gives the local this array back, its entries none.
    EArray<EValue*>* aliasArray = nullptr;
};

// The common part of the named things a script finds or creates by name: the name, the
// context that owns it, and the value record of its own kind that refers to it. The record is
// entered in ELiveObjects when first initialised (values made from then on keep its serial)
// and leaves when destroyed with its context, so that values kept elsewhere read as none.
template <typename Self, EValueType Kind>
struct VyScriptNamedRecord {
    VyScriptNamedRecord() = default;
    VyScriptNamedRecord(const VyScriptNamedRecord&) = delete;
    VyScriptNamedRecord& operator=(const VyScriptNamedRecord&) = delete;
    ~VyScriptNamedRecord() {
        if (m_entered)
            ELiveObjects::leave(m_entered);
    }

    void init(VyScriptContext* owner, EInternedString recordName) {
        context = owner;
        name = recordName;
        Self* self = static_cast<Self*>(this);
        if (!m_entered) {
            m_entered = self;
            ELiveObjects::enter(self);
        }
        selfValue.setPointer(Kind, self);
    }

    EInternedString name = nullptr;
    VyScriptContext* context = nullptr;
    EValue selfValue;

private:
    // The address entered (the whole record's, as values hold it); null before init.
    const void* m_entered = nullptr;
};

// A built-in function's native side: called with its context and one pointer.
using VyScriptNativeCallback = void (*)(VyScriptContext* context, void* argument);

class VyScriptFunction : public VyScriptNamedRecord<VyScriptFunction, vtFunction> {
public:
    virtual ~VyScriptFunction() = default;
    // Also takes the owner's scene and the name value.
    void init(VyScriptContext* owner, EInternedString recordName);
    // "name", "scene" and "is_defined"; else null.
    virtual EValue* getMember(EInternedString member);
    // Runs the definition's body (its locals first set to none when clearLocals is set), or
    // else the native callback with the argument, with the bound task current meanwhile. An
    // undefined function does nothing.
    void call(bool clearLocals, void* argument);
    // Calls a defined function with its first formal holding a copy of the value (none for
    // null) for the call; the formal's own value is put back afterwards.
    void callWithValue(const EValue* value);
    // Marks the function defined by a "fun" command, running with the task current.
    void define(VyScriptCommand* command, VyScriptTask* task);

    VyScene* scene = nullptr;
    EValue nameValue;
    // The task made current while the function runs (functions of task blocks).
    VyScriptTask* boundTask = nullptr;
    // The defining "fun" command; null while undefined.
    VyScriptCommand* definition = nullptr;
    // The number 1 once defined, none before.
    EValue isDefinedValue;
    VyScriptNativeCallback nativeCallback = nullptr;
    // The context the callback gets; the owner context when null.
    VyScriptContext* callbackContext = nullptr;
    EPropertiesArray properties;
};

// Task states.
enum EScriptTaskState : std::int32_t {
    TASK_INITIAL = 0,
    TASK_DISABLED = 1,
    TASK_ENABLED = 2,
    TASK_RUNNING = 3,
    TASK_COMPLETED = 4,
    TASK_SETTLED = 5,
};

// The state of a task's "on_slide" gesture: its two arrows (copies made in the task's scene the
// first time the handler runs) and the drag being followed.
struct VyScriptSlideRecord {
    bool made = false;
    // No arrows were found: the handler does nothing for the task.
    bool missing = false;
    bool tracking = false;
    // Set once the empty arrow has started fading in.
    bool shown = false;
    float fill = 0.0f;
    float lastFill = 0.0f;
    float pressX = 0.0f;
    float pressY = 0.0f;
    ESceneElement* emptyArrow = nullptr;
    ESceneElement* fullArrow = nullptr;
};

struct VyScriptTask : VyScriptNamedRecord<VyScriptTask, vtTask>, VyArchivedObject {
    // Also takes the name value; state 0, "is_enabled" and "is_completed" 0.
    void init(VyScriptContext* owner, EInternedString recordName);
    // "element", "name", "is_enabled", "is_completed" and "scene"; else null.
    EValue* getMember(EInternedString member);
    // The state, with "is_enabled" (1 only in state 2) and "is_completed" (1 from state 4 on).
    void setState(std::int32_t newState);
    // Settles the state after a handler's block ran: a task still running is reported and
    // completed, an action still running is enabled again.
    void finishClick();
    // The sub-task of that element, made when missing. A task whose own element is the
    // element is its own sub-task.
    VyScriptTask* findOrCreateSubTask(ESceneElement* subElement);
    // The scene of the owner context.
    VyScene* ownerScene() const;
    // The task's saved state in either save form: the state (a temporarily disabled task
    // counts as enabled), "is_completed", "is_enabled", the sub-tasks' elements and states
    // and, in the XML form, the named values. Reading applies them, finding or making each
    // sub-task by its element. False when the save is damaged.
    bool serializeBinary(VySaveStream* stream);
    bool serializeXml(VySaveArchive* archive) override;
    EInternedString archivedName() const override { return name; }
    // The state a save records.
    std::int32_t savedState() const { return state == TASK_DISABLED && temporarilyDisabled ? TASK_ENABLED : state; }

    // The declared task of a sub-task; null for a declared task.
    VyScriptTask* parent = nullptr;
    EValue nameValue;
    ESceneElement* element = nullptr;
    EValue elementValue;
    // Set for "task", clear for "action".
    bool isTask = false;
    std::int32_t state = TASK_INITIAL;
    EValue isEnabledValue;
    EValue isCompletedValue;
    // A disabled task that counts as enabled in saves.
    bool temporarilyDisabled = false;
    // The scene the task's element leads to (portal, zoom zone, hidden-object scene), or null.
    VyScene* targetScene = nullptr;
    EArray<VyScriptTask*> subTasks{10};
    // The first "task" or "action" command that declared it.
    VyScriptCommand* definition = nullptr;
    // Blocking closures made while this task was current and not yet run.
    EArray<VyScriptClosure*> pendingClosures{10};
    // Task-functions and named values.
    EPropertiesArray properties;
    // The scene's task-state record of the task's name (declared tasks), attached after
    // initialisation; sub-tasks write into their parent's.
    ETaskInfo* taskInfo = nullptr;
    // The "on_slide" gesture of the task (its arrows belong to the scene).
    VyScriptSlideRecord slide;
};

struct VyScriptSignal : VyScriptNamedRecord<VyScriptSignal, vtSignal> {
    // Also takes the name value; "active" 1.
    void init(VyScriptContext* owner, EInternedString recordName);
    // "name", "scene" and "active"; else null.
    EValue* getMember(EInternedString member);
    // Fired in this tick, or linked (through any chain of links) to a signal that was.
    bool hasFired() const { return firedSignal() != nullptr; }
    // The first signal of the chain (this one, then its links) that fired in this tick; null
    // when none did.
    const VyScriptSignal* firedSignal() const {
        const VyScriptSignal* signal = this;
        for (int hops = 0; signal && hops < SCRIPT_SIGNAL_LINK_LIMIT; hops++, signal = signal->link) {
            if (signal->fired)
                return signal;
        }
        return nullptr;
    }

    EValue nameValue;
    bool fired = false;
    // Fires at the next signal pass.
    bool firePending = false;
    bool waitedOn = false;
    // Ticks until a delayed firing; 0 for none.
    std::int32_t countdown = 0;
    VyScriptSignal* link = nullptr;
    EValue activeValue;
    EPropertiesArray properties;
};

// Where a script object's store lies: the folder written to (empty: the per-user state
// folder) and, for stores kept with a scene, the folder of the game's data to read a shipped
// store from while none was written yet (empty: none).
struct VyStoreLocation {
    std::string folder;
    std::string fallbackFolder;
};

class VyScriptObject : public VyScriptNamedRecord<VyScriptObject, vtObject> {
public:
    virtual ~VyScriptObject() = default;

    // The object's entries written into a store (keys in member order): "is_loaded" and
    // "is_saved" left out, an object as a nested store, an array entry by entry under
    // "name.index", anything else as "kind|text". An object met a second time in the walk
    // (one that holds itself, a cycle) is written as an empty nested store.
    void writeEntries(XMLDataStoreSnapshot& snapshot) const;
    // Loads the object from its store file at once: "is_loaded" is 0 during the load and 1
    // after a successful one. A missing store is created empty; a damaged one is renamed aside
    // (".bad") and a new empty one made; an unreadable or empty one is left as it is. A store
    // older than the game calls the script's "deprecated_save" (name, store version, game
    // version). False when nothing was loaded.
    static bool loadFromStore(VyScriptObject* object, const char* storeName, const VyStoreLocation& location);
    // Empties the object, and the objects it holds (each once, so a cycle ends): every
    // member, and every element of every array member, becomes none, then the member table is
    // emptied.
    static void reset(VyScriptObject* object);
    // The member of that name; when there is none, a new member (none) when create is set,
    // else null.
    virtual EValue* getMember(EInternedString member, bool create) {
        ENamedValue* entry = members.findOrAdd(member, create);
        return entry ? &entry->value : nullptr;
    }

    // The object's held value.
    EValue value;
    // The named values, in the order they were made.
    EPropertiesArray members;
};

// A deferred block of a context: the block with the task, the local frame and a copy of the
// frame's locals taken when it was made. It is owned by the context list that holds it
// (delayed or waiting), may be listed on its task's pending list, and with lazy loading on
// also on the closure list of the scene that owns its task.
struct VyScriptClosure {
    // listingScene: the scene whose closure list also holds the closure, or null.
    VyScriptClosure(VyScriptContext* owner, VyScene* listingScene, VyScriptTask* ownerTask);
    // Takes the closure off its scene's closure list and its task's pending list.
    ~VyScriptClosure();
    VyScriptClosure(const VyScriptClosure&) = delete;
    VyScriptClosure& operator=(const VyScriptClosure&) = delete;

    // Runs the block with the closure's task current, its frame as the local frame and the
    // captured locals in place; then leaves the task's pending list.
    void run();
    // Exchanges the captured values with the frame's locals.
    void swapLocals();

    VyScriptContext* context;
    VyScene* scene;
    VyScriptCommand* command = nullptr;
    VyScriptBlock* block = nullptr;
    VyScriptTask* task;
    VyScriptBlock* frame = nullptr;
    std::vector<EValue> captured;
    std::int32_t delay = 0;
    // The signal a waiting closure waits on: it may be another scene's, which goes with that
    // scene's script (an unload or a restart); the closure then waits on nothing and is dropped.
    ELiveRef<VyScriptSignal> signal;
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
