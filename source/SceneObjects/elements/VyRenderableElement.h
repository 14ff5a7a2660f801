// What pictures read of the element they draw for: flips, colour and hover level.
#pragma once

class ESceneElement;

struct VyRenderableElementLook {
    bool flipX = false;
    bool flipY = false;
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    float hoverLevel = 0.0f;
};

// The element's look; defaults without an element.
VyRenderableElementLook renderableElementLook(const ESceneElement* element);

// Applies the element's flips to a source quad (corners top-left, top-right, bottom-right,
// bottom-left): flip x swaps left and right corners, then flip y swaps top and bottom.
void flipSourceQuad(const VyRenderableElementLook& look, float* quad);
