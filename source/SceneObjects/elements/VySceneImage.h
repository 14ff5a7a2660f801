// A sprite sheet: one texture (plain or atlas) cut into a grid of frames that run at a frame
// rate after a start delay, with an optional "_h" highlight companion drawn over it while its
// element is hovered.
#pragma once

#include <cstdint>

#include "platform/base/KObjectListable.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EProducer.h"
#include "source/SceneObjects/elements/VyRenderable.h"

class VySceneImage : public VyRenderable, public KObjectListable {
public:
    // Kind 1, blend mode 0, every other field 0 or null; linked into the instance list.
    VySceneImage();
    // Unlinks itself; texture references are the element's to drop before.
    ~VySceneImage() override = default;

    // Every sheet alive.
    static KObjectList& instances();
    // One sheet from a pool. When the pool makes a new block, its 100 sheets link themselves
    // into the instance list while this holds the list's lock: each link is then a re-entry
    // of a lock already held, not a locked (fencing) operation of its own.
    static VySceneImage* produceFrom(EProducer<VySceneImage>* pool);

    // Clears the sheet settings and both textures (old references are not dropped), takes the
    // interned name and finds the textures.
    void setTexture(const char* fileName);
    // The same with the name already interned.
    void setInternedTexture(EInternedString fileName);
    // Finds the texture and the highlight texture for the name (nothing without a name); both
    // are found, not retained.
    void loadTextures();

    VyTexture* currentTexture() override { return texture; }
    KGraphic* currentGraphic() override;
    void frameRect(int time, float* x0, float* y0, float* x1, float* y1) override;
    bool frameAt(int time, int* position) override;
    void acquireTextures() override;
    void releaseTextures() override;
    void prefetchTextures(VyPicturePrefetch& prefetch) override;
    void draw(ESceneElement* element, float alpha, const float* source, const float* destination) override;
    void collectTextures(EArray<const char*>* names) override;

    // The frame shown at a time: 0 .. cells - 1.
    int frameIndexAt(int time) const;

    std::int8_t columns = 0;
    std::int8_t rows = 0;
    std::int8_t firstFrame = 0;
    // Frames per second; 0: no running animation.
    float frameRate = 0.0f;
    // Ticks on the first frame before the frames run; below 0: not animated.
    std::int16_t delay = 0;
    VyTexture* texture = nullptr;
    VyTexture* highlightTexture = nullptr;
};

// The highlight companion's name of a picture name: "_h" before the last '.' (the name
// unchanged without a '.'). False when the result does not fit the buffer.
bool makeHighlightName(const char* name, char* buffer, int capacity);
