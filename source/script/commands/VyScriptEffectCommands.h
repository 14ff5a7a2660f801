// The effect commands: each builds one timed element effect per target element, wires the
// script callbacks it was given and attaches it to the element's effect list; and the commands
// that finish or remove running effects.
#pragma once

class VyEffect;
class VyScriptContext;
struct VyScriptCommand;

// The shared set-up of the commands that take callbacks: the callbacks read from the slots at
// callbackSlot and callbackSlot + 1, then the effect is attached in the command's context (the
// same kind cancelled, "#effect_id" and "#effect_element" set). Null when the effect could not
// be attached (it is gone then).
VyEffect* attachEffect(VyEffect* effect, int callbackSlot, VyScriptContext* context, VyScriptCommand* command);

void scriptEffectMove(VyScriptContext* context, VyScriptCommand* command);
void scriptLookAt(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectRotate(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectRotateTo(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectRotateAround(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectTick(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectEase(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectEaseFx(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectStretch(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectGradient(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectGhostIn(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectGhostOut(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectGhostInFx(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectGhostOutFx(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectHoverIn(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectHoverOut(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectHoverInFx(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectHoverOutFx(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectWobble(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectWobbleOnce(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectShine(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectFinishOnElement(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectFinish(VyScriptContext* context, VyScriptCommand* command);
void scriptEffectRemove(VyScriptContext* context, VyScriptCommand* command);
