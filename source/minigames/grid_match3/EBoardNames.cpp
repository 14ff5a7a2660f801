/*
 * Fills one constant set of names from the built-in table on the first call of boardNames and
 * hands every caller a reference to that same set. builtInNames has to hold its entries before
 * that first call, because the set is not filled again afterwards.
 */
#include "source/minigames/grid_match3/EBoardNames.h"

#include "source/core/base/VyBuiltInNames.h"

namespace NSMatch3 {

// The local static is initialised once, even if several threads make the first call together, and
// the returned reference stays valid until static objects are destroyed at exit.
const EBoardNames& boardNames() {
    // Built-in names: the same pointers in every string table.
    static const EBoardNames names = [] {
        // A field added to EBoardNames needs its own assignment below; without one it keeps what
        // default construction of EInternedString gives it, and nothing here reports the gap.
        EBoardNames made;
        made.table = builtInNames[BN_table];
        made.figure = builtInNames[BN_figure];
        made.dropSide = builtInNames[BN_drop_side];
        made.dropSpeed = builtInNames[BN_drop_speed];
        made.allowDrop = builtInNames[BN_allow_drop];
        made.allowSelect = builtInNames[BN_allow_select];
        made.allowMatch = builtInNames[BN_allow_match];
        made.detachFigure = builtInNames[BN_detach_figure];
        made.getFigures = builtInNames[BN_get_figures];
        made.getFigure = builtInNames[BN_get_figure];
        made.sleepTime = builtInNames[BN_sleep_time];
        made.effectWhirl = builtInNames[BN_effect_whirl];
        made.effectEnd = builtInNames[BN_effect_end];
        made.countByIndex = builtInNames[BN_count_by_index];
        made.emitPulse = builtInNames[BN_emit_pulse];
        made.hintTime = builtInNames[BN_hint_time];
        made.hintDuration = builtInNames[BN_hint_duration];
        made.hintDownArrowTime = builtInNames[BN_hint_down_arrow_time];
        made.disableInput = builtInNames[BN_disable_input];
        made.disableLogic = builtInNames[BN_disable_logic];
        made.reset = builtInNames[BN_reset];
        made.fireLightSurf = builtInNames[BN_fire_light_surf];
        made.row = builtInNames[BN_row];
        made.column = builtInNames[BN_column];
        made.rowsCount = builtInNames[BN_rows_count];
        made.requiredDistance = builtInNames[BN_required_distance];
        made.columnsCount = builtInNames[BN_columns_count];
        made.isAllowedDrop = builtInNames[BN_isAllowedDrop];
        made.isAllowedSelect = builtInNames[BN_isAllowedSelect];
        made.isAllowedMatch = builtInNames[BN_isAllowedMatch];
        made.index = builtInNames[BN_index];
        return made;
    }();
    return names;
}

}  // namespace NSMatch3
