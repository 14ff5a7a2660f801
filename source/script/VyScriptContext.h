// The complete script state of one scene: the parsed commands of every script file loaded for
// it, its named things, its pending closures, the pools everything is taken from and the
// folder stack of the files being included.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/EPointerMap.h"
#include "source/core/base/EProducer.h"
#include "source/core/base/EValue.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptHost.h"
#include "source/script/VyScriptRecords.h"

class VyBraceTokenizer;
class VyContent;
class VyScene;
class VySound;

// How deep "include" may nest; deeper includes are refused with a script error. An include of a
// file that is being read (a file including itself, a cycle of files) is refused at once.
constexpr int SCRIPT_INCLUDE_DEPTH_LIMIT = 8;
// How many files one include may bring in, at every depth together: includes that fan out (a
// file including the next ten times, a few deep) are refused past it, with one script error.
constexpr int SCRIPT_INCLUDE_FILE_LIMIT = 256;
// The longest script path, without its terminator.
constexpr int SCRIPT_PATH_LENGTH = 259;
// How deep blocks may nest (includes count on); a deeper block is skipped with a script error,
// so no text can exhaust the parser's stack.
constexpr int SCRIPT_BLOCK_DEPTH_LIMIT = 200;
constexpr int SCRIPT_ERROR_BUFFER_SIZE = 1024;
// How deep script function calls may nest; a deeper call is refused with a script error.
constexpr int SCRIPT_CALL_DEPTH_LIMIT = 200;
// The most entries a script array may hold: storing at an index at or past it is refused with
// a script error, so that no script can make an array allocate without bound.
constexpr int SCRIPT_ARRAY_ENTRY_LIMIT = 1000000;
// The longest base name of an array alias ("name" of "name_NN").
constexpr size_t SCRIPT_ALIAS_BASE_LENGTH = 63;

class VyScriptContext {
public:
    // The context of the scene, for the content behind the host. Without a host (a scene
    // without a content) the script reaches no scene, not even its own: its variables get no
    // value records.
    VyScriptContext(VyScriptHost* owner, VyScene* ownerScene);
    ~VyScriptContext();
    VyScriptContext(const VyScriptContext&) = delete;
    VyScriptContext& operator=(const VyScriptContext&) = delete;

    // Loading.
    void loadScripts();
    void loadScriptFile(const char* path, VyScriptBlock* block, const char* sourceName);
    void parseText(const char* text, VyScriptBlock* block, const char* sourceName, bool atFront);
    // Parses statements into the block until the end of the text (top level) or the "}" that
    // closes the block (nested; the "}" stays the tokenizer's current token). True when it
    // stopped at a "}", false at the end of the text.
    bool parseBlock(VyBraceTokenizer* tokenizer, VyScriptBlock* block, const char* sourceName, bool nested,
                    bool atFront);

    // The error reporter of the script engine: "Error in script <source>, line <n>: " (or
    // "Error: " without a line) and the message, through the engine's message path; sets the
    // content's script-error flag.
    void reportError(const char* message, const char* sourceName, int line);
    void reportError(const char* message) { reportError(message, nullptr, 0); }

    // Link and initialisation stages of a tree load.
    void link();
    void runInitBlocks();
    // Runs one command through its handler, with the command current.
    void runCommand(VyScriptCommand* command) {
        if (!command || !command->description || !command->description->handler)
            return;
        VyScriptCommand* previous = currentCommand;
        currentCommand = command;
        command->description->handler(this, command);
        currentCommand = previous;
    }

    // Sounds the script holds a reference to. Run-time loading is on when game.xml
    // "RuntimeSoundLoading" is set or the scene variable "#runtime_loading" is the number 1.
    bool isRuntimeSoundLoadingOn();
    void registerRuntimeSound(VySound* sound);
    void releaseRuntimeSound(VySound* sound);
    void releaseRuntimeSounds();

    // Cross-scene references: parameters bound to the functions, tasks, signals, variables and
    // elements of a scene that is unloaded or restarted let go of them, and are bound again by
    // name when the scene is loaded.
    void detachFunctionReferences(VyScriptBlock* block, VyScene* referringScene);
    // The same for the functions of this context's own scene only (a scene restarted on its
    // own, its tree staying loaded).
    void detachOwnFunctionReferences(VyScriptBlock* block, VyScene* referringScene);
    void rebindFunctionReferences();

