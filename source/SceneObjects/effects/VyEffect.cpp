// The effect base: ids, callbacks, the tick protocol, the walk of an element's effect list,
// attaching, removal, cancellation and the clip operations.
#include "source/SceneObjects/effects/VyEffect.h"

#include <algorithm>
#include <cmath>

#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyTicks.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/services/VyGameServices.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// Ids start at 0 and grow by one for every effect made; they are never reused.
std::uint32_t s_nextId = 0;
// The head of the list of every live effect.
VyEffect* s_firstLive = nullptr;

// Publishes the effect to scripts through variables of its context. Effects that share a context
// share these variables, so each use overwrites the last. A missing element clears
// "#effect_element", so that a script does not see the element of an earlier effect.
void setEffectVariables(VyEffect* effect, bool withElement) {
    VyScriptContext* context = effect->context;
    if (!context)
        return;
    if (VyScriptVariable* id = context->findOrCreateVariable("#effect_id"); id && id->value)
        id->value->setNumber(static_cast<float>(effect->id));
    if (!withElement)
        return;
    if (VyScriptVariable* target = context->findOrCreateVariable("#effect_element"); target && target->value) {
        if (effect->element)
            EValue::copy(target->value, &effect->element->selfValue);
        else
            target->value->clear();
    }
}

// The formal of a function's definition at a slot (1 = first formal), or null.
VyScriptVariable* formalOf(VyScriptFunction* function, int slot) {
    VyScriptCommand* definition = function->definition;
    // A slot must lie below both the parameter count and the body slot, so the function's body is
    // not taken for a formal. A function with fewer formals gives null, and the caller skips that
    // argument.
    if (!definition || slot >= definition->parameterCount() || slot >= SCRIPT_FUN_BODY_SLOT)
        return nullptr;
    EValue& parameter = definition->parameters[slot];
    if (parameter.type != vtVariable)
        return nullptr;
    auto* formal = static_cast<VyScriptVariable*>(parameter.payload.pointer);
    return formal && formal->value ? formal : nullptr;
}

void removeAt(EArray<VyEffect*>& list, int index) {
    list.remove(list[index]);
}

}  // namespace

// ---- Callbacks -------------------------------------------------------------------------------

void VyEffectCallback::run(VyEffect* effect) {
    switch (kind) {
    case SCRIPT_BLOCK:
        if (!closure)
            return;
        // Written again before each run, because another effect may have changed the shared
        // variables since the last one.
        setEffectVariables(effect, true);
        closure->run();
        return;
    case SCRIPT_FUNCTION: {
        if (!function)
            return;
        // Without a definition there are no formals to fill, so the function is called as it is.
        if (!function->definition) {
            function->call(false, nullptr);
            return;
        }
        // The first formal gets the element and the second the id, for the call only.
        VyScriptVariable* first = formalOf(function, 1);
        VyScriptVariable* second = formalOf(function, 2);
        EValue savedFirst, savedSecond;
        if (first) {
            savedFirst = *first->value;
            if (effect->element)
                EValue::copy(first->value, &effect->element->selfValue);
            else
                first->value->clear();
        }
        if (second) {
            savedSecond = *second->value;
            second->value->setNumber(static_cast<float>(effect->id));
        }
        function->call(false, nullptr);
        // Restored in the reverse order of saving. If both slots name the same variable, the
        // second save holds the element and the first the original value, so the original must be
        // put back last.
        if (second)
            *second->value = savedSecond;
        if (first)
            *first->value = savedFirst;
        return;
    }
    case NATIVE:
        if (native)
            native(effect);
        return;
    case NATIVE_SCENE:
        // A member function needs a scene to be called on, so an effect without an element or
        // scene skips the callback.
        if (sceneFunction && effect->element && effect->element->scene)
            (effect->element->scene->*sceneFunction)(effect);
        return;
    case NONE: return;
    }
}

// ---- Life ------------------------------------------------------------------------------------

