// A light for the window's depth-rendering mode.
#pragma once

struct KLight {
    int type = 0;  // 1 directional, any other value a point light
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;           // position
    float dirX = 0.0f, dirY = 0.0f, dirZ = 1.0f;  // direction (the light shines along its negation)
    float attenuation0 = 1.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
};
