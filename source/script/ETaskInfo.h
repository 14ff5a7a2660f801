// The task-state record of one task of a gameplay scene: its state digits (the task's own,
// then one per sub-task), which of their elements cannot be hinted, the inventory items the
// task needs and the scene it leads to. Scenes own their records; tasks write their state
// digits into the record of their name while the game runs; the hints read them.
//
// A plain record kept with the script language, whose tasks write it: what needs the scenes
// (the kind of scene a record leads to) is the hints' own (source/game/hints/ETaskInfoType.h).
#pragma once

#include <string>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

class VyInventoryItemBase;
class VyScene;

// A task with its sub-tasks keeps at most this many state digits.
constexpr int TASK_INFO_STATE_LIMIT = 100;

struct ETaskInfo {
    // Writes the digit of the state at the position (0: the task itself; k: its k-th sub-task
    // counted from 1). A position outside the states text, or beyond the limit, is ignored.
    void setStateDigit(int position, int state);

    EInternedString name = nullptr;
    // One digit per state, "0" + state.
    std::string states;
    // As long as states: "1" where the element cannot be hinted.
    std::string noHintMask;
    VyScene* scene = nullptr;
    EArray<VyInventoryItemBase*> items{10};
};
