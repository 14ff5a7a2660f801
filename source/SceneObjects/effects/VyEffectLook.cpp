// Effects that change how an element looks: the gradient, the highlight fade (hover), the
// ghost with its two glowing copies and the shine over a normal copy; and the element copies
// those effects put into the scene.
#include <algorithm>
#include <cmath>

#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/elements/EAnimateTexture.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/effects/VyEffectValues.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"

namespace {

using effectvalues::numberOf;
using effectvalues::writeNumber;

// Writes "x" and "y", and the forced position too when the element has one (a copy of a
// moved element keeps the flag and would otherwise jump back at its next refresh).
void placeAt(ESceneElement* element, float x, float y) {
    writeNumber(element, element->xValue, x);
    writeNumber(element, element->yValue, y);
    if (element->forcedPosition) {
        element->forcedX = x;
        element->forcedY = y;
    }
}

// Changes the "a" value and also the forced alpha, but only where the element already has a forced
// colour. The flag is read and not switched on here, so an element without one stays without one.
void setAlpha(ESceneElement* element, float alpha) {
    writeNumber(element, element->aValue, alpha);
    if (element->forcedRgba)
        element->forcedAlpha = alpha;
}

void setAngle(ESceneElement* element, float angle) {
    writeNumber(element, element->angleValue, angle);
    if (element->forcedAngle)
        element->forcedAngleValue = angle;
}

// Unlike setAlpha and setAngle this switches the forced flags on itself, and it leaves "sx" and
// "sy" as they are. The ghost relies on that: it changes the forced scales on every tick while the
// script values stay put.
void forceScales(ESceneElement* element, float x, float y) {
    element->forcedScaleXOn = true;
    element->forcedScaleYOn = true;
    element->forcedScaleX = x;
    element->forcedScaleY = y;
    element->markChanged();
}

// A picture of its own with the same texture and settings (sheets) or the same animations
// (frame lists); other kinds of picture are not copied.
VyRenderable* copyPicture(VyRenderable* source) {
    if (!source)
        return nullptr;
    // The copy gets its own picture object but shares the textures by pointer. The blend mode is
    // part of the picture, so an effect can change it on one of the two without changing the
    // other.
    if (source->kind == RENDERABLE_SCENE_IMAGE) {
        auto* from = static_cast<VySceneImage*>(source);
        auto* copy = new VySceneImage();
        copy->name = from->name;
        copy->blendMode = from->blendMode;
        copy->columns = from->columns;
        copy->rows = from->rows;
        copy->firstFrame = from->firstFrame;
        copy->frameRate = from->frameRate;
        copy->delay = from->delay;
        copy->texture = from->texture;
        copy->highlightTexture = from->highlightTexture;
        return copy;
    }
    if (source->kind == RENDERABLE_ANIMATED_IMAGE) {
        auto* from = static_cast<VyAnimatedImage*>(source);
        auto* copy = new VyAnimatedImage();
        copy->name = from->name;
        copy->blendMode = from->blendMode;
        copy->file = from->file;
        copy->folder = from->folder;
        // Empty entries are left out, so the copied list can be shorter than the source's and an
        // index into one need not fit the other.
        for (VyAnimatedImage::Animation* animation : from->animations) {
            if (!animation)
                continue;
            auto* same = new VyAnimatedImage::Animation();
            std::copy(std::begin(animation->name), std::end(animation->name), std::begin(same->name));
            same->duration = animation->duration;
            same->loop = animation->loop;
            // The playing position is taken over as well, so the copy starts on the frame the
            // source is showing and not at the beginning.
            same->finished = animation->finished;
            same->frameIndex = animation->frameIndex;
            for (VyTexture* frame : animation->frames)
                same->frames.append(frame);
            copy->animations.append(same);
            // The current animation is found again by identity among the new ones. Copying the
            // pointer would make the copy play, and advance, the source's animation.
            if (animation == from->current)
                copy->current = same;
        }
        return copy;
    }
    // makeEffectCopy still puts such a copy into the scene, only without a picture. A second copy
    // made from that one is then refused, so callers must test each copy by itself.
    return nullptr;
}

}  // namespace

// ---- Element copies ----------------------------------------------------------------------------

