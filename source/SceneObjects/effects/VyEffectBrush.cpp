// The brush: the element's pixels and the brush's pixels are read back once; whenever either
// element moved or changed size, the working copy is made again from the element's pixels
// with the brush's alpha taken out where the two overlap, and uploaded at the next draw.
#include <algorithm>
#include <cmath>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/pictures/VyPicturePixels.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// trunc of a value that may lie outside the int range (or be NaN), held to [low, high].
int truncBetween(double value, int low, int high) {
    // NaN counts as the lowest.
    return std::isnan(value) ? low : truncateToInt(value, low, high);
}

}  // namespace

bool readElementPixels(VyRenderable* picture, int* width, int* height, std::vector<std::uint32_t>* pixels) {
    VyPixelPicture read;
    if (!picture || !readTexturePixels(picture->currentTexture(), &read))
        return false;
    *width = read.width;
    *height = read.height;
    *pixels = std::move(read.pixels);
    return true;
}

VyEffectBrushCpu* VyEffectBrushCpu::create(ESceneElement* element, ESceneElement* brush) {
    if (!element || !brush)
        return nullptr;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::vector<std::uint32_t> elementPixels, brushPixels;
    if (!readElementPixels(element->picture, &w1, &h1, &elementPixels) ||
        !readElementPixels(brush->picture, &w2, &h2, &brushPixels))
        return nullptr;
    return fromPixels(element, brush, std::move(elementPixels), w1, h1, std::move(brushPixels), w2, h2);
}

VyEffectBrushCpu* VyEffectBrushCpu::fromPixels(ESceneElement* element, ESceneElement* brush,
                                               std::vector<std::uint32_t> elementPixels, int w1, int h1,
                                               std::vector<std::uint32_t> brushPixels, int w2, int h2) {
    if (!element || !brush || w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0 ||
        elementPixels.size() != std::size_t(w1) * std::size_t(h1) ||
        brushPixels.size() != std::size_t(w2) * std::size_t(h2))
        return nullptr;
    auto* effect = new VyEffectBrushCpu(element, brush);
    effect->elementWidth = w1;
    effect->elementHeight = h1;
    effect->brushWidth = w2;
    effect->brushHeight = h2;
    effect->elementPixels = std::move(elementPixels);
    effect->brushPixels = std::move(brushPixels);
    effect->workingPixels = effect->elementPixels;
    effect->working = createGraphic();
    if (effect->working) {
        effect->working->setTextureQuality(true);
        effect->working->makePictureFromArray(effect->workingPixels.data(), w1, h1, true, true);
    }
    // The first slot differs from the present, so the first step cuts.
    effect->record(0);
    effect->history[0][0] += 2.0f;
    effect->step();
    return effect;
}

VyEffectBrushCpu::VyEffectBrushCpu(ESceneElement* target, ESceneElement* brushElement)
    : VyEffect(target, EFFECT_BRUSH), brush(brushElement) {
    duration = EFFECT_ENDLESS;
    drawsElement = true;
}

VyEffectBrushCpu::~VyEffectBrushCpu() {
    if (VySpriteBatch* sprites = getSpriteBatch(); sprites && working && sprites->boundPicture() == working)
        endSpriteBatch();
    delete working;
}

void VyEffectBrushCpu::record(int index) {
    float* values = history[index];
    values[0] = numberOf(element->transform.absX);
    values[1] = numberOf(element->transform.absY);
    values[2] = numberOf(brush->transform.absX);
    values[3] = numberOf(brush->transform.absY);
    values[4] = numberOf(element->transform.width);
    values[5] = numberOf(element->transform.height);
    values[6] = numberOf(brush->transform.width);
    values[7] = numberOf(brush->transform.height);
}

void VyEffectBrushCpu::step() {
    VyEffect::step();
    if (finished || !element || !brush)
        return;
    slot ^= 1;
    record(slot);
    changed = !std::equal(history[0], history[0] + 8, history[1]);
    if (changed)
        cut();
}

void VyEffectBrushCpu::cut() {
    element->transform.getCorners(elementCorners);
    brush->transform.getCorners(brushCorners);
    workingPixels = elementPixels;
    const double ew = numberOf(element->transform.width), eh = numberOf(element->transform.height);
    const double bw = numberOf(brush->transform.width), bh = numberOf(brush->transform.height);
    // Pixels of the element's picture per element unit, and per brush pixel.
    const double m = double(elementWidth) / ew, n = double(elementHeight) / eh;
    const double p = bw / double(brushWidth) * m, q = bh / double(brushHeight) * n;
    const double dx = double(brushCorners[0]) - elementCorners[0];
    const double dy = double(brushCorners[1]) - elementCorners[1];
    const double dr = double(brushCorners[2]) - elementCorners[2];
    const double db = double(brushCorners[7]) - elementCorners[7];
    const int firstColumn = truncBetween(std::max(0.0, dx) * m, 0, elementWidth);
    const int columns = truncBetween((ew + std::min(0.0, dr)) * m, 0, elementWidth) - firstColumn;
    const int firstRow = truncBetween(std::max(0.0, dy) * n, 0, elementHeight);
    const int rows = truncBetween((eh + std::min(0.0, db)) * n, 0, elementHeight) - firstRow;
    if (columns < 1 || rows < 1 || !(p > 0.0) || !(q > 0.0))
        return;
    // Where the overlap starts in the brush, in element pixels: the brush row and column of
    // an element pixel is its distance from the brush's edge over the element pixels that
    // one brush pixel covers (with pictures at their natural size, one each).
    const double skipX = std::max(0.0, -dx) * m, skipY = std::max(0.0, -dy) * n;
    // The brush column of each element column, worked out once per cut.
    brushColumns.resize(std::size_t(columns));
    for (int j = 0; j < columns; ++j)
        brushColumns[std::size_t(j)] = truncBetween((skipX + j) / p, 0, brushWidth - 1);
    const int* brushColumn = brushColumns.data();
    for (int i = 0; i < rows; ++i) {
        const int brushRow = truncBetween((skipY + i) / q, 0, brushHeight - 1);
        std::uint32_t* out = &workingPixels[std::size_t(firstRow + i) * std::size_t(elementWidth) + firstColumn];
        const std::uint32_t* brushLine = &brushPixels[std::size_t(brushRow) * std::size_t(brushWidth)];
        for (int j = 0; j < columns; ++j) {
            const std::uint32_t pixel = out[j];
            const std::uint32_t alpha = pixel >> 24, cut = brushLine[brushColumn[j]] >> 24;
            out[j] = (pixel & 0x00FFFFFFu) | ((alpha > cut ? alpha - cut : 0u) << 24);
        }
    }
}

void VyEffectBrushCpu::draw(float alpha) {
    if (finished || !working || !element)
        return;
    if (changed) {
        element->transform.getCorners(elementCorners);
        working->makePictureFromArray(workingPixels.data(), elementWidth, elementHeight, true, true);
        changed = false;
    }
    endSpriteBatch();
    working->setBlitColor(numberOf(element->rValue), numberOf(element->gValue), numberOf(element->bValue),
                          numberOf(element->alphaValue) * alpha);
    const float w = float(elementWidth), h = float(elementHeight);
    const float* c = elementCorners;
    working->blitArbitraryQuad(0.0f, 0.0f, w, 0.0f, w, h, 0.0f, h, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}
