/*
 * Animates nodes for a set number of ticks by changing their scale, offset or position. An effect
 * enters its target's nodeEffects as it is constructed; the node's updateEffects then raises
 * tickCount, calls step and, once the length is used up, finish. The node deletes its effects, so
 * an effect with a target has to be made with new. Implode and the match of four also keep their
 * fields busy and pass them to the board's destroyedFields in finish.
 */
#include "source/minigames/grid_match3/EEffect.h"

#include <cmath>
#include <numbers>

#include "source/core/base/ERandom.h"
#include "source/core/base/VyTicks.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EFigure.h"
#include "source/minigames/grid_match3/ETable.h"

namespace NSMatch3 {

namespace {
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
}

// Rises and falls twice, the second time lower: 0 at t = 0, about 0.91 at 0.25, 0 at 0.5, about
// 0.33 at 0.75 and 0 again at 1.
float implodeScale(float t) {
    return std::fabs(std::sin(TWO_PI * t)) * 1.5f * std::exp(-2.0f * t);
}

EEffect::EEffect(std::int32_t effectKey, EElement* effectTarget, std::int32_t ticks)
    : key(effectKey), target(effectTarget) {
    length = ticks;
    if (!target)
        return;
    for (EEffect* running : target->nodeEffects) {
        if (!running->done && running->key == key)
            running->endNow();
    }
    // Appended after the loop, so the new effect is not among those ended.
    target->nodeEffects.append(this);
}

void EEffect::finish() {
    if (followUp && target) {
        target->nodeEffects.append(followUp);
        // Cleared so that a second finish cannot put the same effect in the list twice.
        followUp = nullptr;
    }
}

void EEffect::endNow() {
    // Set before the callback, so that findEffect and the constructor's loop already pass over
    // this effect if the callback starts another.
    done = true;
    if (finishCallback)
        finishCallback();
    finish();
}

// ---- Bounce ---------------------------------------------------------------------------------

EEffectBounce::EEffectBounce(EField* field, float moveAngle, int oscillationCount)
    : EEffect(EFFECT_BOUNCE, field, 100),
      angle(moveAngle),
      oscillations(oscillationCount),
      startScaleX(field ? field->scaleX : 1.0f),
      startScaleY(field ? field->scaleY : 1.0f),
      fieldWidth(field ? field->width : 0.0f),
      fieldHeight(field ? field->height : 0.0f) {}

void EEffectBounce::step() {
    const float t = float(tickCount) / 100.0f;
    // With one oscillation, tick 25 gives sin(pi / 2) x 0.15 / exp(1.25), about 0.043.
    const float d = std::sin(float(oscillations) * t * TWO_PI) * amplitude / std::exp(decay * t);
    target->scaleX = startScaleX + d;
    target->scaleY = startScaleY + d;
    target->offsetY = fieldWidth * d * 0.5f;
}

void EEffectBounce::finish() {
    target->offsetX = 0.0f;
    target->offsetY = 0.0f;
    target->scaleX = 1.0f;
    target->scaleY = 1.0f;
    EEffect::finish();
}

// ---- Implode --------------------------------------------------------------------------------

EEffectImplode::EEffectImplode(EField* field, ETable* owner) : EEffect(EFFECT_IMPLODE, field, 100), board(owner) {
    if (field)
        field->busyCount++;
}

void EEffectImplode::step() {
    auto* field = static_cast<EField*>(target);
    // EElement::tick clears busyCount each time, so the count has to be raised again on every
    // step.
    field->busyCount++;
    const float scale = implodeScale(float(tickCount) / 99.0f);
    if (field->figure) {
        field->figure->scaleX = scale;
        field->figure->scaleY = scale;
    }
}

void EEffectImplode::finish() {
    auto* field = static_cast<EField*>(target);
    if (field->figure && board && board->destroyedFields.indexOf(field) < 0)
        board->destroyedFields.append(field);
    EEffect::finish();
}

// ---- Match of four or more ------------------------------------------------------------------

EEffectMatch4::EEffectMatch4(EField* first, const EArray<EField*>& matched, ETable* owner)
    : EEffect(EFFECT_MATCH4, first, 30), board(owner) {
    for (EField* field : matched) {
        fields.append(field);
        field->busyCount++;
    }
    // The first field's figure is drawn over the others sliding into it.
    if (first && first->figure && board && board->activeFigures.remove(first->figure))
        board->activeFigures.append(first->figure);
}

void EEffectMatch4::step() {
    auto* first = static_cast<EField*>(target);
    for (EField* field : fields) {
        field->busyCount++;
        if (field == first)
            continue;
        // At tick 15 the share is 0.5: a field at x = 180 with the first at 100 gets offset x -40.
        const float share = float(tickCount) / 30.0f;
        field->offsetX = (first->x - field->x) * share;
        field->offsetY = (first->y - field->y) * share;
    }
}

void EEffectMatch4::finish() {
    auto* first = static_cast<EField*>(target);
    for (EField* field : fields) {
        if (field == first)
            continue;
        field->offsetX = 0.0f;
        field->offsetY = 0.0f;
        if (board && board->destroyedFields.indexOf(field) < 0)
            board->destroyedFields.append(field);
        field->busyCount++;
    }
    // The implode registers itself with the first field, which then owns it, so no pointer is
    // kept.
    if (first->figure)
        new EEffectImplode(first, board);
    EEffect::finish();
}

// ---- Whirl ----------------------------------------------------------------------------------

EEffectWhirl::EEffectWhirl(EFigure* figure, float whirlRadius, float seconds)
    : EEffect(EFFECT_WHIRL, figure, truncatedTicks(seconds)),
      radius(randomInt(1, 2) == 1 ? -whirlRadius : whirlRadius),
      startX(figure ? figure->x : 0.0f),
      startY(figure ? figure->y : 0.0f) {}

void EEffectWhirl::step() {
    // The factor a runs from 0 to 2, so x makes two full swings while y makes one, and both are
    // back at the start on the last tick.
    const float a = length > 0 ? float(tickCount) / float(length) * 2.0f : 0.0f;
    target->x = startX + radius * std::sin(TWO_PI * a);
    target->y = startY + radius * std::sin(std::numbers::pi_v<float> * a);
}

}  // namespace NSMatch3
