// Timed node effects of the grid match-three: a bounce when a figure lands, an implode when a
// match removes it, the slide of a match of four or more into its first field, and a whirl a
// script starts on a figure. Each runs a number of ticks on its target node.
#pragma once

#include <cstdint>
#include <functional>

#include "source/core/base/EArray.h"

namespace NSMatch3 {

class EElement;
class EField;
class EFigure;
class ETable;

// Effect keys.
enum EEffectKey : std::int32_t { EFFECT_BOUNCE = 0, EFFECT_IMPLODE = 1, EFFECT_MATCH4 = 3, EFFECT_WHIRL = 5 };

class EEffectBase {
public:
    virtual ~EEffectBase() = default;
    // What happens when the effect has run its length.
    virtual void finish() {}
    virtual void drawEffect(float) {}
    // One step; tickCount has been raised already.
    virtual void step() {}

    std::int32_t tickCount = 0;
    std::int32_t length = 0;
    bool drawn = false;
    bool done = false;
    std::function<void()> finishCallback;
};

class EEffect : public EEffectBase {
public:
    // Ends every effect of the same key on the target at once (marked done, callback and
    // finish run), then appends itself to the target's list.
    EEffect(std::int32_t effectKey, EElement* effectTarget, std::int32_t ticks);
    // Appends the follow-up effect, when there is one, to the target's list.
    void finish() override;
    // Marks the effect done and runs its callback and finish now.
    void endNow();

    std::int32_t key;
    EElement* target;
    EEffect* followUp = nullptr;
};

// A landed field's figure wobbles: scale start + d, offset y = width x d / 2, with
// d = sin(oscillations x t x 2 pi) x 0.15 / exp(5 t).
class EEffectBounce : public EEffect {
public:
    EEffectBounce(EField* field, float moveAngle, int oscillationCount);
    void step() override;
    void finish() override;

    float angle;
    int oscillations;
    float amplitude = 0.15f;
    float decay = 5.0f;
    float startScaleX;
    float startScaleY;
    float fieldWidth;
    float fieldHeight;
};

// The field's figure shrinks away: scale |sin(2 pi t)| x 1.5 x exp(-2 t), t = count / 99; the
// field then joins the board's destroyed list.
class EEffectImplode : public EEffect {
public:
    EEffectImplode(EField* field, ETable* owner);
    void step() override;
    void finish() override;

    ETable* board;
};

// The figures of a match of four or more slide into the first field's; the others are then
// destroyed and the first implodes.
class EEffectMatch4 : public EEffect {
public:
    EEffectMatch4(EField* first, const EArray<EField*>& matched, ETable* owner);
    void step() override;
    void finish() override;

    EArray<EField*> fields{10};
    ETable* board;
};

// A figure circles about its place: x = start x + r sin(2 pi a), y = start y + r sin(pi a),
// a = count / length x 2.
class EEffectWhirl : public EEffect {
public:
    // The radius is negated when the engine's generator gives 1 from 1..2.
    EEffectWhirl(EFigure* figure, float radius, float seconds);
    void step() override;

    float radius;
    float startX;
    float startY;
};

// The implode scale at t.
float implodeScale(float t);

}  // namespace NSMatch3