VyEffect::VyEffect(ESceneElement* target, std::int32_t effectKind) : kind(effectKind), element(target), id(s_nextId++) {
    if (element && element->scene)
        context = element->scene->scriptContext;
    // New effects go in at the head of the live list, so linking takes the same few steps however
    // many are alive. The list also holds effects that were made but not yet attached to an
    // element's list.
    nextLive = s_firstLive;
    if (s_firstLive)
        s_firstLive->previousLive = this;
    s_firstLive = this;
}

VyEffect::~VyEffect() {
    // Does nothing if remove() has already released the effect.
    runRelease();
    if (element && element->currentEffect == this)
        element->currentEffect = nullptr;
    // The effect owns its finish closure, so the closure ends with it.
    delete finishCallback.closure;
    finishCallback.closure = nullptr;
    if (previousLive)
        previousLive->nextLive = nextLive;
    else
        s_firstLive = nextLive;
    if (nextLive)
        nextLive->previousLive = previousLive;
}

void VyEffect::runRelease() {
    if (released)
        return;
    // Set before the call, so a release() that leads back here returns at once and the work is
    // done a single time.
    released = true;
    release();
}

std::uint32_t VyEffect::nextId() {
    // The id the next effect will get; asking does not use it up.
    return s_nextId;
}

std::uint32_t VyEffect::ticksOf(float seconds) {
    // Unsigned: negatives are 0, and a time past the 32-bit range is endless.
    return truncatedTicks<std::uint32_t>(seconds);
}

std::uint32_t VyEffect::ticksAtLeastOne(float seconds) {
    // Times that come to 0 ticks, negative ones included, are raised to 1.
    return std::max<std::uint32_t>(1, ticksOf(seconds));
}

// ---- Operations ------------------------------------------------------------------------------

void VyEffect::step() {
    // Counts first, then compares. With a duration of 3 the step callback runs at ticks 1 and 2,
    // and the third step marks the effect finished instead. With a duration of 0 or 1 the first
    // step finishes it and the step callback does not run. The finish callback waits for the next
    // walk.
    tickCount++;
    if (tickCount < duration)
        stepCallback.run(this);
    else
        finished = true;
    // Renewed at each unfinished step, so when several effects on an element draw it, the last one
    // stepped in the walk is left as its drawer.
    if (!finished && drawsElement)
        becomeDrawer();
}

void VyEffect::draw(float alpha) {
    (void)alpha;
}

void VyEffect::finish() {
    finishCallback.run(this);
}

void VyEffect::cancelSameKind(VyEffect* other) {
    // Marks the other effect finished rather than removed, so its finish callback still runs when
    // a walk reaches it.
    if (other && other != this && other->kind == kind && other->element == element)
        other->finished = true;
}

void VyEffect::becomeDrawer() {
    // A removed effect must not become the drawer again, since remove() has just taken it out of
    // that place and a walk will delete it.
    if (element && !removed)
        element->currentEffect = this;
}

void VyEffect::addBusy() {
    if (element && element->scene && element->scene->content)
        element->scene->content->activityCount++;
}

