// The Direct3D 9 pictures, batches and pixel shaders as clients of the window's device: what
// they do after the device is made or reset, before a reset, after it, and at each frame's end.
#include "platform/graphics/d3d9/KD3D9DeviceClients.h"

#include "platform/graphics/d3d9/KBatchD3D9.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/graphics/d3d9/KPixelShaderD3D9.h"
#include "platform/window/KDeviceClients.h"
#include "platform/window/KWindowD3D9.h"

namespace {

// Attaches the pixel shaders as well, since their own client record sets no attach. The device
// argument goes unused: the picture code asks the window for its device.
void attachPictures(KWindowD3D9* window, IDirect3DDevice9*) {
    KGraphicD3D9::attachPicturesToDevice(window);
    KPixelShaderD3D9::attachPixelShadersToDevice(window);
}

void releasePictures(bool everything) {
    // With false, only render targets are freed, because managed textures survive a Direct3D 9
    // reset. With true, every listed picture is freed and the shared window and device pointers
    // are cleared.
    KGraphicD3D9::releaseDevicePictures(everything);
}

bool testRenderTarget() {
    auto* picture = new KGraphicD3D9;
    // Support is judged by really making a target: 256 x 256, true colour with alpha, no depth
    // buffer.
    const bool made = picture->makeRenderTarget(256, 256, true, true, false);
    delete picture;
    return made;
}

void attachBatches(KWindowD3D9* window, IDirect3DDevice9*) {
    KBatchD3D9::attachBatchesToDevice(window);
}

void releaseBatches(bool everything) {
    // Buffers go in both cases; the null window is passed only on a full release, after they are
    // released.
    KBatchD3D9::releaseBatchBuffers();
    if (everything)
        KBatchD3D9::attachBatchesToDevice(nullptr);
}

void releaseShaders(bool everything) {
    KPixelShaderD3D9::releasePixelShaders();
    if (everything)
        KPixelShaderD3D9::attachPixelShadersToDevice(nullptr);
}

IDirect3DPixelShader9* shaderObject(KPixelShader* shader) {
    // The cast is unchecked, so a non-null shader must be a KPixelShaderD3D9.
    return shader ? static_cast<KPixelShaderD3D9*>(shader)->getDeviceObject() : nullptr;
}

}  // namespace

void registerD3D9DeviceClients() {
    KDeviceClient pictures;
    pictures.attach = &attachPictures;
    pictures.release = &releasePictures;
    // Pairs with release(false): it rebuilds just the render targets, which come back with their
    // content marked lost.
    pictures.restore = &KGraphicD3D9::restoreRenderTargets;
    pictures.endFrame = &KGraphicD3D9::closeOpenRenderTargets;
    pictures.testRenderTarget = &testRenderTarget;
    registerDeviceClient(KDeviceClientKind::Pictures, pictures);

    KDeviceClient batches;
    batches.attach = &attachBatches;
    batches.release = &releaseBatches;
    batches.restore = &KBatchD3D9::restoreBatchBuffers;
    batches.endFrame = &KBatchD3D9::endFrameBatches;
    registerDeviceClient(KDeviceClientKind::Batches, batches);

    // Attach stays unset here because attachPictures already does it.
    KDeviceClient shaders;
    shaders.release = &releaseShaders;
    shaders.restore = &KPixelShaderD3D9::restorePixelShaders;
    shaders.shaderDeviceObject = &shaderObject;
    registerDeviceClient(KDeviceClientKind::PixelShaders, shaders);
}
