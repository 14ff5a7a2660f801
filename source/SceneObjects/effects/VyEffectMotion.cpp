// Motion effects: move, rotate, rotate-to, rotate-around, wobble, one-shot wobble, stretch and
// the tick effect that drives a script number.
#include <algorithm>
#include <cmath>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/effects/VyEffectValues.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/SceneObjects/scenes/VySceneManager.h"

namespace {

using effectvalues::numberOf;
using effectvalues::writeNumber;

// Writes the forced position and the script values together, so the two agree and the next step
// reads back from "x" and "y" what this one wrote.
void writePosition(ESceneElement* element, float x, float y) {
    element->forcedPosition = true;
    element->forcedX = x;
    element->forcedY = y;
    writeNumber(element, element->xValue, x);
    writeNumber(element, element->yValue, y);
}

// Only the forced angle is written here, not the angle value, though the rotating steps start from
// the angle value on their next tick.
void setForcedAngle(ESceneElement* element, float angle) {
    element->forcedAngle = true;
    element->forcedAngleValue = angle;
    element->markChanged();
}

// An angle wrapped into [0, 360).
float normalizedDegrees(float angle) {
    // Infinity is caught as well as NaN, because fmod of an infinite angle would give NaN and
    // spread into the element's angle.
    if (!std::isfinite(angle))
        return 0.0f;
    // fmod keeps the sign, so -390 becomes -30 and then 330.
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f)
        angle += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in a float. This brings it back to
    // 0, so the result stays below 360.
    if (angle >= 360.0f)
        angle -= 360.0f;
    return angle;
}

}  // namespace

// ---- Move ------------------------------------------------------------------------------------

VyEffectMove::VyEffectMove(ESceneElement* target, float targetX, float targetY, float curvature, float seconds)
    : VyEffect(target, EFFECT_MOVE), x1(targetX), y1(targetY) {
    duration = ticksOf(seconds);
    if (!element)
        return;
    x0 = numberOf(element->xValue);
    y0 = numberOf(element->yValue);
    // The curve's middle: the middle of the straight path pushed sideways by the curvature.
    const double h = std::hypot(double(x1) - x0, double(y1) - y0) / 2.0;
    // The y difference is taken upside down here and subtracted again for my, so the angles can be
    // handled as on an axis that points up. A positive curvature on a path to the right thus
    // pushes the middle towards smaller y.
    const double a = std::atan2(double(y0) - y1, double(x1) - x0);
    const double b = std::atan2(double(curvature), h);
    const double r = std::sqrt(h * h + double(curvature) * curvature);
    const double mx = x0 + r * std::cos(a + b);
    const double my = y0 - r * std::sin(a + b);
    // A quadratic curve does not touch its control point; halfway it is at half the control point
    // plus a quarter of each end. Solving that for the control point makes the curve pass through
    // (mx, my). From (0, 0) to (100, 0) with curvature 20 the middle is (50, -20) and the control
    // point (50, -40).
    cx = static_cast<float>(2.0 * mx - (double(x0) + x1) / 2.0);
    cy = static_cast<float>(2.0 * my - (double(y0) + y1) / 2.0);
}

void VyEffectMove::step() {
    VyEffect::step();
    if (!element)
        return;
    // The finishing tick takes the target itself, so the element ends exactly there. It also means
    // that a duration of 0 is never divided by.
    float x = x1;
    float y = y1;
    if (!finished) {
        const float t = static_cast<float>(tickCount) / static_cast<float>(duration);
        // Two points run along the lines from start to control point and from control point to
        // end, and the position runs between them. In the example of the constructor, t = 0.5
        // gives (25, -20) and (75, -20), and so (50, -20).
        const float ax = x0 + (cx - x0) * t, ay = y0 + (cy - y0) * t;
        const float bx = cx + (x1 - cx) * t, by = cy + (y1 - cy) * t;
        x = ax + (bx - ax) * t;
        y = ay + (by - ay) * t;
    }
    writePosition(element, x, y);
}

// ---- Rotate ----------------------------------------------------------------------------------

