#include "source/minigames/grid_match3/EParticleSeam.h"

#include "source/SceneObjects/elements/ESceneElement.h"

namespace NSMatch3 {

bool elementHasParticles(const ESceneElement* element) {
    return element && element->isParticleElement;
}

void* acquireFigureParticles(ESceneElement*) {
    // Scene elements do not run particle instances of their own yet: a figure has none either.
    return nullptr;
}

void releaseFigureParticles(ESceneElement*, void*) {}

}  // namespace NSMatch3
