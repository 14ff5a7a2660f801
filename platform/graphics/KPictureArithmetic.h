// Arithmetic that both renderers' pictures and batches share: texture sizes, the blend tables,
// the blit colour's clamp, the zoomed and turned quads of the batches and the copy of pixel
// rows into a texture's rows. Each renderer turns the results into its own API's values.
#pragma once

#include <cstddef>
#include <cstdint>

// The smallest power of two at least `value` (1 for 0 and 1).
int roundUpToPowerOfTwo(int value);

// Texture size of a picture: true-colour sides become powers of two, each on its own when the
// renderer takes non-square textures, otherwise both the power of two holding the larger side;
// compressed pictures keep their exact size.
void pictureTextureSize(bool trueColour, bool nonSquare, int width, int height, int& textureWidth, int& textureHeight);
// Texture size of a render target: as a true-colour picture, each side at least 64.
void renderTargetTextureSize(bool nonSquare, int width, int height, int& textureWidth, int& textureHeight);

// Blend factors, named independently of the renderer.
enum class KBlendFactor {
    Zero,
    One,
    DestinationColour,
    OneMinusDestinationColour,
    SourceAlpha,
    OneMinusSourceAlpha,
    DestinationAlpha,
    OneMinusDestinationAlpha,
    SourceAlphaSaturated,
    SourceColour,
    OneMinusSourceColour,
};
// The factors of alpha modes 0..5; false (nothing set) for any other mode.
bool alphaModeFactors(int mode, KBlendFactor& source, KBlendFactor& destination);
// The factors of two blend codes 0..10; an unknown code gives source alpha for the source and
// one for the destination.
void blendCodeFactors(int sourceCode, int destinationCode, KBlendFactor& source, KBlendFactor& destination);
// The same in a renderer's own values, `toValue` turning a factor into one.
template <typename Value, typename Map>
bool alphaModeFactors(int mode, Map toValue, Value& source, Value& destination) {
    KBlendFactor s, d;
    if (!alphaModeFactors(mode, s, d))
        return false;
    source = Value(toValue(s));
    destination = Value(toValue(d));
    return true;
}
template <typename Value, typename Map>
void blendCodeFactors(int sourceCode, int destinationCode, Map toValue, Value& source, Value& destination) {
    KBlendFactor s, d;
    blendCodeFactors(sourceCode, destinationCode, s, d);
    source = Value(toValue(s));
    destination = Value(toValue(d));
}

// Each component held to 0..1 (NaN becomes 0).
void clampBlitColour(float r, float g, float b, float a, float out[4]);

// The corners of a quad in game pixels: top-left, top-right, bottom-left, bottom-right.
struct KQuadCorners {
    float x[4];
    float y[4];
};
// A batch's zoomed rectangle: the source rectangle's size scaled by zoom about the point
// (w / 2 + centreX, h / 2 + centreY) from the destination's top-left corner (dx, dy).
KQuadCorners zoomedQuad(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float zoom, float centreX,
                        float centreY);
// Turns the corners counter-clockwise on the screen (y down) by `angle` degrees about the
// centre of the quad.
void turnQuad(KQuadCorners& quad, float angle);

// What the corners of a batch's perspective triangle carry after x, y, z, w.
enum class KPerspectiveColour {
    BlitColour,  // nothing: the blit colour
    Intensity,   // one intensity times red, green and blue
    Factors,     // a factor each for red, green and blue
};
// The colour of such a corner: the blit colour, red, green and blue times the corner's
// intensity or factors, alpha as it is.
void perspectiveCornerColour(const float blitColour[4], const float* corner, KPerspectiveColour colours, float out[4]);

// The turn of an angle in degrees, in radians, as both renderers compute it.
constexpr float DEGREES_TO_RADIANS = 3.1415927f * 0.0055555557f;

// Copies height rows of width 32-bit pixels into rows `pitch` bytes apart.
void copyPixelRows(std::uint8_t* destination, std::size_t pitch, const std::uint32_t* pixels, int width, int height);