ESceneElement* makeEffectCopy(ESceneElement* source) {
    if (!source || !source->scene || !source->picture)
        return nullptr;
    VyScene* scene = source->scene;
    auto* copy = new ESceneElement(*source);
    copy->savedState = true;
    copy->forcedScaleXOn = true;
    copy->forcedScaleYOn = true;
    // Its own picture: none of the source's resources are the copy's to give back.
    copy->picture = copyPicture(source->picture);
    // Its animated texture plays that picture, which lasts as long as the copy (the source's
    // may be another scene's, freed with it).
    if (copy->animateTexture)
        copy->animateTexture->picture = copy->picture;
    // The copy lays no claim to the source's earlier picture, image element, font or hit mask. The
    // acquired flag starts as false so that the acquire further down is the copy's own and is
    // matched by its own release in retireEffectCopy.
    copy->previousPicture = nullptr;
    copy->imageElement = nullptr;
    copy->resourcesAcquired = false;
    copy->fontRetained = false;
    copy->hitMaskBits = nullptr;
    // Both lists get the copy at their end. purgeRetiredCopies has to take it off the same two
    // lists before it is deleted, so a further list added here needs its counterpart there.
    scene->mainGroup.members.append(copy);
    scene->updateOrder.append(copy);
    copy->ordered = true;
    if (source->resourcesAcquired)
        copy->acquireResources();
    return copy;
}

void retireEffectCopy(ESceneElement* copy) {
    if (!copy)
        return;
    // Hidden and out of the hit walk until the scene takes it off its lists.
    copy->visible = false;
    copy->proActiveValue.setNumber(0.0f);
    copy->alwaysClickable = false;
    copy->deleteEffects();
    // The resources are given back while the picture still exists; the picture is deleted only
    // after that.
    if (copy->resourcesAcquired)
        copy->releaseResources();
    // Without its picture a later release of the scene's elements (a deactivation before the
    // copy leaves the lists) gives back nothing twice.
    delete copy->picture;
    copy->picture = nullptr;
    // The scene's lists still hold the pointer at this point, and retiring can happen from an
    // effect's step while they are being walked. So the scene deletes the copy later, in
    // purgeRetiredCopies; only a copy without a scene is deleted at once.
    if (copy->scene)
        copy->scene->retiredCopies.append(copy);
    else
        delete copy;
}

// Must not run while the member list or the update order is being walked, since it shortens both
// and deletes elements. Each copy leaves the retired list first, then the scene's lists, and is
// deleted last, so none of the three keeps a pointer to a deleted element.
void VyScene::purgeRetiredCopies() {
    while (!retiredCopies.isEmpty()) {
        ESceneElement* copy = retiredCopies[retiredCopies.count() - 1];
        retiredCopies.remove(copy);
        // The update order is parents first, so the rest keep their order.
        while (mainGroup.members.indexOf(copy) >= 0)
            mainGroup.members.remove(copy);
        // Repeated until the copy is no longer found, so even a double entry leaves nothing
        // behind.
        while (updateOrder.indexOf(copy) >= 0)
            updateOrder.remove(copy);
        delete copy;
    }
    retiredCopies.removeAll();
}

// ---- Gradient ----------------------------------------------------------------------------------

VyEffectGradient::VyEffectGradient(ESceneElement* target, const float top[4], const float bottom[4])
    : VyEffect(target, EFFECT_GRADIENT) {
    duration = EFFECT_ENDLESS;
    drawsElement = true;
    // The rows follow the corner order of the quad, which runs round it: 0 and 1 are the top
    // corners, 2 and 3 the bottom ones. The change of colour therefore runs from top to bottom of
    // the element, whichever way it is turned.
    for (int i = 0; i < 4; i++) {
        colours[0][i] = top[i];
        colours[1][i] = top[i];
        colours[2][i] = bottom[i];
        colours[3][i] = bottom[i];
    }
    graphic = createGraphic();
    if (graphic) {
        // A white picture of two by two pixels has no pattern of its own, so only the corner
        // colours vary over the quad; sourceRect covers all of it. When it can't be made, graphic
        // and texture stay null and draw does nothing.
        const std::uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        if (!graphic->makePictureFromArray(white, 2, 2, true, true)) {
            delete graphic;
            graphic = nullptr;
        }
    }
    if (graphic) {
        // The texture only wraps the graphic so that the sprite batch can take it. The effect owns
        // both and deletes them separately.
        texture = new VyTexture();
        texture->picture = graphic;
        texture->width = 2.0f;
        texture->height = 2.0f;
    }
    // Taken here too, so that a draw before the first step already has a proper quad.
    if (element)
        element->transform.getCorners(corners);
}

