// What an element does over time: the per-tick update, frame stepping, fades, the refresh
// that rebuilds its absolute placement, the hover-sound level and its resources.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimationLimits.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/elements/VyShader.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySound.h"
#include "source/core/services/VyVideo.h"
#include "compat/videokit/TheoraVideoManager.h"
#include "source/core/base/VyStringTable.h"
#include "platform/sound/KSound.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// "active" and the like are read rounded half away from zero.
int roundedOf(const EValue& value) {
    return value.type == vtNumber ? roundToInt(value.payload.number) : 0;
}

// The last pointer position that lay inside the screen, for parallax; the screen centre until
// the pointer has been inside.
bool parallaxPointerKnown = false;
float parallaxPointerX = 0.0f;
float parallaxPointerY = 0.0f;

}  // namespace

void ESceneElement::queueClosure(VyScriptClosure* closure) {
    if (!closure)
        return;
    // Delay 0 on the delayed list: it runs in the next script pass. (The waiting list is for
    // closures that await a signal and drops those without one.)
    closure->delay = 0;
    if (scene && scene->scriptContext)
        scene->scriptContext->delayedClosures.append(closure);
    if (!closure->nonBlocking && scene && scene->content)
        scene->content->activityCount++;
}

// --- Tick ---

void ESceneElement::tick() {
    VySceneManager* content = scene ? scene->content : nullptr;
    // 1. Busy counting: blocking animations keep waits and saves back.
    if (content) {
        if (roundedOf(activeValue) >= 1 && isAnimating && !animateIsEffect)
            content->activityCount++;
        if (afterAnimate && !afterAnimateNonBlocking)
            content->activityCount++;
    }
    // 2. Fade.
    if (fadeCurrent < fadeTotal) {
        fadeCurrent++;
        if (fadeCurrent >= fadeTotal)
            finishFade();
        else if (!fadeNonBlocking && content)
            content->activityCount++;
    }
    // 3. The sway motion.
    if (wiggler)
        wiggler->tick();
    // 4. The emitters.
    updateParticles();
    // 5. The skeleton's placement.
    updateSkeleton();
    // 6. The video: a "video_finished" handler sees this tick's sway, emitters and skeleton.
    if (video)
        updateVideo();
    // The text-entry field: its box, caret blink and waiting reports.
    if (editField)
        editField->tick();
    // The frame position of an animated picture, in seconds.
    updateCurrentFrameFromPicture();
}

// --- Skeleton ---

void ESceneElement::placeSkeleton() {
    skeleton->x = numberOf(transform.absX);
    skeleton->y = numberOf(transform.absY);
    skeleton->scaleX = numberOf(transform.scaleX);
    skeleton->scaleY = numberOf(transform.scaleY);
    skeleton->rotation = numberOf(angleValue);
    skeleton->flipX = isNumberOne(flipXValue);
    skeleton->flipY = isNumberOne(flipYValue);
    if (forcedRgba) {
        skeleton->red = forcedRed;
        skeleton->green = forcedGreen;
        skeleton->blue = forcedBlue;
        skeleton->alpha = forcedAlpha;
    }
}

void ESceneElement::updateSkeleton() {
    if (!visible || !skeleton || !skeletonLoaded)
        return;
    placeSkeleton();
    skeleton->update(0.0f);
}

void ESceneElement::deleteSkeleton() {
    if (!skeleton)
        return;
    if (skeleton->texturesAcquired)
        skeleton->releaseTextures();
    // A block or function the skeleton runs in its update may come here: it goes when the
    // update returns.
    skeleton->dispose();
    skeleton = nullptr;
    skeletonLoaded = false;
}

