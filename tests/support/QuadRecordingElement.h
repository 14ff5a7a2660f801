// An element that, in place of drawing, records the corners of every quad it is asked to draw:
// what a test of a scene's drawing compares with where the pieces should lie.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"

class QuadRecordingElement : public ESceneElement {
public:
    void drawQuad(VyRenderable*, float, const float corners[8], const float[4]) override {
        std::array<float, 8> quad;
        std::copy(corners, corners + 8, quad.begin());
        quads.push_back(quad);
    }
    std::vector<std::array<float, 8>> quads;
};
