// The mesh warp (see VyMeshWarp.h).
#include "source/SceneObjects/elements/VyMeshWarp.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/KBatch.h"
#include "platform/graphics/KGraphic.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/core/base/EValueNumbers.h"

namespace {

float cosDegrees(float degrees) {
    return cosTable[sinCosIndex(degrees)];
}

float sinDegrees(float degrees) {
    return sinTable[sinCosIndex(degrees)];
}

// Position and texture fractions of the lines of one direction; the point count.
int lineFractions(int count, float speed, float amplitude, std::uint32_t tick, float* texture, float* position) {
    // One cell or none gives just the two outer lines, without any wave; this also keeps the
    // division by count below away from 0.
    if (count <= 1) {
        texture[0] = position[0] = 0.0f;
        texture[1] = position[1] = 1.0f;
        return 2;
    }
    // Writes count + 1 entries, so both arrays need room for one more than the number of cells.
    for (int i = 0; i <= count; ++i) {
        const float f = (float(tick) + 137.0f * float(i) + 1237.0f) * speed;
        const float even = float(i) / float(count);
        // Not clamped, so the outer lines move as well and the picture can reach past the quad:
        // amplitude 10 shifts a line by up to 0.1 of the quad's size either way.
        position[i] = amplitude * 0.01f * cosDegrees(0.63f * f) + even;
        // The outer lines stay on the frame's borders in the texture. The clamp holds the inner
        // ones within the frame; several may land on the same border, which is how cells without
        // texels arise.
        if (i == 0)
            texture[i] = 0.0f;
        else if (i == count)
            texture[i] = 1.0f;
        else
            texture[i] = std::clamp(amplitude * 0.026f * sinDegrees(0.85f * f) + even, 0.0f, 1.0f);
    }
    return count + 1;
}

// 1 for a cell at its full size, falling to 0 as it is squeezed to half or less. Lines whose
// texels coincide, or a quad with no extent in that direction, count as unsqueezed.
float shadeFactor(float screenDelta, float texelDelta, float screenPerTexel) {
    if (texelDelta == 0.0f || screenPerTexel == 0.0f)
        return 1.0f;
    // With 2 screen pixels per texel overall, a cell of 16 texels across 24 pixels has the ratio
    // 1.5 / 2 = 0.75 and the factor 2 x 0.75 - 1 = 0.5. A cell folded over has a negative ratio
    // and ends at 0.
    const float ratio = (screenDelta / texelDelta) / screenPerTexel;
    if (!std::isfinite(ratio))
        return 1.0f;
    return std::clamp(2.0f * std::min(ratio, 1.0f) - 1.0f, 0.0f, 1.0f);
}

// One grid serves every draw, so its contents last only until the next drawMeshWarp.
VyMeshWarpGrid& scratchGrid() {
    static VyMeshWarpGrid grid;
    return grid;
}

}  // namespace

