// The names the grid match-three compares keys with, interned once when the first grid scene is
// made (names are compared by pointer).
#pragma once

#include "source/core/base/EInternedString.h"

namespace NSMatch3 {

struct EBoardNames {
    EInternedString table, figure, dropSide, dropSpeed, allowDrop, allowSelect, allowMatch, detachFigure, getFigures,
        getFigure, sleepTime, effectWhirl, effectEnd, countByIndex, emitPulse, hintTime, hintDuration,
        hintDownArrowTime, disableInput, disableLogic, reset, fireLightSurf, row, column, rowsCount, requiredDistance,
        columnsCount, isAllowedDrop, isAllowedSelect, isAllowedMatch, index, eReturn;
};

// The names, interned on the first call.
const EBoardNames& boardNames();

}  // namespace NSMatch3