VyEffectGradient::~VyEffectGradient() {
    // The batch may still have this picture bound. It is ended before the picture is deleted, or
    // it would go on with a pointer to freed memory.
    if (VySpriteBatch* sprites = getSpriteBatch(); sprites && graphic && sprites->boundPicture() == graphic)
        sprites->endBatch();
    // Detached first, so that deleting the wrapper can't reach the graphic, which has its own
    // delete below.
    if (texture)
        texture->picture = nullptr;
    delete texture;
    delete graphic;
}

// The corners are read again on each step, so the gradient follows an element that moves, turns or
// changes size. draw uses the quad of the latest step.
void VyEffectGradient::step() {
    VyEffect::step();
    if (element)
        element->transform.getCorners(corners);
}

void VyEffectGradient::draw(float alpha) {
    (void)alpha;  // neither the draw alpha nor the element's alpha applies
    VySpriteBatch* sprites = getSpriteBatch();
    if (!sprites || !texture)
        return;
    sprites->beginBatch(texture, 0);
    // The quad goes out only when the batch really has this picture bound, but the batch is ended
    // in either case so that begin and end stay paired.
    if (KBatch* batch = sprites->batch(); batch && sprites->boundPicture() == graphic)
        batch->blitRectToQuad(sourceRect, corners, &colours[0][0]);
    sprites->endBatch();
}

// ---- Hover -------------------------------------------------------------------------------------

VyEffectHover::VyEffectHover(ESceneElement* target, bool in, bool isBlocking, float targetValue, float seconds)
    : VyEffect(target, EFFECT_HOVER), blocking(isBlocking) {
    // At least one tick: the step divides by the ticks left.
    duration = ticksAtLeastOne(seconds);
    // For a fade in, a target of 0.4 is kept, while 3 or -2 becomes 1. A value that is not a
    // number becomes 1 as well, because both comparisons fail for it.
    if (in)
        this->target = targetValue >= -1.0f && targetValue < 1.0f ? targetValue : 1.0f;
    else
        this->target = 0.0f;
    if (!element) {
        finished = true;
        return;
    }
    // With nothing to change the effect is finished before its first step. drivenValue stays null
    // then, and cancelSameKind compares that pointer, so such an effect cancels no other.
    if (numberOf(element->highlightValue) == this->target) {
        finished = true;
        return;
    }
    drivenValue = &element->highlightValue;
}

VyEffectHover::~VyEffectHover() {
    drivenValue = nullptr;
}

// Each step covers an equal share of what is left. From 0 to 1 in 4 ticks the divisors are 4, 3, 2
// and 1, giving 0.25, 0.5, 0.75 and 1, so the last step lands on the target. The share is worked
// out from the present value, so a change made by a script on the way is still led to the target.
void VyEffectHover::step() {
    // The type is tested on each step because a script may have put something else into the value
    // since the last one.
    if (!drivenValue || drivenValue->type != vtNumber) {
        finished = true;
        return;
    }
    if (finished)
        return;
    const float value = drivenValue->payload.number;
    drivenValue->setNumber(value + (target - value) / static_cast<float>(duration - tickCount));
    if (blocking)
        addBusy();
    // The base step counts the tick, so it comes after the division; before it, the last divisor
    // would be 0.
    VyEffect::step();
}

// Two hovers clash only when they drive the same value, so those of other elements go on. The
// other effect is just marked as finished here, not deleted.
void VyEffectHover::cancelSameKind(VyEffect* other) {
    if (!other || other == this || other->kind != EFFECT_HOVER)
        return;
    if (drivenValue && static_cast<VyEffectHover*>(other)->drivenValue == drivenValue)
        other->finished = true;
}

// ---- Ghost -------------------------------------------------------------------------------------

VyEffectGhost* VyEffectGhost::create(ESceneElement* element, std::int32_t mode, bool blocking, float seconds) {
    // The constructor uses the element without testing it, so these tests have to come first.
    if (!element || !element->picture || !element->scene)
        return nullptr;
    return new VyEffectGhost(element, mode, blocking, seconds);
}