VyEffectRotate::VyEffectRotate(ESceneElement* target, float delta, float seconds) : VyEffect(target, EFFECT_ROTATE) {
    duration = ticksOf(seconds);
    // The target is fixed from the angle at the time the effect is made and is not wrapped, so a
    // delta of 720 really makes two turns.
    this->target = (element ? numberOf(element->angleValue) : 0.0f) + delta;
}

// The base step has counted the tick already, so the divisor runs from duration - 1 down to 1 and
// the target is reached one tick before the finishing one, which writes nothing. With 4 ticks from
// 0 to 90 the angles are 30, 60 and 90.
void VyEffectRotate::step() {
    VyEffect::step();
    if (finished || !element)
        return;
    const float angle = numberOf(element->angleValue);
    setForcedAngle(element, angle + (target - angle) / static_cast<float>(duration - tickCount));
}

VyEffectRotateTo::VyEffectRotateTo(ESceneElement* target, float angle, bool turnDown, float seconds)
    : VyEffect(target, EFFECT_ROTATE), direction(turnDown) {
    duration = ticksOf(seconds);
    this->target = normalizedDegrees(angle);
}

void VyEffectRotateTo::step() {
    VyEffect::step();
    if (finished || !element)
        return;
    // The distance is measured on the wrapped angle but applied to the raw one, so an element
    // standing at 725 degrees turns on from there without a jump to 5.
    const float angle = numberOf(element->angleValue);
    const float current = normalizedDegrees(angle);
    float delta;
    // From 350 to 10 the way down is 350 - 10 = 340 degrees and the way up is 360 - 350 + 10 = 20.
    if (direction)
        delta = current > target ? current - target : current + 360.0f - target;
    else
        delta = current > target ? 360.0f - current + target : target - current;
    // When the element already stands at the target, the downward case gives 360. Wrapping makes
    // that 0, so no full extra turn is made.
    delta = normalizedDegrees(delta);
    const float per = delta == 0.0f ? 0.0f : delta / static_cast<float>(duration - tickCount);
    setForcedAngle(element, direction ? angle - per : angle + per);
}

// ---- Rotate around ---------------------------------------------------------------------------

VyEffectRotateAround::VyEffectRotateAround(ESceneElement* target, float centreXIn, float centreYIn, float angle,
                                           float turnIn, float seconds)
    : VyEffect(target, EFFECT_ROTATE_AROUND), centreX(centreXIn), centreY(centreYIn), turn(turnIn) {
    duration = ticksOf(seconds);
    positive = angle > 0.0f;
    // Steps run on ticks 1 to D - 1; with one tick or none the effect ends on its first step
    // and the per-tick angle is never used (no division by zero for it).
    angleStep = duration > 1 ? angle / static_cast<float>(duration - 1) : angle;
    // The sine and cosine of one tick's angle are worked out once; each step turns the present
    // position by that same small angle.
    const double p = double(angleStep) * PI_DOUBLE / 180.0;
    sinStep = static_cast<float>(std::sin(p));
    cosStep = static_cast<float>(std::cos(p));
    remaining = angle;
    const double whole = double(angle) * PI_DOUBLE / 180.0;
    const double x = element ? numberOf(element->xValue) : 0.0f;
    const double y = element ? numberOf(element->yValue) : 0.0f;
    // The end point comes straight from the start position and the whole angle. The finishing tick
    // puts the element there, which removes the rounding errors gathered by the small turns.
    endX = static_cast<float>((x - centreX) * std::cos(whole) - (y - centreY) * std::sin(whole) + centreX);
    endY = static_cast<float>((x - centreX) * std::sin(whole) + (y - centreY) * std::cos(whole) + centreY);
}

