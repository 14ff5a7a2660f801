// The commands with no effect: portal, sharing, device and debugging commands that scripts may
// hold. Their rows parse and bind like any command and run the shared empty handler.
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

// Gives each command that does nothing a row of its own, so that a script holding one still finds
// an entry with an id, a slot pattern and a handler. The pattern has one character per slot, as in
// the element table, where "e****" covers slots 0 to 4 of the rgba command; "e******" here
// therefore describes seven slots, the first an element, and "" describes none. The patterns
// differ although the handler is shared, because they describe what the script wrote, not what the
// handler uses. Rows whose names ask for a time or a state run that handler too, so nothing is
// computed for them here.
const VyScriptCommandRow emptyRows[] = {
    {CMD_call_stack, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_breakpoint, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_show_tooltip, SCRIPT_COMMAND_ORDINARY, "e******", scriptEmptyCommand},
    {CMD_get_tasks_with_no_sound, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_skip_to, SCRIPT_COMMAND_ORDINARY, "t", scriptEmptyCommand},
    {CMD_get_app_running_time, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_is_timestamp_server_time, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_sub_time, SCRIPT_COMMAND_ORDINARY, "**", scriptEmptyCommand},
    {CMD_get_local_time, SCRIPT_COMMAND_ORDINARY, "***", scriptEmptyCommand},
    {CMD_store_to_obj_cloud, SCRIPT_COMMAND_ORDINARY, "***", scriptEmptyCommand},
    {CMD_qvd_ads, SCRIPT_COMMAND_ORDINARY, "**", scriptEmptyCommand},
    {CMD_qvd_give_feedback, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_more_games, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_isplash, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_support, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_privacy, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_terms, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_report, SCRIPT_COMMAND_ORDINARY, "**", scriptEmptyCommand},
    {CMD_qvd_unlock_achievement, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_qvd_custom_report, SCRIPT_COMMAND_ORDINARY, "*******", scriptEmptyCommand},
    {CMD_qvd_strategy_guide, SCRIPT_COMMAND_ORDINARY, "**", scriptEmptyCommand},
    {CMD_qvd_app_open, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_app_install, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_qvd_splash, SCRIPT_COMMAND_ORDINARY, "***", scriptEmptyCommand},
    {CMD_qvd_feedback, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_qvd_refresh_rate, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_ios_lock_rotation, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_ios_device_autolock, SCRIPT_COMMAND_ORDINARY, "**", scriptEmptyCommand},
    {CMD_ios_refresh_wifi_state, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_ios_force_reset_zoom, SCRIPT_COMMAND_ORDINARY, "", scriptEmptyCommand},
    {CMD_ios_smooth_reset_zoom, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_fb_share, SCRIPT_COMMAND_ORDINARY, "*", scriptEmptyCommand},
    {CMD_fb_share_detailed, SCRIPT_COMMAND_ORDINARY, "******", scriptEmptyCommand},
    {CMD_fb_share_tagged, SCRIPT_COMMAND_ORDINARY, "******", scriptEmptyCommand},
    {CMD_fb_requests_dialog, SCRIPT_COMMAND_ORDINARY, "f***", scriptEmptyCommand},
    {CMD_fb_friend_for_rave_id, SCRIPT_COMMAND_ORDINARY, "**", scriptEmptyCommand},
};

}  // namespace

// The table has internal linkage, so this function is the way its rows reach the assembly.
void registerEmptyCommands(VyScriptCommandAssembly& assembly) {
    // The array goes in by name, without a count, and the table has no end marker, so its length
    // can come only from the array type. A row added above is registered with no change here,
    // while a plain pointer would lose the length.
    assembly.add(emptyRows);
}
