// What the effect commands share with the other files that make effects for scripts.
#pragma once

class VyEffect;
struct VyScriptCommand;
class VyScriptContext;

// Reads the callbacks from the slots at callbackSlot and callbackSlot + 1 (a block: the finish
// block; a function: the finish function, or the step function when a finish function or
// block follows) and attaches the effect in the command's context: the same kind is
// cancelled, "#effect_id" and "#effect_element" are set. Null when the effect could not be
// attached (it is gone then).
VyEffect* attachScriptEffect(VyEffect* effect, int callbackSlot, VyScriptContext* context, VyScriptCommand* command);
