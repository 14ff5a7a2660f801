// What an element shows: a picture that gives the texture rectangle of the frame at a time,
// the cycle position of its animation, takes and drops its texture references, and draws one
// quad. The element never draws a texture itself.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

class ESceneElement;
class KGraphic;
class VyPicturePrefetch;
class VyTexture;

// The kinds of picture.
enum VyRenderableKind : std::int32_t {
    RENDERABLE_SCENE_IMAGE = 1,     // VySceneImage: a sprite sheet
    RENDERABLE_ANIMATED_IMAGE = 2,  // VyAnimatedImage: named frame lists from an ".anim" file
    RENDERABLE_DRAWABLE_IMAGE = 3,  // a paintable picture
    RENDERABLE_CUSTOM_IMAGE = 4,    // a canvas picture
};

class VyRenderable {
public:
    VyRenderable() = default;
    virtual ~VyRenderable() = default;
    VyRenderable(const VyRenderable&) = delete;
    VyRenderable& operator=(const VyRenderable&) = delete;

    // The texture of the current frame, or null.
    virtual VyTexture* currentTexture() = 0;
    // The picture of the current frame's texture, or null.
    virtual KGraphic* currentGraphic() = 0;
    // The texture rectangle of the frame shown at `time` (ticks), in the texture's pixels.
    virtual void frameRect(int time, float* x0, float* y0, float* x1, float* y1) = 0;
    // True when the picture is animated; position: ticks into the animation cycle at `time`.
    virtual bool frameAt(int time, int* position) = 0;
    // Takes (drops) one resource reference on every texture the picture uses.
    virtual void acquireTextures() = 0;
    virtual void releaseTextures() = 0;
    // Names to a prefetch the textures acquireTextures would take, in the same order.
    virtual void prefetchTextures(VyPicturePrefetch&) {}
    // Draws one quad through the engine's sprite batch. source: four corners (top-left,
    // top-right, bottom-right, bottom-left) as x, y pairs in texture pixels; destination: the
    // same corners on screen.
    virtual void draw(ESceneElement* element, float alpha, const float* source, const float* destination) = 0;
    // Appends the names of its textures.
    virtual void collectTextures(EArray<const char*>* names) = 0;

    // The picture's name (sheets and paintable pictures; empty for frame lists).
    EInternedString name = nullptr;
    std::int32_t kind = 0;
    // The element blend mode (0 normal, 1 darkening, 2 additive, 3 colour dodge).
    std::int8_t blendMode = 0;
};
