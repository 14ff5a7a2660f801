// The saved state of tasks, in the binary stream and in the XML archive.
#include "source/SceneObjects/ESceneElement.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"

namespace {

// Stream versions from which the fields exist.
constexpr std::int32_t TASK_STATE_SINCE = 10;
constexpr std::int32_t TASK_COMPLETED_SINCE = 18;
constexpr std::int32_t TASK_ENABLED_SINCE = 37;

// A state read from a save; anything outside the six states is damage.
bool isTaskState(std::int32_t state) {
    return state >= TASK_INITIAL && state <= TASK_SETTLED;
}

}  // namespace

bool VyScriptTask::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    if (stream->version < TASK_STATE_SINCE)
        return true;
    const bool writing = stream->isWriting();
    std::int32_t saved = savedState();
    if (!stream->serializeInt(saved))
        return false;
    if (!writing) {
        if (!isTaskState(saved))
            return false;
        setState(saved);
    }
    if (stream->version >= TASK_COMPLETED_SINCE && !stream->serializeValue(isCompletedValue))
        return false;
    if (stream->version >= TASK_ENABLED_SINCE && !stream->serializeValue(isEnabledValue))
        return false;
    std::int32_t count = subTasks.count();
    if (!stream->serializeInt(count) || count < 0)
        return false;
    for (int i = 0; i < count; i++) {
        VyScriptTask* sub = writing ? subTasks[i] : nullptr;
        ESceneElement* subElement = sub ? sub->element : nullptr;
        std::int32_t subState = sub ? sub->savedState() : 0;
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
