// The effect commands: "effect_move", the turns, "effect_tick" and the easings, the stretch,
// the gradient, ghost, hover, wobble and shine effects, and "effect_finish_on_element",
// "effect_finish" and "effect_remove". A command returns at once; the element's effect list
// steps the effect every tick from then on.
#include <cmath>
#include <cstdint>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/effects/VyEffectPieces.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTicks.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/commands/VyScriptEffectCommands.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/base/EMath.h"

namespace {

// The element in the slot, read without marking it touched; else null.
ESceneElement* plainElement(VyScriptContext* context, VyScriptCommand* command, int index) {
    // A value of type element may still carry a null pointer, so callers test the result and not
    // just the type.
    EValue* value = readSlot(context, command, index);
    return value && value->type == vtElement ? static_cast<ESceneElement*>(value->payload.pointer) : nullptr;
}

// Null stands for a missing value, another type or an empty function value alike, which lets
// attachEffect and explodeSettings test one pointer.
VyScriptFunction* functionOf(const EValue* value) {
    return value && value->type == vtFunction ? static_cast<VyScriptFunction*>(value->payload.pointer) : nullptr;
}

bool isBlock(const EValue* value) {
    return value && value->type == vtBlock && value->payload.pointer;
}

// Calls make(element) for the element in the first slot, or for every member of the group in
// the first slot in group order, each marked as touched by scripts. False when the slot holds
// neither.
template <typename Make>
bool forEachTarget(VyScriptContext* context, VyScriptCommand* command, Make make) {
    // A single element is tried first and ends the call; the group is asked for only when the slot
    // gave no element.
    if (ESceneElement* element = elementSlot(context, command, 0)) {
        make(element);
        return true;
    }
    ESceneGroup* group = command->groupParameter(context);
    if (!group)
        return false;
    // A callback of an effect may change the group; walk a copy of its members.
    EArray<ESceneElement*> members{10};
    // The copy holds pointers only; the elements themselves are shared with the group.
    for (ESceneElement* member : group->members)
        members.append(member);
    for (ESceneElement* member : members) {
        if (!member)
            continue;
        member->savedState = true;
        make(member);
    }
    // An empty group also counts as found, so ghost reports no error for it.
    return true;
}

// The first element of the command's scene: the host of the effects that drive a variable.
ESceneElement* carrierElement(VyScriptContext* context) {
    // Null when there is no scene or the scene has no elements; the tick and easing commands then
    // start nothing, as an effect needs an element whose list steps it.
    VyScene* scene = context->scene;
    if (!scene)
        return nullptr;
    for (ESceneElement* element : scene->elements) {
        if (element)
            return element;
    }
    return nullptr;
}

// The scene whose unload frees the record a variable slot denotes: the scene owning the
// variable, the element or scene a property belongs to, the scene named before "::", the
// scene owning an indexed array; the command's scene otherwise.
VyScene* sceneOwningSlotValue(VyScriptContext* context, const EValue* slot, int depth = 0) {
    // Properties and indexings can nest, and each level calls this method again. The depth limit
    // ends the descent after level 8 and settles for the command's scene.
    if (!slot || depth > 8)
        return context->scene;
    switch (slot->type) {
    case vtVariable: {
        auto* variable = static_cast<const VyScriptVariable*>(slot->payload.pointer);
        VyScene* owner = variable ? sceneOwningVariable(variable) : nullptr;
        return owner ? owner : context->scene;
    }
    case vtProperty: {
        // The owner is evaluated first, since an element or scene found there answers directly.
        // Otherwise the unevaluated owner expression is followed one level down, where it may be a
        // variable, an array entry or another property.
        auto* property = static_cast<EValueProperty*>(slot->payload.pointer);
        EValue* owner = property ? context->evaluate(&property->owner, false) : nullptr;
        if (owner && owner->type == vtElement && owner->payload.pointer)
            return static_cast<ESceneElement*>(owner->payload.pointer)->scene;
        if (owner && owner->type == vtScene && owner->payload.pointer)
            return static_cast<VyScene*>(owner->payload.pointer);
        return property ? sceneOwningSlotValue(context, &property->owner, depth + 1) : context->scene;
    }
    // An array entry belongs where its array does, so only the base matters: for an entry of an
    // array held in a variable, the next call sees that variable and returns its scene.
    case vtIndexing: {
        auto* indexing = static_cast<EValueIndexing*>(slot->payload.pointer);
        return indexing ? sceneOwningSlotValue(context, &indexing->base, depth + 1) : context->scene;
    }
    case vtSceneObject: {
        auto* object = static_cast<EValueSceneObject*>(slot->payload.pointer);
        EValue* sceneValue = object ? context->evaluate(&object->scene, false) : nullptr;
        if (sceneValue && sceneValue->type == vtScene && sceneValue->payload.pointer)
            return static_cast<VyScene*>(sceneValue->payload.pointer);
        return context->scene;
    }
    default: return context->scene;
    }
}

// The id in the first slot, when it holds a number that can be one.
bool effectIdSlot(VyScriptContext* context, VyScriptCommand* command, std::uint32_t* id) {
    EValue* value = readSlot(context, command, 0);
    if (!isNumber(value))
        return false;
    // The fraction is dropped before the range test, so 12.9 denotes effect 12. The range is that
    // of 32 unsigned bits, outside which the cast below would be undefined; the negated form of
    // the test also turns away a NaN.
    const double whole = std::trunc(static_cast<double>(value->payload.number));
    if (!(whole >= 0.0 && whole <= 4294967295.0))
        return false;
    *id = static_cast<std::uint32_t>(whole);
    return true;
}

// Gives the direction from the element to a point in degrees, with the offset added. An absolute
// coordinate that is not a number counts as 0.
void lookAtHeading(ESceneElement* element, float targetX, float targetY, float offset, float* heading) {
    const float x = element->transform.absX.type == vtNumber ? element->transform.absX.payload.number : 0.0f;
    const float y = element->transform.absY.type == vtNumber ? element->transform.absY.payload.number : 0.0f;
    // atan2 yields -180 to 180, so negative results are lifted by a turn before the offset is
    // added. From (0, 0) to (0, -10) it gives -90, then 270; an offset of 100 makes 370, which the
    // last step brings back to 10.
    float h = std::atan2(targetY - y, targetX - x) * DEGREES_PER_RADIAN;
    if (h < 0.0f)
        h += 360.0f;
    h += offset;
    if (h > 360.0f)
        h -= 360.0f;
    *heading = h;
}

// The shared set-up of the commands that take callbacks: the callbacks read from the slots at
// callbackSlot and callbackSlot + 1, then the effect is attached in the command's context (the
// same kind cancelled, "#effect_id" and "#effect_element" set). Null when the effect could not
// be attached (it is gone then).
VyEffect* attachEffect(VyEffect* effect, int callbackSlot, VyScriptContext* context, VyScriptCommand* command) {
    if (!effect)
        return nullptr;
    // Four layouts are accepted. A block alone is the finish callback, and so is a function alone.
    // A function followed by a function or a block is the step callback, with the second value as
    // the finish. After a block in the first slot the second value is not used.
    const EValue* first = readSlot(context, command, callbackSlot);
    const EValue* second = readSlot(context, command, callbackSlot + 1);
    if (isBlock(first)) {
        // The closure is made from the slot's index in the command rather than from the value read
        // above, so the index must be that of the slot holding the block.
        effect->setFinishClosure(command->makeClosure(context, callbackSlot, false));
    } else if (VyScriptFunction* function = functionOf(first)) {
        if (VyScriptFunction* finish = functionOf(second)) {
            effect->setStepFunction(function);
            effect->setFinishFunction(finish);
        } else if (isBlock(second)) {
            effect->setStepFunction(function);
            effect->setFinishClosure(command->makeClosure(context, callbackSlot + 1, false));
        } else {
            effect->setFinishFunction(function);
        }
    }
    // The callbacks are set before this call so that the effect already has them when it is
    // attached. The caller must not use its own pointer afterwards, only the returned one, since a
    // failed attach leaves no effect.
    return effect->attach(context);
}

// Shared by the four ghost commands, which differ in mode and blocking only. The target may be an
// element or a group, and each member gets an effect of its own.
void ghost(VyScriptContext* context, VyScriptCommand* command, std::int32_t mode, bool blocking) {
    const float seconds = slotNumber(context, command, 1, 0.0f);
    // Used for the error text alone; the "_fx" commands report under the same two names.
    const char* name = mode == GHOST_IN ? "effect_ghostin" : "effect_ghostout";
    const bool any = forEachTarget(context, command, [&](ESceneElement* element) {
        // Particle emitters and videos have no picture to copy: they fade in instead, whichever
        // way the ghost was asked to go.
        if (element->isParticleElement || element->video) {
            // Ticks as an int, held at the longest fade rather than wrapped to a negative one.
            element->startFade(true, truncatedTicks<std::int32_t>(seconds), true, nullptr);
            // This leaves the lambda, not the command, so the remaining members of a group are
            // still handled. The callback is not read on this path.
            return;
        }
        // Creation can fail, unlike the plain new used for other effects, so the result is tested
        // and the failure reported for each element it concerns.
        VyEffectGhost* effect = VyEffectGhost::create(element, mode, blocking, seconds);
        if (!effect) {
            reportScriptError(context,
                              "ERROR: %s it is not created, make sure that element or elements having an image", name);
            return;
        }
        attachEffect(effect, 2, context, command);
    });
    // False means the slot held neither an element nor a group. An element whose ghost could not
    // be created has already had its own message above.
    if (!any)
        context->reportError("ERROR: First parameter is not element or group");
}

// Shared by the four hover commands. It takes one element, not a group, and reports an error for
// anything else.
void hover(VyScriptContext* context, VyScriptCommand* command, bool in, bool blocking) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element) {
        context->reportError("ERROR: First parameter is not element");
        return;
    }
    const float seconds = slotNumber(context, command, 1, 0.0f);
    // Hovering out heads for 0 whatever the third slot holds; hovering in heads for that slot's
    // number, or 1 by default. The callback stays in slot 3 in both cases.
    const float target = in ? slotNumber(context, command, 2, 1.0f) : 0.0f;
    attachEffect(new VyEffectHover(element, in, blocking, target, seconds), 3, context, command);
}

