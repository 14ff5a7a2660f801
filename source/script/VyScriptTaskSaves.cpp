// The saved state of tasks, in the binary stream and in the XML archive, and of script
// variables in the XML archive.
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"

namespace {

// Stream versions from which the fields exist.
constexpr std::int32_t TASK_STATE_SINCE = 10;
// Later fields are gated one by one: a stream of version 20 holds the state and the completed
// value, but no enabled value.
constexpr std::int32_t TASK_COMPLETED_SINCE = 18;
constexpr std::int32_t TASK_ENABLED_SINCE = 37;

// A state read from a save; anything outside the six states is damage.
bool isTaskState(std::int32_t state) {
    // One range test is enough only while the state constants stay contiguous, with TASK_INITIAL
    // lowest and TASK_SETTLED highest.
    return state >= TASK_INITIAL && state <= TASK_SETTLED;
}

}  // namespace

// One sequence of calls serves both directions, so the order here is the stream's layout. A false
// return on reading does not undo values already applied.
bool VyScriptTask::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    // Such a stream holds nothing for the task, so nothing is consumed and the task keeps its
    // present state.
    if (stream->version < TASK_STATE_SINCE)
        return true;
    const bool writing = stream->isWriting();
    std::int32_t saved = savedState();
    if (!stream->serializeInt(saved))
        return false;
    if (!writing) {
        if (!isTaskState(saved))
            return false;
        // This comes before the two values below because setState derives the enabled value, and
        // on TASK_COMPLETED the completed one. Values held by the stream then overwrite the
        // derived ones; in older streams the derived ones stand.
        setState(saved);
    }
    if (stream->version >= TASK_COMPLETED_SINCE && !stream->serializeValue(isCompletedValue))
        return false;
    if (stream->version >= TASK_ENABLED_SINCE && !stream->serializeValue(isEnabledValue))
        return false;
    std::int32_t count = subTasks.count();
    if (!stream->serializeInt(count) || count < 0)
        return false;
    // An empty slot is still written, as a null element and 0, because the reader expects exactly
    // as many pairs as the count says.
    for (int i = 0; i < count; i++) {
        VyScriptTask* sub = writing ? subTasks[i] : nullptr;
        ESceneElement* subElement = sub ? sub->element : nullptr;
        std::int32_t subState = sub ? sub->savedState() : 0;
        // Both halves of the pair are consumed before either is judged, so skipping a vanished
        // element leaves the stream at the next pair.
        if (!stream->serializeElementRef(subElement) || !stream->serializeInt(subState))
            return false;
        if (writing)
            continue;
        if (!isTaskState(subState))
            return false;
        // An element that no longer exists has no sub-task to take the state.
        if (subElement)
            findOrCreateSubTask(subElement)->setState(subState);
    }
    return true;
}

// The archive works at its currentNode, a cursor that is moved into child nodes and set back to
// the task's node. Unlike the binary form, a missing or invalid entry is passed over and the rest
// still loads.
bool VyScriptTask::serializeXml(VySaveArchive* archive) {
    if (!archive || !archive->currentNode)
        return false;
    VySaveNode node = archive->currentNode;
    if (archive->isWriting()) {
        std::int32_t saved = savedState();
        archive->serializeInt(saved, "StateValue");
        archive->serializeValue(isCompletedValue, "_IsCompletedValue");
        archive->serializeValue(isEnabledValue, "_IsEnabledValue");
        VySaveNode subTasksNode = node.append_child("SUB_TASKS");
        for (VyScriptTask* sub : subTasks) {
            if (!sub)
                continue;
            // Moving the cursor puts Element and State under this SubTask instead of the task's
            // own node.
            archive->currentNode = subTasksNode.append_child("SubTask");
            ESceneElement* subElement = sub->element;
            std::int32_t subState = sub->savedState();
            archive->serializeElementRef(subElement, "Element");
            archive->serializeInt(subState, "State");
        }
        VySaveNode propertiesNode = node.append_child("PROPERTIES");
        for (ENamedValue* entry : properties.entries()) {
            // Task-functions are part of the script, not of its state.
            if (!entry || entry->value.type == vtFunction)
                continue;
            archive->currentNode = propertiesNode.append_child("PROPERTY");
            EInternedString propertyName = entry->name;
            archive->serializeString(propertyName, "PropertyName");
            archive->serializeValue(entry->value, "PropertyValue");
        }
        archive->currentNode = node;
        return true;
    }
    if (archive->enterChild("StateValue")) {
        // -1 stands for nothing read, so a failed read does not change the state.
        std::int32_t saved = -1;
        archive->serializeInt(saved);
        archive->currentNode = node;
        if (isTaskState(saved))
            setState(saved);
    }
    if (archive->enterChild("_IsCompletedValue")) {
        archive->serializeValue(isCompletedValue);
        archive->currentNode = node;
    }
    if (archive->enterChild("_IsEnabledValue")) {
        archive->serializeValue(isEnabledValue);
        archive->currentNode = node;
    }
    // Without a SUB_TASKS node, pugixml returns a null node and the loop does not run.
    for (pugi::xml_node sub = node.child("SUB_TASKS").child("SubTask"); sub; sub = sub.next_sibling("SubTask")) {
        ESceneElement* subElement = nullptr;
        std::int32_t subState = -1;
        archive->currentNode = sub;
        if (archive->enterChild("Element"))
            archive->serializeElementRef(subElement);
        // Entering Element moved the cursor down, and State is its sibling.
        archive->currentNode = sub;
        if (archive->enterChild("State"))
            archive->serializeInt(subState);
        // The task's own state is already restored here, since a newly made sub-task starts with
        // it before taking its saved one.
        if (subElement && isTaskState(subState))
            findOrCreateSubTask(subElement)->setState(subState);
    }
    for (pugi::xml_node property = node.child("PROPERTIES").child("PROPERTY"); property;
         property = property.next_sibling("PROPERTY")) {
        EInternedString propertyName = nullptr;
        archive->currentNode = property;
        if (archive->enterChild("PropertyName"))
            archive->serializeString(propertyName);
        archive->currentNode = property;
        if (!propertyName || !archive->enterChild("PropertyValue"))
            continue;
        // A property the task does not have yet is added.
        if (ENamedValue* entry = properties.findOrAdd(propertyName, true))
            archive->serializeValue(entry->value);
    }
    // The loops above leave the cursor inside their last entry, so the caller gets its node back
    // here.
    archive->currentNode = node;
    return true;
}

// A missing value node leaves the variable as it was and still counts as success.
bool VyScriptVariable::serializeXml(VySaveArchive* archive) {
    if (!archive || !archive->currentNode)
        return false;
    if (archive->isWriting()) {
        archive->serializeValueRef(value, "value");
        return true;
    }
    if (archive->enterChild("value"))
        archive->serializeValueRef(value, "value");
    return true;
}
