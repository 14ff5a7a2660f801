// A paintable picture: a private 32-bit copy of an element's picture that scripts erase with a
// soft round brush and restore (a scratch card, a salt-crusted window), with the sum of its
// alpha so that a script can ask how much is left. The scene's pool hands them out; the
// "draw_" commands prepare and use them.
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/elements/VyRenderable.h"

class KGraphic;
struct VyPixelPicture;

class VyDrawableImage : public VyRenderable {
public:
    // Kind 3, everything cleared.
    VyDrawableImage();
    // Deletes the graphic and frees both arrays.
    ~VyDrawableImage() override;

    // None: a paintable picture has no texture resource.
    VyTexture* currentTexture() override { return nullptr; }
    KGraphic* currentGraphic() override { return graphic; }
    // The whole picture (the element draws a paintable picture only through draw).
    void frameRect(int time, float* x0, float* y0, float* x1, float* y1) override;
    bool frameAt(int, int*) override { return false; }
    // The pixels uploaded again when they exist; otherwise prepared again from the source
    // element (erasing is lost across a release).
    void acquireTextures() override;
    // Deletes the graphic and frees the pixels and the saved alpha; sizes and totals stay.
    void releaseTextures() override;
    // The whole picture stretched over the element's axis-aligned box, in the element's colour
    // (uploaded first when erasing changed it). The quads are not used.
    void draw(ESceneElement* element, float alpha, const float* source, const float* destination) override;
    // Appends the source picture's name.
    void collectTextures(EArray<const char*>* names) override;

    // Kind 3; graphic, source element and arrays cleared; sizes, totals and dirty flag 0.
    void reset();
    // Prepares the copy from the element's current picture (a plain picture file or an atlas
    // entry). With pixels already there they are only uploaded again. A source that cannot be
    // read leaves the picture empty: it draws nothing and its total stays 0.
    void init(ESceneElement* element);
    // Lowers the alpha under a round brush centred at (x, y), element units from the element's
    // top-left corner, of radius r units: the full strength s (0..255) inside r x hardness,
    // falling linearly to 0 at the rim. The alpha total falls by exactly what was removed.
    void erase(float x, float y, float radius, float strength, float hardness);
    // Every alpha back as prepared; the total recounted; uploaded at once.
    void restore();

    // Takes the picture's pixels as its own, saves their alpha, sums their bytes and uploads
    // them (the step of init after the source was read).
    void takePixels(VyPixelPicture&& picture);
    // Sends the pixels to the graphic (made when missing).
    void upload();

    KGraphic* graphic = nullptr;  // owned
    bool dirty = false;
    ESceneElement* sourceElement = nullptr;
    // Bytes blue, green, red, alpha; rows from the top.
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> savedAlpha;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t redTotal = 0;
    std::uint32_t greenTotal = 0;
    std::uint32_t blueTotal = 0;
    float widthF = 0.0f;
    float heightF = 0.0f;
    // Resource kind of the source texture: 1 plain, 6 atlas.
    std::uint8_t sourceKind = 0;
    std::uint32_t alphaTotal = 0;
};
