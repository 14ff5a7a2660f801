// The search through task-state records for work in scenes that are not loaded: from the
// records of the scene the player stands in, through the sub-scenes and locations the records
// lead to, to the nearest scene that still has something to do (a task that is enabled and can
// be hinted, a hidden-object scene not yet finished, or a skip the player started).
#pragma once

#include <cstdint>

#include "source/core/base/EInternedString.h"

class VyScene;
struct ETaskInfo;

struct VyTaskSearchResult {
    // The scene that has work, or null; how many locations away it lies (1: the scene the
    // search started in or one of its sub-scenes).
    VyScene* scene = nullptr;
    int depth = 0;
    // The location to go to first on the way there.
    VyScene* routeScene = nullptr;
    // The scene and task of the last piece of work found (the deep hint's names).
    EInternedString deepSceneName = nullptr;
    EInternedString deepTaskName = nullptr;
};

// Whether the record offers work at the position of its states text: the digit is "2", the
// mask does not mark it, and, when the record needs items, one of them is picked, not used
// and complete ("count" equals "max_count").
bool taskRecordOffersWork(const ETaskInfo& record, int position);
// The first state position counted: 1 when the text holds sub-task digits (the task's own is
// then skipped), else 0.
int firstTaskRecordPosition(const ETaskInfo& record);

class VyTaskRecordSearch {
public:
    // Every search takes a number of its own from the counter, by which it marks the scenes it
    // has visited (two searches in one tick each visit every scene).
    explicit VyTaskRecordSearch(std::int32_t* searchCounter);

    // Searches the scene at the depth (shallow: other locations are not followed). Each scene
    // is visited once per search.
    void searchScene(VyTaskSearchResult& result, VyScene* scene, int depth, bool shallow);
    // The nearest work reachable through the locations the active scene's enabled records lead
    // to, with the location to go to first.
    VyTaskSearchResult findHintScene(VyScene* active);

    std::int32_t stamp;
};
