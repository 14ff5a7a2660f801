// A canvas picture: an element's picture whose content a script draws into a render target
// ("render"). It shows the part of the target under its element; the target's pixels are kept
// so that a target whose content the device lost is filled again.
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/elements/VyRenderable.h"

class ESceneGroup;
class VyScene;

class VyCustomImage : public VyRenderable {
public:
    // Kind 4, blend mode 0, no picture.
    VyCustomImage();
    // Deletes the picture and the pixel buffer.
    ~VyCustomImage() override;

    VyTexture* currentTexture() override { return nullptr; }
    KGraphic* currentGraphic() override { return graphic; }
    // (0, 0, width, height) for any frame.
    void frameRect(int time, float* x0, float* y0, float* x1, float* y1) override;
    bool frameAt(int, int*) override { return false; }
    // Makes the renderer's picture when missing.
    void acquireTextures() override;
    // Deletes the picture and the pixel buffer.
    void releaseTextures() override;
    // The source quad moved by the source offset onto the destination quad, in the element's
    // colour; a target whose content was lost is filled again from the kept pixels first.
    void draw(ESceneElement* element, float alpha, const float* source, const float* destination) override;
    void collectTextures(EArray<const char*>*) override {}

    // Draws the group of the scene into the picture as a render target of the back buffer's
    // size, keeps the target's pixels, and shows the part under the element: the source offset
    // becomes (element "x" - base width / 2 - the screen's x offset, element "y" - base
    // height / 2) and the size the element's base size. False when no target could be made.
    bool renderGroup(VyScene* scene, ESceneGroup* group, ESceneElement* element);

    KGraphic* graphic = nullptr;  // owned
    float sourceX = 0.0f;
    float sourceY = 0.0f;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The target's pixels at the last render (none before), with its size.
    std::vector<std::uint32_t> pixels;
    std::int32_t pixelsWidth = 0;
    std::int32_t pixelsHeight = 0;
};