// Shared by the two easing commands. The effect changes a script value rather than an element, so
// it needs three things: the value to write, the scene owning that value, and a carrier element
// whose effect list steps it.
void ease(VyScriptContext* context, VyScriptCommand* command, bool blocking) {
    EValue* value = writeSlot(context, command, 0);
    if (!value) {
        context->reportError(blocking ? "effect_ease wrong parameters!" : "effect_ease_fx wrong parameters!");
        return;
    }
    ESceneElement* carrier = carrierElement(context);
    if (!carrier)
        return;
    // Stands in for a missing curve, so the effect's constructor gets a pointer to a value and not
    // null.
    const EValue none{};
    const EValue* curve = readSlot(context, command, 1);
    const float target = slotNumber(context, command, 2, 0.0f);
    const float seconds = slotNumber(context, command, 3, 0.0f);
    // The slot is passed as it stands in the command, because the resolved value no longer tells
    // which variable, property or array it was reached through.
    VyScene* valueScene = sceneOwningSlotValue(context, &command->parameters[0]);
    attachEffect(new VyEffectEasing(carrier, curve ? curve : &none, value, valueScene, target, seconds, blocking), 4,
                 context, command);
}

// The numbers are read once before the walk, so all members of a group are given the same ones.
// The other commands that accept a group work the same way.
void scriptEffectMove(VyScriptContext* context, VyScriptCommand* command) {
    const float x = slotNumber(context, command, 1, 0.0f);
    const float y = slotNumber(context, command, 2, 0.0f);
    const float curvature = slotNumber(context, command, 3, 0.0f);
    const float seconds = slotNumber(context, command, 4, 0.0f);
    forEachTarget(context, command, [&](ESceneElement* element) {
        attachEffect(new VyEffectMove(element, x, y, curvature, seconds), 5, context, command);
    });
}

