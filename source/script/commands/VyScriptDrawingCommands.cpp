// The drawing and render commands: paintable pictures ("draw_init", "draw_eraser",
// "draw_restore", "draw_total_alpha"), canvases that show a rendered group ("render"), the
// choice of a sprite animation, the collection of elements by name and the strings of an
// untangle puzzle ("new_untangle_string", "clear_untangle_strings").
#include <cctype>
#include <cmath>
#include <cstring>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/pictures/VyCustomImage.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyServices.h"
#include "source/minigames/untangle/VySceneUntangle.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

// The element's picture when it is paintable, else null.
VyDrawableImage* paintableOf(const ESceneElement* element) {
    // The kind tag is what makes the downcast below valid, so it has to be tested first; the other
    // drawing commands rely on this null result to ignore ordinary pictures.
    if (!element || !element->picture || element->picture->kind != RENDERABLE_DRAWABLE_IMAGE)
        return nullptr;
    return static_cast<VyDrawableImage*>(element->picture);
}

// Swaps the element's picture for a paintable one from the pool of the element's own scene. An
// element that is already paintable is left alone, so a repeated call neither takes a second image
// from the pool nor loses what was erased.
void scriptDrawInit(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->picture || !element->scene || paintableOf(element))
        return;
    VyDrawableImage* paintable = element->scene->drawableImagePool.produce();
    if (!paintable)
        return;
    // The element's own picture is kept as its previous one and goes with its resources. An
    // element showing another element's picture already keeps its own there: that one stays, so
    // that the restore brings it back and the borrowed picture is never taken for this element's.
    if (!element->previousPicture)
        element->previousPicture = element->picture;
    // The swap comes after init, so during init the element still points at its earlier picture.
    paintable->init(element);
    element->picture = paintable;
}

void scriptDrawEraser(VyScriptContext* context, VyScriptCommand* command) {
    VyDrawableImage* paintable = paintableOf(elementSlot(context, command, 0));
    if (!paintable)
        return;
    const float x = slotNumber(context, command, 1, 0.0f);
    const float y = slotNumber(context, command, 2, 0.0f);
    const float radius = slotNumber(context, command, 3, 0.0f);
    // Scripts give the strength as a fraction and erase takes it on a scale of 255: 0.5 becomes
    // 127.5, and the default of 1 becomes 255. The hardness is passed on unscaled.
    const float strength = slotNumber(context, command, 4, 1.0f) * 255.0f;
    const float hardness = slotNumber(context, command, 5, 1.0f);
    paintable->erase(x, y, radius, strength, hardness);
}

void scriptDrawRestore(VyScriptContext* context, VyScriptCommand* command) {
    if (VyDrawableImage* paintable = paintableOf(elementSlot(context, command, 0)))
        paintable->restore();
}

void scriptDrawTotalAlpha(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    // For an element that is not paintable nothing is written, so the script cannot tell that case
    // from the result alone.
    if (VyDrawableImage* paintable = paintableOf(elementSlot(context, command, 1)))
        out->setNumber(float(paintable->alphaTotal));
}

void scriptRender(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* target = elementSlot(context, command, 0);
    // The target must have no picture yet or already be a canvas. Any other kind is refused here
    // because the last line casts the picture to VyCustomImage without a further test.
    if (!target || !target->scene || (target->picture && target->picture->kind != RENDERABLE_CUSTOM_IMAGE))
        return;
    const EValue* source = readSlot(context, command, 1);
    if (!source || !source->payload.pointer)
        return;
    ESceneGroup* group = nullptr;
    // Declared outside the branches because group may point at it until renderGroup has returned.
    ESceneGroup single;
    if (source->type == vtGroup) {
        group = static_cast<ESceneGroup*>(source->payload.pointer);
    } else if (source->type == vtElement) {
        // One element is drawn as a group of its own, for this command only.
        auto* element = static_cast<ESceneElement*>(source->payload.pointer);
        single.init(element->scene, element->name);
        single.members.append(element);
        group = &single;
    } else {
        return;
    }
    const EValue* sceneValue = readSlot(context, command, 2);
    // The third parameter can name another scene to render with; anything but a non-null scene
    // falls back to the target's own.
    VyScene* scene = sceneValue && sceneValue->type == vtScene && sceneValue->payload.pointer
                         ? static_cast<VyScene*>(sceneValue->payload.pointer)
                         : target->scene;
    // The canvas is made on the first render and stays as the element's picture, so later renders
    // draw into the same one instead of taking another from the pool.
    if (!target->picture) {
        VyCustomImage* canvas = target->scene->customImagePool.produce();
        if (!canvas)
            return;
        target->picture = canvas;
    }
    static_cast<VyCustomImage*>(target->picture)->renderGroup(scene, group, target);
}

void scriptSetSpriteAnimation(VyScriptContext* context, VyScriptCommand* command) {
    if (ESceneElement* element = elementSlot(context, command, 0))
        element->setSpriteAnimation(readSlot(context, command, 1));
}

