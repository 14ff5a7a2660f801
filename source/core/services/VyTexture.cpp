#include "source/core/services/VyTexture.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/KGraphicsFactory.h"
#include "platform/graphics/KBatch.h"
#include "platform/graphics/KGraphic.h"
#include "platform/system/KSystem.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyPicturePrefetch.h"
#include "source/core/services/VyResourceManager.h"

namespace {

KGraphic* (*pictureFactory)() = nullptr;

// Picture blend factor codes (KGraphic::setBlendFactors).
constexpr int BLEND_ZERO = 0;
constexpr int BLEND_ONE = 1;
constexpr int BLEND_DESTINATION_COLOUR = 2;
constexpr int BLEND_ONE_MINUS_DESTINATION_COLOUR = 3;
constexpr int BLEND_SOURCE_ALPHA = 4;
constexpr int BLEND_ONE_MINUS_SOURCE_ALPHA = 5;
constexpr int WRAP_CLAMP = 0;

// A point of a quad (corners top-left, top-right, bottom-right, bottom-left) at the fractions
// u across and v down.
void quadPoint(const float* quad, float u, float v, float* x, float* y) {
    for (int axis = 0; axis < 2; ++axis) {
        const float top = quad[0 + axis] + (quad[2 + axis] - quad[0 + axis]) * u;
        const float bottom = quad[6 + axis] + (quad[4 + axis] - quad[6 + axis]) * u;
        (axis == 0 ? *x : *y) = top + (bottom - top) * v;
    }
}

// The trim mapping of an atlas entry, shared by rectangles and quads: false when the source
// rectangle lies wholly in the trimmed margins. Otherwise the source becomes page pixels and
// the destination quad (may be null) shrinks by what was cut.
bool mapTrimmed(const VyAtlasTextureInfo* entry, float pageX, float pageY, float* x1, float* y1, float* x2, float* y2,
                float* quad) {
    const float L = float(entry->left), T = float(entry->top), R = float(entry->right), B = float(entry->bottom);
    const float W = float(entry->width), H = float(entry->height);
    if (*x2 < L || *y2 < T || *x1 > W - R || *y1 > H - B)
        return false;
    if (*x1 <= 0 && *y1 <= 0 && *x2 >= W && *y2 >= H) {
        // The whole picture: the quad loses the margins at the atlas's scale. A scale that is no
        // positive number, or whose inverse is no finite non-zero one, draws as 1.
        float s = entry->atlas && entry->atlas->scale > 0 ? 1.0f / entry->atlas->scale : 1.0f;
        if (!std::isfinite(s) || s == 0)
            s = 1.0f;
        if (quad) {
            quad[0] += L * s, quad[6] += L * s;
            quad[2] -= R * s, quad[4] -= R * s;
            quad[1] += T * s, quad[3] += T * s;
            quad[5] -= B * s, quad[7] -= B * s;
        }
        *x2 -= L + R;
        *y2 -= T + B;
    } else {
        // Part of the picture: the source is clipped to the kept rectangle and the quad keeps
        // the same share of itself, so kept pixels land where the whole picture puts them.
        const float cx1 = std::max(*x1, L), cy1 = std::max(*y1, T);
        const float cx2 = std::min(*x2, W - R), cy2 = std::min(*y2, H - B);
        if (quad && *x2 > *x1 && *y2 > *y1) {
            const float u1 = (cx1 - *x1) / (*x2 - *x1), u2 = (cx2 - *x1) / (*x2 - *x1);
            const float v1 = (cy1 - *y1) / (*y2 - *y1), v2 = (cy2 - *y1) / (*y2 - *y1);
            float original[8];
            std::copy(quad, quad + 8, original);
            quadPoint(original, u1, v1, &quad[0], &quad[1]);
            quadPoint(original, u2, v1, &quad[2], &quad[3]);
            quadPoint(original, u2, v2, &quad[4], &quad[5]);
            quadPoint(original, u1, v2, &quad[6], &quad[7]);
        }
        *x1 = cx1 - L, *y1 = cy1 - T, *x2 = cx2 - L, *y2 = cy2 - T;
    }
    *x1 += pageX, *x2 += pageX;
    *y1 += pageY, *y2 += pageY;
    return true;
}

}  // namespace

void setTexturePictureFactory(KGraphic* (*factory)()) {
    pictureFactory = factory;
}

// ---- Plain textures --------------------------------------------------------------------------

void VyTexture::clearTextureFields() {
    picture = nullptr;
    width = height = 0;
}

void VyTexture::dispose() {
    delete picture;
    picture = nullptr;
}

KGraphic* makeTexturePicture() {
    return pictureFactory ? pictureFactory() : createGraphic();
}

bool loadTexturePicture(KGraphic* picture, const char* absolutePath) {
    return picture->loadPicture(absolutePath, 0);
}

void VyTexture::load(VyResourceManager*) {
    delete picture;
    picture = nullptr;
    // A picture a prefetch made ahead is this very load's result, made on another thread.
    KGraphic* made = nullptr;
    bool loaded = false;
    const bool prefetched = VyPicturePrefetch::take(this, &made, &loaded);
    if (!prefetched) {
        made = makeTexturePicture();
        if (made) {
            char absolute[MAX_PATH];
            makeDataPath(path, absolute);
            loaded = loadTexturePicture(made, absolute);
        }
    }
    if (!made)
        return;
    picture = made;
    if (loaded) {
        picture->setTextureQuality(true);
        picture->setTextureWrap(WRAP_CLAMP);
        width = picture->getWidth();
        height = picture->getHeight();
        // The textures of a prefetch load in a row while the workers decode the next ones:
        // each goes to the device now, beside that work, rather than all in the first draw.
        if (prefetched)
            preloadPicture(picture);
    } else {
        delete picture;
        picture = nullptr;
        fileStamp.reset();
    }
}

