// The names the grid match-three compares keys with (names are compared by pointer). They are
// built-in names, so every string table holds them at the same addresses.
#pragma once

#include "source/core/base/EInternedString.h"

namespace NSMatch3 {

struct EBoardNames {
    EInternedString table, figure, dropSide, dropSpeed, allowDrop, allowSelect, allowMatch, detachFigure, getFigures,
        getFigure, sleepTime, effectWhirl, effectEnd, countByIndex, emitPulse, hintTime, hintDuration,
        hintDownArrowTime, disableInput, disableLogic, reset, fireLightSurf, row, column, rowsCount, requiredDistance,
        columnsCount, isAllowedDrop, isAllowedSelect, isAllowedMatch, index;
};

// The names.
const EBoardNames& boardNames();

}  // namespace NSMatch3
