#include "source/SceneObjects/particles/VyParticlePools.h"

#include <atomic>

#include "platform/system/KSystem.h"

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"

namespace {
std::atomic<VyParticlePools*> currentPools{nullptr};
}  // namespace

VyParticlePools::~VyParticlePools() {
    VyParticlePools* self = this;
    currentPools.compare_exchange_strong(self, nullptr);
    running.removeAll();
}

void VyParticlePools::fill(int instances, int particles) {
    for (int i = 0; i < instances; i++) {
        VyParticleSystemInstance* instance = m_instancePool.produce();
        m_madeInstances++;
        giveBackInstance(instance);
    }
    for (int i = 0; i < particles; i++) {
        VyParticle* particle = m_particlePool.produce();
        m_madeParticles++;
        giveBackParticle(particle);
    }
}

VyParticle* VyParticlePools::takeParticle() {
    VyParticle* particle = m_freeParticles;
    if (particle) {
        m_freeParticles = particle->freeLink;
        particle->freeLink = nullptr;
        return particle;
    }
    if (m_madeParticles >= MAX_PARTICLES) {
        if (!m_capLogged)
            logMessage("Particles: the content holds %d particles; no more are emitted", MAX_PARTICLES);
        m_capLogged = true;
        return nullptr;
    }
    m_madeParticles++;
    return m_particlePool.produce();
}

void VyParticlePools::giveBackParticle(VyParticle* particle) {
    if (!particle)
        return;
    particle->freeLink = m_freeParticles;
    m_freeParticles = particle;
}

VyParticleSystemInstance* VyParticlePools::takeInstance() {
    VyParticleSystemInstance* instance = m_freeInstances;
    if (instance) {
        m_freeInstances = instance->freeLink;
        instance->freeLink = nullptr;
    } else {
        instance = m_instancePool.produce();
        m_madeInstances++;
    }
    instance->started = false;
    return instance;
}

void VyParticlePools::giveBackInstance(VyParticleSystemInstance* instance) {
    if (!instance)
        return;
    instance->freeLink = m_freeInstances;
    m_freeInstances = instance;
}

int VyParticlePools::freeParticleCount() const {
    int count = 0;
    for (const VyParticle* particle = m_freeParticles; particle; particle = particle->freeLink)
        count++;
    return count;
}

int VyParticlePools::freeInstanceCount() const {
    int count = 0;
    for (const VyParticleSystemInstance* instance = m_freeInstances; instance; instance = instance->freeLink)
        count++;
    return count;
}

VyParticlePools* VyParticlePools::current() {
    return currentPools.load();
}

void VyParticlePools::setCurrent(VyParticlePools* pools) {
    currentPools.store(pools);
}

VyParticlePools* VyParticlePools::of(const ESceneElement* element) {
    if (element && element->scene && element->scene->content)
        return &element->scene->content->particles;
    return current();
}
