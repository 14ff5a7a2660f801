// A scene's state in saves, in both forms: the elements scripts or effects changed (each
// writes its own state), their custom properties, the script's saved variables, its tasks
// with their properties, its pending signals and the groups whose membership changed; and the
// flush of pending timed actions that comes before a save.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <unordered_set>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VySavedElementIndex.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "platform/system/KSystem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveSerializer.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// Stream versions from which variables carry their values.
constexpr std::int32_t VARIABLE_VALUES_SINCE = 10;
// The smallest record a group member takes in the stream: its name's length.
constexpr std::int64_t MEMBER_RECORD_BYTES = 5;
// Distances at or beyond this are never chosen by the flush.
constexpr double FLUSH_DISTANCE_LIMIT = 9999999.0;

const char CROP_PREFIX[] = "crop_";
const char MASK_PREFIX[] = "mask_";

bool isCropGroup(const ESceneGroup* group) {
    return group && group->name && std::strncmp(group->name, CROP_PREFIX, sizeof(CROP_PREFIX) - 1) == 0;
}

bool isMaskGroup(const ESceneGroup* group) {
    return group && group->name && std::strncmp(group->name, MASK_PREFIX, sizeof(MASK_PREFIX) - 1) == 0;
}

// Variables bound to elements and a few engine variables are not saved, nor a variable that
// holds one of the script's hashed functions.
bool isSavedVariable(const VyScriptVariable* variable) {
    if (!variable || !variable->saved || !variable->name)
        return false;
    const EValue* value = variable->value;
    if (value && value->type == vtFunction) {
        const auto* function = static_cast<const VyScriptFunction*>(value->payload.pointer);
        if (function && function->name && std::strncmp(function->name, "__hash__", 8) == 0)
            return false;
    }
    return true;
}

bool isPendingSignal(const VyScriptSignal* signal) {
    return signal && signal->name && (signal->countdown > 0 || signal->firePending);
}

// Task-functions are part of the script, not of its state.
bool isSavedProperty(const ENamedValue* entry) {
    return entry && entry->name && entry->value.type != vtFunction;
}

// A group's members are emptied before a save's members are put in; the members of a "crop_"
// or "mask_" group lose the crop or mask element the group gave them, as a script's removal
// takes it (a member the script took out before the save stays unmasked after the load).
void clearGroupForRead(ESceneGroup* group) {
    const bool crop = isCropGroup(group);
    const bool mask = isMaskGroup(group);
    for (ESceneElement* member : group->members) {
        if (member && crop)
            member->cropElement = nullptr;
        else if (member && mask)
            member->maskElement = nullptr;
    }
    group->members.removeAll();
    group->changed = true;
}

void addGroupMember(VyScene* scene, ESceneGroup* group, ESceneElement* element) {
    if (!group || !element)
        return;
    group->members.append(element);
    if (isCropGroup(group)) {
        element->cropElement = scene->findElement(group->name);
    } else if (isMaskGroup(group)) {
        // The group's element masks only with a picture, as when the scene was set up.
        ESceneElement* mask = scene->findElement(group->name);
        if (mask && mask->picture) {
            mask->maskSource = true;
            element->maskElement = mask;
        }
    }
}

// A save holds every signal that was pending when it was made, so the signals a fresh boot
// raised (a hidden-object scene's "ho_init") are pending no more once a save is read: otherwise
// their handlers would run again over the loaded state.
void settleSignalsForRead(VyScriptContext* context) {
    if (!context)
        return;
    for (VyScriptSignal* signal : context->signals) {
        if (!signal)
            continue;
        signal->countdown = 0;
        signal->firePending = false;
    }
}

// A signal's saved state through either form.
bool serializeSignal(VySaveSerializer& out, VyScriptSignal* signal) {
    return out.field("FireTimeout", signal->countdown) && out.flag("NextIsFired", signal->firePending);
}

}  // namespace

bool VyScene::isSavedElement(const ESceneElement* element) {
    if (!element || !element->savedState)
        return false;
    const EValue& noSerialize = element->noSerializeValue;
    return !(noSerialize.type == vtNumber && noSerialize.payload.number != 0.0f);
}

// ---- Binary ---------------------------------------------------------------------------------

namespace {

bool writeTag(VySaveStream* stream, char tag) {
    std::uint8_t byte = static_cast<std::uint8_t>(tag);
    return stream->serializeByte(byte);
}

bool writeNamedValue(VySaveStream* stream, char tag, EInternedString name, EValue& value) {
    return writeTag(stream, tag) && stream->serializeString(name) && stream->serializeValue(value);
}

// Asks for what a write reaches through an element's pointers: the bytes of its name and of its
// text, and the list of its custom properties. The element's own lines must be cached already
// (asked for a while before with prefetchSavedState).
void prefetchWrittenTexts(const ESceneElement* element) {
    if (element->name)
        __builtin_prefetch(element->name);
    if (element->textValue.type == vtText && element->textValue.payload.text)
        __builtin_prefetch(element->textValue.payload.text);
    __builtin_prefetch(element->customProperties.entries().data());
}

}  // namespace

