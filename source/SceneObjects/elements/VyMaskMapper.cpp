// The mask mapper and the convex clipping (see VyMaskMapper.h).
#include "source/SceneObjects/elements/VyMaskMapper.h"

#include <cmath>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyTexture.h"

namespace {

// NaN fails both comparisons and so counts as 0, the same as a point on the line.
int signOf(float value) {
    return value > 0.0f ? 1 : value < 0.0f ? -1 : 0;
}

// The side of the line from a to b that the point lies on (-1, 0 or +1).
int sideOf(const float* point, const float* a, const float* b) {
    // The sign of a cross product. With a (0, 0) and b (10, 0), the point (5, 3) gives 3 x 10 -
    // (-5) x 0 = 30, so +1; the point (5, -3) gives -1.
    return signOf((point[1] - b[1]) * (b[0] - a[0]) - (point[0] - b[0]) * (b[1] - a[1]));
}

// A value of another type reads as 0, so a mask without a numeric width or height ends as one of
// no size in setMask.
float numberOrZero(const EValue& value) {
    return value.type == vtNumber ? value.payload.number : 0.0f;
}

}  // namespace

void clipPolygonByEdge(const VyPolygon& polygon, const float* a, const float* b, int orientation, VyPolygon& out) {
    out.clear();
    const int k = polygon.count();
    if (k == 0)
        return;
    const float* p = polygon.points.data();
    const float* prev = p + (k - 1) * 2;
    // The walk starts from the last point, so the closing segment is tested too and the output
    // keeps the cyclic order, beginning with that point.
    int sp = sideOf(prev, a, b);
    // Only the side opposite to the orientation sums to 0 and is dropped. With orientation +1, an
    // inside point gives 2, a point on the edge 1 and an outside point 0.
    if (sp + orientation != 0)
        out.add(prev[0], prev[1]);
    for (int i = 0; i < k; ++i) {
        const float* cur = p + i * 2;
        const int sc = sideOf(cur, a, b);
        // A point exactly on the line has side 0 and is kept by itself, so no crossing is added
        // beside it, which would double the point.
        if (sp != 0 && sc == -sp) {
            // The segment crosses the edge strictly: its crossing point.
            const float f = (b[1] - a[1]) * (cur[0] - prev[0]) - (b[0] - a[0]) * (cur[1] - prev[1]);
            // Keeps the division below from blowing up when the segment is nearly parallel to the
            // edge.
            if (std::fabs(f) >= 1e-8f) {
                // For a segment from (5, -5) to (5, 5) and the edge (0, 0) to (10, 0), f is -100
                // and t is -50 / -100 = 0.5, which gives the point (5, 0).
                const float t = ((a[0] - prev[0]) * (b[1] - a[1]) - (a[1] - prev[1]) * (b[0] - a[0])) / f;
                if (t >= 1e-8f && t < 1.0f)
                    out.add(prev[0] + t * (cur[0] - prev[0]), prev[1] + t * (cur[1] - prev[1]));
            }
        }
        // The last point was taken as the first "previous" one.
        if (i == k - 1)
            break;
        if (sc + orientation != 0)
            out.add(cur[0], cur[1]);
        prev = cur;
        sp = sc;
    }
}

VyPolygon clipPolygonConvex(const VyPolygon& subject, const VyPolygon& clip) {
    const int n = clip.count();
    VyPolygon result = subject;
    // Fewer than three points enclose nothing: the subject comes back unclipped, and the
    // orientation below may read three points.
    if (n < 3)
        return result;
    const float* c = clip.points.data();
    // The turn at the second corner stands for the whole polygon, which holds because it is
    // convex. The corners (0, 0), (10, 0), (10, 10) give 10 x 10 - 0 = 100, so +1.
    const int orientation = signOf((c[5] - c[3]) * (c[2] - c[0]) - (c[4] - c[2]) * (c[3] - c[1]));
    VyPolygon next;
    // The closing edge first, then the others in order.
    for (int edge = 0; edge < n; ++edge) {
        const float* a = edge == 0 ? c + (n - 1) * 2 : c + (edge - 1) * 2;
        const float* b = edge == 0 ? c : c + edge * 2;
        clipPolygonByEdge(result, a, b, orientation, next);
        // The step's output becomes the next step's input. Two buffers are needed because
        // clipPolygonByEdge empties its output before reading the input.
        std::swap(result, next);
        if (result.count() == 0)
            break;
    }
    return result;
}

VyMaskMapper& VyMaskMapper::instance() {
    static VyMaskMapper mapper;
    return mapper;
}

void VyMaskMapper::reset() {
    maskElement = nullptr;
    for (float& corner : maskQuad)
        corner = 0.0f;
    frameX0 = frameY0 = frameX1 = frameY1 = 0.0f;
    scaleU = scaleV = originU = originV = 0.0f;
    sinA = 0.0f;
    cosA = 1.0f;
    maskGraphic = nullptr;
    mapping = false;
}

