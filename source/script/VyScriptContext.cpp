/*
 * Reads scripts into command blocks and keeps the named records those commands refer to. Loading
 * tokenizes each file and appends its statements to the top-level block; link then binds the
 * commands and compiles the declarations, and runInitBlocks runs the init blocks, so loading has
 * to come first. Variables, functions, tasks, signals and objects are found or created by interned
 * name, so repeated lookups share one record. When a scene goes, references into it become links
 * kept with the host, and rebindFunctionReferences fills those slots again from the scene's new
 * context.
 */
#include "source/script/VyScriptContext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "source/core/base/VyBraceTokenizer.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyFileData.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptObjectSaveManager.h"

namespace {

// The names the context looks up when it is made.
EInternedString sceneVariableName() {
    return internString("#scene");
}

// Copies text into a path buffer of SCRIPT_PATH_LENGTH characters.
void copyPath(char* buffer, const char* text) {
    // A longer text is cut and still ends with a zero, so the buffer needs room for
    // SCRIPT_PATH_LENGTH + 1 characters.
    std::snprintf(buffer, SCRIPT_PATH_LENGTH + 1, "%s", text);
}

bool isDigitCharacter(char c) {
    return c >= '0' && c <= '9';
}

int currentLine(VyBraceTokenizer* tokenizer) {
    return tokenizer->lineReader()->lineCount();
}

}  // namespace

VyScriptContext::VyScriptContext(VyScriptHost* owner, VyScene* ownerScene)
    : host(owner), content(owner ? owner->asContent() : nullptr), scene(ownerScene) {
    sceneValue.setPointer(vtScene, ownerScene);
    // The lookup may give the variable a record from the host; the next line puts the context's
    // own sceneValue in its place, so "#scene" reads a member that lasts as long as the context.
    VyScriptVariable* sceneVariable = findOrCreateVariable(sceneVariableName());
    sceneVariable->value = &sceneValue;
    // The engine's binding, not the player's state: saves leave it out.
    sceneVariable->saved = 0;
    // Both records are made before the context reads a script. Lookups go by name, so a script
    // that names either function later gets this same record, and the two pointers kept here stay
    // right.
    escapeFunction = findOrCreateFunction(internString("on_escape"));
    dummyClickFunction = findOrCreateFunction(internString("on_dummy_click"));
    if (ownerScene && host)
        host->clearReferenceLinks(ownerScene);
}

VyScriptContext::~VyScriptContext() {
    // Has to come first: it reads the closure lists and the tasks that the rest of the destructor
    // empties, and it takes shared closures off the two lists that are deleted below.
    detachFromOtherLists();
    // Saves of this context's objects still go to their files; the objects are not told.
    if (VyScriptObjectSaveManager* manager = VyScriptObjectSaveManager::existing())
        manager->forgetContext(this);
    // Closures listed twice (a delayed closure that also waits) are deleted once.
    for (int i = 0; i < delayedClosures.count(); i++)
        waitingClosures.remove(delayedClosures[i]);
    delayedClosures.deleteAll();
    waitingClosures.deleteAll();
    m_includeStack.clear();
    // The named records come from the context's pools, so these lists only drop their pointers,
    // unlike the closure lists above, which delete what they hold.
    variables.removeAll();
    functions.removeAll();
    tasks.removeAll();
    signals.removeAll();
    objects.removeAll();
    m_objectIndex.clear();
}

// This context's closures may sit on other scenes' closure lists (closures of this scene's
// tasks kept by a lazily loaded scene) and on other contexts' lists. They would outlive the
// context there, so they are taken off every list and deleted before anything else goes.
void VyScriptContext::detachFromOtherLists() {
    EArray<VyScriptClosure*> owned(10);
    auto collect = [&](EArray<VyScriptClosure*>& list) {
        // Goes backwards because a removal moves the later entries down, and those have been
        // looked at already. A closure met on several lists enters owned once, so it is deleted
        // once.
        for (int i = list.count() - 1; i >= 0; i--) {
            VyScriptClosure* closure = list[i];
            if (closure && closure->context == this) {
                list.remove(closure);
                if (owned.indexOf(closure) < 0)
                    owned.append(closure);
            }
        }
    };
    if (host) {
        for (VyScene* other : host->sceneList()) {
            if (!other)
                continue;
            collect(*host->closuresOf(other));
            VyScriptContext* otherContext = host->scriptContextOf(other);
            if (otherContext && otherContext != this) {
                collect(otherContext->delayedClosures);
                collect(otherContext->waitingClosures);
            }
        }
        // The context's own scene is collected separately too, which covers a scene that the
        // host's list does not hold. If the list did hold it, this second pass finds nothing more.
        if (scene)
            collect(*host->closuresOf(scene));
    }
    // A closure taken from a scene's list may also be delayed or waiting here. Left on either
    // list, it would be deleted a second time by the destructor.
    for (VyScriptClosure* closure : owned) {
        delayedClosures.remove(closure);
        waitingClosures.remove(closure);
    }
    owned.deleteAll();
    // Closures of other contexts made while one of this context's tasks was current stay
    // with their contexts, without the task.
    auto forgetTask = [&](VyScriptTask* task) {
        // Only a closure that still names this task loses it; one that names another task by now
        // keeps that one. The pending list is emptied either way.
        for (VyScriptClosure* closure : task->pendingClosures) {
            if (closure && closure->task == task)
                closure->task = nullptr;
        }
        task->pendingClosures.removeAll();
    };
    for (VyScriptTask* task : tasks) {
        if (!task)
            continue;
        for (VyScriptTask* sub : task->subTasks) {
            if (sub)
                forgetTask(sub);
        }
        forgetTask(task);
    }
}