bool VyEffect::beginClip(ESceneElement* clipElement) {
    // An explicit clip element wins; otherwise the effect's own element supplies its crop element.
    // With neither, false is returned and no clip state is touched, so there is nothing for
    // endClip() to restore.
    ESceneElement* clip = clipElement ? clipElement : (element ? element->cropElement : nullptr);
    if (!clip)
        return false;
    float corners[8];
    clip->transform.getCorners(corners);
    // The camera zooms about its centre; the screen offsets move everything.
    const VySceneCamera* camera = clip->scene ? clip->scene->camera : nullptr;
    const float zoom = camera ? camera->zoom : 1.0f;
    const float centreX = camera ? camera->centreX : screenHalfWidth;
    const float centreY = camera ? camera->centreY : screenHalfHeight;
    float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++) {
        // Scales the distance from the camera centre, then adds the screen offset. With centre
        // 500, zoom 2 and offset 10, a corner at 600 lands at (600 - 500) * 2 + 500 + 10 = 710.
        const float x = (corners[2 * i] - centreX) * zoom + centreX + screenOffsetX;
        const float y = (corners[2 * i + 1] - centreY) * zoom + centreY + screenOffsetY;
        // The first corner seeds all four bounds, so the zeros in box do not count as a point. A
        // turned clip element is cut by the upright box around its corners, not by its slanted
        // edges.
        if (i == 0 || x < box[0])
            box[0] = x;
        if (i == 0 || y < box[1])
            box[1] = y;
        if (i == 0 || x > box[2])
            box[2] = x;
        if (i == 0 || y > box[3])
            box[3] = y;
    }
    if (VyGameServices* game = findGameServices()) {
        // Each effect has room for one saved clip. A second beginClip() on the same effect before
        // endClip() would overwrite the outer clip with the inner one, so the calls must come in
        // pairs.
        savedClipEnabled = game->clipEnabled;
        savedClip[0] = game->clipX1;
        savedClip[1] = game->clipY1;
        savedClip[2] = game->clipX2;
        savedClip[3] = game->clipY2;
        game->clipEnabled = true;
        game->clipX1 = box[0];
        game->clipY1 = box[1];
        game->clipX2 = box[2];
        game->clipY2 = box[3];
    }
    if (KWindow* window = sceneWindow())
        window->setProjectionRect(true, box[0], box[1], box[2], box[3]);
    return true;
}

void VyEffect::endClip() {
    // Puts back the state beginClip() saved, so it belongs after a beginClip() that returned true.
    // Clips of different effects must end in the reverse order of their start, or an older state
    // would replace the one still in use.
    if (VyGameServices* game = findGameServices()) {
        game->clipEnabled = savedClipEnabled;
        game->clipX1 = savedClip[0];
        game->clipY1 = savedClip[1];
        game->clipX2 = savedClip[2];
        game->clipY2 = savedClip[3];
    }
    if (KWindow* window = sceneWindow())
        window->setProjectionRect(savedClipEnabled, savedClip[0], savedClip[1], savedClip[2], savedClip[3]);
}

// ---- Callbacks set by commands ---------------------------------------------------------------

void VyEffect::setFinishClosure(VyScriptClosure* closure) {
    // Takes ownership of the closure. Setting the closure that is already held must not delete it,
    // since it is stored again just below.
    if (finishCallback.closure != closure)
        delete finishCallback.closure;
    finishCallback = {};
    finishCallback.closure = closure;
    finishCallback.kind = closure ? VyEffectCallback::SCRIPT_BLOCK : VyEffectCallback::NONE;
}

void VyEffect::setFinishFunction(VyScriptFunction* function) {
    // The held closure must be deleted before the callback is reset, because the reset drops the
    // last pointer the effect has to it. The other finish setters keep the same order.
    delete finishCallback.closure;
    finishCallback = {};
    finishCallback.function = function;
    finishCallback.kind = function ? VyEffectCallback::SCRIPT_FUNCTION : VyEffectCallback::NONE;
}

void VyEffect::setStepFunction(VyScriptFunction* function) {
    // Unlike the finish setters, nothing is deleted here: the step setters store a function or a
    // native pointer and take no ownership.
    stepCallback = {};
    stepCallback.function = function;
    stepCallback.kind = function ? VyEffectCallback::SCRIPT_FUNCTION : VyEffectCallback::NONE;
}

void VyEffect::setFinishNative(VyEffectCallback::NativeFunction function) {
    delete finishCallback.closure;
    finishCallback = {};
    finishCallback.native = function;
    finishCallback.kind = function ? VyEffectCallback::NATIVE : VyEffectCallback::NONE;
}

void VyEffect::setStepNative(VyEffectCallback::NativeFunction function) {
    stepCallback = {};
    stepCallback.native = function;
    stepCallback.kind = function ? VyEffectCallback::NATIVE : VyEffectCallback::NONE;
}

void VyEffect::setFinishSceneFunction(VyEffectCallback::SceneFunction function) {
    delete finishCallback.closure;
    finishCallback = {};
    finishCallback.sceneFunction = function;
    finishCallback.kind = function ? VyEffectCallback::NATIVE_SCENE : VyEffectCallback::NONE;
}