bool buildMeshWarpGrid(const ESceneElement& e, const float q[8], const float rect[4], std::uint32_t tick,
                       VyMeshWarpGrid* grid) {
    // Cleared first, so that a false result leaves no points from an earlier draw.
    grid->columnPoints = grid->rowPoints = 0;
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    // A frame of no width or height shows nothing and has no screen-per-texel ratio.
    if (x1 == x0 || y1 == y0)
        return false;
    float columnTexture[11], columnPosition[11], rowTexture[11], rowPosition[11];
    // At most 10 cells, hence 11 lines, which is what the local arrays and a grid row hold.
    const int columns = std::min<int>(e.meshColumns, VyMeshWarpGrid::LINE - 1);
    const int rows = std::min<int>(e.meshRows, VyMeshWarpGrid::LINE - 1);
    const int nc =
        lineFractions(columns, e.meshColumnSpeed, e.meshColumnAmplitude, tick, columnTexture, columnPosition);
    const int nr = lineFractions(rows, e.meshRowSpeed, e.meshRowAmplitude, tick, rowTexture, rowPosition);
    for (int j = 0; j < nr; ++j) {
        for (int i = 0; i < nc; ++i) {
            float* p = grid->at(i, j);
            p[0] = x0 + (x1 - x0) * columnTexture[i];
            p[1] = y0 + (y1 - y0) * rowTexture[j];
            const float a = columnPosition[i], b = rowPosition[j];
            // The point at fraction a along the top edge and along the bottom edge; b then blends
            // between the two. The corners run around the quad, so the bottom edge goes from q[6],
            // q[7] to q[4], q[5].
            const float topX = q[0] + (q[2] - q[0]) * a, topY = q[1] + (q[3] - q[1]) * a;
            const float bottomX = q[6] + (q[4] - q[6]) * a, bottomY = q[7] + (q[5] - q[7]) * a;
            p[2] = topX + (bottomX - topX) * b;
            p[3] = topY + (bottomY - topY) * b;
            p[4] = p[5] = 1.0f;
        }
    }
    grid->columnPoints = nc;
    grid->rowPoints = nr;
    if (e.meshShadingMode >= 2) {
        // The unwarped screen size of a texel, from the x extent of the top edge and the y extent
        // of the left edge. An extent of 0 makes shadeFactor answer 1.
        const float d = (q[2] - q[0]) / (x1 - x0);
        const float m = (q[7] - q[1]) / (y1 - y0);
        for (int i = 0; i < nc; ++i) {
            float horizontal = 1.0f;
            // A factor belongs to the cell after its line; the last line has no such cell and
            // stays at 1.
            if (i + 1 < nc) {
                const float* a = grid->at(i, 0);
                const float* b = grid->at(i + 1, 0);
                // Both differences are taken in the same order, so their signs cancel for a cell
                // that is not folded. The value measured on the first row serves the whole column.
                horizontal = shadeFactor(a[2] - b[2], a[0] - b[0], d);
            }
            for (int j = 0; j < nr; ++j) {
                float* p = grid->at(i, j);
                p[4] = horizontal;
                p[5] = j + 1 < nr ? shadeFactor(p[3] - grid->at(i, j + 1)[3], p[1] - grid->at(i, j + 1)[1], m) : 1.0f;
            }
        }
    }
    return true;
}

