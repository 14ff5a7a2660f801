// The content's particle instances: free-standing emitters started by scripts and by the game
// flow, ticked and drawn with their scenes, and the records given back when scenes go.
#include <algorithm>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"

namespace {

// Removes the entry at i: the last one moves into its place.
void removeSwapping(EArray<VyParticleSystemInstance*>& list, int i) {
    list.removeAtFast(i);
}

bool belongsTo(const ESceneElement* element, const VyScene* scene) {
    return element && element->scene == scene;
}

}  // namespace

VyParticleSystemInstance* VySceneManager::startEmitter(ESceneElement* owner, ESceneElement* attachment, bool loop,
                                                       VyScene* scene, float x, float y, bool keep, float tag) {
    if (!owner)
        return nullptr;
    VyParticleSystemInstance* instance = particles.takeInstance();
    instance->start(owner, loop, scene, attachment, x, y, tag);
    if (keep)
        particles.running.append(instance);
    return instance;
}

VyParticleSystemInstance* VySceneManager::startParticleEffect(const char* elementName, VyScene* scene, bool loop,
                                                              ESceneElement* attachment, float x, float y,
                                                              bool listed) {
    VyScene* particleScene = findScene("particles");
    EInternedString name = elementName ? findInternedString(elementName) : nullptr;
    ESceneElement* element = particleScene && name ? particleScene->elements.find(name) : nullptr;
    if (!element)
        return nullptr;
    return startParticleInstance(element, scene, loop, attachment, x, y, listed);
}

VyParticleSystemInstance* VySceneManager::startParticleInstance(ESceneElement* element, VyScene* scene, bool loop,
                                                                ESceneElement* attachment, float x, float y,
                                                                bool listed) {
    return startEmitter(element, attachment, loop, scene, x, y, listed, -1.0f);
}

void VySceneManager::updateEmitters() {
    EArray<VyParticleSystemInstance*>& running = particles.running;
    for (int i = running.count() - 1; i >= 0; i--) {
        VyParticleSystemInstance* instance = running[i];
        instance->update(2);
        if (!instance->alive) {
            removeSwapping(running, i);
            particles.giveBackInstance(instance);
        }
    }
}

void VySceneManager::stopElementEmitters(ESceneElement* element) {
    if (!element)
        return;
    EArray<VyParticleSystemInstance*>& running = particles.running;
    for (int i = running.count() - 1; i >= 0; i--) {
        VyParticleSystemInstance* instance = running[i];
        if (instance->owner == element) {
            removeSwapping(running, i);
            particles.giveBackInstance(instance);
        }
    }
}

void VySceneManager::drawSceneParticles(VyScene* scene) {
    EArray<VyParticleSystemInstance*>& running = particles.running;
    for (int i = running.count() - 1; i >= 0; i--) {
        VyParticleSystemInstance* instance = running[i];
        if (instance->scene == scene && instance->tag == -1.0f)
            instance->draw(1.0f, true);
    }
    VySpriteBatch* sprites = getSpriteBatch();
    if (sprites && sprites->boundPicture())
        sprites->endBatch();
}

void VySceneManager::releaseRunningParticles() {
    EArray<VyParticleSystemInstance*>& running = particles.running;
    for (VyParticleSystemInstance* instance : running) {
        instance->clear(&particles);
        particles.giveBackInstance(instance);
    }
    running.truncate(0);
}

void VySceneManager::releaseSceneParticles(VyScene* scene) {
    if (!scene)
        return;
    // Running instances must not outlive the elements they read from.
    EArray<VyParticleSystemInstance*>& running = particles.running;
    for (int i = running.count() - 1; i >= 0; i--) {
        VyParticleSystemInstance* instance = running[i];
        if (instance->scene == scene || belongsTo(instance->owner, scene) || belongsTo(instance->attachment, scene)) {
            instance->clear(&particles);
            removeSwapping(running, i);
            particles.giveBackInstance(instance);
        }
    }
    // The element list and the update order (an element may be in either alone while the
    // scene loads); a slot given back is emptied, so none goes back twice.
    const EArray<ESceneElement*>* lists[] = {&scene->updateOrder, &scene->elementList()};
    for (const EArray<ESceneElement*>* list : lists) {
        for (ESceneElement* element : *list) {
            for (VyParticleSystemInstance** slot : {&element->particleInstance, &element->secondParticleInstance}) {
                if (*slot) {
                    (*slot)->clear(&particles);
                    particles.giveBackInstance(*slot);
                    *slot = nullptr;
                }
            }
        }
    }
    // Elements of other scenes give back an emitter that reads from an element of this one (a
    // "particles" source here, whose description it uses at every tick): it would outlive it.
    forEachElementOutside(scene, [this, scene](VyScene*, ESceneElement* element) {
        for (VyParticleSystemInstance** slot : {&element->particleInstance, &element->secondParticleInstance}) {
            VyParticleSystemInstance* instance = *slot;
            if (instance && (belongsTo(instance->owner, scene) || belongsTo(instance->attachment, scene))) {
                instance->clear(&particles);
                particles.giveBackInstance(instance);
                *slot = nullptr;
            }
        }
    });
}