// Turns an element towards another element or towards a point. The second slot decides which: an
// element there replaces the x and y pair, and every later parameter moves one slot forward.
void scriptLookAt(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element) {
        context->reportError("ERROR: Make sure you entered the correct parameters");
        return;
    }
    float targetX = 0.0f;
    float targetY = 0.0f;
    float offset = 0.0f;
    float seconds = 0.0f;
    // The slot for the point form, where the seconds are in slot 4; the element form below lowers
    // it to 4, since its seconds are in slot 3.
    int callbackSlot = 5;
    if (ESceneElement* target = elementSlot(context, command, 1)) {
        // The target's position is taken once, at the start; if the target moves later, the turn
        // still ends at the old heading.
        targetX = target->transform.absX.type == vtNumber ? target->transform.absX.payload.number : 0.0f;
        targetY = target->transform.absY.type == vtNumber ? target->transform.absY.payload.number : 0.0f;
        offset = slotNumber(context, command, 2, 0.0f);
        seconds = slotNumber(context, command, 3, 0.0f);
        callbackSlot = 4;
    } else {
        targetX = slotNumber(context, command, 1, 0.0f);
        targetY = slotNumber(context, command, 2, 0.0f);
        offset = slotNumber(context, command, 3, 0.0f);
        seconds = slotNumber(context, command, 4, 0.0f);
    }
    float heading = 0.0f;
    lookAtHeading(element, targetX, targetY, offset, &heading);
    // Written as a negation so that a NaN also takes the immediate path, along with zero and
    // negative times.
    if (!(seconds > 0.0f)) {
        // No time: the element turns at its next transform update, without an effect.
        element->forcedAngle = true;
        // The element's angle runs opposite to the heading, hence the minus sign: a heading of 90
        // becomes an angle of -90. The timed turn below negates it in the same way.
        element->forcedAngleValue = -heading;
        return;
    }
    float angle = element->angleValue.type == vtNumber ? element->angleValue.payload.number : 0.0f;
    // Brings the angle into 0 up to 360: -90 has a floor of -1, so a full turn is added and 270
    // remains. The comparisons below depend on that range.
    angle -= 360.0f * std::floor(angle / 360.0f);
    bool direction = true;
    // 360 minus the angle expresses the present angle in the heading's sense, so the two can be
    // compared. The flag is true when the heading is at or beyond it and false when it is still
    // short of it.
    if (360.0f - angle > std::fabs(heading))
        direction = false;
    // A gap of more than half a turn is shorter the other way round, across 0. With an angle of 90
    // and a heading of 30, 270 is compared with 30: the flag is first false, but the gap of 240
    // flips it to true. With a heading of 200 the gap is 70 and it stays false.
    if (std::fabs(std::fabs(360.0f - angle) - std::fabs(heading)) > 180.0f)
        direction = !direction;
    attachEffect(new VyEffectRotateTo(element, -heading, direction, seconds), callbackSlot, context, command);
}