void VyEffectRotateAround::step() {
    VyEffect::step();
    if (!element)
        return;
    element->forcedPosition = true;
    const bool turning = turn == 1.0f;
    if (turning)
        element->forcedAngle = true;
    if (finished) {
        writePosition(element, endX, endY);
        return;
    }
    const float x = numberOf(element->xValue) - centreX;
    const float y = numberOf(element->yValue) - centreY;
    // Both new coordinates are worked out from x and y as read before the write, since each of
    // them needs both old values.
    writePosition(element, cosStep * x - sinStep * y + centreX, cosStep * y + sinStep * x + centreY);
    // The element's angle counts the opposite way from this rotation, so it goes down while the
    // position turns by a positive angle.
    if (turning)
        setForcedAngle(element, numberOf(element->angleValue) - angleStep);
    // The end is tested on the side given by the sign of the angle, so a small overshoot from
    // rounding still counts. An angle of 0 is not positive and has nothing remaining, so it
    // finishes on the first step.
    remaining -= angleStep;
    if (positive ? remaining <= 0.0f : remaining >= 0.0f)
        finished = true;
}

// ---- Wobble ----------------------------------------------------------------------------------

VyEffectWobble::VyEffectWobble(ESceneElement* target, float stepIn, float rangeIn)
    : VyEffect(target, EFFECT_WOBBLE), stepSize(stepIn), range(rangeIn) {
    duration = EFFECT_ENDLESS;
    if (element) {
        startWidth = element->baseWidth;
        startHeight = element->baseHeight;
    }
}

void VyEffectWobble::applyCommandDefaults(float* stepValue, float* rangeValue) {
    // A step of 0 replaces the range too, even when one was given.
    if (*stepValue == 0.0f) {
        *stepValue = 0.2f;
        *rangeValue = 7.0f;
    } else if (*rangeValue == 0.0f) {
        *rangeValue = 7.0f;
    }
}

// Only one of width and height changes per tick. With start width 100, range 7 and step 2 the
// width goes 102, 104, 106, 108: it grows while it is below 107, so it may pass the range by less
// than one step. Then the height does the same, one tick goes to the change of direction, and both
// shrink in the same order.
void VyEffectWobble::step() {
    // No base step: the wobble never ends by itself and runs no callbacks.
    if (!element || numberOf(element->aValue) == 0.0f)
        return;
    float& width = element->baseWidth;
    float& height = element->baseHeight;
    if (!shrinking) {
        if (startWidth + range > width)
            width += stepSize;
        else if (startHeight + range > height)
            height += stepSize;
        else
            shrinking = true;
    } else {
        if (width > startWidth)
            width -= stepSize;
        else if (height > startHeight)
            height -= stepSize;
        else
            shrinking = false;
    }
    element->markChanged();
}

// ---- One-shot wobble -------------------------------------------------------------------------

EArray<ESceneElement*>& VyEffectWobbleOnce::wobblingElements() {
    // One list is shared by all one-shot wobbles and built on first use. It holds plain pointers
    // and owns nothing, so finish must take the element out again.
    static EArray<ESceneElement*> list{10};
    return list;
}

bool VyEffectWobbleOnce::isWobbling(const ESceneElement* element) {
    return element && wobblingElements().indexOf(const_cast<ESceneElement*>(element)) >= 0;
}

VyEffectWobbleOnce::VyEffectWobbleOnce(ESceneElement* target) : VyEffect(target, EFFECT_WOBBLE_ONCE) {
    duration = EFFECT_ENDLESS;
    if (!element)
        return;
    savedSx = numberOf(element->sxValue);
    savedSy = numberOf(element->syValue);
    // The base scales start as the present ones and may be changed after construction; the saved
    // ones stay untouched for finish.
    baseScaleX = savedSx;
    baseScaleY = savedSy;
    wobblingElements().append(element);
}

VyEffectWobbleOnce::~VyEffectWobbleOnce() {
    // Runs the restoring finish again (nothing more after the first time).
    runRelease();
    finish();
}

