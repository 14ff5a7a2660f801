/*
 * Finds, times and draws the frames of a sprite sheet. Setting a name clears the sheet settings
 * and looks the textures up without taking references; acquireTextures and releaseTextures take
 * and drop those separately. A time in ticks becomes a cell index, and the index becomes a source
 * rectangle in the texture's size. Drawing takes a ready source and destination quad, applies the
 * element's look and adds the highlight as a second pass.
 */
#include "source/SceneObjects/elements/VySceneImage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/graphics/KGraphic.h"
#include "source/SceneObjects/elements/VyRenderableElement.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyPicturePrefetch.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/services/VyTexture.h"
#include "source/core/base/VySafeFileName.h"

namespace {

// Sheets with a grid of more than one cell cut frames; a grid with a side of 0 or less is one
// picture.
int cellCount(const VySceneImage& image) {
    if (image.columns <= 0 || image.rows <= 0)
        return 1;
    // Both sides are 8-bit values, so the product is at most 127 x 127 = 16129.
    return int(image.columns) * int(image.rows);
}

}  // namespace

KObjectList& VySceneImage::instances() {
    static KObjectList list;
    return list;
}

VySceneImage::VySceneImage() : KObjectListable(&instances()) {
    kind = RENDERABLE_SCENE_IMAGE;
}

VySceneImage* VySceneImage::produceFrom(EProducer<VySceneImage>* pool) {
    // Sheets are taken one at a time, so only a full newest block (or none) means a new one.
    const EArray<EProducerBuffer<VySceneImage>*>& blocks = pool->blocks();
    const int newest = blocks.count() - 1;
    // With no blocks newest is -1, and the test fails before the array is indexed.
    if (newest >= 0 && blocks[newest]->count < PRODUCER_BLOCK_ITEMS)
        return pool->produce();
    KSysLockAutoRelease guard(instances().lock());
    return pool->produce();
}

bool makeHighlightName(const char* name, char* buffer, int capacity) {
    if (!name || !buffer || capacity < 1)
        return false;
    // Only the last dot counts: "door.png" becomes "door_h.png", the precision argument printing
    // just the part before the dot.
    const char* dot = std::strrchr(name, '.');
    int written = dot ? std::snprintf(buffer, std::size_t(capacity), "%.*s_h%s", int(dot - name), name, dot)
                      : std::snprintf(buffer, std::size_t(capacity), "%s", name);
    // snprintf returns the length it wanted to write, so a result equal to the capacity has
    // already lost its last character.
    return written >= 0 && written < capacity;
}

void VySceneImage::setTexture(const char* fileName) {
    setInternedTexture(internString(fileName));
}

// The grid, rate and delay are zeroed here, so they have to be set after the name, not before it.
void VySceneImage::setInternedTexture(EInternedString fileName) {
    delay = 0;
    texture = nullptr;
    highlightTexture = nullptr;
    blendMode = 0;
    columns = rows = firstFrame = 0;
    frameRate = 0.0f;
    name = fileName;
    loadTextures();
}

void VySceneImage::loadTextures() {
    if (!name)
        return;
    texture = getPictureTexture(name, true);
    char highlightName[PATH_CAPACITY];
    if (!makeHighlightName(name, highlightName, PATH_CAPACITY))
        return;
    // Without a hover list, or with an empty one, every name looks for a highlight. Once the list
    // has values, only a name listed with a value above 0 does; the negated comparison turns a NaN
    // away too.
    if (VyConfiguration* hover = getHoverList(); hover && hover->values().count() > 0) {
        VyConfigurationValue* value = hover->findValue(name);
        if (!value || !(value->floatValue > 0.0f))
            return;
    }
    highlightTexture = getPictureTexture(internString(highlightName), true);
}

KGraphic* VySceneImage::currentGraphic() {
    return texture ? texture->picture : nullptr;
}