void scriptEffectRotate(VyScriptContext* context, VyScriptCommand* command) {
    // An amount to turn by, where effect_rotate_to takes the angle to end at.
    const float delta = slotNumber(context, command, 1, 0.0f);
    const float seconds = slotNumber(context, command, 2, 0.0f);
    forEachTarget(context, command, [&](ESceneElement* element) {
        attachEffect(new VyEffectRotate(element, delta, seconds), 3, context, command);
    });
}

void scriptEffectRotateTo(VyScriptContext* context, VyScriptCommand* command) {
    const float angle = slotNumber(context, command, 1, 0.0f);
    // Any number above 0 gives true; 0, a negative number or the default gives false.
    const bool direction = slotNumber(context, command, 2, 0.0f) > 0.0f;
    const float seconds = slotNumber(context, command, 3, 0.0f);
    forEachTarget(context, command, [&](ESceneElement* element) {
        attachEffect(new VyEffectRotateTo(element, angle, direction, seconds), 4, context, command);
    });
}

void scriptEffectRotateAround(VyScriptContext* context, VyScriptCommand* command) {
    const float cx = slotNumber(context, command, 1, 0.0f);
    const float cy = slotNumber(context, command, 2, 0.0f);
    const float angle = slotNumber(context, command, 3, 0.0f);
    const float turn = slotNumber(context, command, 4, 0.0f);
    const float seconds = slotNumber(context, command, 5, 0.0f);
    // Every member of a group gets the same centre, so a group is turned about one common point.
    forEachTarget(context, command, [&](ESceneElement* element) {
        attachEffect(new VyEffectRotateAround(element, cx, cy, angle, turn, seconds), 6, context, command);
    });
}