void ESceneElement::updateVideo() {
    TheoraVideoClip* clip = video->clip;
    // A clip that never loaded has nothing to step.
    if (!clip)
        return;
    // A range asked for by "video_play": the clip moves to its first frame.
    if (video->segmentStart != -1.0f) {
        clip->seekToFrame(roundToInt(video->segmentStart));
        video->frameNumber = video->segmentStart;
        video->activeSegmentEnd = video->segmentEnd;
        video->segmentStart = -1.0f;
        video->segmentEnd = -1.0f;
        videoFinishReported = false;
    }
    if (!visible || roundedOf(runValue) == 0) {
        video->frameNumber = -1.0f;
        if (video->isPlaying()) {
            clip->getTimer()->pause();
            video->started = 0;
        }
        return;
    }
    const float end = video->activeSegmentEnd;
    if (video->frameNumber >= 0.0f && end >= 0.0f && video->frameNumber >= end) {
        // The range is played: the clip holds at its last frame.
        if (video->isPlaying())
            video->pause();
        return;
    }
    const bool wanted = roundedOf(activeValue) > 0;
    if (wanted && !video->isPlaying() && !clip->isDone())
        video->play();
    else if (!wanted && video->isPlaying())
        video->pause();
    if (ENamedValue* loop = findCustomProperty("loop", false)) {
        if (video->isPlaying() || clip->isDone())
            clip->setAutoRestart(loop->value.type == vtNumber && loop->value.payload.number > 0.0f);
        return;
    }
    if (!clip->isDone()) {
        videoFinishReported = false;
    } else if (!videoFinishReported && !clip->getAutoRestart()) {
        videoFinishReported = true;
        if (scene && scene->scriptContext) {
            EValue self;
            self.setPointer(vtElement, this);
            scene->scriptContext->findOrCreateFunction(internString("video_finished"))->callWithValue(&self);
        }
    }
}

void ESceneElement::updateParticles() {
    if (!particleInstance && !secondParticleInstance)
        return;
    VyParticlePools* pools = VyParticlePools::of(this);
    if (!visible || (scene && scene->settingUp)) {
        // Hidden: the emitter keeps its owner and drops its particles.
        if (particleInstance) {
            particleInstance->setOwner(this);
            particleInstance->clear(pools);
        }
        return;
    }
    if (VyParticleSystemInstance* first = particleInstance) {
        if (!first->started) {
            first->start(this, true, nullptr, this, 0.0f, 0.0f, -1.0f);
            if (visible && numberOf(runValue) > 0.5f && roundedOf(activeValue) > 0)
                first->preEmit();
        }
        if (numberOf(activeValue) < 0.0f) {
            first->clear(pools);
            activeValue.setNumber(0.0f);
        }
        const int mode = roundedOf(activeValue) >= 1 ? roundToInt(numberOf(runValue) * 2.0f) : 0;
        first->update(mode);
        if (!first->alive) {
            first->clear(pools);
            if (pools)
                pools->giveBackInstance(first);
            particleInstance = nullptr;
        }
    }
    if (VyParticleSystemInstance* second = secondParticleInstance) {
        second->update(1);
        if (second->alive) {
            second->alphaFactor = std::max(0.0f, second->alphaFactor - secondInstanceFadePerTick);
        } else {
            second->clear(pools);
            if (pools)
                pools->giveBackInstance(second);
            secondParticleInstance = nullptr;
        }
    }
}

// --- Frames ---

namespace {

// The frame time moved by a step. Far from 0 a small step is lost to the float's rounding and the
// time would stand for ever short of its end: it then moves to the next value the float holds.
float stepTime(float time, float step) {
    const float moved = time + step;
    if (moved == time && step != 0.0f && std::isfinite(time))
        return std::nextafter(time, step > 0.0f ? INFINITY : -INFINITY);
    return moved;
}

}  // namespace

