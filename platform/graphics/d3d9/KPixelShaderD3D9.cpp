// The Direct3D 9 pixel shader (see KPixelShaderD3D9.h).
#include "platform/graphics/d3d9/KPixelShaderD3D9.h"

#include <cstring>
#include <new>

#include "compat/d3d9/D3DXShader.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"

namespace {

// The one device shared by all shaders in this file, null until attachPixelShadersToDevice sets
// it. It is a plain pointer with no reference taken, so it must be attached anew or cleared when
// the window's device changes.
IDirect3DDevice9*& shaderDevice() {
    static IDirect3DDevice9* device = nullptr;
    return device;
}

// Compiled code larger than this is not shader code.
constexpr std::int64_t MAX_CODE_BYTES = 1 << 20;

}  // namespace

// A static inside the function is built on first use, so even a shader constructed during program
// start finds a ready list.
KObjectList& KPixelShaderD3D9::shaderList() {
    static KObjectList list;
    return list;
}

// Listed only while whole (see KGraphicD3D9's constructor).
KPixelShaderD3D9::KPixelShaderD3D9() : KPixelShader(nullptr) {
    shaderList().append(this);
}

KPixelShaderD3D9::~KPixelShaderD3D9() {
    shaderList().unlink(this);
    free();
}

// Drops only the device's shader and keeps the code, from which makeDeviceObject can build it
// again.
void KPixelShaderD3D9::releaseDeviceObject() {
    if (shader) {
        shader->Release();
        shader = nullptr;
    }
}

void KPixelShaderD3D9::free() {
    releaseDeviceObject();
    delete[] code;
    code = nullptr;
    codeSize = 0;
}

// Fails without a device or code, but leaves the code in place, so a later restorePixelShaders can
// still succeed.
bool KPixelShaderD3D9::makeDeviceObject() {
    releaseDeviceObject();
    IDirect3DDevice9* device = shaderDevice();
    if (!device || !code)
        return false;
    const HRESULT hr = device->CreatePixelShader(reinterpret_cast<const DWORD*>(code), &shader);
    if (FAILED(hr)) {
        shader = nullptr;
        logMessage("D3D9: CreatePixelShader returned 0x%X, ERROR", unsigned(hr));
        return false;
    }
    return true;
}

// Compiles the source's "main" for ps_2_0. A failed compile leaves the previous shader and code as
// they were.
bool KPixelShaderD3D9::compileFromFile(const char* fileName) {
    if (!fileName)
        return false;
    char path[4096];
    const char* absolute = makeDataPath(fileName, path);
    ID3DXBuffer* compiled = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr =
        D3DXCompileShaderFromFileA(absolute, nullptr, nullptr, "main", "ps_2_0", 0, &compiled, &errors, nullptr);
    if (FAILED(hr) || !compiled) {
        char text[1024];
        if (errors && errors->GetBufferSize() > 0)
            std::snprintf(text, sizeof text, "%s", static_cast<const char*>(errors->GetBufferPointer()));
        else
            std::snprintf(text, sizeof text, "Invalid compile. Unkown. %s ", fileName);
        logMessage("D3DX: Shader compilation failed with error: %s", text);
        if (errors)
            errors->Release();
        if (compiled)
            compiled->Release();
        return false;
    }
    if (errors)
        errors->Release();
    releaseDeviceObject();
    const std::size_t size = compiled->GetBufferSize();
    // The four extra bytes are zeroed, as in loadCompiled. The old code is deleted only once the
    // new copy is complete.
    auto* bytes = new (std::nothrow) std::uint8_t[size + 4]();
    if (!bytes) {
        compiled->Release();
        return false;
    }
    std::memcpy(bytes, compiled->GetBufferPointer(), size);
    compiled->Release();
    delete[] code;
    code = bytes;
    codeSize = size;
    return makeDeviceObject();
}

// Unlike compileFromFile, this frees the old shader first, so a failed load leaves none.
bool KPixelShaderD3D9::loadCompiled(const char* fileName) {
    free();
    if (!fileName)
        return false;
    KResourceHandle file;
    if (file.open(fileName) != 0)
        return false;
    std::int64_t size = 0;
    // Measures the file by seeking to its end, then returns to the start for the read. Empty files
    // and those above 1048576 bytes are refused.
    if (file.seek(2, 0) != 0 || file.tell(&size) != 0 || size <= 0 || size > MAX_CODE_BYTES || file.seek(0, 0) != 0)
        return false;
    // Room for a terminating word: the code is read by the device up to its end marker.
    code = new (std::nothrow) std::uint8_t[std::size_t(size) + 4]();
    if (!code)
        return false;
    if (file.read(code, std::uint32_t(size)) != 0) {
        delete[] code;
        code = nullptr;
        return false;
    }
    codeSize = std::size_t(size);
    file.close();
    // On failure the code stays loaded, ready for restorePixelShaders.
    if (!makeDeviceObject())
        return false;
    static bool announced = false;
    if (!announced) {
        announced = true;
        logMessage("D3D9: pixel shaders are supported");
    }
    return true;
}

// Only stores the device; existing shaders are built on it by restorePixelShaders, so call this
// first. A null window detaches.
void KPixelShaderD3D9::attachPixelShadersToDevice(KWindowD3D9* window) {
    shaderDevice() = window ? window->getDevice() : nullptr;
}

// Every listed shader loses its device object but keeps its code, the counterpart to
// restorePixelShaders.
void KPixelShaderD3D9::releasePixelShaders() {
    shaderList().forEach(
        [](KObjectListable* object) { static_cast<KPixelShaderD3D9*>(object)->releaseDeviceObject(); });
}

void KPixelShaderD3D9::restorePixelShaders() {
    shaderList().forEach([](KObjectListable* object) {
        auto* s = static_cast<KPixelShaderD3D9*>(object);
        // Shaders that never loaded any code are passed over.
        if (s->code)
            s->makeDeviceObject();
    });
}
