// The content's particle records: a pool of particles and a pool of instances, each with a
// free list (singly linked through the record's first field; a record goes back to the head
// and is taken from the head), and the running free-standing instances ("emit"). Pools grow in
// blocks of 100 only when a free list is empty, so steady emission allocates nothing.
#pragma once

#include "source/core/base/EArray.h"
#include "source/core/base/EProducer.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"

class ESceneElement;

// Lets particle descriptions make their pictures and frame animations (once per process; every
// set of pools does it when made).
void installParticleImageCalls();

class VyParticlePools {
public:
    // The content fills its lists at start with this many records.
    static constexpr int START_INSTANCES = 100;
    static constexpr int START_PARTICLES = 1000;
    // The most particles the pools make: an emission that finds the free list empty at this
    // many emits no more (a description may ask for billions).
    static constexpr int MAX_PARTICLES = 20000;

    VyParticlePools() { installParticleImageCalls(); }
    // Forgets being current; the records go with the pools.
    ~VyParticlePools();
    VyParticlePools(const VyParticlePools&) = delete;
    VyParticlePools& operator=(const VyParticlePools&) = delete;

    // Takes instances and particles from the pools onto the free lists.
    void fill(int instances, int particles);

    // A particle from the free list, or a new one from the pool when the list is empty; null
    // when the pools have made MAX_PARTICLES already (logged once).
    VyParticle* takeParticle();
    void giveBackParticle(VyParticle* particle);
    // An instance from the free list (or the pool), marked not started.
    VyParticleSystemInstance* takeInstance();
    // Pushes the instance on the free list; its live particles stay with it until its next
    // start returns them (call clear() first to return them now).
    void giveBackInstance(VyParticleSystemInstance* instance);

    // Records on the free lists (walks them: for tests and benchmarks).
    int freeParticleCount() const;
    int freeInstanceCount() const;
    // Records the pools have made so far.
    int madeParticleCount() const { return m_madeParticles; }
    int madeInstanceCount() const { return m_madeInstances; }

    // The pools of the content that is current (the running game's), or null.
    static VyParticlePools* current();
    static void setCurrent(VyParticlePools* pools);
    // The pools of the element's scene's content, else the current ones.
    static VyParticlePools* of(const ESceneElement* element);

    // Running free-standing instances, started by "emit" and startEmitter (not owned: the
    // records are the pool's).
    EArray<VyParticleSystemInstance*> running{10};
    // game.cfg "particle_multiplier" clamped to 0..1: scales every emission.
    float multiplier = 1.0f;

private:
    EProducer<VyParticle> m_particlePool;
    VyParticle* m_freeParticles = nullptr;
    EProducer<VyParticleSystemInstance> m_instancePool;
    VyParticleSystemInstance* m_freeInstances = nullptr;
    int m_madeParticles = 0;
    int m_madeInstances = 0;
    bool m_capLogged = false;
};
