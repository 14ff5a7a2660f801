// A point or offset of two floats (hit-polygon points, pointer positions).
#pragma once

struct EVector2 {
    float x = 0.0f;
    float y = 0.0f;

    // True when the point lies inside the visible screen rectangle (the game screen, from its
    // offset to its offset plus its size; the edges count as inside).
    bool isInViewport() const;
};
