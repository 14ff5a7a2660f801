#include "source/game/hints/ETaskInfo.h"

#include "source/SceneObjects/scenes/VyScene.h"

int ETaskInfo::getTaskType() const {
    if (!scene)
        return 1;
    return scene->parentScene ? 2 : 3;
}

void ETaskInfo::setStateDigit(int position, int state) {
    if (position < 0 || position >= TASK_INFO_STATE_LIMIT || position >= static_cast<int>(states.size()))
        return;
    states[static_cast<size_t>(position)] = static_cast<char>('0' + state);
}