void ESceneElement::stepFrames() {
    const bool wasAnimating = isAnimating;
    const float oldTime = frameTime;
    if (roundedOf(activeValue) >= 1) {
        if (frameFrom > frameTo) {
            frameTime = stepTime(frameTime, -frameSpeed);
            // A time that is no number (a speed of 0/0, a damaged save) has reached the end too:
            // the range ends rather than keeping the game busy for ever.
            if (!(frameTime > static_cast<float>(frameTo))) {
                frameTime = static_cast<float>(frameTo);
                isAnimating = false;
            }
        } else {
            frameTime = stepTime(frameTime, frameSpeed);
            if (frameFrom >= 0) {
                // Free-running: the clock keeps growing.
                isAnimating = false;
            } else if (!(frameTime < static_cast<float>(frameTo))) {
                frameTime = static_cast<float>(frameTo);
                isAnimating = false;
            }
        }
        if (skeleton && skeletonLoaded) {
            placeSkeleton();
            skeleton->update(0.01f);
        }
        if (shader)
            shader->update(0.01f);
    }
    // Frame events.
    if (scriptEvents.count() > 0) {
        int frame = roundToInt(frameTime);
        if (frame >= 0 && trackLength > 0)
            frame %= trackLength;
        for (EScriptEvent* event : scriptEvents) {
            if (event && event->signal && event->frame == frame)
                event->signal->fired = true;
        }
    }
    if (isAnimating)
        return;
    if (!wasAnimating) {
        // A loop boundary of the tracks ends an after-animate wait too.
        if (!(afterAnimate && trackLength > 0 &&
              roundToInt(frameTime) / trackLength > roundToInt(oldTime) / trackLength))
            return;
    }
    VyScriptClosure* done = framesDoneClosure;
    framesDoneClosure = nullptr;
    queueClosure(done);
    if (afterAnimate) {
        afterAnimate = false;
        VyScriptClosure* after = afterAnimateClosure;
        afterAnimateClosure = nullptr;
        queueClosure(after);
    }
}

void ESceneElement::playFrames(int from, int to, float speed, bool asEffect, VyScriptClosure* closure) {
    forcedPosition = false;
    isAnimating = true;
    frameFrom = from;
    frameTo = to;
    frameSpeed = std::max(speed, SLOWEST_FRAME_SPEED);
    animateIsEffect = asEffect;
    frameTime = static_cast<float>(from);
    if (framesDoneClosure != closure)
        delete framesDoneClosure;
    framesDoneClosure = closure;
}

// --- Fades ---

void ESceneElement::startFade(bool show, int ticks, bool nonBlocking, VyScriptClosure* closure) {
    if (fadeCurrent < fadeTotal) {
        // A running fade continues at the same fraction of the new length.
        int rescaled = static_cast<int>(static_cast<std::int64_t>(ticks) * fadeCurrent / fadeTotal);
        if (closure != fadeClosure)
            finishFade();
        fadeCurrent = rescaled;
    } else {
        fadeCurrent = 0;
    }
    fadeIn = show;
    fadeNonBlocking = nonBlocking;
    if (show != visible)
        fadeStarted = true;
    if (show)
        visible = true;
    fadeTotal = isEngineShuttingDown() ? 0 : ticks;
    if (fadeClosure && fadeClosure != closure)
        delete fadeClosure;
    fadeClosure = closure;
    if (fadeCurrent >= fadeTotal)
        finishFade();
}

void ESceneElement::finishFade() {
    fadeCurrent = 0;
    fadeTotal = 0;
    if (!fadeIn)
        visible = false;
    VyScriptClosure* closure = fadeClosure;
    fadeClosure = nullptr;
    queueClosure(closure);
}

// --- Refresh and placement ---