// Each early return leaves a state the draws tell apart. Without a mask element nothing is drawn;
// with a picture but no current graphic, drawQuad only clips; with a graphic but mapping still
// false, all three draws return early.
void VyMaskMapper::setMask(ESceneElement* mask) {
    reset();
    maskElement = mask;
    if (!mask || !mask->picture)
        return;
    mask->transform.getCorners(maskQuad);
    maskGraphic = mask->picture->currentGraphic();
    if (!maskGraphic)
        return;
    mask->picture->frameRect(roundToInt(mask->frameTime), &frameX0, &frameY0, &frameX1, &frameY1);
    // The rectangle and the quad are both handed over for adjusting, so this must come before the
    // scales and the origin are worked out from them.
    if (VyTexture* texture = mask->picture->currentTexture())
        texture->adjustSourceRect(&frameX0, &frameY0, &frameX1, &frameY1, maskQuad);
    const unsigned short index = sinCosIndex(numberOrZero(mask->transform.angle));
    sinA = sinTable[index];
    cosA = cosTable[index];
    const float w = numberOrZero(mask->transform.width), h = numberOrZero(mask->transform.height);
    // A mask of no size maps nothing (its scales would be infinite).
    if (w == 0.0f || h == 0.0f || !std::isfinite(w) || !std::isfinite(h))
        return;
    // Texels per screen pixel: a frame 64 texels wide shown at a width of 128 gives 0.5.
    scaleU = (frameX1 - frameX0) / w;
    scaleV = (frameY1 - frameY0) / h;
    // The quad's first corner, turned as mapPoint turns its points. At angle 0 with that corner at
    // x 100 and scale 0.5, a point at x 164 maps to 64 x 0.5 = 32 texels right of frameX0.
    originU = cosA * maskQuad[0] - sinA * maskQuad[1];
    originV = cosA * maskQuad[1] + sinA * maskQuad[0];
    mapping = std::isfinite(scaleU) && std::isfinite(scaleV);
}

void VyMaskMapper::mapPoint(float x, float y, float* u, float* v) const {
    *u = (x * cosA - y * sinA - originU) * scaleU + frameX0;
    *v = (y * cosA + x * sinA - originV) * scaleV + frameY0;
}

int VyMaskMapper::clipQuad(const float quad[8], float out[16]) {
    if (!maskElement)
        return 0;
    m_subject.points.assign(quad, quad + 8);
    m_clip.points.assign(maskQuad, maskQuad + 8);
    const VyPolygon clipped = clipPolygonConvex(m_subject, m_clip);
    // A convex quad cut by four edges gains at most one point per edge, so 4 + 4 = 8; the cap
    // protects out from anything longer.
    const int n = clipped.count() > 8 ? 8 : clipped.count();
    for (int i = 0; i < n * 2; ++i)
        out[i] = clipped.points[std::size_t(i)];
    return n;
}

void VyMaskMapper::drawQuad(KGraphic* picture, float x0, float y0, float x1, float y1, const float q[8]) {
    if (!maskElement || !picture)
        return;
    if (maskGraphic && !mapping)
        return;
    // An edge of no length gives no texel scale: such a quad shows nothing.
    const float topLength = std::hypot(q[2] - q[0], q[3] - q[1]);
    // The negated comparisons below also reject a NaN length, which a test for 0 would let
    // through.
    const float leftLength = std::hypot(q[6] - q[0], q[7] - q[1]);
    if (!(topLength > 0.0f) || !(leftLength > 0.0f))
        return;
    float points[16];
    const int n = clipQuad(q, points);
    if (n < 3)
        return;
    // The top edge's direction. Turning a point by the opposite angle lines the quad up with the
    // texel axes. Only this direction and the top and left lengths are used, so the quad is taken
    // to be a rectangle.
    const double b = std::atan2(double(q[3] - q[1]), double(q[2] - q[0]));
    const float t = float(std::cos(-b)), o = float(std::sin(-b));
    const float su = (x1 - x0) / topLength, sv = (y1 - y0) / leftLength;
    const float originX = q[0] * t - q[1] * o, originY = q[1] * t + q[0] * o;
    float texels[16];
    for (int i = 0; i < n; ++i) {
        const float x = points[i * 2], y = points[i * 2 + 1];
        // With the top-left corner at x 100, no rotation, a top edge of 200 and a frame from 0 to
        // 64, su is 0.32 and a point at x 150 gets texel 16.
        texels[i * 2] = (x * t - y * o - originX) * su + x0;
        texels[i * 2 + 1] = (y * t + x * o - originY) * sv + y0;
    }
    if (!maskGraphic) {
        picture->drawPolygon(texels, points, n);
        return;
    }
    float maskTexels[16];
    for (int i = 0; i < n; ++i)
        mapPoint(points[i * 2], points[i * 2 + 1], &maskTexels[i * 2], &maskTexels[i * 2 + 1]);
    picture->drawPolygonWithMask(maskGraphic, texels, maskTexels, points, n);
}

void VyMaskMapper::drawRegion(KGraphic* page, const float source[8], const float destination[8]) {
    if (!page || !maskGraphic || !mapping)
        return;
    float maskTexels[8];
    for (int i = 0; i < 4; ++i)
        mapPoint(destination[i * 2], destination[i * 2 + 1], &maskTexels[i * 2], &maskTexels[i * 2 + 1]);
    // The factors are set on the mask picture, not on the page that draws.
    maskGraphic->setBlendFactors(K_BLEND_SOURCE_ALPHA, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
    page->drawPolygonWithMask(maskGraphic, source, maskTexels, destination, 4);
}

void VyMaskMapper::drawMesh(KGraphic* page, const float* vertices, int count, int triangles) {
    if (!page || !vertices || count <= 0 || !maskGraphic || !mapping)
        return;
    // A member buffer, so that later meshes can reuse its storage; the vertices come in steps of
    // four floats, the mask texels in steps of two.
    m_maskTexels.resize(std::size_t(count) * 2);
    for (int i = 0; i < count; ++i)
        mapPoint(vertices[i * 4], vertices[i * 4 + 1], &m_maskTexels[std::size_t(i) * 2],
                 &m_maskTexels[std::size_t(i) * 2 + 1]);
    maskGraphic->setBlendFactors(K_BLEND_SOURCE_ALPHA, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
    if (getRendererKind() == 1)
        return;
    page->drawTrianglesWithMask(maskGraphic, m_maskTexels.data(), vertices, count, triangles);
}