    // Binding, once at link time: a word left in a slot becomes the value it denotes, driven by
    // its sigils and the slot's type letter. bindParameter takes compound words (a.b, a[i],
    // scene::x); bindWord plain ones.
    void bindParameter(char letter, const char* word, EValue* slot);
    void bindWord(char letter, const char* word, EValue* slot);

    // The record a slot denotes now: variable references and compound references are followed
    // every time. Read mode creates nothing; write mode creates missing arrays, entries and
    // custom properties. Null when there is none (and for a literal in write mode).
    // A record that names an element, group, function, task or signal that has ended (its
    // scene unloaded, its copy deleted) is made none on the way: no command, property or test
    // ever reaches the freed object.
    EValue* evaluate(EValue* value, bool write) {
        EValue* record;
        // Plain variable references and literals are the common case of every command.
        if (value && value->type == vtVariable) {
            auto* variable = static_cast<VyScriptVariable*>(value->payload.pointer);
            record = variable ? variable->value : nullptr;
        } else if (value && !write && value->type < vtBlock) {
            record = value;
        } else {
            record = evaluateReference(value, write);
        }
        if (record && record->serial)
            record->forgetEndedObject();
        return record;
    }

    // The context of the content's root scene (this context when there is none).
    VyScriptContext* rootContext();
    // The local variable of that name in a block's local table, found or created.
    VyScriptVariable* findOrCreateLocal(VyScriptBlock* block, EInternedString name);

    // Named things, found or created on first use.
    VyScriptVariable* findVariable(EInternedString name) const { return lookupVariable(name); }
    // The name is interned; "%" names live in the current local frame's table (null without
    // one). A missing variable takes the given value record, else a fresh one. A name ending
    // in "_" and two digits NN is also entry NN of the array named by the rest.
    VyScriptVariable* findOrCreateVariable(const char* name, EValue* record = nullptr);
    // The same for a name already interned (a loader that interned it with others).
    VyScriptVariable* findOrCreateInternedVariable(EInternedString name, EValue* record = nullptr);
    // The same with the name's length known (its strlen).
    VyScriptVariable* findOrCreateInternedVariable(EInternedString name, size_t length, EValue* record);
    // Asks early for the parts of the variable index a lookup of the name will read (its
    // slot, and the slot of a variable appended since the last lookup), so that a caller with
    // other work to do first does not wait for them. Changes nothing.
    void prefetchVariable(EInternedString name) const;
    VyScriptFunction* findOrCreateFunction(EInternedString name);
    VyScriptTask* findOrCreateTask(EInternedString name);
    VyScriptSignal* findOrCreateSignal(EInternedString name);
    // An empty name makes an anonymous object ("o_" and 8 random characters).
    VyScriptObject* findOrCreateObject(const char* name);
    VyScriptObject* createAnonymousObject();
    // count anonymous objects into out, named and made in the order count calls of
    // createAnonymousObject would make them, with their names interned and the lists grown once.
    void createAnonymousObjects(int count, VyScriptObject** out);
    // A task record from the pool, for sub-tasks (not entered in the task table).
    VyScriptTask* newTask();

    // The content's current task, mirrored into the root variables "#@" (the task) and "#$"
    // (its element, none without one).
    void setCurrentTask(VyScriptTask* task);
    VyScriptTask* currentTask() const;
    // Sets "##show_hint" (the hint pass sets 1 before each task run).
    void setShowHint(float value);
    // The root context's "##show_hint" record (made on first use; null when it cannot be).
    EValue* showHintValue();

    // The five per-tick passes, in this order.
    void tickDelayedClosures();
    void tickSignals();
    void tickWaitingClosures();
    void run();
    void clearFiredSignals();
    // Runs every delayed closure now, soonest first (when the scene is left or closed).
    void flushDelayedClosures();
    // A blocking delayed closure, any waiting closure, a signal waited on or a task with
    // pending closures.
    bool isBusy() const;
    // True for this context's own "leave", "close" and "closed" signals: the events of its
    // scene's end, whose handlers ("on" or "wait" on them) count in sceneEndHandlers while
    // they run, in whichever pass that is.
    bool isSceneEndSignal(const VyScriptSignal* signal) const;