void ESceneElement::refresh() {
    VySceneManager* content = scene ? scene->content : nullptr;
    // 1. Hover highlight.
    if ((picture || editField) && !(content && content->interaction.inputBlocked)) {
        if (content && content->interaction.hoveredElement == this) {
            hoverLevel = std::min(hoverLevel + 0.05f, 1.0f);
            // The content's focused field shows its focus again under the pointer.
            if (editField && content->interaction.focusedEditField == editField) {
                editField->focused = true;
                editField->blinkCounter = 1;
            }
        } else
            hoverLevel = std::max(hoverLevel - 0.05f, 0.0f);
    }
    // 2. Typing.
    if (charsCountValue.type == vtNumber && charsCountValue.payload.number >= 0.0f)
        charsCountValue.setNumber(charsCountValue.payload.number + numberOf(charsSpeedValue));
    // 3.
    updateTransform();
    // 4. Pointer parallax.
    if (scene && scene->parallax && parallaxOn) {
        if (!parallaxPointerKnown) {
            parallaxPointerKnown = true;
            parallaxPointerX = screenHalfWidth;
            parallaxPointerY = screenHalfHeight;
        }
        if (content && content->interaction.pointerX > -2.0f && content->interaction.pointerX < screenWidth + 2.0f &&
            content->interaction.pointerY > -2.0f && content->interaction.pointerY < screenHeight + 2.0f) {
            parallaxPointerX = content->interaction.pointerX;
            parallaxPointerY = content->interaction.pointerY;
        }
        float px = screenHalfWidth != 0.0f ? std::clamp(parallaxPointerX / screenHalfWidth - 1.0f, -1.0f, 1.0f) : 0.0f;
        float py =
            screenHalfHeight != 0.0f ? std::clamp(parallaxPointerY / screenHalfHeight - 1.0f, -1.0f, 1.0f) : 0.0f;
        scene->parallaxX = px;
        scene->parallaxY = py;
        if (!parent) {
            if (parallaxXEnabled) {
                parallaxSmoothX = (1.0f - parallaxSmoothing) * parallaxSmoothX + px * parallaxSmoothing;
                float shift = parallaxFactor * parallaxSmoothX;
                if (std::fabs(shift) > 0.1f)
                    transform.absX.setNumber(transform.absX.payload.number - shift);
            }
            if (parallaxYEnabled) {
                parallaxSmoothY = (1.0f - parallaxSmoothing) * parallaxSmoothY + py * parallaxSmoothing;
                float shift = parallaxFactor * parallaxSmoothY;
                if (std::fabs(shift) > 0.1f)
                    transform.absY.setNumber(transform.absY.payload.number - shift);
            }
        }
    }
    // 5. Drawn alpha.
    if (visible) {
        float alpha = numberOf(aValue);
        if (fadeCurrent < fadeTotal) {
            float phase = std::cos(PI_FLOAT * static_cast<float>(fadeCurrent) / static_cast<float>(fadeTotal));
            if (!fadeIn)
                alpha *= (phase + 1.0f) / 2.0f;
            else if (fadeStarted)
                alpha *= 0.5f - phase / 2.0f;
        } else {
            fadeStarted = false;
        }
        float drawn = customAlpha * alpha * blendFactor;
        if (wiggler && wiggler->alphaActive())
            drawn += wiggler->alphaOffset;
        alphaValue.setNumber(drawn);
    } else {
        alphaValue.setNumber(0.0f);
    }
}