// Prepares the whole course of the effect: saves the scales, makes the copies and works out the
// change per tick for size and alpha. step then only adds these changes, and release retires the
// copies.
VyEffectGhost::VyEffectGhost(ESceneElement* target, std::int32_t ghostMode, bool isBlocking, float seconds)
    : VyEffect(target, EFFECT_GHOST), mode(ghostMode), blocking(isBlocking) {
    // At least one tick: every change per tick divides by the duration.
    duration = ticksAtLeastOne(seconds);
    const float D = static_cast<float>(duration);
    const float s = std::max(seconds, 0.0f);
    savedSx = numberOf(element->sxValue);
    savedSy = numberOf(element->syValue);
    // The element is forced to its own present scale before it is copied, so that the element and
    // both copies start from equal forced scales and the sums below can read them.
    forceScales(element, savedSx, savedSy);
    copyOne = makeEffectCopy(element);
    if (copyOne) {
        forceScales(copyOne, numberOf(copyOne->sxValue), numberOf(copyOne->syValue));
        // The ripple is set before the second copy is made, because that one is copied from the
        // first and takes it over.
        copyOne->meshColumns = 10;
        copyOne->meshColumnSpeed = 10.0f;
        copyOne->meshColumnAmplitude = 1.0f;
        copyOne->meshRows = 10;
        copyOne->meshRowSpeed = 10.0f;
        copyOne->meshRowAmplitude = 1.0f;
        copyOne->meshShadingMode = 0;
        copyOne->meshShadeColour = 0;
        copyTwo = makeEffectCopy(copyOne);
    }
    if (copyTwo)
        forceScales(copyTwo, numberOf(copyTwo->sxValue), numberOf(copyTwo->syValue));
    for (ESceneElement* copy : {copyOne, copyTwo}) {
        if (!copy)
            continue;
        // Each copy has a picture of its own, so the element's picture keeps its blend mode.
        if (copy->picture)
            copy->picture->blendMode = 2;
        setAlpha(copy, 0.0f);
    }
    halfStartX = element->forcedScaleX * 0.5f;
    halfStartY = element->forcedScaleY * 0.5f;
    if (mode == GHOST_IN) {
        element->visible = true;
        if (copyOne) {
            copyOne->visible = true;
            // When appearing, these "targets" are the sizes the copies start from; they are forced
            // further down and then shrink to the element's scale. With scale 1 and 100 ticks the
            // first copy goes from 2 in steps of -0.01 and the second from 1.1 in steps of -0.001.
            copyOneTargetX = 2.0f * copyOne->forcedScaleX;
            copyOneTargetY = 2.0f * copyOne->forcedScaleY;
            copyOneStepX = -(copyOneTargetX - copyOne->forcedScaleX) / D;
            copyOneStepY = -(copyOneTargetY - copyOne->forcedScaleY) / D;
        }
        if (copyTwo) {
            copyTwo->visible = true;
            copyTwoTargetX = 1.1f * copyTwo->forcedScaleX;
            copyTwoTargetY = 1.1f * copyTwo->forcedScaleY;
            copyTwoStepX = -(copyTwoTargetX - copyTwo->forcedScaleX) / D;
            copyTwoStepY = -(copyTwoTargetY - copyTwo->forcedScaleY) / D;
        }
        setAlpha(element, 0.0f);
        elementAlphaStep = 1.0f / D;
        // The element starts at half its scale and gains the other half over the duration: with
        // scale 1 and 100 ticks, from 0.5 in steps of 0.005.
        elementStepX = halfStartX / D;
        elementStepY = halfStartY / D;
        forceScales(element, halfStartX, halfStartY);
        if (copyOne) {
            forceScales(copyOne, copyOneTargetX, copyOneTargetY);
            setAngle(copyOne, numberOf(copyOne->angleValue) + 10.0f);
        }
        if (copyTwo)
            forceScales(copyTwo, copyTwoTargetX, copyTwoTargetY);
        angleStep = -10.0f / D;
        alphaStepB = s * 0.02f;
        alphaStepA = -s * 0.05f;
    } else {
        // When vanishing, the sizes run outwards instead: the first copy grows from 1 to 2 times
        // its scale, the second to 1.1 times, while the element shrinks towards half.
        if (copyOne) {
            copyOneStepX = copyOne->forcedScaleX / D;
            copyOneStepY = copyOne->forcedScaleY / D;
            setAngle(copyOne, numberOf(copyOne->angleValue) - 10.0f);
        }
        if (copyTwo) {
            copyTwoTargetX = 1.1f * copyTwo->forcedScaleX;
            copyTwoTargetY = 1.1f * copyTwo->forcedScaleY;
            copyTwoStepX = (copyTwoTargetX - copyTwo->forcedScaleX) / D;
            copyTwoStepY = (copyTwoTargetY - copyTwo->forcedScaleY) / D;
        }
        elementStepX = -halfStartX / D;
        elementStepY = -halfStartY / D;
        // In this mode the element's own alpha is left to this fade, and step changes only the
        // copies' alpha. The duration is limited first because the fade takes a signed count,
        // which a larger unsigned one would not fit.
        element->startFade(false, static_cast<int>(std::min<std::uint32_t>(duration, 0x7FFFFFFF)), true, nullptr);
        angleStep = 10.0f / D;
        alphaStepA = s * 0.05f;
        alphaStepB = -s * 0.02f;
    }
}