// ---- Named things --------------------------------------------------------------------

VyScriptVariable* VyScriptContext::findOrCreateVariable(const char* text, EValue* record) {
    return findOrCreateInternedVariable(internString(text), record);
}

VyScriptVariable* VyScriptContext::findOrCreateInternedVariable(EInternedString name, EValue* record) {
    return name ? findOrCreateInternedVariable(name, std::strlen(name), record) : nullptr;
}

namespace {

// The index hash of a name: its address, mixed.
std::uint32_t variableHash(EInternedString name) {
    // Names are interned, so the address alone stands for the text and no characters are read. The
    // upper half of the product is kept, and lookups mask it down to the size of the index.
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(name);
    return static_cast<std::uint32_t>((address * 0x9E3779B97F4A7C15ull) >> 32);
}

}  // namespace

// Makes the variable without entering it in a list; the caller appends it. Its value is the given
// record, else a new scene value from the host, and null when the context lacks a scene or a host,
// so users of value have to test it.
[[gnu::always_inline]] inline VyScriptVariable* VyScriptContext::makeVariable(EInternedString name, EValue* record) {
    VyScriptVariable* variable = m_variablePool.produce();
    variable->name = name;
    variable->owner = this;
    variable->saved = 1;
    variable->value = record ? record : scene && host ? host->newSceneValue(scene) : nullptr;
    return variable;
}

VyScriptVariable* VyScriptContext::newVariable(EInternedString name, EValue* record) {
    return makeVariable(name, record);
}

// Looks a global up through an open-addressing index over the variables list. The index is only a
// cache: it is brought up to date here, at lookup, so code that appends to the list need not tell
// it. On a miss the empty slot where the probe ended goes to freeSlot, which lets the caller enter
// the new variable without probing again.
[[gnu::always_inline]] inline VyScriptVariable* VyScriptContext::findIndexedVariable(
    EInternedString name, VariableSlotFound* freeSlot) const {
    if (freeSlot)
        freeSlot->slot = NO_VARIABLE_SLOT;
    if (!name)
        return nullptr;
    const int count = variables.count();
    // Below eight variables the list is searched directly. The index is not touched then, and
    // freeSlot stays unset, so a variable appended now is indexed by a later lookup.
    if (count < 8)
        return variables.find(name);
    // More indexed entries than variables means that the list has shrunk, so the stored positions
    // may be wrong. The index is then built again from the first variable.
    if (m_indexedVariables > count)
        m_indexedVariables = 0;
    if (m_indexedVariables == 0) {
        m_variableIndex.clear();
        m_variableIndexUsed = 0;
    }
    // Entries appended since the last lookup join the index; the first of equal names wins,
    // as in the linear search.
    for (; m_indexedVariables < count; m_indexedVariables++) {
        VyScriptVariable* variable = variables[m_indexedVariables];
        if (variable && variable->name)
            indexVariable(m_indexedVariables);
    }
    if (m_variableIndex.empty())
        return nullptr;
    const std::uint32_t hash = variableHash(name);
    const std::size_t mask = m_variableIndex.size() - 1;
    // The probe ends because indexVariable keeps at least half of the slots empty. The mask works
    // as a remainder since the size is a power of two: 64 at first, then doubled.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const VariableSlot& slot = m_variableIndex[at];
        if (!slot.position) {
            if (freeSlot)
                *freeSlot = {at, hash};
            return nullptr;
        }
        if (slot.hash == hash) {
            // Slots store the position plus one, so that zero can mean empty: the variable at
            // position 0 is stored as 1. Equal hashes do not prove equal names, hence the
            // comparison that follows.
            VyScriptVariable* variable = variables[static_cast<int>(slot.position) - 1];
            if (variable->name == name)
                return variable;
        }
    }
}

VyScriptVariable* VyScriptContext::lookupVariable(EInternedString name, VariableSlotFound* freeSlot) const {
    return findIndexedVariable(name, freeSlot);
}