void VyTexture::unload() {
    delete picture;
    picture = nullptr;
    width = height = 0;
}

bool VyTexture::adjustSourceRect(float*, float*, float*, float*, float*) {
    return true;
}

void VyTexture::batchQuad(KBatch* batch, const float* s, const float* d) {
    if (!batch)
        return;
    batch->blitArbitraryQuad(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                             d[7]);
}

void VyTexture::stretchDraw(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                            float alpha, float angle, bool flipX, bool flipY, float centreX, float centreY) {
    if (picture)
        picture->stretchAlphaRect(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2, alpha, angle, flipX, flipY, centreX, centreY);
}

void VyTexture::setBlendMode(int blendMode) {
    if (!picture)
        return;
    switch (blendMode) {
    case 1: picture->setBlendFactors(BLEND_ZERO, BLEND_ONE_MINUS_SOURCE_ALPHA); break;
    case 2: picture->setBlendFactors(BLEND_SOURCE_ALPHA, BLEND_ONE); break;
    case 3: picture->setBlendFactors(BLEND_DESTINATION_COLOUR, BLEND_ONE_MINUS_DESTINATION_COLOUR); break;
    default: picture->setBlendFactors(BLEND_SOURCE_ALPHA, BLEND_ONE_MINUS_SOURCE_ALPHA); break;
    }
}

// ---- Atlas textures --------------------------------------------------------------------------

void VyAtlasTexture::clearTextureFields() {
    VyTexture::clearTextureFields();
    entry = nullptr;
    pageX = pageY = 0;
    page = nullptr;
}

void VyAtlasTexture::load(VyResourceManager* manager) {
    // A texture can be loaded again while it still holds the page of its last load: the HD
    // switch's reload pass loads every referenced atlas texture, and a first reference taken
    // between its unload and reload passes has loaded one already. Its page reference is then
    // handed over (the new page retained before the old one is released, so a shared page is
    // not unloaded on the way), never taken twice.
    VyTexture* previous = page;
    clearTextureFields();
    VyAtlasList* atlases = manager ? manager->settings().atlases : nullptr;
    entry = atlases ? atlases->findAtlasTextureInfo(name) : nullptr;
    VyTexture* pageTexture = entry && entry->atlas ? entry->atlas->getPage(entry->page) : nullptr;
    if (entry && !pageTexture) {
        // A page number the description never listed: the entry cannot be drawn.
        logMessage("Atlas texture %s names page %d, which its atlas does not have", name, entry->page);
        entry = nullptr;
    }
    if (entry) {
        manager->retain(pageTexture);
        page = pageTexture;
        picture = pageTexture->picture;
        pageX = float(entry->x);
        pageY = float(entry->y);
        width = float(entry->width);
        height = float(entry->height);
    }
    if (previous)
        releaseResourceReference(previous);
}

void VyAtlasTexture::unload() {
    if (page) {
        releaseResourceReference(page);
        page = nullptr;
        entry = nullptr;
    } else {
        logMessage("No AtlasInfo for texture: %s", name);
    }
    picture = nullptr;
    pageX = pageY = 0;
    width = height = 0;
}

bool VyAtlasTexture::adjustSourceRect(float* x1, float* y1, float* x2, float* y2, float* quad) {
    if (!entry)
        return false;
    return mapTrimmed(entry, pageX, pageY, x1, y1, x2, y2, quad);
}

void VyAtlasTexture::batchQuad(KBatch* batch, const float* source, const float* destination) {
    if (!entry)
        return;
    float s[8], d[8];
    std::copy(source, source + 8, s);
    std::copy(destination, destination + 8, d);
    const VyAtlasTextureInfo& e = *entry;
    const bool trimmed = e.left > 0 || e.top > 0 || e.right > 0 || e.bottom > 0;
    if (trimmed) {
        const float L = float(e.left), T = float(e.top);
        const float keptRight = float(e.width) - float(e.right), keptBottom = float(e.height) - float(e.bottom);
        // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
        if ((s[2] < L && s[4] < L) || (s[0] > keptRight && s[6] > keptRight) || (s[5] < T && s[7] < T) ||
            (s[1] > keptBottom && s[3] > keptBottom))
            return;
        // Mapped as the rectangle of its top-left and bottom-right corners.
        float x1 = s[0], y1 = s[1], x2 = s[4], y2 = s[5];
        if (!mapTrimmed(entry, pageX, pageY, &x1, &y1, &x2, &y2, d))
            return;
        const float mapped[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
        std::copy(mapped, mapped + 8, s);
    } else {
        for (int i = 0; i < 8; i += 2) {
            s[i] += pageX;
            s[i + 1] += pageY;
        }
    }
    VyTexture::batchQuad(batch, s, d);
}

void VyAtlasTexture::stretchDraw(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                                 float alpha, float angle, bool flipX, bool flipY, float centreX, float centreY) {
    VyTexture::stretchDraw(sx1 + pageX, sy1 + pageY, sx2 + pageX, sy2 + pageY, dx1, dy1, dx2, dy2, alpha, angle, flipX,
                           flipY, centreX, centreY);
}
