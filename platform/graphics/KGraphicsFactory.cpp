// The factories of empty pictures, batches and pixel shaders for the current renderer kind:
// the Direct3D 9 ones for kinds 0 and 3 (the game always runs kind 3), the OpenGL ones for
// kind 1, none for any other kind. The Direct3D 9 window registers its device clients itself.
// The stencil clip goes to the same renderer.
#include "platform/graphics/KGraphicsFactory.h"

#include <atomic>

#include "platform/graphics/d3d9/KBatchD3D9.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/graphics/d3d9/KPixelShaderD3D9.h"
#include "platform/graphics/opengl/KBatchGL.h"
#include "platform/graphics/opengl/KGraphicGL.h"
#include "platform/graphics/opengl/KPixelShaderGL.h"

namespace {

std::atomic<int> rendererKind{0};

bool isDirect3D9() {
    const int kind = rendererKind.load();
    return kind == 0 || kind == 3;
}

bool isOpenGL() {
    return rendererKind.load() == 1;
}

}  // namespace

void setRendererKind(int kind) {
    rendererKind.store(kind);
}

int getRendererKind() {
    return rendererKind.load();
}

KGraphic* createGraphic() {
    if (isDirect3D9())
        return new KGraphicD3D9;
    return isOpenGL() ? new KGraphicGL : nullptr;
}

void preloadPicture(KGraphic* picture) {
    // Only Direct3D 9 pictures are kept in memory until their first draw.
    if (auto* d3d9 = dynamic_cast<KGraphicD3D9*>(picture))
        d3d9->preload();
}

KBatch* createBatch() {
    if (isDirect3D9())
        return new KBatchD3D9;
    return isOpenGL() ? new KBatchGL : nullptr;
}

KPixelShader* createPixelShader() {
    if (isDirect3D9())
        return new KPixelShaderD3D9;
    return isOpenGL() ? new KPixelShaderGL : nullptr;
}

bool beginStencilWrite() {
    if (isDirect3D9())
        return KGraphicD3D9::beginStencilWrite();
    return isOpenGL() && KGraphicGL::beginStencilWrite();
}

void beginStencilTest() {
    if (isDirect3D9())
        KGraphicD3D9::beginStencilTest();
    else if (isOpenGL())
        KGraphicGL::beginStencilTest();
}

void endStencilTest() {
    if (isDirect3D9())
        KGraphicD3D9::endStencilTest();
    else if (isOpenGL())
        KGraphicGL::endStencilTest();
}
