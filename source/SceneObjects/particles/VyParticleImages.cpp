// The pictures particle descriptions name: sprite sheets and frame animations made, freed and
// referenced for the description layer, which knows them only as VyRenderable.
#include <algorithm>
#include <string>

#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/core/services/VyParticleSystem.h"

namespace {

std::int8_t smallCount(int value) {
    return static_cast<std::int8_t>(std::clamp(value, -128, 127));
}

VyRenderable* makePicture(const char* path, int rows, int columns, int firstFrame, float framesPerSecond,
                          int startDelayTicks) {
    auto* sheet = new VySceneImage();
    sheet->setTexture(path);
    sheet->rows = smallCount(rows);
    sheet->columns = smallCount(columns);
    sheet->firstFrame = smallCount(firstFrame);
    sheet->frameRate = framesPerSecond;
    sheet->delay = static_cast<std::int16_t>(std::clamp(startDelayTicks, -32768, 32767));
    return sheet;
}

VyRenderable* makeAnimation(const char* path) {
    const std::string whole = path ? path : "";
    const size_t slash = whole.rfind('/');
    auto* animation = new VyAnimatedImage();
    if (slash == std::string::npos)
        animation->loadAnimFile("", whole.c_str());
    else
        animation->loadAnimFile(whole.substr(0, slash).c_str(), whole.c_str() + slash + 1);
    return animation;
}

void destroy(VyRenderable* image) {
    delete image;
}

void acquireTextures(VyRenderable* image) {
    image->acquireTextures();
}

void releaseTextures(VyRenderable* image) {
    image->releaseTextures();
}

void setBlendMode(VyRenderable* image, int blendMode) {
    image->blendMode = static_cast<std::int8_t>(blendMode);
}

const VyParticleImageCalls PARTICLE_IMAGE_CALLS{makePicture,     makeAnimation,   destroy,
                                                acquireTextures, releaseTextures, setBlendMode};

}  // namespace

void installParticleImageCalls() {
    static const bool installed = [] {
        setParticleImageCalls(&PARTICLE_IMAGE_CALLS);
        return true;
    }();
    (void)installed;
}
