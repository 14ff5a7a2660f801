// The factories of empty pictures, batches and pixel shaders for the current renderer: the
// Direct3D 9 ones (renderer kinds 0 and 3; the game always runs kind 3).
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/graphics/d3d9/KBatchD3D9.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/graphics/d3d9/KPixelShaderD3D9.h"
#include "platform/system/KSystem.h"

KGraphic* createGraphic() {
    registerD3D9DeviceClients();
    return new KGraphicD3D9;
}

KBatch* createBatch() {
    registerD3D9DeviceClients();
    return new KBatchD3D9;
}

KPixelShader* createPixelShader() {
    registerD3D9DeviceClients();
    return new KPixelShaderD3D9;
}