bool VyScene::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    VyScriptContext* context = scriptContext;
    if (stream->isWriting()) {
        EInternedString name = fullName;
        if (!writeTag(stream, 'S') || !stream->serializeString(name))
            return false;
        const int count = elements.count();
        // The elements lie apart in memory and a save meets them cold: their saved fields are
        // asked for several elements ahead, so that many misses are in flight at once, and
        // what their pointers lead to (texts, the property list) once those fields are there.
        constexpr int FIELDS_AHEAD = 6;
        constexpr int TEXTS_AHEAD = 3;
        for (int i = 0; i < count && i < FIELDS_AHEAD; i++) {
            if (elements[i])
                elements[i]->prefetchSavedState();
        }
        for (int i = 0; i < count; i++) {
            ESceneElement* element = elements[i];
            if (i + FIELDS_AHEAD < count && elements[i + FIELDS_AHEAD])
                elements[i + FIELDS_AHEAD]->prefetchSavedState();
            if (i + TEXTS_AHEAD < count && elements[i + TEXTS_AHEAD])
                prefetchWrittenTexts(elements[i + TEXTS_AHEAD]);
            if (i + 1 < count && elements[i + 1])
                elements[i + 1]->prefetchCustomProperties();
            if (!isSavedElement(element))
                continue;
            EInternedString elementName = element->name;
            if (!writeTag(stream, 'E') || !stream->serializeString(elementName) || !element->serializeBinary(stream))
                return false;
            for (ENamedValue* property : element->customProperties.entries()) {
                if (property && !writeNamedValue(stream, 'R', property->name, property->value))
                    return false;
            }
        }
        if (context) {
            for (VyScriptVariable* variable : context->variables) {
                if (!isSavedVariable(variable))
                    continue;
                EValue none;
                EValue& value = variable->value ? *variable->value : none;
                EInternedString variableName = variable->name;
                if (!writeTag(stream, 'V') || !stream->serializeString(variableName))
                    return false;
                if (stream->version >= VARIABLE_VALUES_SINCE && !stream->serializeValue(value))
                    return false;
            }
            for (VyScriptTask* task : context->tasks) {
                if (!task || !task->name)
                    continue;
                EInternedString taskName = task->name;
                if (!writeTag(stream, 'T') || !stream->serializeString(taskName) || !task->serializeBinary(stream))
                    return false;
                for (ENamedValue* property : task->properties.entries()) {
                    if (isSavedProperty(property) && !writeNamedValue(stream, 'P', property->name, property->value))
                        return false;
                }
            }
            for (VyScriptSignal* signal : context->signals) {
                if (!isPendingSignal(signal))
                    continue;
                EInternedString signalName = signal->name;
                VyStreamSerializer out(*stream);
                if (!writeTag(stream, 'A') || !stream->serializeString(signalName) || !serializeSignal(out, signal))
                    return false;
            }
        }
        for (ESceneGroup* group : groups) {
            if (!group || !group->changed)
                continue;
            EInternedString groupName = group->name;
            std::int32_t count = group->members.count();
            if (!writeTag(stream, 'G') || !stream->serializeString(groupName) || !stream->serializeInt(count))
                return false;
            for (ESceneElement* member : group->members) {
                EInternedString memberName = member ? member->name : nullptr;
                if (!stream->serializeString(memberName))
                    return false;
            }
        }
        return writeTag(stream, 'X');
    }

    if (!stream->isReading())
        return true;
    ESceneElement* currentElement = nullptr;
    VyScriptTask* currentTask = nullptr;
    // The content's index of this scene when the read keeps one (element references reach it
    // too), else one of its own.
    VySavedElementIndex ownIndex(this);
    auto* indexes = dynamic_cast<VySavedElementIndexes*>(stream->readCache());
    VySavedElementIndex& index = indexes ? indexes->of(this) : ownIndex;
    settleSignalsForRead(context);
    for (;;) {
        std::uint8_t tag = 0;
        EInternedString name = nullptr;
        if (!stream->serializeByte(tag))
            return false;
        if (tag == 'X')
            return true;
        if (!stream->serializeString(name))
            return false;
        switch (tag) {
        case 'E': {
            // The lines of this element were asked for with the element before it; the next
            // one's are asked for now, to arrive while this one is read.
            ESceneElement* following = nullptr;
            currentElement = index.find(name, following);
            if (!currentElement)
                return false;
            if (following)
                following->prefetchSavedState();
            __builtin_prefetch(currentElement->customProperties.entries().data());
            if (!currentElement->serializeBinary(stream))
                return false;
            currentElement->prefetchCustomProperties();
            break;
        }
        case 'R': {
            // A property before any element has no element to go to: the save is damaged.
            ENamedValue* property =
                currentElement && name ? currentElement->customProperties.findOrAdd(name, true) : nullptr;
            if (!property || !stream->serializeValue(property->value))
                return false;
            break;
        }
        case 'V': {
            VyScriptVariable* variable = context && name ? context->findOrCreateInternedVariable(name) : nullptr;
            if (!variable)
                return false;
            if (stream->version >= VARIABLE_VALUES_SINCE) {
                EValue scratch;
                if (!stream->serializeValue(variable->value ? *variable->value : scratch))
                    return false;
            }
            break;
        }
        case 'T':
            currentTask = context && name ? context->findOrCreateTask(name) : nullptr;
            if (!currentTask || !currentTask->serializeBinary(stream))
                return false;
            break;
        case 'P': {
            ENamedValue* property = currentTask && name ? currentTask->properties.findOrAdd(name, true) : nullptr;
            if (!property || !stream->serializeValue(property->value))
                return false;
            break;
        }
        case 'A': {
            VyScriptSignal* signal = context && name ? context->findOrCreateSignal(name) : nullptr;
            if (!signal)
                return false;
            VyStreamSerializer out(*stream);
            if (!serializeSignal(out, signal))
                return false;
            break;
        }
        case 'G': {
            ESceneGroup* group = name ? findGroup(name) : nullptr;
            std::int32_t count = 0;
            if (!stream->serializeInt(count))
                return false;
            // A count the rest of the file cannot hold is damage, refused before anything grows.
            if (count < 0 || count > stream->remainingBytes() / MEMBER_RECORD_BYTES)
                return false;
            if (group)
                clearGroupForRead(group);
            for (std::int32_t i = 0; i < count; i++) {
                EInternedString memberName = nullptr;
                if (!stream->serializeString(memberName))
                    return false;
                if (group && memberName)
                    addGroupMember(this, group, index.find(memberName));
            }
            break;
        }
        default: logMessage("Unknown serialization type"); return false;
        }
    }
}