VyEffectGhost::~VyEffectGhost() {
    // Called here and not left to the base destructor, where the virtual release would no longer
    // reach this class.
    runRelease();
}

void VyEffectGhost::step() {
    VyEffect::step();
    if (!element)
        return;
    // On the finishing tick the forced scales are dropped and the saved "sx" and "sy" written
    // back, so the rounding of the added steps leaves no trace in the element's size.
    if (finished) {
        element->forcedScaleXOn = false;
        element->forcedScaleYOn = false;
        writeNumber(element, element->sxValue, savedSx);
        writeNumber(element, element->syValue, savedSy);
        // An element that appears ends fully opaque (the steps stop one short of it).
        if (mode == GHOST_IN)
            setAlpha(element, 1.0f);
        return;
    }
    if (blocking)
        addBusy();
    const float D = static_cast<float>(duration);
    const float x = numberOf(element->xValue);
    const float y = numberOf(element->yValue);
    const float angle = numberOf(element->angleValue);
    // The copies are placed anew from the element on each tick, so they stay with it when another
    // effect or a script moves it.
    for (ESceneElement* copy : {copyOne, copyTwo}) {
        if (copy)
            placeAt(copy, x, y);
    }
    if (copyTwo)
        setAngle(copyTwo, angle);
    // Worked out from the element's angle and not added up: the lead is 10 degrees at the start,
    // 7.5 at tick 25 of 100, and close to 0 at the end.
    if (copyOne)
        setAngle(copyOne, angle + 10.0f - 10.0f * static_cast<float>(tickCount) / D);
    forceScales(element, element->forcedScaleX + elementStepX, element->forcedScaleY + elementStepY);
    if (copyOne)
        forceScales(copyOne, copyOne->forcedScaleX + copyOneStepX, copyOne->forcedScaleY + copyOneStepY);
    if (copyTwo)
        forceScales(copyTwo, copyTwo->forcedScaleX + copyTwoStepX, copyTwo->forcedScaleY + copyTwoStepY);
    const float p = static_cast<float>(tickCount) / D * 100.0f;
    auto addToCopies = [&](float step) {
        for (ESceneElement* copy : {copyOne, copyTwo}) {
            if (copy)
                setAlpha(copy, numberOf(copy->aValue) + step);
        }
    };
    // p is the elapsed part in percent. With 1 second (100 ticks) alphaStepA is 0.05, so ticks 1
    // to 20 bring the copies from 0 to 1; they hold until tick 50, then lose 0.02 on each of ticks
    // 51 to 99. Appearing is the reverse: up by 0.02 until tick 50, down by 0.05 after tick 80.
    if (mode == GHOST_OUT) {
        if (p <= 20.0f)
            addToCopies(alphaStepA);
        if (p > 50.0f)
            addToCopies(alphaStepB);
    } else {
        setAlpha(element, numberOf(element->aValue) + elementAlphaStep);
        if (p <= 50.0f)
            addToCopies(alphaStepB);
        if (p > 80.0f)
            addToCopies(alphaStepA);
    }
}

