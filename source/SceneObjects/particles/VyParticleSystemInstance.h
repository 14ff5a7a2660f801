// A running particle emitter: one instance of a particle description (VyParticleSystem) with
// its clock, its live particles and one child instance per child description. Particle
// elements hold up to two, the content runs free-standing ones ("emit"), and any other user
// (pick-up flights, figures, minigames) may hold its own.
//
// How to use an instance:
//   VyParticleSystemInstance* instance = VyParticlePools::of(element)->takeInstance();
//   instance->start(owner, loop, scene, attachment, x, y, -1.0f);  // (re)starts it
//   every 10 ms tick:   instance->update(2);            // 0 hold, 1 age only, 2 emit
//   every frame:        instance->draw(alpha, true);    // through the engine's sprite batch
//   when !instance->alive (or no longer wanted): instance->clear(), then give it back with
//   VyParticlePools::giveBackInstance.
// The count factor, offset, bounds and colour override are the user's to set after start.
//
// Particles and instances are fixed-size records recycled through the content's free lists
// (VyParticlePools), so steady emission allocates nothing.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"

class ESceneElement;
class VyParticlePools;
class VyParticleSystem;
class VyScene;
class VyScriptFunction;

// One particle. Ticks for times, pixels for places; the randoms are in [0, 1).
struct VyParticle {
    // Next particle on a free list while the particle is free.
    VyParticle* freeLink = nullptr;
    std::int32_t life = 0;
    std::int32_t age = 0;
    std::int32_t startFrame = 0;
    // age / life.
    float progress = 0.0f;
    // Relative to the emitter, or absolute in world space (option "B").
    float birthX = 0.0f;
    float birthY = 0.0f;
    // Per tick.
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float widthRandom = 0.0f;
    float heightRandom = 0.0f;
    float waveXAmplitudeRandom = 0.0f;
    float waveYAmplitudeRandom = 0.0f;
    float waveXPeriodRandom = 0.0f;
    float waveYPeriodRandom = 0.0f;
    float rotationRandom = 0.0f;
    // The owner's absolute scale, -1 until captured (scale by owner).
    float capturedScaleX = -1.0f;
    float capturedScaleY = -1.0f;
};

// The integer pick of delays, emission periods and lifetimes: trunc(unit x (max - min + 0.95)
// + min), unit one draw of the engine's generator.
int randomInRange(int min, int max);
// One draw of the engine's generator scaled to [0, 1).
float randomUnit();

class VyParticleSystemInstance {
public:
    // Both lists empty, the description given (null for pooled instances: they use their
    // owner's), everything else cleared, count factor 1.
    // The most child instances one start makes, at every depth together.
    static constexpr int MAX_STARTED_CHILDREN = 1000;

    explicit VyParticleSystemInstance(VyParticleSystem* ownDescription = nullptr);
    // Deletes the child instances. Live particles are not returned: call clear() first.
    ~VyParticleSystemInstance();
    VyParticleSystemInstance(const VyParticleSystemInstance&) = delete;
    VyParticleSystemInstance& operator=(const VyParticleSystemInstance&) = delete;

    // (Re)starts: stores the arguments, returns live particles, draws a new start delay and
    // makes the children again. An instance whose emission lasts 0 ticks is dead at once.
    // With an owner, "e_emit_started" of the owner's scene fires at each new loop cycle.
    // A child description already on the chain of starts above (a description listing itself,
    // directly or through others) is not started again, and one start makes at most
    // MAX_STARTED_CHILDREN children in all; each refusal is a log line naming the description.
    void start(ESceneElement* owner, bool loop, VyScene* scene, ESceneElement* attachment, float emitterX,
               float emitterY, float tag);
    // Runs the instance forward (lifetime max ticks at mode 2, at most PRE_EMIT_TICK_LIMIT, then
    // one more tick per child), so that it is in full flow when first drawn.
    void preEmit();
    // The longest head start a pre-emission runs: a minute of ticks.
    static constexpr int PRE_EMIT_TICK_LIMIT = 6000;
    // One 10 ms tick. mode <= 0 holds emission and resets the clock, 1 runs the clock and ages
    // particles without emitting, >= 2 also emits.
    void update(int mode);
    // Returns every live particle of the instance and its children to the free list of the
    // current content (else the owner's content's).
    void clear();
    // The same into the given pools (a user that knows them: the content, an element).
    void clear(VyParticlePools* pools);
    // The owner of the instance and of all its children.
    void setOwner(ESceneElement* element);
    // The element the instance and all its children follow (null: they stay where they are).
    void setAttachment(ESceneElement* element);
    // Draws the live particles through the engine's sprite batch, then the children.
    // preferOwnerPicture: the owner's picture when it has one, else the description's.
    void draw(float alpha, bool preferOwnerPicture);
    // Fills one particle at the instance's progress; false (and nothing to emit) when its
    // lifetime comes out 0 or less or its birth offset reaches a bound.
    bool emitOne(VyParticle* particle);

    // The description in use: the instance's own, else its owner's.
    VyParticleSystem* activeDescription() const;
    // The live particles of the instance and all its children.
    int liveParticleCount() const;

    // Next instance on a free list while the instance is free.
    VyParticleSystemInstance* freeLink = nullptr;
    // The element whose description, scale, angle and colour the instance uses.
    ESceneElement* owner = nullptr;
    // Set by start; users clear it when they take an instance from a free list.
    bool started = false;
    bool alive = false;
    bool loop = false;
    // The scene of a free-standing instance (null for element instances).
    VyScene* scene = nullptr;
    // Ticks since the emission cycle began; negative during the start delay.
    std::int32_t clock = 0;
    float progress = 0.0f;
    std::int32_t countdown = 0;
    // Particles still to emit with a total count; 0: no limit.
    std::int32_t remaining = 0;
    bool emissionOver = false;
    // Multiplies every particle's alpha (lowered for a fading second instance).
    float alphaFactor = 1.0f;
    // The element whose absolute position the particles follow, or null.
    ESceneElement* attachment = nullptr;
    float emitterX = 0.0f;
    float emitterY = 0.0f;
    // Moving offset of the emitter, handed to the children at every update.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // A birth offset whose magnitude reaches a bound is refused.
    float boundX = 0.0f;
    float boundY = 0.0f;
    // Multiplies the particles per emission.
    float countFactor = 1.0f;
    // Oldest first.
    EArray<VyParticle*> particles{10};
    // One per child description, in description order (owned).
    EArray<VyParticleSystemInstance*> children{10};
    // Set for child instances only.
    VyParticleSystem* description = nullptr;
    // When set every particle is drawn in exactly this colour and alpha.
    bool colourOverride = false;
    float overrideRed = 0.0f;
    float overrideGreen = 0.0f;
    float overrideBlue = 0.0f;
    float overrideAlpha = 0.0f;
    // -1 unless the user gives another value: the content draws with a scene only its
    // free-standing instances whose tag is -1; others join the scene's draw list at that depth.
    float tag = -1.0f;
    // "e_emit_started" of the owner's scene.
    VyScriptFunction* emitStartedEvent = nullptr;

private:
    // The descriptions a start is inside, and what it has made so far.
    struct StartChain;
    struct StartCount;
    void startFrom(ESceneElement* owner, bool loop, VyScene* scene, ESceneElement* attachment, float emitterX,
                   float emitterY, float tag, const StartChain* above, StartCount* count);
    // The pools records come from and go back to: the owner's scene's content, else the
    // current content (null when there is none).
    VyParticlePools* pools() const;
    void returnParticles(VyParticlePools* pools);
    void deleteChildren();
};