int VySceneImage::frameIndexAt(int time) const {
    const int cells = cellCount(*this);
    if (cells <= 1)
        return 0;
    std::int64_t f = 0;
    if (delay >= 0) {
        // The cycle: the delay, then every cell for 1 / rate seconds.
        std::int64_t h = delay;
        if (frameRate > 0.0f)
            h += roundedTicksAtRate(float(cells), frameRate);
        // A cycle of no ticks would divide by zero below, so it stays on the first frame.
        if (h >= 1) {
            std::int64_t t = time;
            // Lifts a negative time into the cycle: with h = 30, -65 gives -65 / 30 = -2, so 3 x
            // 30 is added and 25 remains.
            if (t < 0)
                t += (1 - t / h) * h;
            const std::int64_t p = t % h - delay;
            // A negative p is still inside the delay. With 8 cells, a delay of 10 and 40 running
            // ticks, time 35 gives p = 25 and cell 8 x 25 / 40 = 5. At rate 0 the cycle is all
            // delay, so the division by zero is never reached.
            f = p < 0 ? 0 : std::int64_t(cells) * p / (h - delay);
        }
    }
    // A negative first frame still names a cell of the sheet.
    f = (f + firstFrame) % cells;
    // The remainder keeps the sign of f: with 8 cells a first frame of -1 gives -1 and is moved to
    // cell 7.
    return int(f < 0 ? f + cells : f);
}

void VySceneImage::frameRect(int time, float* x0, float* y0, float* x1, float* y1) {
    const bool loaded = texture && texture->picture;
    const float w = loaded ? texture->width : 0.0f, h = loaded ? texture->height : 0.0f;
    if (cellCount(*this) <= 1) {
        *x0 = 0;
        *y0 = 0;
        *x1 = w;
        *y1 = h;
        return;
    }
    // Cells run row by row from the top left: with 4 columns, frame 6 is column 2 of row 1.
    const int f = frameIndexAt(time);
    const float cellWidth = w / float(columns), cellHeight = h / float(rows);
    *x0 = float(f % columns) * cellWidth;
    *y0 = float(f / columns) * cellHeight;
    *x1 = *x0 + cellWidth;
    *y1 = *y0 + cellHeight;
}

bool VySceneImage::frameAt(int time, int* position) {
    *position = 0;
    const int cells = cellCount(*this);
    if (cells <= 1 || delay < 0 || !(frameRate > 0.0f))
        return false;
    const std::int64_t cycle = std::int64_t(roundedTicksAtRate(float(cells), frameRate)) + delay;
    // A cycle that rounds to no tick stays on its first position.
    if (cycle > 0) {
        const std::int64_t p = std::int64_t(time) % cycle;
        *position = int(p < 0 ? -p : p);
    }
    return true;
}

void VySceneImage::acquireTextures() {
    VyResourceManager* manager = getResourceManager();
    if (!manager)
        return;
    if (texture)
        manager->retain(texture);
    if (highlightTexture)
        manager->retain(highlightTexture);
}

void VySceneImage::prefetchTextures(VyPicturePrefetch& prefetch) {
    prefetch.add(texture);
    prefetch.add(highlightTexture);
}

// Drops one reference for each texture but leaves the pointers set, so each call has to be matched
// by an earlier acquireTextures.
void VySceneImage::releaseTextures() {
    if (texture)
        releaseResourceReference(texture);
    if (highlightTexture)
        releaseResourceReference(highlightTexture);
}

void VySceneImage::collectTextures(EArray<const char*>* names) {
    if (!names)
        return;
    if (texture)
        names->append(texture->name);
    if (highlightTexture)
        names->append(highlightTexture->name);
}

void VySceneImage::draw(ESceneElement* element, float alpha, const float* source, const float* destination) {
    VySpriteBatch* sprites = getSpriteBatch();
    if (!sprites || !texture || !texture->picture)
        return;
    const VyRenderableElementLook look = renderableElementLook(element);
    float quad[8];
    // The flip changes the quad in place and the caller's source is const, so it works on a copy.
    std::memcpy(quad, source, sizeof quad);
    flipSourceQuad(look, quad);
    KBatch* batch = sprites->batch();

    sprites->beginBatch(texture, blendMode);
    texture->picture->setBlitColor(look.red, look.green, look.blue, alpha);
    texture->picture->setTextureQuality(true);
    texture->batchQuad(batch, quad, destination);

    // The highlight reuses the flipped source quad, so its sheet needs the same layout as the
    // plain one. Its alpha is scaled by the hover level: 0.5 at an alpha of 0.8 draws at 0.4.
    if (highlightTexture && highlightTexture->picture && look.hoverLevel > 0.0f) {
        sprites->beginBatch(highlightTexture, blendMode);
        highlightTexture->picture->setBlitColor(look.red, look.green, look.blue, look.hoverLevel * alpha);
        highlightTexture->picture->setTextureQuality(true);
        highlightTexture->batchQuad(batch, quad, destination);
    }
}