void ESceneElement::updateTransform() {
    // 1. Forced values.
    if (forcedPosition) {
        xValue.setNumber(forcedX);
        yValue.setNumber(forcedY);
    }
    if (forcedZ)
        zValue.setNumber(forcedZValue);
    if (forcedRgba) {
        rValue.setNumber(forcedRed);
        gValue.setNumber(forcedGreen);
        bValue.setNumber(forcedBlue);
        aValue.setNumber(forcedAlpha);
    } else if (forcedRgb) {
        rValue.setNumber(forcedRed);
        gValue.setNumber(forcedGreen);
        bValue.setNumber(forcedBlue);
    }
    if (forcedAngle)
        angleValue.setNumber(forcedAngleValue);
    if (forcedScaleXOn)
        sxValue.setNumber(forcedScaleX);
    if (forcedScaleYOn)
        syValue.setNumber(forcedScaleY);

    // 2. Own values.
    const float x = numberOf(xValue);
    const float y = numberOf(yValue);
    float absX = x;
    float absY = y;
    float scaleX = numberOf(sxValue);
    float scaleY = numberOf(syValue);
    float absAngle = numberOf(angleValue);
    depth = numberOf(zValue) + numberOf(offsetZValue);

    // 3. The parent's placement (already current: parents refresh first).
    if (const ESceneElement* p = parent) {
        const float parentX = numberOf(p->transform.absX);
        const float parentY = numberOf(p->transform.absY);
        float X = numberOf(p->transform.scaleX) * x;
        float Y = numberOf(p->transform.scaleY) * y;
        const bool xRelative = placementFlags[PLACE_X_RELATIVE] != 0;
        const bool yRelative = placementFlags[PLACE_Y_RELATIVE] != 0;
        if (!xRelative)
            X -= parentX;
        if (!yRelative)
            Y -= parentY;
        if (placementFlags[PLACE_ADD_DEPTH])
            depth += p->depth;
        float parentAngle = numberOf(p->transform.angle);
        float turn = p->parentYUp ? -parentAngle : parentAngle;
        unsigned short index = sinCosIndex(turn);
        const float s = sinTable[index];
        const float c = cosTable[index];
        float ox;
        float oy;
        if (xRelative || yRelative) {
            ox = c * X - s * Y;
            oy = -(s * X + c * Y);
        } else {
            ox = c * X + s * Y;
            oy = c * Y - s * X;
        }
        if (placementFlags[PLACE_ANGLE])
            absAngle += parentAngle;
        absX = parentX + ox;
        absY = p->parentYUp ? parentY - oy : parentY + oy;
        if (placementFlags[PLACE_SCALE_X])
            scaleX *= numberOf(p->transform.scaleX);
        if (placementFlags[PLACE_SCALE_Y])
            scaleY *= numberOf(p->transform.scaleY);
    }
    transform.absX.setNumber(absX);
    transform.absY.setNumber(absY);
    transform.scaleX.setNumber(scaleX);
    transform.scaleY.setNumber(scaleY);
    transform.angle.setNumber(absAngle);

    // 4. The placement of the scene's first tick.
    if (scene && scene->tickCount == 1) {
        firstTickX = absX;
        firstTickY = absY;
        firstTickAngle = absAngle;
    }
    // 5.
    cxValue.setNumber(centroidX + absX);
    cyValue.setNumber(centroidY + absY);
    transform.width.setNumber(baseWidth * scaleX);
    transform.height.setNumber(baseHeight * scaleY);
}

void ESceneElement::updateHoverSound() {
    if (hoverSoundLevel < hoverTargetLevel)
        hoverSoundLevel = std::min(hoverSoundLevel + 0.01f, hoverTargetLevel);
    else if (hoverSoundLevel > hoverTargetLevel)
        hoverSoundLevel = std::max(hoverSoundLevel - 0.005f, hoverTargetLevel);
    if (!hoverSound || hoverSound->hoverOwner != this)
        return;
    float volume = hoverVolume * hoverSoundLevel;
    // The main scene's sounds go down as mini-scenes open over it.
    VySceneManager* content = scene ? scene->content : nullptr;
    if (content && scene == content->mainScene)
        volume *= 1.0f - content->miniSceneCoverLevel();
    VyResourceManager* manager = getResourceManager();
    if (hoverSound->soundObject && hoverSound->soundObject->isPlaying())
        hoverSound->setVolume(volume, manager);
    else
        hoverSound->play(manager, false, false, 0.0f, 1.0f, volume);
}

// --- Sorting ---

namespace {

// Stable insertion sort, ascending by key: an element moves before another only when its key
// is strictly smaller.
template <typename Key>
void insertionSortBy(EArray<ESceneElement*>& elements, Key key) {
    for (int i = 1; i < elements.count(); i++) {
        ESceneElement* moving = elements[i];
        float movingKey = key(moving);
        int j = i - 1;
        while (j >= 0 && movingKey < key(elements[j])) {
            elements[j + 1] = elements[j];
            j--;
        }
        elements[j + 1] = moving;
    }
}

}  // namespace

void ESceneElement::sortElementsByDepth(EArray<ESceneElement*>& elements) {
    insertionSortBy(elements, [](const ESceneElement* e) { return e->getDepth(); });
}

void ESceneElement::sortElementsByArea(EArray<ESceneElement*>& elements) {
    insertionSortBy(elements, [](const ESceneElement* e) { return e->baseWidth * e->baseHeight; });
}