// Drives a script value towards a target number over time. As with the easings, the effect sits on
// a carrier element and is told which scene owns the value.
void scriptEffectTick(VyScriptContext* context, VyScriptCommand* command) {
    EValue* value = writeSlot(context, command, 0);
    if (!value)
        return;
    ESceneElement* carrier = carrierElement(context);
    if (!carrier)
        return;
    const float target = slotNumber(context, command, 1, 0.0f);
    float seconds = slotNumber(context, command, 2, 0.0f);
    // Zero, negative or NaN times become 0.01 seconds, which is one tick at the 100 ticks a second
    // used for the explosion delays, so the effect is still attached and can carry callbacks.
    if (!(seconds > 0.0f))
        seconds = 0.01f;
    VyScene* valueScene = sceneOwningSlotValue(context, &command->parameters[0]);
    attachEffect(new VyEffectTick(carrier, value, valueScene, target, seconds), 3, context, command);
}

void scriptEffectEase(VyScriptContext* context, VyScriptCommand* command) {
    ease(context, command, true);
}

// Differs from effect_ease in the blocking flag alone, and in the name used in the error message.
void scriptEffectEaseFx(VyScriptContext* context, VyScriptCommand* command) {
    ease(context, command, false);
}

void scriptEffectStretch(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    ESceneElement* from = elementSlot(context, command, 1);
    ESceneElement* to = elementSlot(context, command, 2);
    // The stretched element must have a current texture, while the two end elements only have to
    // exist. If any of this is missing the command ends without a message.
    if (!element || !element->picture || !element->picture->currentTexture() || !from || !to)
        return;
    attachEffect(new VyEffectStretch(element, from, to), 3, context, command);
}

void scriptEffectGradient(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = plainElement(context, command, 0);
    if (!element)
        return;
    float colours[2][4];
    for (int colour = 0; colour < 2; colour++) {
        // Each colour takes four slots: 1 to 4 for the first and 5 to 8 for the second, which puts
        // the callbacks at slot 9.
        const int first = 1 + colour * 4;
        for (int channel = 0; channel < 3; channel++)
            colours[colour][channel] = slotNumber(context, command, first + channel, 255.0f) * COLOUR_SCALE;
        // The fourth channel is used as given, with a default of 1, while the three colour
        // channels default to 255 and are multiplied by COLOUR_SCALE.
        colours[colour][3] = slotNumber(context, command, first + 3, 1.0f);
    }
    attachEffect(new VyEffectGradient(element, colours[0], colours[1]), 9, context, command);
}

void scriptEffectGhostIn(VyScriptContext* context, VyScriptCommand* command) {
    ghost(context, command, GHOST_IN, true);
}

void scriptEffectGhostOut(VyScriptContext* context, VyScriptCommand* command) {
    ghost(context, command, GHOST_OUT, true);
}

// The "_fx" forms pass false for blocking and are otherwise the same as the plain ones; this holds
// for the hover commands too.
void scriptEffectGhostInFx(VyScriptContext* context, VyScriptCommand* command) {
    ghost(context, command, GHOST_IN, false);
}

void scriptEffectGhostOutFx(VyScriptContext* context, VyScriptCommand* command) {
    ghost(context, command, GHOST_OUT, false);
}

