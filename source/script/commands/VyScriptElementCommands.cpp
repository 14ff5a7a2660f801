// The element commands: "is_visible", and the commands that change an element, or every element
// of a group, at once. Placement, depth, angle and colour are written as forced values that the
// element applies at its next transform update in the same tick, so the last command of a tick
// wins. None of them waits.
#include <cmath>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneValues.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptElementCommands.h"
#include "source/script/commands/VyScriptFlowCommands.h"
#include "source/core/base/EValueNumbers.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

// Degrees to radians as the placement code turns them.
constexpr float DEGREE_FACTOR = 0.0055555557f * 3.1415927f;

// Visibility and colour belong to the scene's saved state.
void markSceneModified(ESceneElement* element) {
    if (element->scene)
        element->scene->modified = true;
}

// A colour channel from a slot: 0-255 scaled to 0-1; -1 or anything but a number keeps the
// element's current value.
float channelOf(VyScriptContext* context, VyScriptCommand* command, int index, const EValue& current) {
    EValue* value = readSlot(context, command, index);
    if (value && value->type == vtNumber && value->payload.number != -1.0f)
        return value->payload.number * COLOUR_SCALE;
    return numberOf(current);
}

void setColour(VyScriptContext* context, VyScriptCommand* command, bool withAlpha) {
    forEachTargetElement(context, command, [&](ESceneElement* element) {
        element->forcedRed = channelOf(context, command, 1, element->rValue);
        element->forcedGreen = channelOf(context, command, 2, element->gValue);
        element->forcedBlue = channelOf(context, command, 3, element->bValue);
        if (withAlpha) {
            element->forcedAlpha = channelOf(context, command, 4, element->aValue);
            element->forcedRgba = true;
        } else {
            element->forcedRgb = true;
        }
        markSceneModified(element);
    });
}

// "#runtime_loading" = 1: pictures take their textures when they are shown.
bool loadsAtRunTime(VyScriptContext* context) {
    const EValue* value = sceneVariable(context->scene, "#runtime_loading");
    return value && value->type == vtNumber && value->payload.number == 1.0f;
}

void scriptIsVisible(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (EValue* out = existingTargetSlot(context, command, 1))
        out->setNumber(element && element->visible ? 1.0f : 0.0f);
}

// A shown element's text-entry field is shown and takes the keyboard focus; a hidden one's is
// hidden and loses it. The members of a group keep their fields as they are.
void scriptShow(VyScriptContext* context, VyScriptCommand* command) {
    if (ESceneElement* element = elementSlot(context, command, 0)) {
        if (element->editField)
            element->editField->takeFocus();
    }
    forEachTargetElement(context, command, [](ESceneElement* element) {
        element->visible = true;
        element->alphaValue.setNumber(1.0f);
        markSceneModified(element);
    });
}

void scriptHide(VyScriptContext* context, VyScriptCommand* command) {
    if (ESceneElement* element = elementSlot(context, command, 0)) {
        if (element->editField) {
            element->editField->loseFocus();
            element->editField->enabled = false;
        }
    }
    forEachTargetElement(context, command, [](ESceneElement* element) {
        element->visible = false;
        markSceneModified(element);
    });
}

void scriptMove(VyScriptContext* context, VyScriptCommand* command) {
    const float x = slotNumber(context, command, 1, 0.0f);
    const float y = slotNumber(context, command, 2, 0.0f);
    forEachTargetElement(context, command, [&](ESceneElement* element) {
        element->forcedPosition = true;
        element->forcedX = x;
        element->forcedY = y;
    });
}

