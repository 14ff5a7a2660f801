// The effect kinds: motion (move, rotate, rotate-to, rotate-around, wobble, one-shot wobble,
// stretch, tick), easing of a script value, and the colour, highlight and copy effects
// (gradient, hover, ghost, shine). Every kind is made by its constructor and then attached
// (VyEffect::attach) or appended (VyEffect::append); see each class for which.
//
// Durations are given in seconds and become ticks as seconds x 100, the fraction cut off. The
// kinds that divide by their duration (tick, easing, hover, ghost) run at least one tick.
#pragma once

#include <cstdint>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/core/base/EArray.h"
#include "source/core/base/ELiveObjects.h"

class KGraphic;
class VyRenderable;
class VyTexture;

// ---- Motion ----------------------------------------------------------------------------------

// Moves the element from where it is to (x1, y1) along a quadratic curve whose middle is pushed
// sideways by the curvature (0: straight). Attached.
class VyEffectMove : public VyEffect {
public:
    VyEffectMove(ESceneElement* element, float x1, float y1, float curvature, float seconds);
    void step() override;

    float x0 = 0.0f, y0 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;
    float cx = 0.0f, cy = 0.0f;
};

// Turns the element by delta degrees. Attached; cancels rotate-to (same kind).
class VyEffectRotate : public VyEffect {
public:
    VyEffectRotate(ESceneElement* element, float delta, float seconds);
    void step() override;

    float target = 0.0f;
};

// Turns the element to the angle: towards smaller angles with the direction flag, towards
// larger ones without. Attached; cancels rotate (same kind).
class VyEffectRotateTo : public VyEffect {
public:
    VyEffectRotateTo(ESceneElement* element, float angle, bool direction, float seconds);
    void step() override;

    float target = 0.0f;
    bool direction = false;
};

// Carries the element round (cx, cy) by the angle; with turn exactly 1 the element turns with
// it. Attached.
class VyEffectRotateAround : public VyEffect {
public:
    VyEffectRotateAround(ESceneElement* element, float cx, float cy, float angle, float turn, float seconds);
    void step() override;

    float sinStep = 0.0f, cosStep = 0.0f;
    float endX = 0.0f, endY = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    float angleStep = 0.0f;
    float remaining = 0.0f;
    float turn = 0.0f;
    bool positive = false;
};

// Breathes the element's base size by step up to range and back, for ever. Appended (no
// callbacks). The command's defaults: step 0 or missing gives step 0.2 and range 7; range 0 or
// missing alone gives range 7 (applyCommandDefaults).
class VyEffectWobble : public VyEffect {
public:
    VyEffectWobble(ESceneElement* element, float step, float range);
    void step() override;
    static void applyCommandDefaults(float* step, float* range);

    float startWidth = 0.0f;
    bool shrinking = false;
    float startHeight = 0.0f;
    float stepSize = 0.0f;
    float range = 0.0f;
};

// A decaying wobble of "sx" and "sy". Appended (no callbacks); the command does nothing when
// isWobbling(element). Made with the defaults below; the command then sets the eight public
// settings from its parameters (amplitudeX .. baseScaleY, in this order).
class VyEffectWobbleOnce : public VyEffect {
public:
    explicit VyEffectWobbleOnce(ESceneElement* element);
    ~VyEffectWobbleOnce() override;
    void step() override;
    // Leaves the wobbling list and puts "sx" and "sy" back (no finish callback).
    void finish() override;
    static bool isWobbling(const ESceneElement* element);
    // The elements with a running one-shot wobble.
    static EArray<ESceneElement*>& wobblingElements();

    float savedSx = 0.0f, savedSy = 0.0f;
    float phase = 0.0f;
    float amplitudeX = -0.2f;
    float amplitudeY = -0.2f;
    float phaseStep = 10.0f;
    float factor = 1.0f;
    float decay = 0.97f;
    float smoothing = 5.0f;
    float baseScaleX = 0.0f;
    float baseScaleY = 0.0f;

protected:
    void release() override;

private:
    bool restored = false;
};

// Draws the element's picture repeated as pieces from one element to another (a rope, a
// beam). Endless; finished at once when either element is missing, and draws nothing once
// either has ended. Attached.
class VyEffectStretch : public VyEffect {
public:
    VyEffectStretch(ESceneElement* element, ESceneElement* from, ESceneElement* to);
    void draw(float alpha) override;

    ELiveRef<ESceneElement> from;
    ELiveRef<ESceneElement> to;
    // Pieces drawn by the last draw (whole ones, then the part piece when there was one).
    int lastWholePieces = 0;
    bool lastPartPiece = false;
};

// The frame rectangle the stretch (and other drawing kinds) cut from the element's picture.
void drawElementFrameRect(ESceneElement* element, float rect[4]);

// Drives a script number to the target linearly. Attached. The carrier element is the first
// element of the command's scene (the command makes no effect when that scene has none).
// A value that is no number finishes the effect at once.
class VyEffectTick : public VyEffectValueDriver {
public:
    VyEffectTick(ESceneElement* carrier, EValue* value, VyScene* valueScene, float target, float seconds);
    void step() override;

