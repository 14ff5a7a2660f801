// The effect commands of the effects that draw pictures themselves: "effect_changepage",
// "effect_rope" and "effect_brush".
#include <cmath>

#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/commands/VyScriptEffectCommands.h"

namespace {

// The most links a rope takes: each costs its settling substeps.
constexpr float ROPE_LINK_LIMIT = 1000.0f;

bool hasPlatformPicture(const ESceneElement* element) {
    return element && element->picture && element->picture->currentGraphic();
}

void scriptEffectChangePage(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    ESceneElement* first = elementSlot(context, command, 1);
    ESceneElement* second = elementSlot(context, command, 2);
    if (!element || !hasPlatformPicture(first) || !hasPlatformPicture(second))
        return;
    const EValue* flag = readSlot(context, command, 3);
    const bool direction = flag && flag->type == vtNumber && flag->payload.number != 0.0f;
    attachScriptEffect(new VyEffectChangePage(element, first->picture, second->picture, direction), 4, context,
                       command);
}

void scriptEffectRope(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    const EValue* length = readSlot(context, command, 1);
    if (!length || length->type != vtNumber || !(length->payload.number >= 1.0f))
        return;
    const float links = slotNumber(context, command, 2, 3.0f);
    if (!(links >= 3.0f))
        return;
    const EValue* turn = readSlot(context, command, 3);
    const bool rounded = !(turn && turn->type == vtNumber && turn->payload.number == 0.0f);
    const int count = truncateToInt(links, 3, int(ROPE_LINK_LIMIT));
    attachScriptEffect(new VyEffectRope(element, length->payload.number, count, rounded), 4, context, command);
}

void scriptEffectBrush(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    ESceneElement* brush = elementSlot(context, command, 1);
    if (!element || !brush)
        return;
    VyEffectBrushCpu* effect = VyEffectBrushCpu::create(element, brush);
    if (!effect) {
        context->reportError("effect_brush don't created");
        return;
    }
    attachScriptEffect(effect, 2, context, command);
}

const VyScriptCommandRow pictureEffectRows[] = {
    {CMD_effect_changepage, SCRIPT_COMMAND_ORDINARY, "eee*bb", scriptEffectChangePage},
    {CMD_effect_rope, SCRIPT_COMMAND_ORDINARY, "e***bb", scriptEffectRope},
    {CMD_effect_brush, SCRIPT_COMMAND_ORDINARY, "eebb", scriptEffectBrush},
};

}  // namespace

void registerPictureEffectCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(pictureEffectRows);
}