// ---- Attaching and ending --------------------------------------------------------------------

VyEffect* VyEffect::attach(VyScriptContext* commandContext) {
    // An effect that cannot be attached deletes itself, so it must have been made with new, and
    // the caller must go on with the returned pointer, which is null in that case.
    if (!element || removed) {
        delete this;
        return nullptr;
    }
    // Must come before the variables are set, since they are written into this context. Without a
    // command context the one from the element's scene stays.
    if (commandContext)
        context = commandContext;
    setEffectVariables(this, false);
    // Every effect already on the element is offered to the new one in list order.
    for (int i = 0; i < element->effects.count(); i++) {
        VyEffect* other = element->effects[i];
        if (other && !other->removed)
            cancelSameKind(other);
    }
    // Joins the list after the loop above, so the new effect is not offered to itself.
    element->effects.append(this);
    setEffectVariables(this, true);
    return this;
}

VyEffect* VyEffect::append() {
    // Adds the effect without ending others of its kind and without setting the script variables.
    // As with attach(), a refused effect is deleted and null is returned.
    if (!element || removed) {
        delete this;
        return nullptr;
    }
    element->effects.append(this);
    return this;
}

void VyEffect::remove() {
    if (removed)
        return;
    // The effect stays in the element's list, marked, because a walk may be holding its index. The
    // next walk that reaches it takes it off and deletes it without running the finish callback.
    removed = true;
    finished = true;
    if (element && element->currentEffect == this)
        element->currentEffect = nullptr;
    runRelease();
}

VyEffect* VyEffect::findById(VyScene* scene, std::uint32_t effectId) {
    if (!scene)
        return nullptr;
    // Searches the effects on members of the scene's main group. Effects marked finished are still
    // found until a walk deletes them; removed ones are not.
    for (ESceneElement* element : scene->mainGroup.members) {
        if (!element)
            continue;
        for (VyEffect* effect : element->effects) {
            if (effect && !effect->removed && effect->id == effectId)
                return effect;
        }
    }
    return nullptr;
}

void VyEffect::finishAllOn(ESceneElement* element) {
    if (!element)
        return;
    // Each effect ends at the next walk, with its finish callback, unless it has also been
    // removed.
    for (VyEffect* effect : element->effects) {
        if (effect)
            effect->finished = true;
    }
}

void VyEffect::walk(ESceneElement* element) {
    // A walk started from inside a walk of the same list (a callback stepping the element)
    // would delete entries the outer walk still uses: it does nothing.
    if (!element || element->effectWalkDepth > 0)
        return;
    // The element must outlive the walk: the list belongs to it, and the depth is written back at
    // the end.
    element->effectWalkDepth++;
    EArray<VyEffect*>& list = element->effects;
    // The list only grows while it is walked: removals during the walk are marks.
    for (int i = 0; i < list.count();) {
        VyEffect* effect = list[i];
        if (!effect) {
            i++;
            continue;
        }
        // Tested before finished because remove() sets both marks; the other order would run the
        // finish callback of a removed effect. The index stays put after a deletion, as another
        // entry has moved into the slot.
        if (effect->removed) {
            removeAt(list, i);
            delete effect;
            continue;
        }
        if (effect->finished) {
            // The effect is still listed and alive while its finish callback runs, so the callback
            // can find it by id. It is deleted right after, even if the callback removed it.
            effect->finish();
            removeAt(list, i);
            delete effect;
            continue;
        }
        effect->step();
        // An effect that finished in this step keeps its place until the next walk.
        i++;
    }
    element->effectWalkDepth--;
}