VyScriptVariable* VyScriptContext::findOrCreateInternedVariable(EInternedString name, size_t length, EValue* record) {
    if (!name)
        return nullptr;
    ENamedArray<VyScriptVariable*>* table = &variables;
    // A name that starts with "%" belongs to the current local frame. Without a frame, or in a
    // block that has no local table, such a name gives null and nothing is created.
    if (name[0] == '%') {
        if (!localFrame || !localFrame->locals)
            return nullptr;
        table = localFrame->locals;
    }
    VariableSlotFound freeSlot;
    VyScriptVariable* variable = table == &variables ? findIndexedVariable(name, &freeSlot) : table->find(name);
    // "name_NN" is entry NN of the array "name": both share one value record.
    if (length > 3 && name[length - 3] == '_' && isDigitCharacter(name[length - 2]) &&
        isDigitCharacter(name[length - 1])) {
        // For "door_07" the length is 7, so the base is the first 4 characters, "door". A name
        // such as "_07" has no base and fails the length test above. A base longer than
        // SCRIPT_ALIAS_BASE_LENGTH is cut to that length.
        char baseName[SCRIPT_ALIAS_BASE_LENGTH + 1];
        size_t baseLength = length - 3 < SCRIPT_ALIAS_BASE_LENGTH ? length - 3 : SCRIPT_ALIAS_BASE_LENGTH;
        std::memcpy(baseName, name, baseLength);
        baseName[baseLength] = '\0';
        // The base starts with the same characters, so a "%" alias finds its base in the same
        // local table. A base that itself ends in "_NN" is handled as an alias in turn by this
        // call.
        VyScriptVariable* base = findOrCreateVariable(baseName, nullptr);
        // The base's lookup may have changed the index.
        freeSlot.slot = NO_VARIABLE_SLOT;
        // Without a base value, as in a context that has no scene or host, the name is treated as
        // a plain variable by the code after this block.
        if (base && base->value) {
            // A base that held some other kind of value loses it here and becomes an array. For a
            // "##" name the array comes from the root context's pool, otherwise from this
            // context's.
            if (!EValue::asArray(base->value)) {
                VyScriptContext* owner = baseName[0] == '#' && baseName[1] == '#' ? rootContext() : this;
                base->value->setPointer(vtArray, owner->newArray());
            }
            // A local's value is set to none whenever its block starts; the block gives its
            // aliases' array back then.
            if (table != &variables)
                base->aliasArray = EValue::asArray(base->value);
            // This append does not enter the alias in the index; the next lookup that uses the
            // index takes it in. The base was looked up first, so a new base stands before its
            // alias in the list.
            if (!variable)
                variable = table->append(makeVariable(name, record));
            // Two digits give entries 0 to 99: "door_07" is 0 * 10 + 7, entry 7. The array
            // receives the variable's own value record, so a write through either one shows in the
            // other.
            int entry = (name[length - 2] - '0') * 10 + (name[length - 1] - '0');
            storeArrayEntry(EValue::asArray(base->value), entry, variable->value);
        }
    }
    if (!variable) {
        variable = table->append(makeVariable(name, record));
        if (table == &variables)
            indexAppendedVariable(freeSlot);
    }
    return variable;
}

// Enters the variable at that position, which must have a name. The index grows before it would be
// more than half full: with 64 slots the 33rd name gives 33 * 2 = 66, so the size becomes 128
// first.
void VyScriptContext::indexVariable(int position) const {
    constexpr std::size_t FIRST_SLOTS = 64;
    if (static_cast<std::size_t>(m_variableIndexUsed + 1) * 2 > m_variableIndex.size()) {
        std::vector<VariableSlot> old;
        old.swap(m_variableIndex);
        m_variableIndex.assign(old.empty() ? FIRST_SLOTS : old.size() * 2, VariableSlot{0, 0});
        // The entries move by their hashes alone; no variable is read.
        const std::size_t mask = m_variableIndex.size() - 1;
        for (const VariableSlot& slot : old) {
            if (!slot.position)
                continue;
            std::size_t at = slot.hash & mask;
            // The entries moved here already have different names, so the first empty slot will do
            // and no names need comparing.
            while (m_variableIndex[at].position)
                at = (at + 1) & mask;
            m_variableIndex[at] = slot;
        }
    }
    EInternedString name = variables[position]->name;
    const std::uint32_t hash = variableHash(name);
    const std::size_t mask = m_variableIndex.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        VariableSlot& slot = m_variableIndex[at];
        if (!slot.position) {
            slot = {hash, static_cast<std::uint32_t>(position) + 1};
            m_variableIndexUsed++;
            return;
        }
        // A second variable with the same name gets no slot, which keeps lookups on the earlier
        // one.
        if (slot.hash == hash && variables[static_cast<int>(slot.position) - 1]->name == name)
            return;
    }
}

// Only a hint to the processor: it changes no state and a later lookup gives the same result
// without it. The second prefetch covers the slot of the next variable that is waiting to be
// indexed, since the lookup would enter that one first.
void VyScriptContext::prefetchVariable(EInternedString name) const {
    if (!name || m_variableIndex.empty())
        return;
    const std::size_t mask = m_variableIndex.size() - 1;
    __builtin_prefetch(&m_variableIndex[variableHash(name) & mask]);
    if (m_indexedVariables < variables.count()) {
        if (const VyScriptVariable* pending = variables[m_indexedVariables]; pending && pending->name)
            __builtin_prefetch(&m_variableIndex[variableHash(pending->name) & mask]);
    }
}

