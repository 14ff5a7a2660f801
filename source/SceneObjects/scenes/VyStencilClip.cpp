#include "source/SceneObjects/scenes/VyStencilClip.h"

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"

namespace {

// The untextured picture that fills stencil quads, one per renderer (a picture of one
// renderer cannot draw on the other); made on first use, kept for the run.
KGraphic* fillPicture() {
    static KGraphic* direct3D9 = nullptr;
    static KGraphic* openGL = nullptr;
    const int kind = getRendererKind();
    KGraphic*& picture = kind == 1 ? openGL : direct3D9;
    if (!picture && (kind == 0 || kind == 1 || kind == 3))
        picture = createGraphic();
    return picture;
}

}  // namespace

bool beginQuadStencilClip(const float q[8]) {
    KGraphic* fill = fillPicture();
    if (!fill || !beginStencilWrite())
        return false;
    fill->fillQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 1.0f, 1.0f, 1.0f, 1.0f);
    beginStencilTest();
    return true;
}

void endStencilClip() {
    endStencilTest();
}
