// Picture resources. A plain texture is one picture file loaded into a platform picture; an
// atlas texture is a named rectangle of an atlas page, itself a plain texture shared by every
// atlas texture on it. Both draw the same way, so drawing code never needs to know which it
// holds: source coordinates are always the untrimmed picture's own pixels.
#pragma once

#include "source/core/services/VyResource.h"

class KBatch;
class KGraphic;
struct VyAtlasTextureInfo;

class VyTexture : public VyResource {
public:
    VyTexture() = default;
    // Frees the picture; dispose is the owner's explicit release.
    ~VyTexture() override = default;

    // Deletes a plain texture's picture.
    void dispose() override;
    int sourceKind() override { return RESOURCE_SOURCE_FILE; }
    // Loads the picture file at the data path; on failure the texture stays without a picture
    // and its stamp is cleared, so a later reload tries again.
    void load(VyResourceManager* manager) override;
    // Deletes the picture; picture, width and height cleared.
    void unload() override;

    // Maps an untrimmed source rectangle onto what the picture holds, and shrinks the
    // destination quad (corners top-left, top-right, bottom-right, bottom-left, as x, y pairs;
    // may be null) by trimmed margins. False when nothing is left to draw. A plain texture
    // takes every rectangle as it is.
    virtual bool adjustSourceRect(float* x1, float* y1, float* x2, float* y2, float* quad);
    // Adds a textured quad to the sprite batch, which the caller has begun with this texture's
    // picture. source and destination: four corners each (top-left, top-right, bottom-right,
    // bottom-left) as x, y pairs; source in the texture's own pixels.
    virtual void batchQuad(KBatch* batch, const float* source, const float* destination);
    // Draws a stretched source rectangle through the picture.
    virtual void stretchDraw(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                             float alpha = 1, float angle = 0, bool flipX = false, bool flipY = false,
                             float centreX = 0, float centreY = 0);

    // Sets the picture's blend factors for an element blend mode: 1 multiplies the back by the
    // picture's transparency, 2 adds, 3 is the colour dodge of destination colour, anything
    // else is plain alpha blending. Nothing without a picture.
    void setBlendMode(int blendMode);

    // Clears the kind's own fields (a pool object made ready for a new name).
    virtual void clearTextureFields();

    KGraphic* picture = nullptr;  // owned by a plain texture, borrowed by an atlas texture
    float width = 0;
    float height = 0;
};

// Test hook: pictures of plain textures are made by this function instead of createGraphic
// (none: back to createGraphic).
void setTexturePictureFactory(KGraphic* (*factory)());
// A new picture object for a plain texture (none when no renderer can make one).
KGraphic* makeTexturePicture();
// Decodes and uploads the picture file at an absolute data path into a plain texture's
// picture object; true when it loaded.
bool loadTexturePicture(KGraphic* picture, const char* absolutePath);

class VyAtlasTexture : public VyTexture {
public:
    // The page owns the picture.
    void dispose() override {}
    int sourceKind() override { return RESOURCE_SOURCE_ALWAYS; }
    // Looks its entry up by name and retains the page; without an entry it stays empty.
    void load(VyResourceManager* manager) override;
    // Releases the page; every field cleared.
    void unload() override;
    bool adjustSourceRect(float* x1, float* y1, float* x2, float* y2, float* quad) override;
    void batchQuad(KBatch* batch, const float* source, const float* destination) override;
    void stretchDraw(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                     float alpha = 1, float angle = 0, bool flipX = false, bool flipY = false, float centreX = 0,
                     float centreY = 0) override;
    void clearTextureFields() override;

    VyAtlasTextureInfo* entry = nullptr;  // held only while loaded
    float pageX = 0;
    float pageY = 0;
    VyTexture* page = nullptr;  // the page retained by the load
};