// Uses the empty slot found by the failed lookup for the variable just appended as the last one.
// That holds only while each earlier variable is indexed, the index has room without growing and
// the slot is still empty. Otherwise nothing is done, and the next indexed lookup enters the
// variable by the normal way.
void VyScriptContext::indexAppendedVariable(const VariableSlotFound& freeSlot) {
    const int position = variables.count() - 1;
    if (freeSlot.slot >= m_variableIndex.size() || m_indexedVariables != position ||
        static_cast<std::size_t>(m_variableIndexUsed + 1) * 2 > m_variableIndex.size() ||
        m_variableIndex[freeSlot.slot].position)
        return;
    m_variableIndex[freeSlot.slot] = {freeSlot.hash, static_cast<std::uint32_t>(position) + 1};
    m_variableIndexUsed++;
    m_indexedVariables++;
}

namespace {

// The record of that name in the table, else a new one from the pool, appended.
template <typename T>
T* findOrCreateNamed(ENamedArray<T*>& table, EProducer<T>& pool, VyScriptContext* owner, EInternedString name) {
    if (T* found = table.find(name))
        return found;
    // The record gets its owner and name before it joins the table, because the table finds its
    // entries by name.
    T* record = pool.produce();
    record->init(owner, name);
    return table.append(record);
}

}  // namespace

VyScriptFunction* VyScriptContext::findOrCreateFunction(EInternedString name) {
    return findOrCreateNamed(functions, m_functionPool, this, name);
}

VyScriptTask* VyScriptContext::findOrCreateTask(EInternedString name) {
    return findOrCreateNamed(tasks, m_taskPool, this, name);
}

VyScriptSignal* VyScriptContext::findOrCreateSignal(EInternedString name) {
    return findOrCreateNamed(signals, m_signalPool, this, name);
}

VyScriptObject* VyScriptContext::findOrCreateObject(const char* text) {
    if (!text || !text[0])
        return createAnonymousObject();
    return objectNamed(internString(text));
}

VyScriptObject* VyScriptContext::objectNamed(EInternedString name) {
    if (!name) {
        reportError("Cannot create name for script object");
        return nullptr;
    }
    // The objects by name: loads of stores make anonymous objects by the hundred, and the list
    // alone would make each one a search of all the others. The index follows the list again
    // when the list was changed elsewhere.
    if (m_objectIndex.size() != static_cast<size_t>(objects.count())) {
        // A difference in size is the only sign of a change that is looked for. Code that swaps
        // one object for another in the list, leaving the count as it was, would not cause this
        // rebuild.
        m_objectIndex.clear();
        for (int i = 0; i < objects.count(); i++)
            m_objectIndex.add(objects[i]->name, objects[i]);
    }
    if (VyScriptObject* const* found = m_objectIndex.get(name))
        return *found;
    VyScriptObject* record = m_objectPool.produce();
    record->init(this, name);
    // A full list grows by its own size: by its set step alone, the hundreds of objects each
    // store load makes would copy the whole list every few objects.
    const int step = objects.growStep();
    // With a step of 10 and a full list of 320, this append makes room for 320 more instead of 10.
    // The old step is put back after the append, so the larger one serves this growth alone.
    if (objects.count() == objects.capacity() && objects.count() > step)
        objects.setGrowStep(objects.count());
    objects.append(record);
    objects.setGrowStep(step);
    m_objectIndex.add(name, record);
    return record;
}

VyScriptTask* VyScriptContext::newTask() {
    return m_taskPool.produce();
}

// ---- Pools ---------------------------------------------------------------------------

VyScriptCommand* VyScriptContext::newCommand(const VyScriptCommandDescription* description) {
    VyScriptCommand* command = m_commandPool.produce();
    command->description = description;
    // The row's count is zero until countScriptCommandParameters has run over its table, and a
    // command made before that would have no slots. Tables therefore have to be counted before a
    // script that uses them is parsed.
    int count = description ? description->parameterCount : 0;
    command->parameters = count > 0 ? m_parameterPool.produce(count) : nullptr;
    command->slotCount = count;
    command->flags = 0;
    return command;
}

VyScriptBlock* VyScriptContext::newBlock() {
    return m_blockPool.produce();
}

EArray<EValue*>* VyScriptContext::newArray() {
    return m_arrayPool.produce();
}

// ---- Loading -------------------------------------------------------------------------