void drawMeshWarp(ESceneElement* e, const float q[8], float alpha, const float rect[4]) {
    VySpriteBatch* sprites = getSpriteBatch();
    VyTexture* texture = e && e->picture ? e->picture->currentTexture() : nullptr;
    if (!sprites || !texture || !texture->picture)
        return;
    VyMeshWarpGrid& grid = scratchGrid();
    const VyScene* scene = e->scene;
    // Done before the batch is begun, so a frame with nothing to show leaves the sprite batch
    // untouched. Without a scene the tick is 0 and the wave stands still.
    if (!buildMeshWarpGrid(*e, q, rect, scene ? scene->tickCount : 0, &grid))
        return;
    sprites->beginBatch(texture, e->picture->blendMode);
    texture->picture->setBlitColor(numberOr(e->rValue, 1.0f), numberOr(e->gValue, 1.0f), numberOr(e->bValue, 1.0f),
                                   alpha);
    KBatch* batch = sprites->batch();
    if (!batch)
        return;
    const int mode = e->meshShadingMode;
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x800000 gives a red of 128
    // / 255, about 0.5, and no green or blue.
    const std::uint32_t shade = std::uint32_t(e->meshShadeColour);
    const float shadeRgb[3] = {float((shade >> 16) & 0xFF) / 255.0f, float((shade >> 8) & 0xFF) / 255.0f,
                               float(shade & 0xFF) / 255.0f};
    auto shaded = [&](float k, float* out) {
        // Blends from the shade colour at k = 0 to white at k = 1: a channel of 0.2 with k = 0.5
        // gives 0.2 + 0.8 x 0.5 = 0.6.
        for (int c = 0; c < 3; ++c)
            out[c] = shadeRgb[c] + (1.0f - shadeRgb[c]) * k;
        out[3] = alpha;
    };
    auto white = [&](float* out) {
        out[0] = out[1] = out[2] = 1.0f;
        out[3] = alpha;
    };
    // One half cell: its texel rectangle and four corners, trimmed as the texture holds it.
    auto half = [&](float sx1, float sy1, float sx2, float sy2, const float* corners, const float* colours) {
        // adjustSourceRect gets a copy because it takes the corners to trim them, while the
        // caller's are const. A half it answers with false is not drawn.
        float quad[8];
        std::copy(corners, corners + 8, quad);
        if (texture->adjustSourceRect(&sx1, &sy1, &sx2, &sy2, quad)) {
            const float source[4] = {sx1, sy1, sx2, sy2};
            batch->blitRectToQuad(source, quad, colours);
        }
    };
    // There is one cell fewer than lines in each direction, so i + 1 and j + 1 stay on the grid.
    for (int i = 0; i + 1 < grid.columnPoints; ++i) {
        for (int j = 0; j + 1 < grid.rowPoints; ++j) {
            const float* tl = grid.at(i, j);
            const float* tr = grid.at(i + 1, j);
            const float* br = grid.at(i + 1, j + 1);
            const float* bl = grid.at(i, j + 1);
            // Without shading the cell needs no split and goes out as one quad.
            if (mode < 2) {
                const float source[8] = {tl[0], tl[1], tr[0], tr[1], br[0], br[1], bl[0], bl[1]};
                const float corners[8] = {tl[2], tl[3], tr[2], tr[3], br[2], br[3], bl[2], bl[3]};
                texture->batchQuad(batch, source, corners);
                continue;
            }
            float colours[16];
            if (mode == 2) {
                // Left and right halves, split at the middles of the top and bottom edges.
                const float um = (tl[0] + tr[0]) * 0.5f;
                // The split lets the middle stay white while the shade grows towards the cell's
                // left and right lines.
                const float topMid[2] = {(tl[2] + tr[2]) * 0.5f, (tl[3] + tr[3]) * 0.5f};
                const float bottomMid[2] = {(bl[2] + br[2]) * 0.5f, (bl[3] + br[3]) * 0.5f};
                const float left[8] = {tl[2], tl[3], topMid[0], topMid[1], bottomMid[0], bottomMid[1], bl[2], bl[3]};
                // Colours follow the corner order top-left, top-right, bottom-right, bottom-left.
                // Each line's own factor is used on both of its sides, so neighbouring cells meet
                // in the same colour.
                shaded(tl[4], colours);
                white(colours + 4);
                white(colours + 8);
                shaded(bl[4], colours + 12);
                // A source rectangle is enough: u depends only on the column and v only on the
                // row, so a cell's texels are never skewed, however its corners lie on screen.
                half(tl[0], tl[1], um, bl[1], left, colours);
                const float right[8] = {topMid[0], topMid[1], tr[2], tr[3], br[2], br[3], bottomMid[0], bottomMid[1]};
                white(colours);
                shaded(tr[4], colours + 4);
                shaded(br[4], colours + 8);
                white(colours + 12);
                half(um, tl[1], tr[0], bl[1], right, colours);
            } else {
                // Top and bottom halves, split at the middles of the left and right edges.
                const float vm = (tl[1] + bl[1]) * 0.5f;
                const float leftMid[2] = {(tl[2] + bl[2]) * 0.5f, (tl[3] + bl[3]) * 0.5f};
                const float rightMid[2] = {(tr[2] + br[2]) * 0.5f, (tr[3] + br[3]) * 0.5f};
                const float top[8] = {tl[2], tl[3], tr[2], tr[3], rightMid[0], rightMid[1], leftMid[0], leftMid[1]};
                // Here the vertical factor counts: the top and bottom lines take the shade and the
                // middle stays white.
                shaded(tl[5], colours);
                shaded(tr[5], colours + 4);
                white(colours + 8);
                white(colours + 12);
                half(tl[0], tl[1], tr[0], vm, top, colours);
                const float bottom[8] = {leftMid[0], leftMid[1], rightMid[0], rightMid[1], br[2], br[3], bl[2], bl[3]};
                white(colours);
                white(colours + 4);
                shaded(br[5], colours + 8);
                shaded(bl[5], colours + 12);
                half(tl[0], vm, tr[0], bl[1], bottom, colours);
            }
        }
    }
}