// A move along the element's own axes: dx along its turned x axis, dy along its turned y axis
// (y grows downward on screen, angles turn counter-clockwise).
void scriptMoveLocal(VyScriptContext* context, VyScriptCommand* command) {
    const float dx = slotNumber(context, command, 1, 0.0f);
    const float dy = slotNumber(context, command, 2, 0.0f);
    forEachTargetElement(context, command, [&](ESceneElement* element) {
        const float r = numberOf(element->angleValue) * DEGREE_FACTOR;
        const float c = std::cos(r);
        const float s = std::sin(r);
        element->forcedPosition = true;
        element->forcedX = numberOf(element->xValue) + c * dx - s * dy;
        element->forcedY = numberOf(element->yValue) - (c * dy + s * dx);
    });
}

void scriptSetZ(VyScriptContext* context, VyScriptCommand* command) {
    if (ESceneElement* element = elementSlot(context, command, 0)) {
        element->forcedZ = true;
        element->forcedZValue = slotNumber(context, command, 1, 0.0f);
    }
}

void scriptRgb(VyScriptContext* context, VyScriptCommand* command) {
    setColour(context, command, false);
}

void scriptRgba(VyScriptContext* context, VyScriptCommand* command) {
    setColour(context, command, true);
}

void scriptRotate(VyScriptContext* context, VyScriptCommand* command) {
    const float angle = slotNumber(context, command, 1, 0.0f);
    forEachTargetElement(context, command, [&](ESceneElement* element) {
        element->forcedAngle = true;
        element->forcedAngleValue = angle;
    });
}

void scriptBlend(VyScriptContext* context, VyScriptCommand* command) {
    const float factor = slotNumber(context, command, 1, 1.0f);
    forEachTargetElement(context, command, [&](ESceneElement* element) { element->blendFactor = factor; });
}

// Shows another element's picture, keeping the element's own for the restore.
void scriptSetImage(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    const bool runtime = loadsAtRunTime(context);
    // A source that has ended took its picture with it: the element shows its own again.
    element->forgetEndedImageSource();
    if (ESceneElement* source = elementSlot(context, command, 1)) {
        if (!element->imageElement && !element->previousPicture)
            element->previousPicture = element->picture;
        if (runtime && element->imageElement && element->picture)
            element->picture->releaseTextures();
        element->imageElement = source;
        element->picture = source->picture;
        if (runtime && element->picture)
            element->picture->acquireTextures();
        if (context->content)
            context->content->flightCount++;
        return;
    }
    // Nothing to restore while the element shows its own picture: it keeps it.
    if (!element->imageElement && !element->previousPicture)
        return;
    if (runtime && element->imageElement && element->picture)
        element->picture->releaseTextures();
    element->restoreOwnPicture();
}

void scriptGetLocalText(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    const char* key = slotText(context, command, 1);
    VyLocalization* localization = getLocalization();
    // Encoding 1: the stored UTF-8 text itself.
    const void* text = key && localization ? localization->getLocalizedText(key, 1) : nullptr;
    out->setText(text ? internString(static_cast<const char*>(text)) : nullptr);
}

// The texts of slots 1 to 8 that are given, joined without separators.
void scriptSetText(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    static char buffer[SCRIPT_JOIN_BUFFER_SIZE];
    buffer[0] = 0;
    for (int i = 1; i <= 8; i++) {
        if (slotGiven(command, i))
            EValue::appendText(readSlot(context, command, i), buffer, sizeof(buffer), context->host);
    }
    out->setText(internString(buffer));
}

// The field takes the focus and the joined text; the scene variable "#" + the element's name
// holds the same text.
void scriptSetInputText(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->editField)
        return;
    static char buffer[SCRIPT_JOIN_BUFFER_SIZE];
    buffer[0] = 0;
    for (int i = 1; i <= 8; i++) {
        if (slotGiven(command, i))
            EValue::appendText(readSlot(context, command, i), buffer, sizeof(buffer), context->host);
    }
    VyEditText* field = element->editField;
    field->takeFocus();
    field->setText(buffer);
    VyScriptContext* sceneContext =
        element->scene && element->scene->scriptContext ? element->scene->scriptContext : context;
    std::string name = "#";
    name += element->name ? element->name : "";
    VyScriptVariable* variable = sceneContext->findOrCreateVariable(name.c_str());
    if (variable && variable->value)
        variable->value->setText(internString(buffer));
}

