/*
 * Replaces one state digit in place: state 3 at position 2 turns "0000" into "0030".
 */
#include "source/script/ETaskInfo.h"

void ETaskInfo::setStateDigit(int position, int state) {
    if (position < 0 || position >= TASK_INFO_STATE_LIMIT || position >= static_cast<int>(states.size()))
        return;
    states[static_cast<size_t>(position)] = static_cast<char>('0' + state);
}
