// The effects that take an element's picture apart and draw the pieces themselves (in place of
// the element's own drawing): sand trickling away row by row, a black hole pulling a grid into
// a point, and an explosion of square pieces that fly, turn, shrink and fade. Each is made by
// its constructor and then attached (VyEffect::attach); one that has nothing to draw (no
// loaded picture) is finished from the start.
#pragma once

#include <cstdint>
#include <vector>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/elements/VyTransform.h"

// The finest grids the pieces effects make, whatever a script asks for: a sand of a million
// columns, or an explosion of a hundred thousand parts a side, would ask for gigabytes of cells.
constexpr int SAND_GRID_LIMIT = 256;
constexpr float EXPLODE_PARTS_LIMIT = 256.0f;

// The picture trickles away: every 5 ticks one more row of columns x rows cells comes loose,
// and loose cells fall faster and faster, drifting sideways. The rest of the picture stays
// above them; cells loose for more than 30 rows are no longer drawn. Seconds count at least 1,
// columns and rows at least 1 and at most SAND_GRID_LIMIT.
class VyEffectSand : public VyEffect {
public:
    VyEffectSand(ESceneElement* element, int columns, int rows, float seconds);
    void step() override;
    void draw(float alpha) override;

    struct Cell {
        float x = 0, y = 0, speed = 0;
    };
    int columns = 1, rows = 1;
    std::vector<Cell> cells;  // row by row
    int releasedRows = 0;
    float cellWidth = 0, cellHeight = 0;
    float sourceCellWidth = 0, sourceCellHeight = 0;
    float frame[4] = {};    // left, top, right, bottom
    float corners[8] = {};  // top-left, top-right, bottom-right, bottom-left
};

// An 11 x 11 grid laid over the picture is pulled round and into the centre over the duration;
// the picture is drawn in 10 x 10 cells on the grid. Zero seconds (or no picture): finished at
// once, and the element draws as usual.
class VyEffectBlackHole : public VyEffect {
public:
    VyEffectBlackHole(ESceneElement* element, float centreX, float centreY, float seconds);
    void step() override;
    void draw(float alpha) override;

    float grid[11 * 11][2] = {};  // row by row
    float centreX = 0, centreY = 0;
    float radius = 0;
    float middleX = 0, middleY = 0;
};

// What an explosion does, as "effect_explode" reads it from its settings by name. Delays are
// ticks.
struct VyExplodeSettings {
    float parts = 30;
    float angleOffset = 30;  // degrees
    float gravityX = 0, gravityY = 0;
    float airFrictionMin = 1, airFrictionMax = 1;
    float offsetX = 0, offsetY = 0;
    float speedMin = 0.3f, speedMax = 4.0f;
    float rotationMin = -5, rotationMax = 5;
    float scaleXMin = 0.02f, scaleXMax = 0.003f;
    float scaleYMin = 0.02f, scaleYMax = 0.003f;
    float delayAirFriction = 0, delayGravity = 0, delayRotate = 0;
    float delayVelocityX = 0, delayVelocityY = 0, delayScaleX = 0, delayScaleY = 0;
};

// The picture breaks into parts x parts square pieces (whole pieces only: 2.5 parts are 2 x 2;
// parts at most EXPLODE_PARTS_LIMIT) flying away from the explosion centre (the element's
// position moved by the offset), each turning, shrinking towards its end scale and fading out
// over the last fifth of its random life.
class VyEffectExplode : public VyEffect {
public:
    VyEffectExplode(ESceneElement* element, const VyExplodeSettings& settings, float seconds);
    void step() override;
    void draw(float alpha) override;

    struct Piece {
        VyTransform place;     // x, y, width, height, pivot, angle
        float source[4] = {};  // the cell, from the frame's origin
        float velocityX = 0, velocityY = 0;
        float alpha = 1;
        float life = 0;  // ticks
        float rotationSpeed = 0;
        float airFriction = 1;
        float endScaleX = 0, endScaleY = 0;
    };
    std::vector<Piece> pieces;
    float cellWidth = 0, cellHeight = 0;
    VyExplodeSettings settings;
};
