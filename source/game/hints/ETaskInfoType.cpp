#include "source/game/hints/ETaskInfoType.h"

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/ETaskInfo.h"

int getTaskType(const ETaskInfo& record) {
    if (!record.scene)
        return 1;
    return record.scene->parentScene ? 2 : 3;
}