void VyScriptContext::loadScripts() {
    if (!scene || !host)
        return;
    struct CommonScript {
        bool wanted;
        const char* path;
        const char* source;
    };
    const VyScriptSceneInfo info = host->sceneInfo(scene);
    // A hidden-object scene that is also a zoom zone takes common_mho in place of common_ho, yet
    // still loads common_zz. Its order is common_pre, common_zz, common_mho, the scene's own
    // script and common_post, with the scripts of its other kinds in table order.
    bool mho = info.hiddenObject && info.zoomZone;
    const CommonScript before[] = {
        {true, "data/scripts/common_pre.script", "common_pre"},
        {info.gameplay, "data/scripts/common_gameplay.script", "common_gameplay"},
        {info.zoomZone, "data/scripts/common_zz.script", "common_zz"},
        {info.miniGame, "data/scripts/common_mg.script", "common_mg"},
        {info.hiddenObject && mho, "data/scripts/common_mho.script", "common_mho"},
        {info.hiddenObject && !mho, "data/scripts/common_ho.script", "common_ho"},
        {info.interactiveHiddenObject, "data/scripts/common_iho.script", "common_iho"},
        {info.keyHiddenObject, "data/scripts/common_kho.script", "common_kho"},
        {info.dialogue, "data/scripts/common_dia.script", "common_dia"},
    };
    for (const CommonScript& script : before) {
        if (script.wanted)
            loadScriptFile(script.path, &topLevelBlock, script.source);
    }
    if (info.folder && info.localName) {
        // The scene's own script comes after the common ones and before common_post. All of them
        // append to the same block, so load order is also the order in which their commands are
        // linked and their init blocks run.
        char path[SCRIPT_PATH_LENGTH + 1];
        std::snprintf(path, sizeof(path), "%s/%s.script", info.folder, info.localName);
        loadScriptFile(path, &topLevelBlock, info.fullName ? info.fullName : info.localName);
    }
    loadScriptFile("data/scripts/common_post.script", &topLevelBlock, "common_post");
}

void VyScriptContext::loadScriptFile(const char* path, VyScriptBlock* block, const char* sourceName) {
    if (!path)
        return;
    VyFileData file;
    // A file that cannot be loaded is passed over without a script error, so a scene need not have
    // every script named in loadScripts.
    if (!file.load(path))
        return;
    char folder[SCRIPT_PATH_LENGTH + 1];
    copyPath(folder, path);
    if (char* slash = std::strrchr(folder, '/'))
        *slash = 0;
    // The folder serves includes that name a file beside this one, and the full path serves the
    // cycle test. Both are pushed for the time of the parse only and have to be popped together.
    m_includeStack.push_back(internString(folder));
    m_readingPaths.push_back(path);
    parseText(reinterpret_cast<const char*>(file.data), block, sourceName, false);
    m_readingPaths.pop_back();
    m_includeStack.pop_back();
    file.release();
}

void VyScriptContext::parseText(const char* text, VyScriptBlock* block, const char* sourceName, bool atFront) {
    if (!text || !block)
        return;
    VyBraceTokenizer tokenizer(text);
    // At the top level a true result means that a "}" without a partner ended the parse. The text
    // after it is not read, but the commands before it stay in the block.
    if (parseBlock(&tokenizer, block, sourceName, false, atFront))
        reportError("Parsing stopped!", sourceName, currentLine(&tokenizer));
}