    float target = 0.0f;
};

// ---- Easing ----------------------------------------------------------------------------------

// Drives a script number from its value to the target along an easing curve. Attached; made
// blocking by "effect_ease", not by "effect_ease_fx". curve: a number (the curve), a script
// function whose properties give "type", "point_number" and "a0" .. "a8", or anything else
// (curve 0 with six points, all coefficients 0).
class VyEffectEasing : public VyEffectValueDriver {
public:
    VyEffectEasing(ESceneElement* carrier, const EValue* curve, EValue* value, VyScene* valueScene, float target,
                   float seconds, bool blocking);
    void step() override;
    // The curve's value at tick t of d (t from 1 to d) with start b and change c.
    float valueAt(float t) const;

    float target = 0.0f;
    float start = 0.0f;
    bool blocking = false;
    std::int32_t curve = 0;
    float coefficients[9] = {};
    std::int32_t pointCount = 3;
};

// ---- Colour, highlight and copies -------------------------------------------------------------

// Draws a two-colour gradient over the element's quad instead of its picture. Endless.
// Colours are red, green, blue, alpha from 0 to 1. Attached.
class VyEffectGradient : public VyEffect {
public:
    VyEffectGradient(ESceneElement* element, const float top[4], const float bottom[4]);
    ~VyEffectGradient() override;
    void step() override;
    void draw(float alpha) override;

    float sourceRect[4] = {0.0f, 0.0f, 2.0f, 2.0f};
    float corners[8] = {};
    float colours[4][4] = {};
    KGraphic* graphic = nullptr;
    VyTexture* texture = nullptr;
};

// Fades the element's "highlight" towards the target: in, to the target when -1 <= target < 1
// and else 1; out, always to 0. Attached; blocking for the commands without "_fx". The command
// reports "ERROR: First parameter is not element" itself.
class VyEffectHover : public VyEffect {
public:
    VyEffectHover(ESceneElement* element, bool in, bool blocking, float target, float seconds);
    ~VyEffectHover() override;
    void step() override;
    void cancelSameKind(VyEffect* other) override;

    EValue* drivenValue = nullptr;
    float target = 0.0f;
    bool blocking = false;
};

// Ghost modes.
enum EGhostMode : std::int32_t { GHOST_OUT = 1, GHOST_IN = 2 };

// The element appears (in) or vanishes (out) with two glowing, rippling copies of itself.
// Attached; blocking for the commands without "_fx". create returns null for an element without
// a picture (the command then reports its error).
class VyEffectGhost : public VyEffect {
public:
    static VyEffectGhost* create(ESceneElement* element, std::int32_t mode, bool blocking, float seconds);
    ~VyEffectGhost() override;
    void step() override;

    ESceneElement* copyOne = nullptr;
    ESceneElement* copyTwo = nullptr;
    float halfStartX = 0.0f, halfStartY = 0.0f;
    float copyOneTargetX = 0.0f, copyOneTargetY = 0.0f;
    float elementStepX = 0.0f, elementStepY = 0.0f;
    float copyOneStepY = 0.0f, copyOneStepX = 0.0f;
    float alphaStepA = 0.0f, alphaStepB = 0.0f;
    float copyTwoTargetX = 0.0f, copyTwoTargetY = 0.0f;
    float copyTwoStepX = 0.0f, copyTwoStepY = 0.0f;
    float angleStep = 0.0f;
    std::int32_t mode = GHOST_OUT;
    float elementAlphaStep = 0.0f;
    float savedSx = 0.0f, savedSy = 0.0f;
    bool blocking = false;

protected:
    VyEffectGhost(ESceneElement* element, std::int32_t mode, bool blocking, float seconds);
    void release() override;
};

// Pulses the element with an additive glow over a normal copy. Appended (no callbacks).
// startOn is the command: it removes every shine of the element, then, unless the speed is 0,
// makes and appends a new one (returned). An alpha amplitude of 0 becomes 0.5 and forces the
// size amplitude to 0.
class VyEffectShine : public VyEffect {
public:
    VyEffectShine(ESceneElement* element, float speed, bool persistent, float alphaAmplitude, float sizeAmplitude);
    ~VyEffectShine() override;
    void step() override;
    static VyEffectShine* startOn(ESceneElement* element, bool persistent, float speed, float alphaAmplitude,
                                  float sizeAmplitude);

    float speed = 0.0f;
    float phase = 0.0f;
    float alphaAmplitude = 0.0f;
    float sizeAmplitude = 0.0f;
    float startWidth = 0.0f;
    float startHeight = 0.0f;
    bool persistent = false;
    ESceneElement* copy = nullptr;

protected:
    void release() override;
};

// ---- Element copies made by effects -------------------------------------------------------------

// A copy of the element for an effect: its own copy of the picture, saved-state and forced
// scale flags set, appended to the scene's element list and update order, its resources
// acquired when the source's are. Null without a scene or a picture.
ESceneElement* makeEffectCopy(ESceneElement* source);
// Hides the copy and hands it to its scene, which takes it off its lists and deletes it when no
// list walk is in progress.
void retireEffectCopy(ESceneElement* copy);
