/*
 * Renders a scene group off screen and shows part of the result as an element's picture.
 * renderGroup fills the target, keeps a copy of its pixels and sets the source offset and size;
 * draw then shifts the source quad by that offset and blits it. acquireTextures makes only an
 * empty graphic, so after releaseTextures the content comes back only through another renderGroup.
 */
#include "source/SceneObjects/pictures/VyCustomImage.h"

#include <cmath>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/EValueNumbers.h"

namespace {}  // namespace

VyCustomImage::VyCustomImage() {
    kind = RENDERABLE_CUSTOM_IMAGE;
}

VyCustomImage::~VyCustomImage() {
    delete graphic;
}

void VyCustomImage::frameRect(int, float* x0, float* y0, float* x1, float* y1) {
    *x0 = 0.0f;
    *y0 = 0.0f;
    *x1 = float(width);
    *y1 = float(height);
}

void VyCustomImage::acquireTextures() {
    if (!graphic)
        graphic = createGraphic();
}

void VyCustomImage::releaseTextures() {
    delete graphic;
    graphic = nullptr;
    // Clearing alone would keep the buffer's capacity; the size and source offset are left as they
    // were.
    pixels.clear();
    pixels.shrink_to_fit();
    pixelsWidth = pixelsHeight = 0;
}

void VyCustomImage::draw(ESceneElement* element, float alpha, const float* source, const float* destination) {
    if (!graphic || !source || !destination)
        return;
    // An empty copy means nothing was rendered or the read-back failed, so there is nothing to
    // refill from.
    if (!pixels.empty() && graphic->isRenderTargetLost())
        graphic->makePictureFromArray(pixels.data(), pixelsWidth, pixelsHeight, true, true);
    // Whatever the sprite batch holds goes first: this picture draws on its own.
    endSpriteBatch();
    if (element)
        graphic->setBlitColor(numberOf(element->rValue), numberOf(element->gValue), numberOf(element->bValue), alpha);
    const float* s = source;
    const float* d = destination;
    graphic->blitArbitraryQuad(s[0] + sourceX, s[1] + sourceY, s[2] + sourceX, s[3] + sourceY, s[4] + sourceX,
                               s[5] + sourceY, s[6] + sourceX, s[7] + sourceY, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                               d[7]);
}

bool VyCustomImage::renderGroup(VyScene* scene, ESceneGroup* group, ESceneElement* element) {
    if (!scene || !group || !element)
        return false;
    if (!graphic)
        graphic = createGraphic();
    // A width of 1024 with an x offset of 171 gives 1366; rounding first keeps 1365.9 from
    // becoming 1365.
    const int targetWidth = truncateToInt(std::round(screenWidth + 2.0f * screenOffsetX));
    const int targetHeight = truncateToInt(std::round(screenHeight + 2.0f * screenOffsetY));
    if (!graphic || !graphic->makeRenderTarget(targetWidth, targetHeight, true, true, false))
        return false;
    // Everything batched so far belongs to the back buffer.
    endSpriteBatch();
    graphic->beginRenderToTarget();
    scene->draw(1.0f, group, true);
    // The group's sprites must be flushed while the target is still bound, or they would land in
    // the back buffer.
    endSpriteBatch();
    graphic->endRenderToTarget();
    // Kept, so that a target the device loses can be filled again.
    pixels.assign(std::size_t(targetWidth) * std::size_t(targetHeight), 0u);
    if (graphic->readTargetPixels(0, 0, targetWidth, targetHeight, pixels.data())) {
        pixelsWidth = targetWidth;
        pixelsHeight = targetHeight;
    } else {
        // The render still counts as successful, but this target cannot be refilled after a loss.
        pixels.clear();
        pixelsWidth = pixelsHeight = 0;
    }
    // With x 500, base width 200 and screen offset 40 this is 360, so draw samples a source x of 0
    // at 360.
    sourceX = numberOf(element->xValue) - element->baseWidth / 2 - screenOffsetX;
    sourceY = numberOf(element->yValue) - element->baseHeight / 2;
    width = truncateToInt(element->baseWidth);
    height = truncateToInt(element->baseHeight);
    return true;
}
