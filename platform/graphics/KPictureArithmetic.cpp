// Arithmetic shared by both renderers (see KPictureArithmetic.h).
#include "platform/graphics/KPictureArithmetic.h"

#include "platform/graphics/KGraphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Works out texture sizes, blend factors, colours and quad corners as plain values, without
// touching a graphics device. The functions keep no state and hand results back through reference
// or array parameters. The batch quads take two steps: zoomedQuad builds the corners in rows, and
// turnQuad rotates that same structure in place, relying on its corner order.
int roundUpToPowerOfTwo(int value) {
    int result = 1;
    // The second bound stops the shift before it overflows an int: 100 gives 128, and anything
    // above 2^30 gives 2^30.
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

void pictureTextureSize(bool trueColour, bool nonSquare, int width, int height, int& textureWidth, int& textureHeight) {
    textureWidth = width;
    textureHeight = height;
    if (!trueColour)
        return;
    if (nonSquare) {
        textureWidth = roundUpToPowerOfTwo(width);
        textureHeight = roundUpToPowerOfTwo(height);
    } else {
        // 300 x 100 becomes 512 x 512 here, but 512 x 128 when the sides may differ.
        textureWidth = textureHeight = roundUpToPowerOfTwo(std::max(width, height));
    }
}

void renderTargetTextureSize(bool nonSquare, int width, int height, int& textureWidth, int& textureHeight) {
    pictureTextureSize(true, nonSquare, std::max(64, width), std::max(64, height), textureWidth, textureHeight);
}

namespace {

// The row is the alpha mode itself and the columns are source, then destination, so the rows must
// stay in the order of the mode constants.
constexpr KBlendFactor ALPHA_MODE_FACTORS[6][2] = {
    {KBlendFactor::SourceAlpha, KBlendFactor::One},
    {KBlendFactor::SourceAlpha, KBlendFactor::OneMinusSourceAlpha},
    {KBlendFactor::One, KBlendFactor::OneMinusSourceAlpha},
    {KBlendFactor::Zero, KBlendFactor::OneMinusSourceAlpha},
    {KBlendFactor::SourceAlpha, KBlendFactor::One},
    {KBlendFactor::Zero, KBlendFactor::SourceColour},
};

}  // namespace

bool alphaModeFactors(int mode, KBlendFactor& source, KBlendFactor& destination) {
    if (mode < K_ALPHA_ADDITIVE || mode > K_ALPHA_MULTIPLY)
        return false;
    source = ALPHA_MODE_FACTORS[mode][0];
    destination = ALPHA_MODE_FACTORS[mode][1];
    return true;
}

void blendCodeFactors(int sourceCode, int destinationCode, KBlendFactor& source, KBlendFactor& destination) {
    // The cast makes the code the enumerator's position, so reordering KBlendFactor would change
    // what codes mean: 4 is SourceAlpha.
    source = sourceCode >= 0 && sourceCode <= 10 ? KBlendFactor(sourceCode) : KBlendFactor::SourceAlpha;
    destination = destinationCode >= 0 && destinationCode <= 10 ? KBlendFactor(destinationCode) : KBlendFactor::One;
}

void clampBlitColour(float r, float g, float b, float a, float out[4]) {
    const float values[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) {
        // NaN is not ordered: clamp would leave it.
        out[i] = values[i] == values[i] ? std::clamp(values[i], 0.0f, 1.0f) : 0.0f;
    }
}

KQuadCorners zoomedQuad(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float zoom, float centreX,
                        float centreY) {
    const float w = sx2 - sx1, h = sy2 - sy1;
    const float hx = w * 0.5f + centreX, hy = h * 0.5f + centreY;
    // The point (dx + hx, dy + hy) stays fixed. With dx 10, width 100, centreX 0 and zoom 2, left
    // is 10 + 50 - 100 = -40 and right is 160, still centred on 60.
    const float left = dx + hx - hx * zoom, top = dy + hy - hy * zoom;
    const float right = left + w * zoom, bottom = top + h * zoom;
    return KQuadCorners{{left, right, left, right}, {top, top, bottom, bottom}};
}

void turnQuad(KQuadCorners& quad, float angle) {
    if (angle == 0.0f)
        return;
    // Corners 0 and 3 are diagonal opposites, so their mean is the centre.
    const float cx = (quad.x[0] + quad.x[3]) * 0.5f, cy = (quad.y[0] + quad.y[3]) * 0.5f;
    const float radians = angle * DEGREES_TO_RADIANS;
    const float c = std::cos(radians), s = std::sin(radians);
    for (int i = 0; i < 4; ++i) {
        // Both offsets are taken first because each new coordinate needs both old ones.
        const float ox = quad.x[i] - cx, oy = quad.y[i] - cy;
        // Counter-clockwise on the screen, whose y axis points down.
        quad.x[i] = cx + ox * c + oy * s;
        quad.y[i] = cy - ox * s + oy * c;
    }
}

void perspectiveCornerColour(const float blitColour[4], const float* corner, KPerspectiveColour colours, float out[4]) {
    for (int c = 0; c < 4; ++c)
        out[c] = blitColour[c];
    for (int c = 0; c < 3; ++c) {
        // Entries 0 to 3 are the position, so colour data starts at 4; BlitColour reads nothing
        // beyond it.
        if (colours == KPerspectiveColour::Intensity)
            out[c] *= corner[4];
        else if (colours == KPerspectiveColour::Factors)
            out[c] *= corner[4 + c];
    }
}

void copyPixelRows(std::uint8_t* destination, std::size_t pitch, const std::uint32_t* pixels, int width, int height) {
    for (int row = 0; row < height; ++row)
        std::memcpy(destination + std::size_t(row) * pitch, pixels + std::size_t(row) * std::size_t(width),
                    std::size_t(width) * 4);
}
