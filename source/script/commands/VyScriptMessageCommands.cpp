// The message, event and signal commands: delayed blocks ("after", "after_fx") and the signal
// commands that fire a signal now or later, wait for it, or cancel its countdown.
#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

void queueDelayed(VyScriptContext* context, VyScriptCommand* command, bool nonBlocking) {
    if (VyScriptClosure* closure = command->makeClosure(context, 1, nonBlocking)) {
        closure->delay = roundedTicks(slotNumber(context, command, 0, 0.0f));
        context->delayedClosures.append(closure);
    }
}

void scriptAfter(VyScriptContext* context, VyScriptCommand* command) {
    queueDelayed(context, command, false);
    if (context->content)
        context->content->activityCount++;
}

void scriptAfterFx(VyScriptContext* context, VyScriptCommand* command) {
    queueDelayed(context, command, true);
}

void scriptSignal(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal)
        return;
    const int ticks = roundedTicks(slotNumber(context, command, 1, 0.0f));
    if (ticks <= 0)
        signal->firePending = true;
    else
        signal->countdown = ticks;
}

void scriptWait(VyScriptContext* context, VyScriptCommand* command) {
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    if (!signal)
        return;
    signal->waitedOn = true;
    if (VyScriptClosure* closure = command->makeClosure(context, 1, false)) {
        closure->signal = signal;
        context->waitingClosures.append(closure);
    }
}

void scriptAbort(VyScriptContext* context, VyScriptCommand* command) {
    if (auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal))
        signal->countdown = 0;
}

const VyScriptCommandRow messageRows[] = {
    {CMD_after, SCRIPT_COMMAND_ORDINARY, "*b", scriptAfter},
    {CMD_after_fx, SCRIPT_COMMAND_ORDINARY, "*b", scriptAfterFx},
    {CMD_signal, SCRIPT_COMMAND_ORDINARY, "a*", scriptSignal},
    {CMD_wait, SCRIPT_COMMAND_ORDINARY, "ab", scriptWait},
    {CMD_abort, SCRIPT_COMMAND_ORDINARY, "a", scriptAbort},
};

}  // namespace

void registerMessageCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(messageRows);
}
