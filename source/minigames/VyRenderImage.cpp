/*
 * Puts a drawing surface in place of an element's picture and keeps the texture references that
 * such swaps need. install and restore work as a pair on the same surface and saved-picture
 * pointers, and draw passes the call on to the surface's drawer. showKind and VyHeldElements serve
 * the figures and bullets drawn in those games.
 */
#include "source/minigames/VyRenderImage.h"

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

VyRenderImage::~VyRenderImage() {
    if (ownReferences)
        releaseTextures();
}

void VyRenderImage::draw(ESceneElement*, float alpha, const float*, const float*) {
    if (drawer)
        drawer->drawFigures(alpha);
}

void VyRenderImage::install(ESceneElement* render, VyRenderImage* surface, VyRenderable*& ownPicture) {
    if (!render || !render->picture || !surface)
        return;
    // A saved picture from an earlier install is kept, so a second call can't store a surface as
    // the element's own picture.
    if (!ownPicture) {
        ownPicture = render->picture;
        ownPicture->acquireTextures();
    }
    surface->texture = ownPicture->currentTexture();
    surface->name = ownPicture->name;
    // The texture must be set before it is acquired. ownReferences then tells the destructor to
    // give the reference back.
    surface->acquireTextures();
    surface->ownReferences = true;
    render->picture = surface;
}

void VyRenderImage::restore(ESceneElement* render, VyRenderImage*& surface, VyRenderable*& ownPicture) {
    // The old picture returns only if the surface is still the one shown, so a picture set since
    // then isn't overwritten. With nothing installed the call has no effect.
    if (render && surface && render->picture == surface)
        render->picture = ownPicture;
    delete surface;
    surface = nullptr;
    if (ownPicture)
        ownPicture->releaseTextures();
    ownPicture = nullptr;
}

void showKind(VyScene* scene, ESceneElement* bullet, ESceneElement* kind) {
    if (!bullet || !kind)
        return;
    if (!bullet->imageElement && !bullet->previousPicture)
        bullet->previousPicture = bullet->picture;
    const EValue* runtime = nullptr;
    if (scene && scene->scriptContext) {
        if (VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable("#runtime_loading"))
            runtime = variable->value;
    }
    if (runtime && runtime->type == vtNumber && runtime->payload.number == 1.0f && kind->picture)
        kind->picture->acquireTextures();
    bullet->imageElement = kind;
    bullet->picture = kind->picture;
}

void VyHeldElements::hold(ESceneElement* element) {
    if (!element)
        return;
    for (const Held& entry : held)
        if (entry.element == element)
            return;
    // The entry remembers the picture and particles of this moment, so releaseAll gives back
    // exactly what was acquired even if the element shows something else by then.
    Held entry{element, element->picture, element->particleSystem};
    if (entry.picture)
        entry.picture->acquireTextures();
    if (entry.particles) {
        if (VyResourceManager* manager = getResourceManager())
            manager->retain(entry.particles);
        entry.particles->acquireTextures();
    }
    held.push_back(entry);
}

void VyHeldElements::releaseAll() {
    for (const Held& entry : held) {
        if (entry.picture)
            entry.picture->releaseTextures();
        if (entry.particles) {
            // Textures go first, while the manager's reference still keeps the particle
            // description in existence.
            entry.particles->releaseTextures();
            if (VyResourceManager* manager = getResourceManager())
                manager->release(entry.particles);
        }
    }
    held.clear();
}