// ---- XML ------------------------------------------------------------------------------------

bool VyScene::serializeXml(VySaveArchive* archive) {
    if (!archive || !archive->currentNode)
        return true;
    VyArchiveSerializer out(*archive);
    VyScriptContext* context = scriptContext;
    if (archive->isWriting()) {
        archive->appendChild("ELEMENTS");
        for (ESceneElement* element : elements) {
            if (isSavedElement(element))
                archive->serializeElement(*element);
        }
        archive->leaveChild();
        archive->appendChild("VARS");
        if (context) {
            for (VyScriptVariable* variable : context->variables) {
                if (isSavedVariable(variable))
                    archive->serializeVariable(*variable);
            }
        }
        archive->leaveChild();
        archive->appendChild("TASKS");
        if (context) {
            for (VyScriptTask* task : context->tasks) {
                if (task && task->name)
                    archive->serializeTask(*task);
            }
        }
        archive->leaveChild();
        archive->appendChild("SIGNALS");
        if (context) {
            for (VyScriptSignal* signal : context->signals) {
                if (!isPendingSignal(signal))
                    continue;
                archive->appendChild("Signal", "Name", signal->name);
                serializeSignal(out, signal);
                archive->leaveChild();
            }
        }
        archive->leaveChild();
        archive->appendChild("GROUPS");
        for (ESceneGroup* group : groups) {
            if (!group || !group->changed)
                continue;
            archive->appendChild("Group", "Name", group->name);
            for (ESceneElement* member : group->members) {
                ESceneElement* written = member;
                archive->serializeElementRef(written);
            }
            archive->leaveChild();
        }
        archive->leaveChild();
        return true;
    }

    if (archive->enterChild("ELEMENTS")) {
        archive->forEachChild(nullptr, [&] {
            EInternedString name = archive->attributeName("name");
            if (ESceneElement* element = name ? findElement(name) : nullptr)
                element->serializeXml(archive);
        });
        archive->leaveChild();
    }
    if (archive->enterChild("VARS")) {
        archive->forEachChild(nullptr, [&] {
            EInternedString name = archive->attributeName("name");
            if (VyScriptVariable* variable = context && name ? context->findOrCreateInternedVariable(name) : nullptr)
                variable->serializeXml(archive);
        });
        archive->leaveChild();
    }
    if (archive->enterChild("TASKS")) {
        archive->forEachChild(nullptr, [&] {
            EInternedString name = archive->attributeName("name");
            if (VyScriptTask* task = context && name ? context->findOrCreateTask(name) : nullptr)
                task->serializeXml(archive);
        });
        archive->leaveChild();
    }
    if (archive->enterChild("SIGNALS")) {
        settleSignalsForRead(context);
        archive->forEachChild(nullptr, [&] {
            EInternedString name = archive->attributeName("Name");
            if (VyScriptSignal* signal = context && name ? context->findOrCreateSignal(name) : nullptr)
                serializeSignal(out, signal);
        });
        archive->leaveChild();
    }
    if (archive->enterChild("GROUPS")) {
        archive->forEachChild(nullptr, [&] {
            EInternedString name = archive->attributeName("Name");
            ESceneGroup* group = name ? findGroup(name) : nullptr;
            if (!group)
                return;
            clearGroupForRead(group);
            archive->forEachChild(nullptr, [&] {
                ESceneElement* member = nullptr;
                archive->serializeElementRef(member);
                addGroupMember(this, group, member);
            });
        });
        archive->leaveChild();
    }
    return true;
}