void scriptEffectHoverIn(VyScriptContext* context, VyScriptCommand* command) {
    hover(context, command, true, true);
}

void scriptEffectHoverOut(VyScriptContext* context, VyScriptCommand* command) {
    hover(context, command, false, true);
}

void scriptEffectHoverInFx(VyScriptContext* context, VyScriptCommand* command) {
    hover(context, command, true, false);
}

void scriptEffectHoverOutFx(VyScriptContext* context, VyScriptCommand* command) {
    hover(context, command, false, false);
}

void scriptEffectWobble(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    float step = slotNumber(context, command, 1, 0.0f);
    float range = slotNumber(context, command, 2, 0.0f);
    // Takes both numbers by pointer and may replace them, so it has to run before the effect is
    // built from them.
    VyEffectWobble::applyCommandDefaults(&step, &range);
    (new VyEffectWobble(element, step, range))->append();
}

void scriptEffectWobbleOnce(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    // A call during a running wobble is ignored, so its settings are neither replaced nor doubled
    // by a second effect.
    if (!element || VyEffectWobbleOnce::isWobbling(element))
        return;
    auto* effect = new VyEffectWobbleOnce(element);
    // The order is the order of the script's parameters: entry 0 is read from slot 1 and entry 7
    // from slot 8. Reordering the list would change what scripts mean by their arguments.
    float* settings[] = {&effect->amplitudeX, &effect->amplitudeY, &effect->phaseStep,  &effect->factor,
                         &effect->decay,      &effect->smoothing,  &effect->baseScaleX, &effect->baseScaleY};
    // The effect's present setting serves as the default, so an omitted parameter keeps what the
    // constructor chose. The count must match the list above.
    for (int i = 0; i < 8; i++)
        *settings[i] = slotNumber(context, command, i + 1, *settings[i]);
    effect->append();
}

void scriptEffectShine(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    const EValue* endless = readSlot(context, command, 1);
    // Persistent unless the slot holds a number other than 1: a missing or non-numeric value gives
    // true, as does 1, while 0 gives false.
    const bool persistent = !(isNumber(endless) && endless->payload.number != 1.0f);
    const float speed = slotNumber(context, command, 2, 0.25f);
    const float amplitude = slotNumber(context, command, 3, 0.5f);
    const float pulse = slotNumber(context, command, 4, 0.0f);
    // Shine takes no callbacks, so it is started directly and does not go through attachEffect.
    VyEffectShine::startOn(element, persistent, speed, amplitude, pulse);
}

void scriptEffectSand(VyScriptContext* context, VyScriptCommand* command) {
    const float seconds = slotNumber(context, command, 1, 0.0f);
    // Grid sizes are whole numbers: 7.9 columns become 7.
    const int columns = truncateToInt(slotNumber(context, command, 2, 0.0f));
    const int rows = truncateToInt(slotNumber(context, command, 3, 0.0f));
    forEachTarget(context, command, [&](ESceneElement* element) {
        attachEffect(new VyEffectSand(element, columns, rows, seconds), 4, context, command);
    });
}

void scriptEffectBlackHole(VyScriptContext* context, VyScriptCommand* command) {
    const float x = slotNumber(context, command, 1, 0.0f);
    const float y = slotNumber(context, command, 2, 0.0f);
    const float seconds = slotNumber(context, command, 3, 0.0f);
    // One point is shared by all members of a group, with a separate effect for each.
    forEachTarget(context, command, [&](ESceneElement* element) {
        attachEffect(new VyEffectBlackHole(element, x, y, seconds), 4, context, command);
    });
}

