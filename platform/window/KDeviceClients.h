// The drawing modules that keep device objects (pictures, batches, pixel shaders) register
// their module operations here when they start; the window calls them around device
// creation, presentation and resets, walking the modules' own instance lists through them.
#pragma once

class KWindowD3D9;
class KPixelShader;
class IDirect3DDevice9;
class IDirect3DPixelShader9;

enum class KDeviceClientKind {
    PixelShaders = 0,
    Batches = 1,
    Pictures = 2,
};
constexpr int DEVICE_CLIENT_KINDS = 3;

struct KDeviceClient {
    // After the device is made or reset: store the window and device, reset the drawing state.
    void (*attach)(KWindowD3D9* window, IDirect3DDevice9* device) = nullptr;
    // Before a reset (everything = false: what the reset loses) and at shut-down (true).
    void (*release)(bool everything) = nullptr;
    // After a successful reset: make again what the release gave up.
    void (*restore)() = nullptr;
    // At the end of each frame, before presenting (open render targets, batch runs).
    void (*endFrame)() = nullptr;
    // Pictures: make a picture, ask it for a 256 x 256 render target, delete it.
    bool (*testRenderTarget)() = nullptr;
    // Pixel shaders: the device object of a shader, none while it has none.
    IDirect3DPixelShader9* (*shaderDeviceObject)(KPixelShader* shader) = nullptr;
};

// Registers (or, with an empty record, removes) the operations of one kind of module.
void registerDeviceClient(KDeviceClientKind kind, const KDeviceClient& client);
const KDeviceClient& getDeviceClient(KDeviceClientKind kind);
