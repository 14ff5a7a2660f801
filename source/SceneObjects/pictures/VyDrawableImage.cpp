#include "source/SceneObjects/pictures/VyDrawableImage.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/pictures/VyPicturePixels.h"
#include "source/core/services/VyResource.h"
#include "source/core/services/VyTexture.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// The steps of one brush axis run from -extent by whole texels, the last one the first whose
// next step would reach the extent. Only the steps whose texel (trunc(centre + step)) can lie
// in 0 .. size - 1 are taken: the others touch nothing, and a huge radius must not cost a
// loop over texels that do not exist. Calls body(step).
template <typename Body>
void brushSteps(double extent, double centre, std::uint32_t size, Body body) {
    const double last = std::max(0.0, std::ceil(2.0 * extent - 1.0));
    const double first = std::max(0.0, std::floor(extent - 1.0 - centre));
    const double end = std::min(last, std::ceil(double(size) + extent - centre));
    // Beyond a few texels past the picture nothing is reached; the bound also keeps a radius
    // too large for whole steps to be told apart from running on.
    const double count = std::min(end - first + 1.0, double(size) + 3.0);
    for (double k = 0.0; k < count; k += 1.0)
        body(float(-extent + (first + k)));
}

}  // namespace

VyDrawableImage::VyDrawableImage() {
    kind = RENDERABLE_DRAWABLE_IMAGE;
}

VyDrawableImage::~VyDrawableImage() {
    delete graphic;
}

void VyDrawableImage::frameRect(int, float* x0, float* y0, float* x1, float* y1) {
    *x0 = 0.0f;
    *y0 = 0.0f;
    *x1 = widthF;
    *y1 = heightF;
}

void VyDrawableImage::acquireTextures() {
    if (!pixels.empty())
        upload();
    else if (sourceElement)
        init(sourceElement);
}

void VyDrawableImage::releaseTextures() {
    delete graphic;
    graphic = nullptr;
    pixels.clear();
    pixels.shrink_to_fit();
    savedAlpha.clear();
    savedAlpha.shrink_to_fit();
}

void VyDrawableImage::collectTextures(EArray<const char*>* names) {
    if (names)
        names->append(name);
}

void VyDrawableImage::reset() {
    kind = RENDERABLE_DRAWABLE_IMAGE;
    delete graphic;
    graphic = nullptr;
    sourceElement = nullptr;
    pixels.clear();
    savedAlpha.clear();
    width = height = 0;
    widthF = heightF = 0.0f;
    redTotal = greenTotal = blueTotal = alphaTotal = 0;
    dirty = false;
}

void VyDrawableImage::upload() {
    if (pixels.empty())
        return;
    if (!graphic)
        graphic = createGraphic();
    if (graphic)
        graphic->makePictureFromArray(pixels.data(), int(width), int(height), true, true);
    dirty = false;
}

void VyDrawableImage::init(ESceneElement* element) {
    if (!pixels.empty()) {
        upload();
        return;
    }
    reset();
    if (!element || !element->picture)
        return;
    sourceElement = element;
    VyRenderable* source = element->picture;
    VyTexture* texture = nullptr;
    if (source->kind != RENDERABLE_DRAWABLE_IMAGE) {
        texture = source->currentTexture();
        if (texture)
            sourceKind = std::uint8_t(texture->kind);
        name = source->name;
    }
    VyPixelPicture copy;
    if (sourceKind != RESOURCE_KIND_ATLAS_TEXTURE && sourceKind != RESOURCE_KIND_TEXTURE)
        return;
    if (!readPicturePixels(name, sourceKind, texture, &copy))
        return;
    takePixels(std::move(copy));
}

void VyDrawableImage::takePixels(VyPixelPicture&& picture) {
    pixels = std::move(picture.pixels);
    width = std::uint32_t(picture.width);
    height = std::uint32_t(picture.height);
    savedAlpha.resize(pixels.size());
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t pixel = pixels[i];
        savedAlpha[i] = std::uint8_t(pixel >> 24);
        alpha += pixel >> 24;
        red += (pixel >> 16) & 0xFF;
        green += (pixel >> 8) & 0xFF;
        blue += pixel & 0xFF;
    }
    redTotal = red;
    greenTotal = green;
    blueTotal = blue;
    alphaTotal = alpha;
    widthF = float(width);
    heightF = float(height);
    upload();
}

void VyDrawableImage::draw(ESceneElement* element, float alpha, const float*, const float*) {
    if (!graphic || !element)
        return;
    if (dirty)
        upload();
    const VyTransform& t = element->transform;
    graphic->setBlitColor(numberOf(element->rValue), numberOf(element->gValue), numberOf(element->bValue),
                          numberOf(element->alphaValue) * alpha);
    const float x = numberOf(t.absX), y = numberOf(t.absY);
    const float w = numberOf(t.width), h = numberOf(t.height);
    graphic->stretchAlphaRect(0.0f, 0.0f, widthF, heightF, x - w / 2, y - h / 2, x + w / 2, y + h / 2, 1.0f, 0.0f,
                              false, false, 0.0f, 0.0f);
}

void VyDrawableImage::erase(float x, float y, float r, float s, float k) {
    if (!(r >= 0.0f) || pixels.empty() || !graphic || !sourceElement)
        return;
    if (!(s >= 0.0f && s <= 255.0f))
        s = 255.0f;
    if (!(k >= 0.0f && k <= 1.0f))
        k = 1.0f;
    const float cx = float(width) / numberOf(sourceElement->transform.width);
    const float cy = float(height) / numberOf(sourceElement->transform.height);
    const float rx = cx * r;
    const float ry = cy * r;
    const double centreX = double(cx) * x, centreY = double(cy) * y;
    // An element without a size, or a centre or radius beyond any number, reaches no texel.
    if (!(ry > 0.0f) || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(centreX) || !std::isfinite(centreY))
        return;
    const float core = r * k;
    const float rim = r - core;
    brushSteps(ry, centreY, height, [&](float dy) {
        if (!(rx > 0.0f))
            return;
        brushSteps(rx, centreX, width, [&](float dx) {
            const float ux = dx / cx, uy = dy / cy;
            const float d = std::sqrt(ux * ux + uy * uy);
            if (!(d <= r))
                return;
            // Texel positions truncated toward zero, kept signed: a brush past an edge touches
            // only the texels inside.
            const double column = std::trunc(centreX + dx);
            const double row = std::trunc(centreY + dy);
            if (!(column >= 0.0 && column < double(width) && row >= 0.0 && row < double(height)))
                return;
            // Hardness 1 has no fall-off band: every texel within the radius loses the whole
            // strength (the band's width would be 0).
            const float amount = (core > d || !(rim > 0.0f)) ? s : s / rim * (r - d);
            const std::uint32_t a = amount >= 255.0f ? 255u : amount > 0.0f ? std::uint32_t(amount) : 0u;
            std::uint32_t& pixel = pixels[std::size_t(row) * width + std::size_t(column)];
            const std::uint32_t old = pixel >> 24;
            const std::uint32_t removed = old < a ? old : a;
            if (removed == 0)
                return;
            pixel = (pixel & 0x00FFFFFFu) | ((old - removed) << 24);
            alphaTotal -= removed;
            dirty = true;
        });
    });
}

void VyDrawableImage::restore() {
    if (pixels.empty() || !graphic)
        return;
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (std::uint32_t(savedAlpha[i]) << 24);
        total += savedAlpha[i];
    }
    alphaTotal = total;
    upload();
}