// The explosion's settings from the properties of a function value; a missing or non-numeric
// one (or a value that is no function) keeps its default.
VyExplodeSettings explodeSettings(const EValue* value) {
    VyExplodeSettings s;
    VyScriptFunction* function = functionOf(value);
    if (!function)
        return s;
    // Pairs each property name a script may set with the field it fills. The pointers refer to the
    // local settings above, so the table is of use only inside this method; a new setting needs a
    // row here.
    const struct {
        const char* name;
        float* field;
    } names[] = {
        {"parts", &s.parts},
        {"angle_offset", &s.angleOffset},
        {"gravity_x", &s.gravityX},
        {"gravity_y", &s.gravityY},
        {"min_speed", &s.speedMin},
        {"max_speed", &s.speedMax},
        {"air_friction_min", &s.airFrictionMin},
        {"air_friction_max", &s.airFrictionMax},
        {"offset_explode_x", &s.offsetX},
        {"offset_explode_y", &s.offsetY},
        {"rotation_min", &s.rotationMin},
        {"rotation_max", &s.rotationMax},
        {"scale_x_min", &s.scaleXMin},
        {"scale_x_max", &s.scaleXMax},
        {"scale_y_min", &s.scaleYMin},
        {"scale_y_max", &s.scaleYMax},
        {"delay_gravity", &s.delayGravity},
        {"delay_air_friction", &s.delayAirFriction},
        {"delay_rotate", &s.delayRotate},
        {"delay_velocity_x", &s.delayVelocityX},
        {"delay_velocity_y", &s.delayVelocityY},
        {"delay_scale_x", &s.delayScaleX},
        {"delay_scale_y", &s.delayScaleY},
    };
    for (const auto& setting : names) {
        // Properties are looked up by interned name. The null test below covers a name the
        // function does not have.
        const ENamedValue* found = function->properties.findOrAdd(internString(setting.name), false);
        if (found && found->value.type == vtNumber)
            *setting.field = found->value.payload.number;
    }
    // Delays are given in seconds and counted in ticks.
    for (float* delay : {&s.delayGravity, &s.delayAirFriction, &s.delayRotate, &s.delayVelocityX, &s.delayVelocityY,
                         &s.delayScaleX, &s.delayScaleY})
        *delay *= 100.0f;
    // The conversion covers defaults as well as values from the script, so defaults are in seconds
    // too; a delay of 0.5 leaves here as 50. Without a function value the early return skips this
    // step and the defaults go out unconverted.
    return s;
}

void scriptEffectExplode(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = plainElement(context, command, 0);
    // Only a shown element with a picture on the device breaks apart.
    if (!element || !element->visible || !element->picture || !element->picture->currentTexture() ||
        !element->picture->currentGraphic())
        return;
    // The second slot is a function value used as a bag of named settings; the callbacks are
    // separate and start at slot 3.
    const VyExplodeSettings settings = explodeSettings(readSlot(context, command, 1));
    const float seconds = slotNumber(context, command, 2, 0.0f);
    attachEffect(new VyEffectExplode(element, settings, seconds), 3, context, command);
}

void scriptEffectFinishOnElement(VyScriptContext* context, VyScriptCommand* command) {
    // Acts on all effects of one element, with no id needed; a slot that yields no element is
    // ignored.
    if (ESceneElement* element = elementSlot(context, command, 0))
        VyEffect::finishAllOn(element);
}

void scriptEffectFinish(VyScriptContext* context, VyScriptCommand* command) {
    std::uint32_t id = 0;
    if (!effectIdSlot(context, command, &id))
        return;
    // The search covers the command's own scene, and an id that matches nothing there is ignored.
    // The effect is marked here, not ended on the spot.
    if (VyEffect* effect = VyEffect::findById(context->scene, id))
        effect->markFinished();
}

void scriptEffectRemove(VyScriptContext* context, VyScriptCommand* command) {
    std::uint32_t id = 0;
    if (!effectIdSlot(context, command, &id))
        return;
    // Never deleted here: the effect may be the one whose callback runs this command, inside
    // the walk of its list. The walk deletes it, without its finish callback.
    if (VyEffect* effect = VyEffect::findById(context->scene, id))
        effect->remove();
}