// The pointers are cleared after retiring because the scene deletes the copies in its own time. A
// second call then passes null, which retireEffectCopy ignores.
void VyEffectGhost::release() {
    retireEffectCopy(copyTwo);
    retireEffectCopy(copyOne);
    copyOne = nullptr;
    copyTwo = nullptr;
}

// ---- Shine -------------------------------------------------------------------------------------

VyEffectShine::VyEffectShine(ESceneElement* target, float speedIn, bool isPersistent, float alphaAmplitudeIn,
                             float sizeAmplitudeIn)
    : VyEffect(target, EFFECT_SHINE),
      speed(speedIn),
      alphaAmplitude(alphaAmplitudeIn),
      sizeAmplitude(sizeAmplitudeIn),
      persistent(isPersistent) {
    duration = EFFECT_ENDLESS;
    if (alphaAmplitude == 0.0f) {
        alphaAmplitude = 0.5f;
        sizeAmplitude = 0.0f;
    }
    if (!element)
        return;
    // The copy is made before the element's blend mode and alpha are changed, so it keeps the
    // normal look and stays fully visible beneath the glow.
    copy = makeEffectCopy(element);
    if (copy)
        forceScales(copy, numberOf(copy->sxValue), numberOf(copy->syValue));
    // Both step and release need the untouched size: the pulse is worked out from it and the end
    // puts it back.
    startWidth = element->baseWidth;
    startHeight = element->baseHeight;
    if (element->picture)
        element->picture->blendMode = 2;
    if (copy)
        setAlpha(copy, 1.0f);
    setAlpha(element, 0.1f);
}

VyEffectShine::~VyEffectShine() {
    runRelease();
}

VyEffectShine* VyEffectShine::startOn(ESceneElement* element, bool persistent, float speed, float alphaAmplitude,
                                      float sizeAmplitude) {
    if (!element)
        return nullptr;
    for (VyEffect* effect : element->effects) {
        if (effect && effect->kind == EFFECT_SHINE)
            effect->remove();
    }
    // Speed 0 is therefore the way to stop a shine: the old ones have been removed and no new one
    // is made.
    if (speed == 0.0f)
        return nullptr;
    auto* shine = new VyEffectShine(element, speed, persistent, alphaAmplitude, sizeAmplitude);
    return static_cast<VyEffectShine*>(shine->append());
}

void VyEffectShine::step() {
    // No base step: the shine never runs callbacks and never draws the element.
    if (!element || finished)
        return;
    // The phase is in radians. Speed 1 adds 0.01 per tick, so a full pulse takes about 628 ticks.
    phase += speed * 0.01f;
    if (copy)
        placeAt(copy, numberOf(element->xValue), numberOf(element->yValue));
    float width = element->baseWidth;
    float height = element->baseHeight;
    // The size always comes from the saved start size, so errors don't add up from tick to tick.
    // With amplitude 0.1 and a start width of 100 the width swings between 90 and 110. The height
    // uses the cosine and so runs a quarter of a pulse apart from the width.
    if (sizeAmplitude > 0.0f) {
        width = (std::sin(phase) * sizeAmplitude + 1.0f) * startWidth;
        height = (std::cos(phase) * sizeAmplitude + 1.0f) * startHeight;
    }
    element->baseWidth = width;
    element->baseHeight = height;
    if (copy) {
        copy->baseWidth = width;
        copy->baseHeight = height;
        copy->markChanged();
    }
    // The added 0.01 keeps the alpha above 0 at the start, where the sine is still near 0. With
    // amplitude 0.5 and speed 1 the alpha first drops to 0 or below just after half a pulse, at
    // about tick 317, and there a shine that is not persistent ends.
    const float alpha = std::sin(phase) * alphaAmplitude + 0.01f;
    setAlpha(element, alpha);
    if (!persistent && alpha <= 0.0f)
        finished = true;
}

void VyEffectShine::release() {
    if (element) {
        if (element->picture)
            element->picture->blendMode = 0;
        element->baseWidth = startWidth;
        element->baseHeight = startHeight;
        setAlpha(element, 1.0f);
    }
    retireEffectCopy(copy);
    copy = nullptr;
}