void scriptSetFont(VyScriptContext* context, VyScriptCommand* command) {
    int fontId = truncateToInt(slotNumber(context, command, 1, 1.0f));
    VyFontTable* fonts = getFontTable();
    // A font of the table counts even before its first use loads it.
    EArray<VyFont*>* table = fonts ? &fonts->table() : nullptr;
    if (!table || fontId <= 0 || fontId >= table->count() || !(*table)[fontId])
        fontId = 1;
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    if (element->fontId > 0 && element->fontRetained && fonts)
        fonts->retainFont(element->fontId, false);
    element->fontId = fontId;
    if (fonts)
        fonts->retainFont(fontId, true);
    element->fontRetained = true;
}

void scriptSetTooltip(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    const char* text = slotText(context, command, 1);
    element->tooltipText = internString(text ? text : "");
}

// A new parent; an element whose depth adds its parent's keeps its absolute depth.
void scriptSetParent(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    ESceneElement* parent = elementSlot(context, command, 1);
    // A parent inside the element's own subtree would make its placement feed on itself; one of
    // another scene is outside this scene's update order and can be freed when that scene closes.
    if (parent && (isSelfOrAncestor(element, parent) || parent->scene != element->scene))
        return;
    if (element->placementFlags[PLACE_ADD_DEPTH] && parent != element->parent && element->zValue.type == vtNumber) {
        float z = element->zValue.payload.number;
        if (element->parent)
            z += numberOf(element->parent->zValue);
        if (parent)
            z -= numberOf(parent->zValue);
        element->zValue.setNumber(z);
    }
    element->parent = parent;
    if (element->scene)
        element->scene->moveSubtreeToOrderEnd(element);
}

const VyScriptCommandRow elementRows[] = {
    {CMD_is_visible, SCRIPT_COMMAND_ORDINARY, "e*", scriptIsVisible},
    {CMD_show, SCRIPT_COMMAND_ORDINARY, "e", scriptShow},
    {CMD_hide, SCRIPT_COMMAND_ORDINARY, "e", scriptHide},
    {CMD_move, SCRIPT_COMMAND_ORDINARY, "e**", scriptMove},
    {CMD_move_local, SCRIPT_COMMAND_ORDINARY, "e**", scriptMoveLocal},
    {CMD_set_z, SCRIPT_COMMAND_ORDINARY, "e*", scriptSetZ},
    {CMD_rgba, SCRIPT_COMMAND_ORDINARY, "e****", scriptRgba},
    {CMD_rgb, SCRIPT_COMMAND_ORDINARY, "e***", scriptRgb},
    {CMD_rotate, SCRIPT_COMMAND_ORDINARY, "e*", scriptRotate},
    {CMD_blend, SCRIPT_COMMAND_ORDINARY, "e*", scriptBlend},
    {CMD_set_image, SCRIPT_COMMAND_ORDINARY, "ee", scriptSetImage},
    {CMD_get_local_text, SCRIPT_COMMAND_ORDINARY, "vx", scriptGetLocalText},
    {CMD_set_text, SCRIPT_COMMAND_ORDINARY, "vxxxxxxxx", scriptSetText},
    {CMD_set_input_text, SCRIPT_COMMAND_ORDINARY, "exxxxxxxx", scriptSetInputText},
    {CMD_set_font, SCRIPT_COMMAND_ORDINARY, "**", scriptSetFont},
    {CMD_set_tooltip, SCRIPT_COMMAND_ORDINARY, "ex", scriptSetTooltip},
    {CMD_set_parent, SCRIPT_COMMAND_ORDINARY, "ee", scriptSetParent},
};

}  // namespace

void registerElementCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(elementRows);
}
