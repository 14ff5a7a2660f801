// The Direct3D 9 pixel shader: compiled from a source file or loaded as compiled code, with
// the code kept so that the device object can be made again after a reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "platform/graphics/KPixelShader.h"

class KWindowD3D9;

class KPixelShaderD3D9 : public KPixelShader {
public:
    KPixelShaderD3D9();
    ~KPixelShaderD3D9() override;

    bool loadCompiled(const char* fileName) override;
    bool compileFromFile(const char* fileName) override;
    void free() override;

    IDirect3DPixelShader9* getDeviceObject() const { return shader; }

    // Module operations called by the window.
    static void attachPixelShadersToDevice(KWindowD3D9* window);
    static void releasePixelShaders();
    static void restorePixelShaders();
    static KObjectList& shaderList();

private:
    // Makes the device object from the code (releasing a previous one); logs a failure.
    bool makeDeviceObject();
    void releaseDeviceObject();

    IDirect3DPixelShader9* shader = nullptr;
    std::uint8_t* code = nullptr;
    std::size_t codeSize = 0;
};
