// The message, event and signal commands: HUD messages ("msg", "msg_top"), delayed blocks
// ("after", "after_fx"), the signal commands that fire a signal now or later, wait for it, or
// cancel its countdown, and frame events that fire a signal at a frame of an animation.
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

// How long a message shows, in ticks: the seconds of the slot, else game.cfg
// "hud.msg.default_time", else 6 seconds.
int messageTicks(VyScriptContext* context, VyScriptCommand* command, int index) {
    const EValue* seconds = readSlot(context, command, index);
    if (seconds && seconds->type == vtNumber)
        return roundedTicks(seconds->payload.number);
    VyConfiguration* configuration = context->content ? context->content->gameConfiguration() : nullptr;
    if (VyConfigurationValue* value = configuration ? configuration->findValue("hud.msg.default_time") : nullptr)
        return roundedTicks(value->floatValue);
    return roundedTicks(6.0f);
}

VyScriptFunction* rootFunction(VyScriptContext* context, const char* name) {
    VyScriptContext* root = context->rootContext();
    return root ? root->findOrCreateFunction(internString(name)) : nullptr;
}

// "msg_show" hears of a message that shows for a while, with the value the script gave.
void callMessageShow(VyScriptContext* context, int ticks, const EValue* value) {
    VyScriptFunction* show = rootFunction(context, "msg_show");
    if (show && show->definition && ticks > 0)
        show->callWithValue(value);
}

void scriptMsg(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (content && content->messagesSuppressed)
        return;
    const int ticks = messageTicks(context, command, 1);
    VyScriptFunction* bottomBarShown = rootFunction(context, "on_show_bbt");
    callMessageShow(context, ticks, readSlot(context, command, 2));
    if (bottomBarShown)
        bottomBarShown->call(true, nullptr);
    if (content) {
        const char* text = slotText(context, command, 0);
        content->showMessage(text ? text : "", ticks, false);
    }
}

void scriptMsgTop(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    const int ticks = messageTicks(context, command, 3);
    callMessageShow(context, ticks, readSlot(context, command, 2));
    ESceneElement* shown = elementSlot(context, command, 1);
    ESceneElement* giver = elementSlot(context, command, 2);
    if (shown && giver) {
        // The message shows the picture of the thing it talks about: the receiving element
        // borrows the giver's picture, keeping its own for the restore.
        if (!shown->imageElement && !shown->previousPicture)
            shown->previousPicture = shown->picture;
        VyScriptVariable* loading = context->findVariable(internString("#runtime_loading"));
        const EValue* runtime = loading ? loading->value : nullptr;
        if (runtime && runtime->type == vtNumber && runtime->payload.number == 1.0f && giver->picture)
            giver->picture->acquireTextures();
        shown->imageElement = giver;
        shown->picture = giver->picture;
        if (content)
            content->flightCount++;
    }
    if (content) {
        const char* text = slotText(context, command, 0);
        content->showMessage(text ? text : "", ticks, true);
    }
}

void scriptEvent(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 1);
    if (!element)
        return;
    auto* signal = pointerIn<VyScriptSignal>(context, command, 0, vtSignal);
    const EValue* position = readSlot(context, command, 2);
    const int frame = position && position->type == vtNumber ? roundedTicks(position->payload.number) : -1;
    EArray<EScriptEvent*>& events = element->scriptEvents;
    // Events whose signal has gone with its scene's script fire nothing any more.
    for (int i = events.count() - 1; i >= 0; i--) {
        if (events[i] && events[i]->signal.ended()) {
            delete events[i];
            events.removeAtFast(i);
        }
    }
    int found = -1;
    for (int i = 0; i < events.count(); i++) {
        if (events[i] && events[i]->signal == signal) {
            found = i;
            break;
        }
    }
    if (frame >= 0) {
        if (found >= 0) {
            events[found]->frame = frame;
        } else {
            auto* event = new EScriptEvent;
            event->frame = frame;
            event->signal = signal;
            events.append(event);
        }
        return;
    }
    if (found < 0)
        return;
    // The last record takes the removed one's place.
    EScriptEvent* removed = events[found];
    events.removeAtFast(found);
    delete removed;
}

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
    {CMD_msg, SCRIPT_COMMAND_ORDINARY, "x**", scriptMsg},
    {CMD_msg_top, SCRIPT_COMMAND_ORDINARY, "x***", scriptMsgTop},
    {CMD_event, SCRIPT_COMMAND_ORDINARY, "ae*", scriptEvent},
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
