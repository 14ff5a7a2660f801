#include "source/game/hints/VyTaskRecordSearch.h"

#include <cmath>
#include <cstring>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/ETaskInfo.h"

namespace {

int nearest(const EValue& value) {
    return value.type == vtNumber ? truncateToInt(std::round(value.payload.number)) : 0;
}

bool itemReady(VyInventoryItemBase* base) {
    auto* item = dynamic_cast<VyInventoryItem*>(base);
    if (!item || !item->isPicked() || item->isUsed())
        return false;
    return nearest(item->count) == nearest(item->maxCount);
}

// Hidden-object tasks lead into a scene whose game says by itself whether work is left.
bool isHiddenObjectTask(const char* name) {
    if (!name)
        return false;
    return std::strcmp(name, "ho") == 0 || std::strncmp(name, "ho_", 3) == 0 || std::strncmp(name, "mho", 3) == 0;
}

bool hiddenObjectFinished(VyScene* scene) {
    auto* ho = dynamic_cast<VySceneHo*>(scene);
    return ho && ho->finished;
}

// The work found is kept unless the result already holds work as near or nearer.
void takeResult(VyTaskSearchResult& result, VyScene* scene, int depth, const ETaskInfo* record) {
    if (result.scene && depth >= result.depth)
        return;
    result.scene = scene;
    result.depth = depth;
    if (record) {
        result.deepSceneName = scene->fullName;
        result.deepTaskName = record->name;
    }
}

}  // namespace

int firstTaskRecordPosition(const ETaskInfo& record) {
    return record.states.size() >= 2 ? 1 : 0;
}

bool taskRecordOffersWork(const ETaskInfo& record, int position) {
    if (position < 0 || position >= static_cast<int>(record.states.size()))
        return false;
    const size_t at = static_cast<size_t>(position);
    if (record.states[at] != '2')
        return false;
    if (at < record.noHintMask.size() && record.noHintMask[at] != '0')
        return false;
    if (record.items.isEmpty())
        return true;
    for (VyInventoryItemBase* item : record.items) {
        if (itemReady(item))
            return true;
    }
    return false;
}

VyTaskRecordSearch::VyTaskRecordSearch(std::int32_t* searchCounter) : stamp(searchCounter ? ++*searchCounter : 0) {}

void VyTaskRecordSearch::searchScene(VyTaskSearchResult& result, VyScene* scene, int depth, bool shallow) {
    if (!scene || scene->taskSearchStamp == stamp)
        return;
    scene->taskSearchStamp = stamp;
    if (result.scene && depth + 1 >= result.depth)
        return;
    if (scene->skipStarted) {
        takeResult(result, scene, depth + 1, nullptr);
        return;
    }
    for (int i = 0; i < scene->taskInfos.count(); i++) {
        ETaskInfo* record = scene->taskInfos[i];
        if (!record)
            continue;
        const int first = firstTaskRecordPosition(*record);
        const int length = static_cast<int>(record->states.size());
        if (!record->scene) {
            for (int j = first; j < length; j++) {
                if (taskRecordOffersWork(*record, j)) {
                    takeResult(result, scene, depth + 1, record);
                    return;
                }
            }
            continue;
        }
        VyScene* target = record->scene;
        for (int j = first; j < length; j++) {
            if (record->states[static_cast<size_t>(j)] != '2')
                continue;
            if (target->parentScene) {
                if (isHiddenObjectTask(record->name) && !hiddenObjectFinished(target)) {
                    takeResult(result, scene, depth + 1, record);
                    return;
                }
                searchScene(result, target, depth, shallow);
            } else if (!shallow) {
                searchScene(result, target, depth + 1, false);
            }
        }
    }
}

VyTaskSearchResult VyTaskRecordSearch::findHintScene(VyScene* active) {
    VyTaskSearchResult result;
    if (!active)
        return result;
    for (int i = 0; i < active->taskInfos.count(); i++) {
        ETaskInfo* record = active->taskInfos[i];
        if (!record || !record->scene || record->scene->parentScene || record->states.empty() ||
            record->states[0] != '2')
            continue;
        active->taskSearchStamp = stamp;
        VyScene* before = result.scene;
        const int beforeDepth = result.depth;
        searchScene(result, record->scene, 0, false);
        if (result.scene && (!before || result.depth < beforeDepth))
            result.routeScene = record->scene;
    }
    return result;
}
