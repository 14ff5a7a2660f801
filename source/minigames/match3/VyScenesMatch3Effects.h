// The timed effects of the classic match-three: moves, shakes, implosions, expansions, removal,
// the landing bounce, changes of kind, thunderbolts, bombs, timers and the table shake.
#pragma once

#include "source/minigames/match3/VyScenesMatch3.h"

class VyScenesMatch3::EffectMove : public Effect {
public:
    // Marks the figure moving.
    EffectMove(VyScenesMatch3* owner, Figure* figure, float x, float y, float speed);
    void step() override;
    // The figure stops moving and has landed.
    void finish() override;
    float targetX, targetY, speed;
    int stepLimit = 0;
};

class VyScenesMatch3::EffectShake : public Effect {
public:
    EffectShake(VyScenesMatch3* owner, Figure* figure, int amplitude);
    void step() override;
    int swingLimit, counter;
    float stepSize;
    int direction = 1;
    float figureX = 0;
};

class VyScenesMatch3::EffectImplode : public Effect {
public:
    EffectImplode(VyScenesMatch3* owner, Figure* figure, float rate)
        : Effect(owner, figure, EFFECT_IMPLODE), rate(rate) {}
    void step() override;
    float rate;
};

class VyScenesMatch3::EffectExpand : public Effect {
public:
    EffectExpand(VyScenesMatch3* owner, Figure* figure, float scale, float rate)
        : Effect(owner, figure, EFFECT_EXPAND), targetScale(scale), rate(rate) {}
    void step() override;
    float targetScale, rate;
};

class VyScenesMatch3::EffectRemoveFigure : public Effect {
public:
    EffectRemoveFigure(VyScenesMatch3* owner, Figure* figure) : Effect(owner, figure, EFFECT_REMOVE) {}
    void step() override { done = true; }
    // "onDestroyed", the common finish, then the figure's record is freed and its cell emptied.
    void finish() override;
};

class VyScenesMatch3::EffectPingPong : public Effect {
public:
    EffectPingPong(VyScenesMatch3* owner, Figure* figure, float height, float speed)
        : Effect(owner, figure, EFFECT_PING_PONG), height(height), speed(speed) {}
    void step() override;
    float height, speed;
    float top = 0, base = 0, currentSpeed = 0;
    bool started = false;
};

class VyScenesMatch3::EffectChangeFigure : public Effect {
public:
    EffectChangeFigure(VyScenesMatch3* owner, Figure* figure, int kind)
        : Effect(owner, figure, EFFECT_CHANGE), newKind(kind) {}
    void step() override;
    int newKind;
};

class VyScenesMatch3::EffectThunderbolt : public Effect {
public:
    // Destroys every figure the beams reach at once.
    EffectThunderbolt(VyScenesMatch3* owner, Figure* figure, Cell* cell);
    void step() override;
    Cell* cell;
    int endTime = 0;
    // Up, right, down, left.
    bool reaches[4] = {};
    float reach[4] = {};
    float scale[4] = {};
};

class VyScenesMatch3::EffectBomb : public Effect {
public:
    EffectBomb(VyScenesMatch3* owner, Figure* figure, Cell* cell) : Effect(owner, figure, EFFECT_BOMB), cell(cell) {}
    void step() override;
    Cell* cell;
};

class VyScenesMatch3::EffectTimer : public Effect {
public:
    EffectTimer(VyScenesMatch3* owner, Figure* figure);
    void step() override;
    int endTick;
};

class VyScenesMatch3::EffectShakeTable : public Effect {
public:
    explicit EffectShakeTable(VyScenesMatch3* owner) : Effect(owner, nullptr, EFFECT_SHAKE_TABLE) {}
    void step() override;
    // The scene forgets its running table shake.
    void finish() override;
    int counts = 25;
    int lastChangeTick = -1;
    float savedX = 0, savedY = 0;
    bool moved = false;
};