    // Pools.
    VyScriptCommand* newCommand(const VyScriptCommandDescription* description);
    VyScriptBlock* newBlock();
    EArray<EValue*>* newArray();
    EValueIndexing* newIndexing() { return m_indexingPool.produce(); }
    EValueProperty* newProperty() { return m_propertyPool.produce(); }
    EValueSceneObject* newSceneObject() { return m_sceneObjectPool.produce(); }

    // Makes the scene current on the content (the active scene, and as main scene its parent,
    // or itself without one), with "##active_scene", "##main_scene" and "##root_scene"
    // following; and clears them all again.
    void makeSceneCurrent();
    void clearCurrentScene();

    int includeDepth() const { return static_cast<int>(m_includeStack.size()); }

    // What the language asks of the scenes and the content (null without a content).
    VyScriptHost* host;
    // The content and the scene, whole, for the command handlers; the language itself passes
    // them only as pointers.
    VyContent* content;
    VyScene* scene;
    EValue sceneValue;
    VyScriptCommand* currentCommand = nullptr;
    // The block whose local table "%" words use while it runs; null at the top level.
    VyScriptBlock* localFrame = nullptr;
    VyScriptBlock topLevelBlock;
    // How many handlers of the scene's end are running (a handler may run another one).
    int sceneEndHandlers = 0;
    // How many runs of this script are under way now (functions, init blocks, delayed blocks,
    // script passes), nested or one calling into another script that calls back: the scene must
    // not be restarted under them. Counted by VyScriptRunning.
    int runningCalls = 0;
    EArray<VyScriptClosure*> delayedClosures{10};
    EArray<VyScriptClosure*> waitingClosures{10};
    ENamedArray<VyScriptVariable*> variables{50};
    ENamedArray<VyScriptFunction*> functions{50};
    ENamedArray<VyScriptTask*> tasks{50};
    ENamedArray<VyScriptSignal*> signals{10};
    ENamedArray<VyScriptObject*> objects{10};
    VyScriptFunction* escapeFunction = nullptr;
    VyScriptFunction* dummyClickFunction = nullptr;
    EArray<VySound*> runtimeSounds{10};

private:
    // Reads the parameters of one statement after its command word. A null command reads and
    // throws away the statement. False when the text ended.
    bool parseParameters(VyBraceTokenizer* tokenizer, VyScriptCommand* command, const char* sourceName,
                         bool* closedBlock);
    void includeFile(VyScriptCommand* command, VyScriptBlock* block, const char* sourceName, int line);
    void detachReferencesIn(VyScriptBlock* block, VyScene* referringScene, int depth, bool ownScene);
    void detachReference(EValue* slot, VyScene* referringScene, VyScene* unloadingRoot, bool ownScene);
    void detachFromOtherLists();
    // evaluate for references other than plain variables, and for literals in write mode.
    EValue* evaluateReference(EValue* value, bool write);
    // The member a property reference names on a script object (made when create is set);
    // null for any other reference, or an owner that is no script object.
    EValue* objectMember(const EValue& reference, bool create);
    // Binding steps: "scene::name" (colons: where the "::" starts), variable words, and the
    // game configuration's values ("#!key", "#?key").
    void bindSceneObject(char letter, const std::string& text, size_t colons, EValue* slot);
    void bindVariable(const char* word, EValue* slot);
    void bindConfigurationValue(const char* key, EValue* slot);
    // A variable record of this context with a fresh value record of the scene.
    VyScriptVariable* newVariable(EInternedString name, EValue* record = nullptr);
    // Where a missing name would be entered in the variable index: its slot (NO_VARIABLE_SLOT
    // when the index was not used) and the name's hash.
    static constexpr std::size_t NO_VARIABLE_SLOT = SIZE_MAX;
    struct VariableSlotFound {
        std::size_t slot = NO_VARIABLE_SLOT;
        std::uint32_t hash = 0;
    };
    // The variable of that name in `variables`, through a name index (a scene file makes one
    // variable per element, so a linear search would make loading quadratic). Entries appended
    // since the last lookup are added to it; it is rebuilt when the table has shrunk.
    // A miss reports, when freeSlot is given, where the name would be entered, so that a
    // variable made at once after it can be entered without a second probe.
    VyScriptVariable* lookupVariable(EInternedString name, VariableSlotFound* freeSlot = nullptr) const;
    // Enters the variable just appended to `variables` at the slot its lookup reported, when
    // the index holds every entry before it and has room; otherwise the next lookup enters it.
    void indexAppendedVariable(const VariableSlotFound& freeSlot);
    // The bodies of lookupVariable and newVariable, inlined into the find-or-create path that
    // a scene file takes once per element.
    VyScriptVariable* findIndexedVariable(EInternedString name, VariableSlotFound* freeSlot) const;
    VyScriptVariable* makeVariable(EInternedString name, EValue* record);
    ENamedArray<VyScriptVariable*>* newLocalTable() { return m_localTablePool.produce(); }