void VyEffect::forgetScriptOf(VyScene* scene) {
    VyScene* own = element ? element->scene : nullptr;
    // Cuts what the effect holds of a scene whose script is going away. The context and the
    // callbacks are tested separately, since an effect may run in one scene's context and call a
    // function of another.
    const bool contextGoes = context && context->scene == scene;
    auto functionGoes = [&](const VyEffectCallback& callback) {
        return callback.function && callback.function->context && callback.function->context->scene == scene;
    };
    auto closureGoes = [&](const VyEffectCallback& callback) {
        return callback.closure && callback.closure->context && callback.closure->context->scene == scene;
    };
    if (functionGoes(finishCallback) || closureGoes(finishCallback)) {
        // The closure is owned, so it is deleted before the reset loses the pointer. When a
        // function is what goes, there is normally no closure and the delete does nothing.
        delete finishCallback.closure;
        finishCallback = {};
    }
    if (functionGoes(stepCallback))
        stepCallback = {};
    // Falls back to the context of the element's own scene. If that is the scene going away, or
    // there is none, the effect is left without a context and setEffectVariables() does nothing.
    if (contextGoes)
        context = own && own != scene ? own->scriptContext : nullptr;
}

void VyEffect::endEffectsDrivingValuesOf(VyScene* scene) {
    if (!scene)
        return;
    // Goes through the live list rather than the scene's elements, because an effect on another
    // scene's element may be driving a value of this one.
    for (VyEffect* effect = s_firstLive; effect; effect = effect->nextLive) {
        if (effect->kind == EFFECT_TICK || effect->kind == EFFECT_EASING) {
            // The cast rests on the kind alone, so an effect made with either of these kinds must
            // be a value driver.
            auto* driver = static_cast<VyEffectValueDriver*>(effect);
            // The value's slot goes with its scene, so the driver must let go of it whichever
            // scene its element is in.
            if (driver->valueScene == scene)
                driver->dropValue();
        }
        // Effects on other scenes' elements keep running without this scene's script, and
        // without its pictures.
        if (!effect->element || effect->element->scene != scene) {
            effect->forgetScriptOf(scene);
            effect->forgetPicturesOf(scene);
        }
    }
}

// ---- Value drivers ---------------------------------------------------------------------------

VyEffectValueDriver::VyEffectValueDriver(ESceneElement* target, std::int32_t effectKind, EValue* value, VyScene* scene)
    : VyEffect(target, effectKind), drivenValue(value), valueScene(scene) {}

VyEffectValueDriver::~VyEffectValueDriver() {
    drivenValue = nullptr;
}

void VyEffectValueDriver::cancelSameKind(VyEffect* other) {
    // Equal kinds stand for equal classes here, which the cast below depends on.
    if (!other || other == this || other->kind != kind)
        return;
    auto* driver = static_cast<VyEffectValueDriver*>(other);
    // Compares the driven slot instead of the element, so two drivers on one element can run side
    // by side on different values. The null test keeps drivers that have dropped their values from
    // matching each other.
    if (drivenValue && driver->drivenValue == drivenValue)
        other->finished = true;
}

void VyEffectValueDriver::dropValue() {
    // The effect is marked and not deleted, so the walk over the live list can go on from it.
    drivenValue = nullptr;
    valueScene = nullptr;
    finished = true;
}

VyScene* sceneOwningVariable(const VyScriptVariable* variable) {
    return variable && variable->owner ? variable->owner->scene : nullptr;
}

// ---- Element side ----------------------------------------------------------------------------

void ESceneElement::updateEffects() {
    VyEffect::walk(this);
}

void ESceneElement::deleteEffects() {
    // During a walk the entries are only marked, since deleting them would pull them from under
    // the walk. Those still ahead are deleted by that walk, and those already passed by the next
    // one.
    if (effectWalkDepth > 0) {
        for (VyEffect* effect : effects) {
            if (effect)
                effect->remove();
        }
        return;
    }
    while (!effects.isEmpty()) {
        VyEffect* effect = effects[effects.count() - 1];
        // Taken off the list before deletion, so the list holds no pointer to an effect whose
        // destructor is running. The loop tests the list itself, so effects added meanwhile are
        // deleted too.
        effects.remove(effect);
        delete effect;
    }
    effects.removeAll();
    currentEffect = nullptr;
}