void VyEffectWobbleOnce::step() {
    if (!element || numberOf(element->aValue) == 0.0f) {
        finished = true;
        return;
    }
    // The phase is in degrees, so the default step of 10 makes one swing in 36 ticks.
    phase += phaseStep;
    if (phase > 360.0f)
        phase -= 360.0f;
    // Without decay the factor stays 1 and never falls below the limit at the end, so the wobble
    // runs until it is removed or the element's alpha becomes 0.
    if (decay == 0.0f)
        factor = 1.0f;
    const float k = decay != 0.0f ? factor : 1.0f;
    const unsigned short index = sinCosIndex(phase);
    // The scale swings round the base, with 0 taken as 1. With base 1, amplitude -0.2 and a sine
    // of 1 the undamped target is 0.8. The height follows the cosine, so the two are a quarter
    // swing apart.
    const float targetX = (baseScaleX != 0.0f ? baseScaleX : 1.0f) * (1.0f + sinTable[index] * amplitudeX * k);
    const float targetY = (baseScaleY != 0.0f ? baseScaleY : 1.0f) * (1.0f + cosTable[index] * amplitudeY * k);
    float sx = targetX;
    float sy = targetY;
    // The scale goes only a part of the way to its target on each tick: with smoothing 5, from 1
    // towards 0.8 gives 0.96. Smoothing 0 would be a division by 0 and means going to the target
    // at once.
    if (smoothing != 0.0f) {
        const float currentX = numberOf(element->sxValue);
        const float currentY = numberOf(element->syValue);
        sx = currentX + (targetX - currentX) / smoothing;
        sy = currentY + (targetY - currentY) / smoothing;
    }
    writeNumber(element, element->sxValue, sx);
    writeNumber(element, element->syValue, sy);
    if (decay != 0.0f)
        factor *= decay;
    // With the default decay of 0.97 the factor drops below 0.01 after 152 steps, a little over
    // four swings.
    if (factor < 0.01f)
        finished = true;
}

// Can be reached from release and again from the destructor. The flag lets only the first call
// write, since a later one would overwrite whatever "sx" and "sy" have been set to in the
// meantime.
void VyEffectWobbleOnce::finish() {
    if (restored || !element)
        return;
    restored = true;
    EArray<ESceneElement*>& list = wobblingElements();
    while (list.indexOf(element) >= 0)
        list.removeFast(element);
    writeNumber(element, element->sxValue, savedSx);
    writeNumber(element, element->syValue, savedSy);
}

void VyEffectWobbleOnce::release() {
    finish();
}

// ---- Stretch ---------------------------------------------------------------------------------

void drawElementFrameRect(ESceneElement* element, float rect[4]) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
    if (!element || !element->picture)
        return;
    // The property is looked up once per element and the result kept, even when there is none, so
    // that drawing doesn't search on each frame.
    if (!element->animateFramesLookedUp) {
        element->animateFramesProperty = element->findCustomProperty("animate_frames", false);
        element->animateFramesLookedUp = true;
    }
    const EValue* frames = element->animateFramesProperty ? &element->animateFramesProperty->value : nullptr;
    const bool numeric = frames && frames->type == vtNumber;
    // The property picks the clock: a negative number holds the picture at time 0, a positive one
    // uses the scene manager's tick counter (the second call below replaces the rectangle), and 0,
    // no number or no property uses the element's own frame time.
    const int time = numeric && frames->payload.number < 0.0f ? 0 : roundToInt(element->frameTime);
    element->picture->frameRect(time, &rect[0], &rect[1], &rect[2], &rect[3]);
    if (numeric && frames->payload.number > 0.0f) {
        const VySceneManager* content = element->scene ? element->scene->content : nullptr;
        element->picture->frameRect(content ? content->tickCounter : 0, &rect[0], &rect[1], &rect[2], &rect[3]);
    }
}

VyEffectStretch::VyEffectStretch(ESceneElement* target, ESceneElement* fromElement, ESceneElement* toElement)
    : VyEffect(target, EFFECT_STRETCH), from(fromElement), to(toElement) {
    duration = EFFECT_ENDLESS;
    drawsElement = true;
    if (!element)
        return;
    element->currentEffect = this;
    if (!from || !to) {
        finished = true;
        return;
    }
    // draw places each piece by its centre, so the pivot has to be the middle of the element.
    element->transform.pivotX.setNumber(0.5f);
    element->transform.pivotY.setNumber(0.5f);
}