// ---- Pending actions --------------------------------------------------------------------------

bool VyScene::hasPendingElementActions() {
    for (ESceneElement* element : elements) {
        if (element && (element->framesDoneClosure || element->afterAnimateClosure || element->fadeClosure))
            return true;
    }
    return false;
}

int VyScene::flushPendingActions() {
    VyScriptContext* context = scriptContext;
    // The actions pending now; nothing queued while they run is run by this flush, so a
    // closure that queues itself again cannot keep a save from ending.
    std::unordered_set<const VyScriptClosure*> pending;
    if (context) {
        for (VyScriptClosure* closure : context->delayedClosures) {
            if (closure)
                pending.insert(closure);
        }
    }
    for (ESceneElement* element : elements) {
        if (!element)
            continue;
        if (element->framesDoneClosure)
            pending.insert(element->framesDoneClosure);
        if (element->fadeClosure)
            pending.insert(element->fadeClosure);
    }
    int runs = 0;
    // Every pass, the first too, ends the fades that have no end closure, so a flush with
    // nothing else pending still leaves no element half faded; the passes stop when no
    // pending action is left to choose.
    for (;;) {
        enum { NONE, DELAYED, FRAMES, FADE } kind = NONE;
        double best = FLUSH_DISTANCE_LIMIT;
        int delayedIndex = -1;
        ESceneElement* chosen = nullptr;
        if (context) {
            for (int i = context->delayedClosures.count() - 1; i >= 0; i--) {
                VyScriptClosure* closure = context->delayedClosures[i];
                if (closure && pending.count(closure) && closure->delay < best) {
                    best = closure->delay;
                    kind = DELAYED;
                    delayedIndex = i;
                }
            }
        }
        for (ESceneElement* element : elements) {
            if (!element)
                continue;
            // A fade without an end closure finishes on the spot.
            if (element->fadeTotal > 0 && !element->fadeClosure)
                element->finishFade();
            if (element->framesDoneClosure && pending.count(element->framesDoneClosure)) {
                const double distance =
                    std::trunc(std::fabs(static_cast<double>(element->frameTime) - element->frameTo));
                if (distance < best) {
                    best = distance;
                    kind = FRAMES;
                    chosen = element;
                }
            }
            if (element->fadeClosure && pending.count(element->fadeClosure)) {
                const double distance = std::fabs(static_cast<double>(element->fadeTotal) - element->fadeCurrent);
                if (distance < best) {
                    best = distance;
                    kind = FADE;
                    chosen = element;
                }
            }
        }
        if (kind == NONE)
            break;
        runs++;
        if (kind == DELAYED) {
            VyScriptClosure* closure = context->delayedClosures[delayedIndex];
            context->delayedClosures.removeAtFast(delayedIndex);
            pending.erase(closure);
            closure->run();
            delete closure;
        } else if (kind == FRAMES) {
            VyScriptClosure* closure = chosen->framesDoneClosure;
            chosen->framesDoneClosure = nullptr;
            pending.erase(closure);
            closure->run();
            delete closure;
        } else {
            // The fade ends now; its closure joins the delayed list and runs in a later pass of
            // this flush (it stays among the pending actions).
            VyScriptClosure* closure = chosen->fadeClosure;
            chosen->fadeClosure = nullptr;
            chosen->fadeCurrent = 0;
            chosen->fadeTotal = 0;
            if (!chosen->fadeIn)
                chosen->visible = false;
            closure->delay = 0;
            if (context)
                context->delayedClosures.append(closure);
            else {
                pending.erase(closure);
                delete closure;
            }
        }
    }
    return runs;
}