namespace {

// Skips the rest of the current line; false when the text ended.
bool skipLine(VyBraceTokenizer* tokenizer) {
    while (tokenizer->next()) {
        // The tokenizer gives a null token at the end of a line, which is different from next
        // returning false at the end of the text.
        if (!tokenizer->token())
            return true;
    }
    return false;
}

// Skips a block whose "{" was just read, up to its closing "}", without parsing it; false when
// the text ended first.
bool skipBlock(VyBraceTokenizer* tokenizer) {
    int depth = 1;
    while (tokenizer->next()) {
        const char* token = tokenizer->token();
        if (!token)
            continue;
        // A ";" starts a comment, so braces in the rest of that line must not change the depth.
        if (token[0] == ';') {
            if (!skipLine(tokenizer))
                return false;
        } else if (token[0] == '{') {
            depth++;
        } else if (token[0] == '}' && --depth == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reads statements until the block's "}" (true) or the end of the text (false). It and
// parseParameters call each other: this one takes the command word, the other its parameters, and
// a "{" among those comes back here with nested set.
bool VyScriptContext::parseBlock(VyBraceTokenizer* tokenizer, VyScriptBlock* block, const char* sourceName, bool nested,
                                 bool atFront) {
    // A "}" that ended the last statement and now ends this block.
    bool closingPending = false;
    for (;;) {
        // When the last statement ended with "}", as in "{ play a }" on one line, that token is
        // still the current one. Reading on would lose it and leave the block open.
        if (!closingPending) {
            bool more;
            while ((more = tokenizer->next()) && !tokenizer->token()) {
            }
            if (!more) {
                if (nested)
                    reportError("Expected }", sourceName, currentLine(tokenizer));
                return false;
            }
        }
        closingPending = false;
        const char* token = tokenizer->token();
        if (token[0] == ';') {
            skipLine(tokenizer);
            continue;
        }
        if (token[0] == '}') {
            if (!nested)
                reportError("Found } without matching {", sourceName, currentLine(tokenizer));
            return true;
        }

        // The word is looked up without being added to the string table. Rows are matched by name
        // pointer, so a word that is not in the table cannot name a row.
        EInternedString word = findInternedString(token);
        const VyScriptCommandDescription* row = word ? findScriptCommand(word) : nullptr;
        VyScriptCommand* command = nullptr;
        if (row) {
            command = newCommand(row);
            if (row->kind != SCRIPT_COMMAND_INCLUDE) {
                if (atFront) {
                    // Each statement goes before those already in the block, so two statements
                    // parsed this way, a and then b, are stored as b, a. Nested blocks are parsed
                    // without atFront and keep their written order.
                    block->commands.insertAt(0);
                    block->commands[0] = command;
                } else {
                    block->commands.append(command);
                }
            }
        } else if (std::strcmp(token, "?") != 0 && std::strcmp(token, "on_completed") != 0) {
            // The parse goes on after an unknown word. Its parameters are read with a null
            // command, which drops the words but still parses the blocks, so that braces stay
            // matched. "?" and "on_completed" take the same path without a report.
            reportError("Unknown command", sourceName, currentLine(tokenizer));
        }
        // Taken before the parameters are read, because a block among them can move the tokenizer
        // many lines further. An error about an include then names the line of its statement.
        int line = currentLine(tokenizer);
        parseParameters(tokenizer, command, sourceName, &closingPending);
        if (row && row->kind == SCRIPT_COMMAND_INCLUDE)
            includeFile(command, block, sourceName, line);
    }
}

// Fills the command's slots from left to right until the line, a comment or the enclosing block
// ends the statement. False means that the text ended first. With a null command the tokens are
// read and nothing is stored.
bool VyScriptContext::parseParameters(VyBraceTokenizer* tokenizer, VyScriptCommand* command, const char* sourceName,
                                      bool* closedBlock) {
    const char* types = command ? command->description->types : "";
    int count = command ? command->parameterCount() : 0;
    int next = 0;
    for (;;) {
        if (!tokenizer->next())
            return false;
        const char* token = tokenizer->token();
        if (!token)
            return true;
        if (token[0] == '}') {
            *closedBlock = true;
            return true;
        }
        if (token[0] == ';')
            return skipLine(tokenizer);
        if (token[0] == '{') {
            // Each nested block is another round of recursion, so the limit bounds the stack. A
            // block beyond it is skipped by counting braces, and the statement goes on after its
            // "}".
            if (m_blockDepth >= SCRIPT_BLOCK_DEPTH_LIMIT) {
                reportError("Blocks nested too deeply", sourceName, currentLine(tokenizer));
                if (!skipBlock(tokenizer))
                    return false;
                continue;
            }
            VyScriptBlock* nestedBlock = newBlock();
            if (command) {
                int slot = next;
                // A block goes to the next block slot and leaves the slots between untouched. With
                // the letters "XXB", one word and then a block fill slots 0 and 2; slot 1 stays
                // empty and next becomes 3.
                while (slot < count && types[slot] != 'b' && types[slot] != 'B')
                    slot++;
                if (slot < count) {
                    command->parameters[slot].setPointer(vtBlock, nestedBlock);
                    if (types[slot] == 'B')
                        nestedBlock->locals = m_localTablePool.produce();
                    next = slot + 1;
                } else {
                    reportError("Block is not expected here", sourceName, currentLine(tokenizer));
                    next = count;
                }
            }
            m_blockDepth++;
            // The block is parsed even when no slot took it, so its own errors are reported and
            // the tokenizer ends up behind its "}".
            bool closed = parseBlock(tokenizer, nestedBlock, sourceName, true, false);
            m_blockDepth--;
            if (!closed)
                return false;
            continue;
        }
        if (!command)
            continue;
        if (next >= count) {
            reportError("Too many parameters", sourceName, currentLine(tokenizer));
            continue;
        }
        EValue& slot = command->parameters[next];
        EInternedString word = internString(token);
        // Under "X" the word stays a literal text. Under other letters the same text is marked as
        // a word, which linking binds later; includeFile reads its path from such a word before
        // that.
        if (types[next] == 'X') {
            slot.setText(word);
        } else {
            slot.setText(word);
            slot.type = vtWord;
        }
        next++;
    }
}

void VyScriptContext::includeFile(VyScriptCommand* command, VyScriptBlock* block, const char* sourceName, int line) {
    if (!command || command->parameterCount() < 1 || command->parameters[0].type != vtWord)
        return;
    const char* word = command->parameters[0].payload.text;
    char path[SCRIPT_PATH_LENGTH + 1];
    // A word with "/" is taken from data: "ui/menu.script" gives "data/ui/menu.script". A plain
    // "doors" gives "data/scripts/doors.script". With a dot, "doors.script" is sought in the
    // folder of the file being read, or as a common script when no file is.
    if (std::strchr(word, '/'))
        std::snprintf(path, sizeof(path), "data/%s", word);
    else if (m_includeStack.empty() || !std::strchr(word, '.'))
        std::snprintf(path, sizeof(path), "data/scripts/%s.script", word);
    else
        std::snprintf(path, sizeof(path), "%s/%s", m_includeStack.back(), word);
    // Loose files are also found under another letter case, so a cycle is recognised
    // whatever the case of its names.
    bool cycle = false;
    // Only files still being read count as a cycle. The same file may be included twice in a row,
    // since its path is popped when its first reading ends.
    for (const std::string& reading : m_readingPaths)
        cycle = cycle || strcasecmp(reading.c_str(), path) == 0;
    if (cycle || includeDepth() >= SCRIPT_INCLUDE_DEPTH_LIMIT) {
        char message[SCRIPT_ERROR_BUFFER_SIZE];
        std::snprintf(message, sizeof(message), cycle ? "Include cycle: %s" : "Include nested too deeply: %s", word);
        reportError(message, sourceName, line);
        return;
    }
    // The count runs on over the files a context loads. It starts again only for an include in
    // text given straight to parseText, when no file is being read.
    if (m_readingPaths.empty()) {
        m_includedFiles = 0;
        m_includeLimitReported = false;
    }
    if (++m_includedFiles > SCRIPT_INCLUDE_FILE_LIMIT) {
        // The limit is reported once until the count starts again; later includes are dropped
        // without a message, so one runaway script does not flood the log.
        if (!m_includeLimitReported) {
            char message[SCRIPT_ERROR_BUFFER_SIZE];
            std::snprintf(message, sizeof(message), "Includes past the limit of %d files: %s",
                          SCRIPT_INCLUDE_FILE_LIMIT, word);
            reportError(message, sourceName, line);
        }
        m_includeLimitReported = true;
        return;
    }
    loadScriptFile(path, block, word);
}

void VyScriptContext::reportError(const char* message, const char* sourceName, int line) {
    char text[SCRIPT_ERROR_BUFFER_SIZE];
    if (line >= 1)
        std::snprintf(text, sizeof(text), "Error in script %s, line %d: ", sourceName ? sourceName : "<console>", line);
    else
        std::snprintf(text, sizeof(text), "Error: ");
    // The prefix was itself cut to the buffer, so at least the ending zero's place is left for the
    // message. A line below 1 means that no place is known, and the source name is then left out.
    size_t used = std::strlen(text);
    // A message too long for the line is cut to fit.
    std::snprintf(text + used, sizeof(text) - used, "%s", message ? message : "");
    reportEngineMessage(text);
    if (host)
        host->scriptError = true;
}

void reportScriptError(VyScriptContext* context, const char* format, ...) {
    if (!context)
        return;
    // The formatted message is cut to 99 characters here, before reportError adds its prefix.
    char message[100];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    context->reportError(message);
}

// ---- Link and initialisation -----------------------------------------------------------

namespace {

// The content's active scene, mirrored into the root script's "##active_scene".
void setActiveScene(VyScriptHost* host, VyScene* active) {
    host->setActiveScene(active);
    VyScriptContext* root = host->rootScriptContext();
    VyScriptVariable* mirror = root ? root->findOrCreateVariable("##active_scene") : nullptr;
    if (mirror && mirror->value)
        mirror->value->setPointer(vtScene, active);
}

}  // namespace

void VyScriptContext::makeSceneCurrent() {
    if (!host)
        return;
    // Scripts that run now (init blocks) read the scene and its parents through the globals,
    // as they would while the scene is shown.
    setActiveScene(host, scene);
    // A scene with a parent makes the parent the main scene while it stays the active one itself;
    // a scene without a parent is both.
    VyScene* parent = scene ? host->sceneInfo(scene).parent : nullptr;
    host->setMainScene(parent ? parent : scene);
}

// Sets both to null and does not bring back what was set before makeSceneCurrent, so a caller that
// needs an earlier scene has to set it again.
void VyScriptContext::clearCurrentScene() {
    if (!host)
        return;
    setActiveScene(host, nullptr);
    host->setMainScene(nullptr);
}

void VyScriptContext::link() {
    makeSceneCurrent();
    // Sees only the commands that are in the block by now, so the scripts must be loaded. The
    // whole block is linked before the first declaration is compiled.
    topLevelBlock.linkCommands(this);
    topLevelBlock.compileDeclarations(this, nullptr);
    clearCurrentScene();
}

void VyScriptContext::runInitBlocks() {
    makeSceneCurrent();
    // An init block that calls into another scene's script must not have this scene restarted
    // under it: the blocks would go on in the freed context.
    {
        VyScriptRunning running(this);
        topLevelBlock.runInitBlocks(this);
    }
    clearCurrentScene();
    // Every task follows the scene's task-state record of its name, when there is one.
    for (VyScriptTask* task : tasks) {
        if (task)
            task->taskInfo = scene && host ? host->findTaskInfo(scene, task->name) : nullptr;
    }
}

// ---- Cross-scene function references ---------------------------------------------------

void VyScriptContext::detachFunctionReferences(VyScriptBlock* block, VyScene* referringScene) {
    detachReferencesIn(block, referringScene, 0, false);
}

void VyScriptContext::detachOwnFunctionReferences(VyScriptBlock* block, VyScene* referringScene) {
    detachReferencesIn(block, referringScene, 0, true);
}

// Called on the context of the scene that is going, with a block that belongs to referringScene.
// It goes down through nested blocks, up to 1000 levels, and hands the other slots to
// detachReference. With ownScene only references to this very scene are cut, otherwise those to
// any scene under the same root.
void VyScriptContext::detachReferencesIn(VyScriptBlock* block, VyScene* referringScene, int depth, bool ownScene) {
    if (!block || !referringScene || !scene || !host || depth > 1000)
        return;
    VyScene* unloadingRoot = host->rootSceneOf(scene);
    for (VyScriptCommand* command : block->commands) {
        if (!command)
            continue;
        for (int i = 0; i < command->parameterCount(); i++) {
            EValue& slot = command->parameters[i];
            if (slot.type == vtBlock)
                detachReferencesIn(static_cast<VyScriptBlock*>(slot.payload.pointer), referringScene, depth + 1,
                                   ownScene);
            else
                detachReference(&slot, referringScene, unloadingRoot, ownScene);
        }
    }
}

void VyScriptContext::detachReference(EValue* slot, VyScene* referringScene, VyScene* unloadingRoot, bool ownScene) {
    // The null test also serves the call for an indexing's second part, which is held by pointer
    // and may be absent.
    if (!slot || !slot->payload.pointer)
        return;
    // Indexings and properties hold their parts as values of their own, which may name the
    // other scene's records too.
    if (slot->type == vtIndexing) {
        auto* indexing = static_cast<EValueIndexing*>(slot->payload.pointer);
        detachReference(&indexing->base, referringScene, unloadingRoot, ownScene);
        detachReference(&indexing->first, referringScene, unloadingRoot, ownScene);
        detachReference(indexing->second, referringScene, unloadingRoot, ownScene);
        return;
    }
    if (slot->type == vtProperty) {
        detachReference(&static_cast<EValueProperty*>(slot->payload.pointer)->owner, referringScene, unloadingRoot,
                        ownScene);
        return;
    }
    // An object that has already ended has nothing left to read its scene and name from.
    if (slot->namesEndedObject())
        return;
    VyScene* owner = nullptr;
    EInternedString name = nullptr;
    switch (slot->type) {
    case vtFunction: {
        auto* function = static_cast<VyScriptFunction*>(slot->payload.pointer);
        owner = function->context ? function->context->scene : nullptr;
        name = function->name;
        break;
    }
    case vtTask: {
        auto* task = static_cast<VyScriptTask*>(slot->payload.pointer);
        owner = task->context ? task->context->scene : nullptr;
        name = task->name;
        break;
    }
    case vtSignal: {
        auto* signal = static_cast<VyScriptSignal*>(slot->payload.pointer);
        owner = signal->context ? signal->context->scene : nullptr;
        name = signal->name;
        break;
    }
    case vtVariable: {
        auto* variable = static_cast<VyScriptVariable*>(slot->payload.pointer);
        owner = variable->owner ? variable->owner->scene : nullptr;
        name = variable->name;
        break;
    }
    case vtElement: {
        auto* element = static_cast<ESceneElement*>(slot->payload.pointer);
        owner = host->elementScene(element);
        name = host->elementName(element);
        break;
    }
    case vtGroup: {
        auto* group = static_cast<ESceneGroup*>(slot->payload.pointer);
        owner = host->groupScene(group);
        name = host->groupName(group);
        break;
    }
    default: return;
    }
    if (!owner || !name || (ownScene ? owner != scene : host->rootSceneOf(owner) != unloadingRoot))
        return;
    // The link keeps the slot's address, so the slot must stay where it is until the link is used
    // or cleared. Scene, name and type are all that is needed to find the thing again.
    auto* link = new VyScriptReferenceLink{slot, owner, name, slot->type};
    host->referenceLinksOf(referringScene)->append(link);
    // The slot holds the number 0 from here on, so nothing reaches the old record through it. The
    // link has to be made first, because it takes the type from the slot.
    slot->setNumber(0.0f);
}

void VyScriptContext::rebindFunctionReferences() {
    if (!host || !scene)
        return;
    for (VyScene* other : host->sceneList()) {
        if (!other)
            continue;
        EArray<VyScriptReferenceLink*>& links = *host->referenceLinksOf(other);
        for (int i = links.count() - 1; i >= 0; i--) {
            VyScriptReferenceLink* link = links[i];
            // Links are matched by the scene's address, so a link is filled only when the same
            // scene object has a context again. Links to other scenes stay listed.
            if (!link || link->scene != scene)
                continue;
            switch (link->kind) {
            // Tasks, signals, variables and functions are created when the new context does not
            // have them yet, and a later declaration of that name finds the same record. Elements
            // and groups are only looked up in the scene, so they must exist by now.
            case vtTask: link->slot->setPointer(vtTask, findOrCreateTask(link->name)); break;
            case vtSignal: link->slot->setPointer(vtSignal, findOrCreateSignal(link->name)); break;
            case vtVariable: link->slot->setPointer(vtVariable, findOrCreateVariable(link->name)); break;
            case vtElement: link->slot->setPointer(vtElement, host->findElement(scene, link->name)); break;
            case vtGroup: link->slot->setPointer(vtGroup, host->findGroup(scene, link->name)); break;
            default: link->slot->setPointer(vtFunction, findOrCreateFunction(link->name)); break;
            }
            links.remove(link);
            delete link;
        }
    }
}
