// An element's resources: taken when its scene is activated (or when it is drawn with
// acquiring on) and given back when the scene is deactivated or it is drawn invisible. Each
// texture is a resource of the manager: its first reference loads it, its last release
// unloads it.
#include <cmath>

#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyVideo.h"

namespace {

constexpr std::int32_t SHEET_PICTURE = 1;
constexpr std::int32_t FRAME_LIST_PICTURE = 2;

}  // namespace

void ESceneElement::restoreOwnPicture() {
    picture = previousPicture;
    previousPicture = nullptr;
    imageElement = nullptr;
}

void ESceneElement::forgetEndedImageSource() {
    if (imageElement.ended())
        restoreOwnPicture();
}

void ESceneElement::dropLenderShares(bool texturesHeld) {
    VyScene* lender = lenderScene;
    if (!lender)
        return;
    lenderScene = nullptr;
    // A picture lent by an element of a third scene stays (that scene's unload takes it back);
    // the one kept to go back to is the lender's.
    const bool borrowsElsewhere = imageElement && imageElement->scene != lender;
    if (texturesHeld) {
        if (picture && !imageElement)
            picture->releaseTextures();
        if (previousPicture)
            previousPicture->releaseTextures();
    }
    if (!borrowsElsewhere) {
        picture = nullptr;
        imageElement = nullptr;
    }
    previousPicture = nullptr;
    delete animateTexture;
    animateTexture = nullptr;
    hoInfo = nullptr;
    // Its links to the lender's elements go with every other element's
    // (VySceneManager::forgetLinksInto).
}

void ESceneElement::acquireResources() {
    forgetEndedImageSource();
    // A picture shown from another element belongs to that element's resources.
    if (picture && !imageElement)
        picture->acquireTextures();
    if (previousPicture)
        previousPicture->acquireTextures();
    loadHitMask();
    if (video) {
        if (VyResourceManager* manager = getResourceManager())
            manager->retain(video);
    }
    // The particle description is read at its first reference; then its pictures.
    if (particleSystem) {
        if (VyResourceManager* manager = getResourceManager())
            manager->retain(particleSystem);
        particleSystem->acquireTextures();
    }
    // The font of a text or a text-entry field.
    if ((textKeyValue.type == vtText || fontId > 0 || editField) && !fontRetained) {
        if (VyFontTable* fonts = getFontTable()) {
            fonts->retainFont(fontId, true);
            fontRetained = true;
        }
    }
    // The skeleton loads at its first acquire (one that cannot load is dropped); later
    // acquires only retake its page textures.
    if (skeleton) {
        if (!skeletonLoaded) {
            if (skeleton->load()) {
                skeletonLoaded = true;
            } else {
                delete skeleton;
                skeleton = nullptr;
            }
        }
        if (skeleton && !skeleton->texturesAcquired)
            skeleton->acquireTextures();
    }
    resourcesAcquired = true;
}

void ESceneElement::prefetchResources(VyPicturePrefetch& prefetch) {
    // A picture whose source has ended is not this element's own either.
    if (picture && !imageElement && !imageElement.ended())
        picture->prefetchTextures(prefetch);
    if (previousPicture)
        previousPicture->prefetchTextures(prefetch);
}

void ESceneElement::releaseResources() {
    // Effects go with the resources, without their finish callbacks.
    deleteEffects();
    forgetEndedImageSource();
    if (picture && !imageElement)
        picture->releaseTextures();
    freeHitMask();
    if (previousPicture) {
        previousPicture->releaseTextures();
        previousPicture = nullptr;
    }
    if (video) {
        if (VyResourceManager* manager = getResourceManager())
            manager->release(video);
    }
    if (particleSystem) {
        particleSystem->releaseTextures();
        if (VyResourceManager* manager = getResourceManager())
            manager->release(particleSystem);
    }
    if (fontRetained) {
        if (VyFontTable* fonts = getFontTable())
            fonts->retainFont(fontId, false);
        fontRetained = false;
    }
    if (skeleton && skeletonLoaded && skeleton->texturesAcquired)
        skeleton->releaseTextures();
    resourcesAcquired = false;
}

void ESceneElement::loadHitMask() {
    freeHitMask();
    if (picture && picture->kind == SHEET_PICTURE)
        loadHitMaskFile(picture->name);
}

void ESceneElement::updateCurrentFrameFromPicture() {
    int position = 0;
    if (picture && picture->frameAt(truncateToInt(frameTime), &position))
        currentFrameValue.setNumber(static_cast<float>(position) * 0.01f);
}

bool ESceneElement::setSpriteAnimation(const EValue* value) {
    if (!picture || picture->kind != FRAME_LIST_PICTURE)
        return false;
    auto* animated = static_cast<VyAnimatedImage*>(picture);
    currentFrameValue.setNumber(0.0f);
    frameTime = 0.0f;
    if (!value)
        return false;
    if (value->type == vtNumber) {
        float index = value->payload.number;
        // Indices outside the list select nothing (and never reach an integer conversion
        // that cannot hold them).
        if (!(index >= 0.0f && index < 2147483520.0f))
            return false;
        return animated->selectAnimationAt(truncateToInt(index));
    }
    if (value->type == vtText && value->payload.text)
        return animated->selectAnimation(value->payload.text);
    return false;
}
