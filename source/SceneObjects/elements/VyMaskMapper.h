// Masked drawing: an element (or a skeleton's region or mesh) drawn only where a mask element's
// quad lies, with its alpha multiplied by the mask element's picture; and the convex polygon
// clipping it needs.
//
// Use: take a mask with setMask (once per element drawn), then draw through drawQuad,
// drawRegion or drawMesh. The caller sets the picture's blend mode and blit colour first. The
// mapper is one object for the whole program and draws on the main thread only.
//
// Screen points map into the mask picture's texels (u, v) as
//   u = (x cos a - y sin a - origin u) x scale u + x0
//   v = (y cos a + x sin a - origin v) x scale v + y0
// with a the mask element's absolute angle, (x0, y0, x1, y1) its current frame rectangle,
// scale = frame size / the mask element's "w" and "h", and the origin the mask quad's top-left
// corner turned by a: that corner maps to (x0, y0).
//
// A mask whose "w" or "h" is 0 maps nothing and draws nothing, and so does an element quad
// with an edge of length 0: no infinite texel scale reaches a vertex.
#pragma once

#include <vector>

class ESceneElement;
class KGraphic;

// A polygon of (x, y) points, for clipping.
struct VyPolygon {
    std::vector<float> points;  // x, y pairs
    int count() const { return static_cast<int>(points.size() / 2); }
    void clear() { points.clear(); }
    void add(float x, float y) {
        points.push_back(x);
        points.push_back(y);
    }
};

// Clips the polygon by the line from a to b (x, y pairs): a point is kept when its side of the
// line plus the clip polygon's orientation (-1, 0 or +1) is not 0, i.e. it lies inside or on
// the edge; a segment crossing the edge strictly adds its crossing point (unless closer than
// 1e-8 of its start). out is emptied first; it may not be the input.
void clipPolygonByEdge(const VyPolygon& polygon, const float* a, const float* b, int orientation, VyPolygon& out);
// The subject clipped by every edge of the convex clip polygon (Sutherland-Hodgman); the
// empty polygon as soon as a step leaves nothing.
VyPolygon clipPolygonConvex(const VyPolygon& subject, const VyPolygon& clip);

class VyMaskMapper {
public:
    // The program's mapper, cleared on first use.
    static VyMaskMapper& instance();
    // Forgets the mask.
    void reset();

    // Takes the mask element (none: no mask) for the draws that follow: its quad, the frame
    // rectangle and picture of its current frame (trimmed when the picture lies in an atlas),
    // and the mapping above.
    void setMask(ESceneElement* mask);
    // The quad (corners top-left, top-right, bottom-right, bottom-left as x, y pairs) clipped
    // by the mask quad into out (room for 8 points); the point count, 0 without a mask.
    int clipQuad(const float quad[8], float out[16]);
    // The mask texels of a screen point (see above).
    void mapPoint(float x, float y, float* u, float* v) const;

    // An element quad through the mask: the quad is clipped by the mask quad, and the clipped
    // polygon is drawn with the picture's texels of the frame rectangle (x0, y0, x1, y1) and
    // the mask picture's texels. Without a mask picture it is clipped only.
    void drawQuad(KGraphic* picture, float x0, float y0, float x1, float y1, const float quad[8]);
    // A skeleton region: source points 4 (u, v) texels, destination points 4 (x, y). Drawn
    // whole (not clipped), faded outside the mask by the mask picture's alpha; nothing
    // without a mask picture.
    void drawRegion(KGraphic* page, const float source[8], const float destination[8]);
    // A skeleton mesh: vertices (x, y, u, v) each, count of them, triangles of three. Drawn
    // with the mask picture's alpha; nothing without a mask picture, and nothing with the
    // OpenGL renderer (kind 1), which has no masked triangle path in the game.
    void drawMesh(KGraphic* page, const float* vertices, int count, int triangles);

    // --- State (in this order) ---
    ESceneElement* maskElement = nullptr;
    float maskQuad[8] = {};  // top-left, top-right, bottom-right, bottom-left
    float frameX0 = 0, frameY0 = 0, frameX1 = 0, frameY1 = 0;
    float scaleU = 0, scaleV = 0;
    float originU = 0, originV = 0;
    float sinA = 0, cosA = 1;
    KGraphic* maskGraphic = nullptr;
    // The mask maps points (a mask picture with a size above 0).
    bool mapping = false;

private:
    VyMaskMapper() = default;
    VyPolygon m_subject, m_clip;
    std::vector<float> m_maskTexels;
};
