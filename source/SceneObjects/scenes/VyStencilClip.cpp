#include "source/SceneObjects/scenes/VyStencilClip.h"

#include "compat/d3d9/D3D9.h"
#include "platform/game/KGame.h"
#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/window/KWindowD3D9.h"

namespace {

IDirect3DDevice9* gameDevice() {
    KGame* game = KGame::getGameBase();
    auto* window = game ? dynamic_cast<KWindowD3D9*>(game->getWindow()) : nullptr;
    return window ? window->getDevice() : nullptr;
}

// The untextured picture that fills stencil quads; made on first use, kept for the run.
KGraphic* fillPicture() {
    static KGraphic* picture = createGraphic();
    return picture;
}

}  // namespace

bool beginQuadStencilClip(const float q[8]) {
    IDirect3DDevice9* device = gameDevice();
    KGraphic* fill = device ? fillPicture() : nullptr;
    if (!fill)
        return false;
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.0f, 0);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILMASK, 1);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    fill->fillQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], 1.0f, 1.0f, 1.0f, 1.0f);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    return true;
}

void endStencilClip() {
    if (IDirect3DDevice9* device = gameDevice())
        device->SetRenderState(D3DRS_STENCILENABLE, 0);
}