void VyEffectStretch::draw(float alpha) {
    lastWholePieces = 0;
    lastPartPiece = false;
    if (finished || !element || !element->picture || !element->picture->currentTexture() || !from || !to)
        return;
    const float a = numberOf(element->alphaValue) * alpha;
    // Pieces are set 2 units closer together than the scaled element is high: with a height of 52
    // they stand 50 apart.
    const float pieceLength = numberOf(element->syValue) * element->baseHeight - 2.0f;
    const float width = numberOf(element->sxValue) * element->baseWidth;
    // The divisions by the piece length further down need it above 0.
    if (width <= 0.0f || pieceLength <= 0.0f)
        return;
    const float px = numberOf(from->transform.absX), py = numberOf(from->transform.absY);
    const float dx = numberOf(to->transform.absX) - px, dy = numberOf(to->transform.absY) - py;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const int pieces = truncateToInt(distance / pieceLength, 0, 500);
    float rect[4];
    drawElementFrameRect(element, rect);

    // The pieces are placed through the element's own placement, which is put back after.
    VyTransform& placed = element->transform;
    // The whole placement is kept, since angle and position are both overwritten for the pieces.
    // Nothing between here and the restoring line may return early, or the element would stay
    // where its last piece was drawn.
    const VyTransform saved = placed;
    const double heading = std::atan2(double(dy), double(dx));
    // The pieces run along the element's height, so a line to the right (heading 0) needs the
    // element turned by 90 degrees.
    placed.angle.setNumber(static_cast<float>(90.0 - heading * 180.0 / PI_DOUBLE));
    const float sx = static_cast<float>(std::cos(heading)) * pieceLength;
    const float sy = static_cast<float>(std::sin(heading)) * pieceLength;
    float centreX = px + sx / 2.0f;
    float centreY = py + sy / 2.0f;
    float corners[8];
    for (int i = 0; i < pieces; i++) {
        placed.absX.setNumber(centreX);
        placed.absY.setNumber(centreY);
        placed.getCorners(corners);
        element->drawQuad(element->picture, a, corners, rect);
        centreX += sx;
        centreY += sy;
    }
    lastWholePieces = pieces;
    // With a distance of 130 and pieces of 50 there are two whole ones, centred 25 and 75 along
    // the line, and 30 remain. The part is 0.6, so the last piece, centred at 125, is cut to 60
    // percent of its height and shows the top 60 percent of the frame, which keeps the picture
    // from being squeezed.
    const float rest = std::fmod(distance, pieceLength);
    if (rest > 0.0f) {
        const float part = rest / pieceLength;
        placed.absX.setNumber(centreX);
        placed.absY.setNumber(centreY);
        placed.getCorners(corners);
        // Bottom corners pulled up to the part of the height, and the frame's bottom likewise.
        corners[4] = corners[2] + (corners[4] - corners[2]) * part;
        corners[5] = corners[3] + (corners[5] - corners[3]) * part;
        corners[6] = corners[0] + (corners[6] - corners[0]) * part;
        corners[7] = corners[1] + (corners[7] - corners[1]) * part;
        float partRect[4] = {rect[0], rect[1], rect[2], rect[1] + (rect[3] - rect[1]) * part};
        element->drawQuad(element->picture, a, corners, partRect);
        lastPartPiece = true;
    }
    placed = saved;
    endSpriteBatch();
}

// ---- Tick ------------------------------------------------------------------------------------

VyEffectTick::VyEffectTick(ESceneElement* carrier, EValue* value, VyScene* scene, float targetValue, float seconds)
    : VyEffectValueDriver(carrier, EFFECT_TICK, value, scene), target(targetValue) {
    // At least one tick: the step divides by the ticks left.
    duration = ticksAtLeastOne(seconds);
    // A value that is missing or no number is let go at once, so the effect can't write to it
    // later.
    if (!drivenValue || drivenValue->type != vtNumber) {
        drivenValue = nullptr;
        finished = true;
    }
}

// The present value moves by an equal share of what is left: from 10 to 20 in 5 ticks it becomes
// 12, 14, 16, 18 and 20. Unlike the rotations, the tick is counted after the change, so the
// divisor runs from the full duration down to 1 and the last step writes the target.
void VyEffectTick::step() {
    if (!drivenValue || drivenValue->type != vtNumber) {
        finished = true;
        return;
    }
    const float value = drivenValue->payload.number;
    drivenValue->setNumber(value + (target - value) / static_cast<float>(duration - tickCount));
    VyEffect::step();
}
