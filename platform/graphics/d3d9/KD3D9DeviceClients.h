// The Direct3D 9 pictures, batches and pixel shaders as clients of the window's device.
#pragma once

// Registers their module operations with the window's device (platform/window/KDeviceClients.h).
// The Direct3D 9 window calls it as it is made; nothing else does.
void registerD3D9DeviceClients();
