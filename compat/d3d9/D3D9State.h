// The device state of the Direct3D 9 stand-in, shared by its source files. Not for the
// engine: only compat/d3d9 includes it.
#pragma once

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3DX.h"

// A GL entry point by name; none when the driver lacks it.
template <typename T>
T loadGl(const char* name) {
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

using PfnActiveTexture = void (*)(GLenum);
using PfnBlendFuncSeparate = void (*)(GLenum, GLenum, GLenum, GLenum);
using PfnBlendEquation = void (*)(GLenum);
using PfnBlendEquationSeparate = void (*)(GLenum, GLenum);
using PfnUseProgram = void (*)(GLuint);
using PfnGetUniformLocation = GLint (*)(GLuint, const GLchar*);
using PfnUniform4fv = void (*)(GLint, GLsizei, const GLfloat*);
using PfnCompressedTexImage2D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
using PfnGenNames = void (*)(GLsizei, GLuint*);
using PfnDeleteNames = void (*)(GLsizei, const GLuint*);
using PfnBindName = void (*)(GLenum, GLuint);
using PfnFramebufferTexture2D = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
using PfnFramebufferRenderbuffer = void (*)(GLenum, GLenum, GLenum, GLuint);
using PfnCheckFramebufferStatus = GLenum (*)(GLenum);
using PfnRenderbufferStorage = void (*)(GLenum, GLenum, GLsizei, GLsizei);
using PfnClearTexSubImage = void (*)(GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum,
                                     const void*);
using PfnUniform1i = void (*)(GLint, GLint);
using PfnDeleteProgram = void (*)(GLuint);

struct D3D9DeviceState {
    HWND hwnd = nullptr;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::thread::id deviceThread;
    D3DPRESENT_PARAMETERS parameters{};
    DWORD behaviour = 0;

    bool inScene = false;
    D3DVIEWPORT9 viewport{};
    D3DXMATRIX world, view, projection;
    DWORD renderStates[D3D9_RENDER_STATE_COUNT]{};
    DWORD stageStates[D3D9_TEXTURE_STAGES][D3D9_STAGE_STATE_COUNT]{};
    DWORD samplerStates[D3D9_TEXTURE_STAGES][D3D9_SAMPLER_STATE_COUNT]{};
    IDirect3DTexture9* textures[D3D9_TEXTURE_STAGES]{};
    // The texture environment last given to GL for each stage: setting it again, even to the
    // same values, costs Mesa's software renderer far more than a draw, so it is set only when
    // it changes. Only this device sets the environment on its context.
    struct AppliedCombine {
        bool valid = false;
        DWORD factor = 0;
        DWORD colour[3] = {};  // operation, argument 1, argument 2
        DWORD alpha[3] = {};
    };
    AppliedCombine appliedCombine[D3D9_TEXTURE_STAGES];
    // The texture unit GL has active, and whether each unit's texturing is on (-1: not known
    // yet): switching units is as costly to Mesa as changing the environment, so units are
    // selected and switched on or off only when that changes.
    int activeUnit = -1;
    int unitTexturing[D3D9_TEXTURE_STAGES] = {-1, -1};
    // Another user of the context (the OpenGL renderer twin, in tests) may have changed the
    // units: every scene and every clear starts from unknown unit state.
    void forgetTextureUnitState() {
        activeUnit = -1;
        for (int& texturing : unitTexturing)
            texturing = -1;
        for (AppliedCombine& combine : appliedCombine)
            combine.valid = false;
    }
    DWORD fvf = 0;
    D3DLIGHT9 lights[D3D9_MAX_LIGHTS]{};
    bool lightEnabled[D3D9_MAX_LIGHTS]{};
    D3DMATERIAL9 material{};
    IDirect3DPixelShader9* pixelShader = nullptr;
    float shaderConstants[D3D9_PIXEL_SHADER_CONSTANTS][4]{};

    // Textures alive on this device, default-pool resources among them, and GL names
    // whose textures were released away from the device thread.
    std::mutex lock;
    std::set<IDirect3DTexture9*> textureSet;
    int defaultPoolResources = 0;
    std::vector<GLuint> pendingDeletes;

    PfnActiveTexture activeTexture = nullptr;
    PfnActiveTexture clientActiveTexture = nullptr;
    PfnBlendFuncSeparate blendFuncSeparate = nullptr;
    PfnBlendEquation blendEquation = nullptr;
    PfnBlendEquationSeparate blendEquationSeparate = nullptr;
    PfnUseProgram useProgram = nullptr;
    PfnGetUniformLocation getUniformLocation = nullptr;
    PfnUniform4fv uniform4fv = nullptr;
    PfnCompressedTexImage2D compressedTexImage2D = nullptr;
    // Fills part of a texture with zeros (GL 4.4 or GL_ARB_clear_texture); none without it.
    PfnClearTexSubImage clearTexSubImage = nullptr;

    // Render target 0 (none: the back buffer) and the depth-stencil surface in use (none: no
    // depth while drawing into a texture), both referenced; the framebuffer object that draws
    // into texture targets. Texture targets are drawn upside down in GL terms, so that their
    // first row is the top row, as it is for uploaded pixels.
    IDirect3DSurface9* renderTarget = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    GLuint framebuffer = 0;
    bool targetDirty = true;  // the framebuffer binding must be made again
    // Vertex stream 0 (referenced).
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT streamOffset = 0, streamStride = 0;
    // Test hook: render-target creations still to fail with out of video memory.
    int failRenderTargets = 0;
    compat::d3d9::StateCounters stateCounters;

    PfnGenNames genFramebuffers = nullptr;
    PfnDeleteNames deleteFramebuffers = nullptr;
    PfnBindName bindFramebuffer = nullptr;
    PfnFramebufferTexture2D framebufferTexture2D = nullptr;
    PfnFramebufferRenderbuffer framebufferRenderbuffer = nullptr;
    PfnCheckFramebufferStatus checkFramebufferStatus = nullptr;
    PfnGenNames genRenderbuffers = nullptr;
    PfnDeleteNames deleteRenderbuffers = nullptr;
    PfnBindName bindRenderbuffer = nullptr;
    PfnRenderbufferStorage renderbufferStorage = nullptr;
    PfnUniform1i uniform1i = nullptr;
    PfnDeleteProgram deleteProgram = nullptr;

    // True while drawing goes into a texture rather than the back buffer.
    bool drawsToTexture() const;
    // Size of the surface drawn into.
    void targetSize(UINT& width, UINT& height) const;
    // GL's row of the bottom of the band of rows [y, y + height) of the target.
    int glRow(int y, int height) const;
    // Binds the framebuffer of the current target (0 for the back buffer) with its attachments.
    void bindTarget();
    void loadTargetFunctions();
    // Drops the target, depth and stream bindings (device reset and destruction).
    void releaseTargets();
    // Vertex buffers and depth-stencil surfaces alive on this device (under `lock`); the
    // device's destruction detaches them.
    std::set<IDirect3DVertexBuffer9*> vertexBufferSet;
    std::set<IDirect3DSurface9*> depthSurfaceSet;
    void detachOwnResources();

    bool onDeviceThread() const { return std::this_thread::get_id() == deviceThread; }

    void resetStates();
    void backBufferSize(UINT& width, UINT& height) const;
    int drawableHeight() const;
    void applyViewport();
    void applyRenderStates();
    void applyStages();
    void applyLights();
    void flushDeletes();
};

// The content of a target surface (the back buffer or a render-target texture) as 32-bit
// A8R8G8B8 words, rows top-down, width * height of them. Device thread only (D3D9Surface.cpp).
// The words are left uninitialised before the read: a frame read back each frame (a test that
// keeps every frame) would otherwise pay for clearing them first.
bool readTargetRows(D3D9DeviceState* s, IDirect3DSurface9* surface, bool backBuffer,
                    std::unique_ptr<std::uint32_t[]>& rows, UINT& width, UINT& height);
// GetRenderTargetData from a render-target texture's level (D3D9Surface.cpp).
HRESULT readTextureTarget(D3D9DeviceState* s, IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination);

// The state of the device alive now, or none.
D3D9DeviceState* currentDeviceState();

// Shared by the stand-in's source files.
namespace d3d9internal {

// Test hooks' state (D3D9Device.cpp).
extern std::atomic<int> deviceCondition;
extern int capsMaxTexture;
extern long long capsTextureMemory;
extern int capsSquareOnly;
extern compat::d3d9::DeviceCounters counters;

// What the GL implementation offers, probed once.
struct GlFacts {
    bool probed = false;
    int maxTextureSize = 0;
    bool s3tc = false;
    bool clearTexture = false;  // glClearTexSubImage
    // The renderer string the GL driver reports, which names the adapter.
    char renderer[512] = {};
};
extern GlFacts glFacts;
// Reads what the current GL context offers.
void readGlFacts();
// Learns what GL offers when no device has done it yet: through a context made on the newest
// window of the program, kept for that window's device, else through a hidden window.
void probeGl();
// The context a probe left on this window, now the caller's; none when there is none (any
// context left on another window is deleted).
SDL_GLContext takeParkedContext(SDL_Window* window);
// Deletes a context a probe left for a device.
void releaseParkedContext();

// What the device can do: the GL implementation's largest texture, any texture shape,
// hardware vertex processing with lights, two texture stages and ps_2_0 (D3D9Adapter.cpp).
void fillCaps(D3DCAPS9* caps);

bool isDisplayFormat(D3DFORMAT format);
bool isBackBufferFormat(D3DFORMAT format);

// Formats and sizes of texture levels (D3D9Texture.cpp).
int bytesPerPixel(D3DFORMAT format);
bool isCompressed(D3DFORMAT format);
// Bytes of one row (of pixels, or of 4 x 4 blocks) and of the whole level.
void levelSize(D3DFORMAT format, UINT width, UINT height, UINT& pitch, std::size_t& bytes);
// Zeroed memory for a texture level (large ones in huge pages where the system offers them),
// given back with freeLevel and the same size.
std::uint8_t* allocateLevel(std::size_t bytes);
void freeLevel(std::uint8_t* pixels, std::size_t bytes);

}  // namespace d3d9internal