    // The root context's records of "#@", "#$" and "##show_hint", found on first use.
    EValue* m_taskMirror = nullptr;
    EValue* m_elementMirror = nullptr;
    EValue* m_showHint = nullptr;
    // The object of that interned name, made when there is none (null for a null name).
    VyScriptObject* objectNamed(EInternedString name);
    EProducer<VyScriptObject> m_objectPool;
    EPointerMap<EInternedString, VyScriptObject*> m_objectIndex;
    EProducer<VyScriptCommand> m_commandPool;
    EProducer<VyScriptParameter> m_parameterPool;
    EProducer<VyScriptBlock> m_blockPool;
    EProducer<ENamedArray<VyScriptVariable*>> m_localTablePool;
    EProducer<VyScriptVariable> m_variablePool;
    EProducer<VyScriptFunction> m_functionPool;
    EProducer<VyScriptTask> m_taskPool;
    EProducer<VyScriptSignal> m_signalPool;
    EProducer<EValueIndexing> m_indexingPool;
    EProducer<EValueProperty> m_propertyPool;
    EProducer<EValueSceneObject> m_sceneObjectPool;
    EProducer<EArray<EValue*>> m_arrayPool;
    // The interned folder of each file being read, innermost last.
    std::vector<EInternedString> m_includeStack;
    // The path of each file being read, innermost last.
    std::vector<std::string> m_readingPaths;
    // The files the outermost include being read has brought in, and whether the limit was
    // reported.
    int m_includedFiles = 0;
    bool m_includeLimitReported = false;
    // Blocks being parsed inside each other.
    int m_blockDepth = 0;
    // `variables` by interned name, for the entries [0, m_indexedVariables): open addressing
    // by a hash of the name's address, a power-of-two slot count (none until the first index),
    // at most half full. A slot holds the hash and the entry's position + 1 (0: empty), 8
    // bytes, so that the index a scene file fills stays small enough to stay in the cache
    // while elements are made: a probe compares hashes and reads the variable only on a match.
    struct VariableSlot {
        std::uint32_t hash;
        std::uint32_t position;
    };
    mutable std::vector<VariableSlot> m_variableIndex;
    mutable int m_variableIndexUsed = 0;
    mutable int m_indexedVariables = 0;
    // Enters the entry at that position of `variables` unless its name is indexed already:
    // the first of equal names wins.
    void indexVariable(int position) const;
};

// Counts one run of a context's script while it lives (VyScriptContext::runningCalls); a null
// context counts nothing.
class VyScriptRunning {
public:
    explicit VyScriptRunning(VyScriptContext* context) : m_context(context) {
        if (m_context)
            m_context->runningCalls++;
    }
    ~VyScriptRunning() {
        if (m_context)
            m_context->runningCalls--;
    }
    VyScriptRunning(const VyScriptRunning&) = delete;
    VyScriptRunning& operator=(const VyScriptRunning&) = delete;

private:
    VyScriptContext* m_context;
};

// Reports a formatted script error through the context, cut to 99 characters like every
// formatted script message.
void reportScriptError(VyScriptContext* context, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
