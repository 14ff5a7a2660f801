// The placeholder rows: every command whose handler is not built yet, grouped by the family it
// belongs to. Each runs the shared fallback handler, which reports "not available yet". When a
// family's handlers are built, its rows move from here into the family's own file.
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

const VyScriptCommandRow placeholderRows[] = {
    // Scenes, inventory and tasks: the look, pick, use, goto and move handlers, cloning, scene
    // changes and mini-scenes, inventory, task sets.
    {CMD_on_hint, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptCommandNotAvailable},
    {CMD_on_look, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptCommandNotAvailable},
    {CMD_on_pick, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptCommandNotAvailable},
    {CMD_on_use, SCRIPT_COMMAND_EVENT_HANDLER, "**B", scriptCommandNotAvailable},
    {CMD_on_dummy_use, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptCommandNotAvailable},
    {CMD_on_goto, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptCommandNotAvailable},
    {CMD_on_start_move, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptCommandNotAvailable},
    {CMD_on_move, SCRIPT_COMMAND_EVENT_HANDLER, "e**B", scriptCommandNotAvailable},
    {CMD_on_end_move, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptCommandNotAvailable},
    {CMD_clone_element, SCRIPT_COMMAND_ORDINARY, "eX", scriptCommandNotAvailable},
    {CMD_force_inherit_z, SCRIPT_COMMAND_ORDINARY, "e", scriptCommandNotAvailable},
    {CMD_pick, SCRIPT_COMMAND_ORDINARY, "vab", scriptCommandNotAvailable},
    {CMD_use, SCRIPT_COMMAND_ORDINARY, "i*", scriptCommandNotAvailable},
    {CMD_untake, SCRIPT_COMMAND_ORDINARY, "*", scriptCommandNotAvailable},
    {CMD_inventory_state, SCRIPT_COMMAND_ORDINARY, "*", scriptCommandNotAvailable},
    {CMD_goto, SCRIPT_COMMAND_ORDINARY, "c**", scriptCommandNotAvailable},
    {CMD_goto_clean, SCRIPT_COMMAND_ORDINARY, "c*", scriptCommandNotAvailable},
    {CMD_open, SCRIPT_COMMAND_ORDINARY, "c", scriptCommandNotAvailable},
    {CMD_open_transparent, SCRIPT_COMMAND_ORDINARY, "c", scriptCommandNotAvailable},
    {CMD_close, SCRIPT_COMMAND_ORDINARY, "c", scriptCommandNotAvailable},
    {CMD_check_location_tasks, SCRIPT_COMMAND_ORDINARY, "**", scriptCommandNotAvailable},
    {CMD_close_all_scenes, SCRIPT_COMMAND_ORDINARY, "*", scriptCommandNotAvailable},
    {CMD_clear_pan_target, SCRIPT_COMMAND_ORDINARY, "*", scriptCommandNotAvailable},
    {CMD_tmp_disable_all_tasks, SCRIPT_COMMAND_ORDINARY, "c", scriptCommandNotAvailable},
    {CMD_enable_tmp_disabled_tasks, SCRIPT_COMMAND_ORDINARY, "c", scriptCommandNotAvailable},
    {CMD_tmp_disable_all_actions, SCRIPT_COMMAND_ORDINARY, "c", scriptCommandNotAvailable},
    {CMD_enable_tmp_disabled_actions, SCRIPT_COMMAND_ORDINARY, "c", scriptCommandNotAvailable},
    {CMD_task_add, SCRIPT_COMMAND_ORDINARY, "te", scriptCommandNotAvailable},
    {CMD_get_tasks_for_scene, SCRIPT_COMMAND_ORDINARY, "**", scriptCommandNotAvailable},
    {CMD_set_input_text, SCRIPT_COMMAND_ORDINARY, "exxxxxxxx", scriptCommandNotAvailable},
    // Effects.
    // Queries and tests.
    {CMD_clear_focus, SCRIPT_COMMAND_ORDINARY, "e", scriptCommandNotAvailable},
};

}  // namespace

void registerPlaceholderCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(placeholderRows);
}