// In rows with a "b", the position of the first one is the callback slot the handler passes to
// attachEffect: in "e**bb" it is 3. Inserting a parameter before it means changing both places.
// The element form of look_at is the exception, with its callbacks one slot earlier.
const VyScriptCommandRow effectRows[] = {
    {CMD_effect_finish_on_element, SCRIPT_COMMAND_ORDINARY, "*", scriptEffectFinishOnElement},
    {CMD_effect_finish, SCRIPT_COMMAND_ORDINARY, "*", scriptEffectFinish},
    {CMD_effect_remove, SCRIPT_COMMAND_ORDINARY, "*", scriptEffectRemove},
    {CMD_effect_move, SCRIPT_COMMAND_ORDINARY, "e****bb", scriptEffectMove},
    {CMD_effect_rotate, SCRIPT_COMMAND_ORDINARY, "e**bb", scriptEffectRotate},
    {CMD_effect_rotate_to, SCRIPT_COMMAND_ORDINARY, "e***bb", scriptEffectRotateTo},
    {CMD_look_at, SCRIPT_COMMAND_ORDINARY, "e****bb", scriptLookAt},
    {CMD_effect_wobble, SCRIPT_COMMAND_ORDINARY, "e**", scriptEffectWobble},
    {CMD_effect_wobble_once, SCRIPT_COMMAND_ORDINARY, "e********", scriptEffectWobbleOnce},
    {CMD_effect_shine, SCRIPT_COMMAND_ORDINARY, "e****", scriptEffectShine},
    {CMD_effect_rotate_around, SCRIPT_COMMAND_ORDINARY, "e*****bb", scriptEffectRotateAround},
    {CMD_effect_tick, SCRIPT_COMMAND_ORDINARY, "v**bb", scriptEffectTick},
    {CMD_effect_ease, SCRIPT_COMMAND_ORDINARY, "v***bb", scriptEffectEase},
    {CMD_effect_ease_fx, SCRIPT_COMMAND_ORDINARY, "v***bb", scriptEffectEaseFx},
    {CMD_effect_stretch, SCRIPT_COMMAND_ORDINARY, "eee", scriptEffectStretch},
    {CMD_effect_gradient, SCRIPT_COMMAND_ORDINARY, "e********bb", scriptEffectGradient},
    {CMD_effect_ghostin, SCRIPT_COMMAND_ORDINARY, "e*b", scriptEffectGhostIn},
    {CMD_effect_ghostout, SCRIPT_COMMAND_ORDINARY, "e*b", scriptEffectGhostOut},
    {CMD_effect_ghostin_fx, SCRIPT_COMMAND_ORDINARY, "e*b", scriptEffectGhostInFx},
    {CMD_effect_ghostout_fx, SCRIPT_COMMAND_ORDINARY, "e*b", scriptEffectGhostOutFx},
    {CMD_effect_hoverin, SCRIPT_COMMAND_ORDINARY, "e**b", scriptEffectHoverIn},
    {CMD_effect_hoverout, SCRIPT_COMMAND_ORDINARY, "e**b", scriptEffectHoverOut},
    {CMD_effect_hoverin_fx, SCRIPT_COMMAND_ORDINARY, "e**b", scriptEffectHoverInFx},
    {CMD_effect_hoverout_fx, SCRIPT_COMMAND_ORDINARY, "e**b", scriptEffectHoverOutFx},
    {CMD_effect_sand, SCRIPT_COMMAND_ORDINARY, "e***bb", scriptEffectSand},
    {CMD_effect_explode, SCRIPT_COMMAND_ORDINARY, "e**bb", scriptEffectExplode},
    {CMD_effect_blackhole, SCRIPT_COMMAND_ORDINARY, "e***bb", scriptEffectBlackHole},
};

}  // namespace

void registerEffectCommands(VyScriptCommandAssembly& assembly) {
    // The handlers and their table are local to this file and are reached through the assembly.
    assembly.add(effectRows);
}

// Opens the file-local attachEffect to other files, so that effects created elsewhere get the same
// callback layouts. The same rule holds: after a null result the effect passed in must not be
// touched.
VyEffect* attachScriptEffect(VyEffect* effect, int callbackSlot, VyScriptContext* context, VyScriptCommand* command) {
    return attachEffect(effect, callbackSlot, context, command);
}