// A name is the text itself, or the text followed by "_" and exactly two digits.
bool isNumberedName(const char* name, const char* text, std::size_t length) {
    // With the text "coin" this accepts "coin" and "coin_07", but not "coins", "coin_7" or
    // "coin_123".
    if (std::strncmp(name, text, length) != 0)
        return false;
    const char* rest = name + length;
    if (*rest == '\0')
        return true;
    // The tests stop at the first mismatch, which keeps the reads inside the string: rest[2] is
    // read only after rest[1] proved to be a digit and so not the terminator.
    return rest[0] == '_' && std::isdigit(static_cast<unsigned char>(rest[1])) &&
           std::isdigit(static_cast<unsigned char>(rest[2])) && rest[3] == '\0';
}

// Appends every matching element of the command's scene to the array in the first slot, in the
// scene's order.
void scriptElementsByName(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    const char* text = slotText(context, command, 1);
    if (!out || !text || !context->scene)
        return;
    // A positive length compares just that many leading characters: with "coin" and 3, "coil"
    // matches too. Zero, a negative number or the default selects the numbered-name rule instead.
    const int compareLength = truncateToInt(slotNumber(context, command, 2, 0.0f));
    // An array already in the variable is kept and added to, not emptied, so calling the command
    // twice on one variable lists the elements twice. Any other value is replaced by a new array.
    if (out->type != vtArray || !out->payload.pointer) {
        EProducer<EArray<EValue*>>* pool = getArrayPool();
        EArray<EValue*>* made = pool ? pool->produce() : context->rootContext()->newArray();
        if (!made)
            return;
        out->setPointer(vtArray, made);
    }
    auto* array = static_cast<EArray<EValue*>*>(out->payload.pointer);
    const std::size_t length = std::strlen(text);
    for (ESceneElement* element : context->scene->elements) {
        if (!element || !element->name)
            continue;
        const bool matches = compareLength <= 0 ? isNumberedName(element->name, text, length)
                                                : std::strncmp(element->name, text, std::size_t(compareLength)) == 0;
        if (!matches)
            continue;
        EProducer<EValue>* values = getValuePool();
        EValue* entry = values ? values->produce() : context->scene->valuePool.produce();
        // Entries stored before this point remain in the script's array.
        if (!entry)
            return;
        entry->setPointer(vtElement, element);
        // The index count() is one past the last entry, so the new value goes at the end.
        storeArrayEntry(array, array->count(), entry);
    }
}

// Both parameters must be elements (a group is not); the string is made only in an untangle
// scene, any other scene kind ignores the command.
void scriptNewUntangleString(VyScriptContext* context, VyScriptCommand* command) {
    const EValue* first = readSlot(context, command, 0);
    const EValue* second = readSlot(context, command, 1);
    if (!first || first->type != vtElement || !first->payload.pointer || !second || second->type != vtElement ||
        !second->payload.pointer) {
        reportEngineMessage("new_untangle_string() called with invalid params.");
        return;
    }
    // The cast gives null for another kind of scene and also for a null scene, so both are ignored
    // without a message.
    if (auto* scene = dynamic_cast<VySceneUntangle*>(context->scene))
        scene->addString(static_cast<ESceneElement*>(first->payload.pointer),
                         static_cast<ESceneElement*>(second->payload.pointer));
}

void scriptClearUntangleStrings(VyScriptContext* context, VyScriptCommand*) {
    if (auto* scene = dynamic_cast<VySceneUntangle*>(context->scene))
        scene->clearStrings();
}

// A letter's position in the third column is the slot index its handler uses, and "v" marks the
// slots written through writeSlot. Changing a handler's slots means changing its row as well.
const VyScriptCommandRow drawingRows[] = {
    {CMD_render, SCRIPT_COMMAND_ORDINARY, "e**", scriptRender},
    {CMD_set_sprite_animation, SCRIPT_COMMAND_ORDINARY, "e*", scriptSetSpriteAnimation},
    {CMD_elements_by_name, SCRIPT_COMMAND_ORDINARY, "vx*", scriptElementsByName},
    {CMD_draw_init, SCRIPT_COMMAND_ORDINARY, "e", scriptDrawInit},
    {CMD_draw_eraser, SCRIPT_COMMAND_ORDINARY, "e*****", scriptDrawEraser},
    {CMD_draw_total_alpha, SCRIPT_COMMAND_ORDINARY, "ve", scriptDrawTotalAlpha},
    {CMD_draw_restore, SCRIPT_COMMAND_ORDINARY, "e", scriptDrawRestore},
    {CMD_new_untangle_string, SCRIPT_COMMAND_ORDINARY, "ee", scriptNewUntangleString},
    {CMD_clear_untangle_strings, SCRIPT_COMMAND_ORDINARY, "", scriptClearUntangleStrings},
};

}  // namespace

void registerDrawingCommands(VyScriptCommandAssembly& assembly) {
    // The table is local to this file, so this call is the way its handlers reach the assembly.
    assembly.add(drawingRows);
}
