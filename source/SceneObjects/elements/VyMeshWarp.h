// The mesh warp: an element's picture drawn as a grid of up to 10 x 10 small quads whose
// corners and texture coordinates wave over time (scene record "T"), optionally shaded where
// the grid is squeezed.
//
// Each column line i of C columns sits at the fraction
//   amplitude x 0.01 x cos(0.63 f) + i / C        of the quad's width (f in degrees),
// and shows the picture at the fraction
//   clamp(amplitude x 0.026 x sin(0.85 f) + i / C, 0, 1)   (0 and 1 at the outer lines),
// with the phase f = (scene tick + 137 i + 1237) x speed; rows likewise. The shading modes 2
// (columns) and 3 or more (rows) darken cells towards the shade colour as they are squeezed
// to half their width or less; lines whose texels coincide count as unsqueezed.
#pragma once

#include <cstdint>

class ESceneElement;

// The grid of one draw: points row-major, 11 per row, each u, v (texels), x, y (screen),
// horizontal and vertical shade factor.
struct VyMeshWarpGrid {
    static constexpr int LINE = 11;
    int columnPoints = 0, rowPoints = 0;
    float points[LINE * LINE][6] = {};
    float* at(int column, int row) { return points[row * LINE + column]; }
};

// Fills the grid for the element's warp settings at the scene tick (quad: top-left, top-right,
// bottom-right, bottom-left as x, y pairs; rect: the frame's x0, y0, x1, y1). False, and the
// grid empty, when there is nothing to draw: a frame rectangle of no width or height.
bool buildMeshWarpGrid(const ESceneElement& element, const float quad[8], const float rect[4], std::uint32_t tick,
                       VyMeshWarpGrid* grid);
// Draws the element's picture (current texture) warped through the engine's sprite batch, at
// the alpha, coloured by the element's "r", "g", "b".
void drawMeshWarp(ESceneElement* element, const float quad[8], float alpha, const float rect[4]);
