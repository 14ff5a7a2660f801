#include "source/minigames/grid_match3/EBoardNames.h"

#include "source/core/base/VyStringTable.h"

namespace NSMatch3 {

const EBoardNames& boardNames() {
    static const EBoardNames names = [] {
        EBoardNames made;
        made.table = internString("table");
        made.figure = internString("figure");
        made.dropSide = internString("drop_side");
        made.dropSpeed = internString("drop_speed");
        made.allowDrop = internString("allow_drop");
        made.allowSelect = internString("allow_select");
        made.allowMatch = internString("allow_match");
        made.detachFigure = internString("detach_figure");
        made.getFigures = internString("get_figures");
        made.getFigure = internString("get_figure");
        made.sleepTime = internString("sleep_time");
        made.effectWhirl = internString("effect_whirl");
        made.effectEnd = internString("effect_end");
        made.countByIndex = internString("count_by_index");
        made.emitPulse = internString("emit_pulse");
        made.hintTime = internString("hint_time");
        made.hintDuration = internString("hint_duration");
        made.hintDownArrowTime = internString("hint_down_arrow_time");
        made.disableInput = internString("disable_input");
        made.disableLogic = internString("disable_logic");
        made.reset = internString("reset");
        made.fireLightSurf = internString("fire_light_surf");
        made.row = internString("row");
        made.column = internString("column");
        made.rowsCount = internString("rows_count");
        made.requiredDistance = internString("required_distance");
        made.columnsCount = internString("columns_count");
        made.isAllowedDrop = internString("isAllowedDrop");
        made.isAllowedSelect = internString("isAllowedSelect");
        made.isAllowedMatch = internString("isAllowedMatch");
        made.index = internString("index");
        made.eReturn = internString("#e_m3_return");
        return made;
    }();
    return names;
}

}  // namespace NSMatch3
