// Direct3D 9 stand-in over OpenGL 2.1 (see D3D9.h).
#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3D9State.h"

#include <SDL2/SDL.h>
// Direct3D calls are mostly recorded in one D3D9DeviceState and turned into fixed-function GL
// calls when something is drawn or cleared. DrawPrimitiveUP is the centre: it binds the target,
// applies render states, texture stages and lights, loads the matrices and draws straight from the
// caller's vertices. Textures keep their pixels in main memory and upload them when a draw asks
// for their GL name. Drawing, clearing and presenting are refused off the thread that created the
// device; textures released on other threads queue their GL names for the next present. The test
// hooks share the file-level condition, counters and capability overrides with the device.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compat/d3d9/D3DX.h"

namespace {

// Direct3D puts pixel centres at integer coordinates and GL half a pixel further, so every
// draw is moved half a pixel right and down. Direct3D fills a pixel whose centre lies exactly
// on a top edge and leaves one on a bottom edge. GL's y runs up, so its rule for such ties falls
// the other way on the screen (Mesa fills the row under the bottom edge and not the row on the
// top edge: a fill of a whole game area scaled by 1.25 missed its top row). Moving down by a
// little less than half a pixel puts every horizontal edge that lies on a Direct3D pixel centre
// just above GL's centre, which gives Direct3D's choice. The step is one unit of GL's usual
// sub-pixel grid (1/256 pixel), too small to change what else is covered or sampled. Vertical
// edges need no step: GL's left-edge rule already agrees with Direct3D's.
constexpr float PIXEL_CENTRE_SHIFT = 0.5f - 1.0f / 256.0f;

// ---- Test hooks' state -----------------------------------------------------------------

std::atomic<int> deviceCondition{int(compat::d3d9::DeviceCondition::Fine)};
// Overrides of the reported capabilities, negative for none. The two sizes count from 0 up, the
// square-only flag only above 0.
int capsMaxTexture = -1;
long long capsTextureMemory = -1;
int capsSquareOnly = -1;
// Plain fields without a lock, kept outside the device, so the counts run on from one device to
// the next.
compat::d3d9::DeviceCounters counters;

// What the GL implementation offers, probed once.
struct GlFacts {
    // Stays false when no context could be made, so a later call to probeGl tries again.
    bool probed = false;
    int maxTextureSize = 0;
    bool s3tc = false;
    // The renderer string the GL driver reports, which names the adapter.
    char renderer[512] = {};
};
// CreateTexture relies on these for its size limit and for compressed formats, so CreateDevice
// fills them before it hands out a device.
GlFacts glFacts;

// Needs a current GL context. Both callers, probeGl and CreateDevice, have just made one.
void readGlFacts() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glFacts.maxTextureSize = size;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A null extension string counts as no support, so compressed textures are then refused.
    glFacts.s3tc = extensions && std::strstr(extensions, "GL_EXT_texture_compression_s3tc") != nullptr;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A name longer than 511 characters is cut and still ends with a terminator.
    std::snprintf(glFacts.renderer, sizeof(glFacts.renderer), "%s", renderer ? renderer : "");
    glFacts.probed = true;
}

// Probes GL through a hidden window when no device has done it yet.
void probeGl() {
    // CreateDevice sets this flag too, so no hidden window is opened once a device has existed.
    if (glFacts.probed) return;
    if (!compat::win32::ensureVideo()) return;
    // Creating a context makes it the current one, so whatever the caller had current is
    // remembered here and put back at the end. Without that, a live device would go on drawing
    // with no context.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context) {
        readGlFacts();
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    if (previous && previousWindow) SDL_GL_MakeCurrent(previousWindow, previous);
}

bool isDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// A back buffer may also have an alpha channel, which a display mode may not.
bool isBackBufferFormat(D3DFORMAT format) {
    return isDisplayFormat(format) || format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5;
}

// Answers 0 for compressed and unknown formats. CreateTexture reads that 0 as an unsupported
// format, after setting the compressed ones apart.
int bytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 2;
    case D3DFMT_A8: return 1;
    default: return 0;
    }
}

bool isCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT5;
}

// Bytes of one row (of pixels, or of 4 x 4 blocks) and of the whole level.
void levelSize(D3DFORMAT format, UINT width, UINT height, UINT& pitch, std::size_t& bytes) {
    // Sizes round up to whole blocks: a 10 x 10 DXT1 level is 3 x 3 blocks of 8 bytes, so the
    // pitch is 24 and the level 72 bytes.
    if (isCompressed(format)) {
        const UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        const UINT blocksWide = std::max(1u, (width + 3) / 4);
        const UINT blocksHigh = std::max(1u, (height + 3) / 4);
        pitch = blocksWide * blockBytes;
        bytes = std::size_t(pitch) * blocksHigh;
    } else {
        pitch = width * UINT(bytesPerPixel(format));
        // Rows are padded to four bytes, which glName's unpack alignment of 4 depends on. Five
        // R8G8B8 pixels take 15 bytes and get a pitch of 16.
        pitch = (pitch + 3) & ~3u;
        bytes = std::size_t(pitch) * height;
    }
}

}  // namespace

// ---- Device state: see D3D9State.h ----------------------------------------------------------

namespace {

// A factor without a case here, 0 included, acts as one.
GLenum glBlendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum glBlendOperation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The default serves D3DCMP_ALWAYS as well as values outside the enumeration, so an unset function
// lets everything pass.
GLenum glCompare(DWORD cmp) {
    switch (cmp) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names cross over: Direct3D's plain INCR and DECR wrap round, while GL's GL_INCR and GL_DECR
// stop at the ends of the range and match the SAT variants.
GLenum glStencilOperation(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// The low four bits choose the source. What is left over, D3DTA_CURRENT among it, means the result
// of the stage before; stage 0 has none, so there it is the vertex colour.
GLenum glArgument(DWORD argument, int stage) {
    switch (argument & 0xF) {
    case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
    case D3DTA_TEXTURE: return GL_TEXTURE;
    case D3DTA_TFACTOR: return GL_CONSTANT;
    default: return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
    }
}

// Turns a packed ARGB word into GL's order of red, green, blue, alpha: 0x80FF8040 becomes 1.0,
// 0.502, 0.251, 0.502.
void setColour(float out[4], D3DCOLOR colour) {
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float((colour >> 24) & 0xFF) / 255.0f;
}

}  // namespace

// Puts the device back to Direct3D's starting state, for CreateDevice and Reset. Both store the
// present parameters first, because the depth default and the viewport are taken from them. The
// texture and shader slots must hold null or a counted reference, since what is in them is
// released.
void D3D9DeviceState::resetStates() {
    for (DWORD& state : renderStates) state = 0;
    renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    renderStates[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    renderStates[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    renderStates[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    renderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    renderStates[D3DRS_LIGHTING] = TRUE;
    renderStates[D3DRS_COLORVERTEX] = TRUE;
    renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    renderStates[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    renderStates[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    renderStates[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
        DWORD* s = stageStates[stage];
        for (int i = 0; i < D3D9_STAGE_STATE_COUNT; ++i) s[i] = 0;
        // Only stage 0 starts switched on: it multiplies the texture's colour by the vertex colour
        // and takes its alpha from the texture alone.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = DWORD(stage);
        DWORD* sampler = samplerStates[stage];
        for (int i = 0; i < D3D9_SAMPLER_STATE_COUNT; ++i) sampler[i] = 0;
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        // Gives back the reference SetTexture took. The slot is cleared right after, so a second
        // reset cannot release it again.
        if (textures[stage]) textures[stage]->Release();
        textures[stage] = nullptr;
    }
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&projection);
    // Only the switches are cleared; the light descriptions keep their last values.
    for (int i = 0; i < D3D9_MAX_LIGHTS; ++i) lightEnabled[i] = false;
    material = D3DMATERIAL9{};
    if (pixelShader) pixelShader->Release();
    pixelShader = nullptr;
    fvf = 0;
    UINT width = 0, height = 0;
    backBufferSize(width, height);
    // The viewport returns to the whole back buffer, with the full depth range of 0 to 1.
    viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
}

void D3D9DeviceState::backBufferSize(UINT& width, UINT& height) const {
    width = parameters.BackBufferWidth;
    height = parameters.BackBufferHeight;
}

// Height in real pixels, which on a high-density display can differ from the window size SDL
// reports.
int D3D9DeviceState::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return h;
}

void D3D9DeviceState::applyViewport() {
    // Direct3D measures Y down from the top of the target, so glRow supplies the row GL expects
    // for a viewport of this height.
    glViewport(GLint(viewport.X), GLint(glRow(int(viewport.Y), int(viewport.Height))), GLsizei(viewport.Width),
               GLsizei(viewport.Height));
    glDepthRange(viewport.MinZ, viewport.MaxZ);
}

// Writes the recorded render states to GL afresh on every draw. Nothing is skipped as unchanged,
// so what Clear does to the write masks in between is put right by the next draw.
void D3D9DeviceState::applyRenderStates() {
    const DWORD* rs = renderStates;
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        // Separate alpha blending needs both GL entry points. When either is absent, alpha is
        // blended with the colour factors and operation.
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE] && blendFuncSeparate && blendEquationSeparate) {
            blendFuncSeparate(glBlendFactor(rs[D3DRS_SRCBLEND]), glBlendFactor(rs[D3DRS_DESTBLEND]),
                              glBlendFactor(rs[D3DRS_SRCBLENDALPHA]), glBlendFactor(rs[D3DRS_DESTBLENDALPHA]));
            blendEquationSeparate(glBlendOperation(rs[D3DRS_BLENDOP]), glBlendOperation(rs[D3DRS_BLENDOPALPHA]));
        } else {
            glBlendFunc(glBlendFactor(rs[D3DRS_SRCBLEND]), glBlendFactor(rs[D3DRS_DESTBLEND]));
            if (blendEquation) blendEquation(glBlendOperation(rs[D3DRS_BLENDOP]));
        }
    } else {
        glDisable(GL_BLEND);
    }
    if (rs[D3DRS_ALPHATESTENABLE]) {
        glEnable(GL_ALPHA_TEST);
        // The reference is a byte in Direct3D and a fraction in GL: 128 becomes 0.502.
        glAlphaFunc(glCompare(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    // The state alone is not enough: a device created without a depth buffer never tests depth,
    // whatever the caller sets.
    if (rs[D3DRS_ZENABLE] && parameters.EnableAutoDepthStencil) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glCompare(rs[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // Direct3D names the winding as seen on the screen, as GL does in window coordinates;
    // texture targets are drawn upside down, which turns the winding over.
    const bool flipped = drawsToTexture();
    // GL can only say which winding is the front and then cull the back, so culling clockwise
    // triangles means declaring counter-clockwise ones the front. On an upside-down texture target
    // the two windings trade places.
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glFrontFace(flipped ? GL_CW : GL_CCW);
        glCullFace(GL_BACK);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glFrontFace(flipped ? GL_CCW : GL_CW);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
    if (rs[D3DRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(glCompare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
        glStencilOp(glStencilOperation(rs[D3DRS_STENCILFAIL]), glStencilOperation(rs[D3DRS_STENCILZFAIL]),
                    glStencilOperation(rs[D3DRS_STENCILPASS]));
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    // This mask limits stencil clears as well as draws, which is why Clear opens it for itself.
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    if (rs[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
}

// Turns the recorded stages into GL texture units, one unit per stage. Once a stage has a disabled
// colour operation, it and all stages after it are off, because the flag is never raised again
// within the loop.
void D3D9DeviceState::applyStages() {
    bool enabled = true;
    for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
        const DWORD* s = stageStates[stage];
        // Without the multitexture entry point only unit 0 can be reached, so the loop ends after
        // stage 0.
        if (activeTexture) activeTexture(GL_TEXTURE0 + GLenum(stage));
        else if (stage > 0) break;
        if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE) enabled = false;
        IDirect3DTexture9* texture = textures[stage];
        // A stage without a texture passes the colour on unchanged, as if its texture were white.
        if (!enabled || !texture) {
            glDisable(GL_TEXTURE_2D);
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        // glName may create or upload the texture and binds it to the active unit while doing so,
        // so the unit has to be selected before this line.
        glBindTexture(GL_TEXTURE_2D, texture->glName());
        const DWORD* sampler = samplerStates[stage];
        // Addressing modes other than clamp and mirror are treated as repeat.
        auto wrap = [](DWORD address) {
            return GLint(address == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE
                                                      : address == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT);
        };
        // Direct3D keeps wrapping and filters per sampler, GL 2.1 in the texture object. They are
        // written on every use, since the same texture may last have been drawn under another
        // sampler's settings.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(sampler[D3DSAMP_ADDRESSU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(sampler[D3DSAMP_ADDRESSV]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        sampler[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        sampler[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);

        // Combine mode lets colour and alpha have different operations, as Direct3D's separate
        // COLOROP and ALPHAOP require.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        float factor[4];
        setColour(factor, renderStates[D3DRS_TEXTUREFACTOR]);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        // Sets one half of the unit, colour or alpha, as the name and operand arguments choose.
        // With the starting values stage 0 modulates D3DTA_TEXTURE with D3DTA_CURRENT, which comes
        // out as GL_TEXTURE times GL_PRIMARY_COLOR.
        auto combine = [&](DWORD op, DWORD arg1, DWORD arg2, GLenum combineName, GLenum source0, GLenum source1,
                           GLenum operand0, GLenum operand1, GLenum operandValue) {
            switch (op) {
            case D3DTOP_SELECTARG2:
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
                glTexEnvi(GL_TEXTURE_ENV, source0, GLint(glArgument(arg2, stage)));
                break;
            case D3DTOP_MODULATE:
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_MODULATE);
                glTexEnvi(GL_TEXTURE_ENV, source0, GLint(glArgument(arg1, stage)));
                glTexEnvi(GL_TEXTURE_ENV, source1, GLint(glArgument(arg2, stage)));
                break;
            case D3DTOP_DISABLE:
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
                // Reached for alpha when the colour operation is on and the alpha operation is
                // off: the incoming alpha then goes through untouched.
                glTexEnvi(GL_TEXTURE_ENV, source0, stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS);
                break;
            default:  // select argument 1
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
                glTexEnvi(GL_TEXTURE_ENV, source0, GLint(glArgument(arg1, stage)));
                break;
            }
            // The operands say whether a source gives its colour or its alpha. The second is set
            // even for a replace, which reads only the first.
            glTexEnvi(GL_TEXTURE_ENV, operand0, GLint(operandValue));
            glTexEnvi(GL_TEXTURE_ENV, operand1, GLint(operandValue));
        };
        combine(s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2], GL_COMBINE_RGB, GL_SRC0_RGB, GL_SRC1_RGB,
                GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_SRC_COLOR);
        combine(s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1], s[D3DTSS_ALPHAARG2], GL_COMBINE_ALPHA, GL_SRC0_ALPHA,
                GL_SRC1_ALPHA, GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    }
    // Later texture calls, such as the bind inside glName, act on the active unit, so unit 0 is
    // left selected.
    if (activeTexture) activeTexture(GL_TEXTURE0);
}

// Must run before the draw loads its own matrices, because it overwrites the model-view matrix.
void D3D9DeviceState::applyLights() {
    // Without lighting, the vertex colour reaches the texture stages as it is.
    if (!renderStates[D3DRS_LIGHTING]) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        return;
    }
    glEnable(GL_LIGHTING);
    float ambient[4];
    setColour(ambient, renderStates[D3DRS_AMBIENT]);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Each pointer stands for four floats in a row, red to alpha, which is how GL reads a material
    // colour.
    const float* d = &material.Diffuse.r;
    const float* a = &material.Ambient.r;
    const float* sp = &material.Specular.r;
    const float* e = &material.Emissive.r;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sp);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
    // GL refuses a shininess outside 0 to 128 and would keep the old one, so a power of 200 is
    // brought down to 128.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.Power, 0.0f, 128.0f));
    if (renderStates[D3DRS_COLORVERTEX] && (fvf & D3DFVF_DIFFUSE)) {
        // Vertex colours take the place of the material's diffuse colour only. The mode is chosen
        // before the switch goes on, since enabling applies the current colour at once and GL's
        // default mode would overwrite the ambient colour too.
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    // Lights are given in world space: set them with the view as the model-view matrix.
    glMatrixMode(GL_MODELVIEW);
    // Direct3D's row-vector matrices have the same memory layout as GL's column-vector ones, so
    // they are loaded here and in the draw without a transpose.
    glLoadMatrixf(&view.m[0][0]);
    for (int i = 0; i < D3D9_MAX_LIGHTS; ++i) {
        const GLenum id = GL_LIGHT0 + GLenum(i);
        if (!lightEnabled[i]) {
            glDisable(id);
            continue;
        }
        const D3DLIGHT9& light = lights[i];
        glEnable(id);
        glLightfv(id, GL_DIFFUSE, &light.Diffuse.r);
        glLightfv(id, GL_SPECULAR, &light.Specular.r);
        glLightfv(id, GL_AMBIENT, &light.Ambient.r);
        float position[4];
        if (light.Type == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the way the light travels, GL wants the way towards it: a light
            // shining down, (0, -1, 0), becomes (0, 1, 0). The fourth value of 0 marks it as
            // infinitely far away.
            position[0] = -light.Direction.x;
            position[1] = -light.Direction.y;
            position[2] = -light.Direction.z;
            position[3] = 0.0f;
        } else {
            position[0] = light.Position.x;
            position[1] = light.Position.y;
            position[2] = light.Position.z;
            // A fourth value of 1 makes this a place in the world, so the view's translation
            // applies to it.
            position[3] = 1.0f;
        }
        glLightfv(id, GL_POSITION, position);
        glLightf(id, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        glLightf(id, GL_LINEAR_ATTENUATION, light.Attenuation1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        // A cutoff of 180 degrees is GL's setting for no cone, so light goes out in all
        // directions.
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    }
}

// Deletes the GL names of textures that were released on other threads. It needs the device's
// context to be current; Present calls it after checking the thread.
void D3D9DeviceState::flushDeletes() {
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The swap empties the list under the lock and leaves the GL call outside it, so other
        // threads releasing textures do not wait for the driver.
        names.swap(pendingDeletes);
    }
    if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
}

// ---- Reference counting ----------------------------------------------------------------------

ULONG D3D9Unknown::AddRef() {
    return ULONG(__atomic_add_fetch(&m_references, 1, __ATOMIC_ACQ_REL));
}

// The count must not be touched after the delete, so the answer comes from the local copy. The
// acquire-release order lets the thread that drops the last reference see the other threads'
// writes before it destroys the object.
ULONG D3D9Unknown::Release() {
    const std::int32_t left = __atomic_sub_fetch(&m_references, 1, __ATOMIC_ACQ_REL);
    if (left == 0) delete this;
    return ULONG(left < 0 ? 0 : left);
}

// ---- Textures --------------------------------------------------------------------------------

IDirect3DTexture9::~IDirect3DTexture9() {
    // Null for system-memory textures and for those that outlived their device, whose destructor
    // clears the pointer. Such textures only free their pixels.
    if (m_device) {
        std::lock_guard<std::mutex> guard(m_device->lock);
        m_device->textureSet.erase(this);
        // Reset refuses to work while this count is above zero, so each default-pool texture must
        // take itself off.
        if (m_desc.Pool == D3DPOOL_DEFAULT) --m_device->defaultPoolResources;
        if (m_name) {
            // GL names can only be deleted where the context is current. Any other thread leaves
            // the name for flushDeletes.
            if (m_device->onDeviceThread())
                glDeleteTextures(1, &m_name);
            else
                m_device->pendingDeletes.push_back(m_name);
        }
    }
    delete[] m_pixels;
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    // Textures have a single level, so any other level number is an error here and in the calls
    // below.
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (level != 0 || !surface) return D3DERR_INVALIDCALL;
    // The new surface points at the texture and takes a reference to it, so the texture stays
    // alive behind the surface even if the caller releases it first.
    auto* s = new IDirect3DSurface9;
    s->m_texture = this;
    AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Only one lock may be open at a time, and a render target has no pixels in main memory to
    // lock.
    if (level != 0 || !locked || !m_pixels || m_locked) return D3DERR_INVALIDCALL;
    std::size_t offset = 0;
    if (rect) {
        // A rectangle must hold at least one pixel and lie wholly inside the texture; it is
        // refused rather than clipped.
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(m_desc.Width) || rect->bottom > LONG(m_desc.Height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        if (isCompressed(m_desc.Format)) {
            const UINT blockBytes = m_desc.Format == D3DFMT_DXT1 ? 8 : 16;
            // Blocks are addressed by their corner: for DXT1, left 8 and top 4 give one pitch plus
            // 2 * 8 = 16 bytes.
            offset = std::size_t(rect->top / 4) * m_pitch + std::size_t(rect->left / 4) * blockBytes;
        } else {
            offset = std::size_t(rect->top) * m_pitch + std::size_t(rect->left) * bytesPerPixel(m_desc.Format);
        }
    }
    // The pitch is that of a full row even for a part lock, so callers step from row to row in the
    // same way.
    locked->Pitch = int(m_pitch);
    locked->pBits = m_pixels + offset;
    m_locked = true;
    // A read-only lock leaves the flag alone, which spares the next draw an upload.
    if (!(flags & D3DLOCK_READONLY)) m_dirty = true;
    return D3D_OK;
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    if (level != 0 || !m_locked) return D3DERR_INVALIDCALL;
    // Nothing is uploaded here. The dirty flag set by LockRect makes the next glName do it.
    m_locked = false;
    return D3D_OK;
}

// Returns the GL texture, creating it on first use and uploading the pixels if they changed since
// the last call. The texture is bound to the active unit only when work was needed, so callers
// bind it themselves.
unsigned IDirect3DTexture9::glName() {
    // Off the device's thread no GL call may be made, so the name comes back as it stands, 0 if
    // the texture was never drawn.
    if (!m_device || !m_device->onDeviceThread()) return m_name;
    const bool created = m_name == 0;
    if (created) {
        glGenTextures(1, &m_name);
        glBindTexture(GL_TEXTURE_2D, m_name);
        // GL's default minifying filter expects a chain of smaller levels and treats a texture
        // without one as incomplete. The plain filter and the maximum level of 0 make the single
        // level enough.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    if (!m_pixels) {
        // A render target: its contents live on the device only, and start out empty.
        if (created) {
            // Four zero bytes per pixel, so a target that is sampled before it is drawn to reads
            // as transparent black.
            std::vector<std::uint8_t> zero(std::size_t(m_desc.Width) * m_desc.Height * 4, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(m_desc.Width), GLsizei(m_desc.Height), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, zero.data());
        }
        return m_name;
    }
    if (!m_dirty && !created) return m_name;
    // A texture created in this call is still bound from above.
    if (!created) glBindTexture(GL_TEXTURE_2D, m_name);
    // The alignment matches the padding of levelSize, and a row length of 0 tells GL that rows are
    // as wide as the texture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLsizei w = GLsizei(m_desc.Width), h = GLsizei(m_desc.Height);
    switch (m_desc.Format) {
    case D3DFMT_A8R8G8B8:
        // The packed type reads each pixel as a 32-bit word 0xAARRGGBB, which is Direct3D's
        // layout.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_pixels);
        break;
    case D3DFMT_X8R8G8B8:
        // An internal format without alpha drops the unused top byte, so sampling answers full
        // alpha whatever the caller left there.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_pixels);
        break;
    case D3DFMT_A8: glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, m_pixels); break;
    case D3DFMT_R5G6B5:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, m_pixels);
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // Both formats are read with the same bit layout, but only A1R5G5B5 keeps its top bit as
        // alpha.
        glTexImage2D(GL_TEXTURE_2D, 0, m_desc.Format == D3DFMT_A1R5G5B5 ? GL_RGB5_A1 : GL_RGB5, w, h, 0, GL_BGRA,
                     GL_UNSIGNED_SHORT_1_5_5_5_REV, m_pixels);
        break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT5:
        if (m_device->compressedTexImage2D)
            m_device->compressedTexImage2D(GL_TEXTURE_2D, 0,
                                           m_desc.Format == D3DFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                                        : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                                           w, h, 0, GLsizei(m_bytes), m_pixels);
        break;
    default: break;
    }
    // Cleared only after the upload, so further draws reuse the GL copy until the next writing
    // lock.
    m_dirty = false;
    return m_name;
}

// ---- Surfaces: see D3D9Surface.cpp ----------------------------------------------------------

// ---- The Direct3D object ---------------------------------------------------------------------

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // A caller built for another SDK version gets null, the same answer as when video cannot be
    // started.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (!compat::win32::ensureVideo()) return nullptr;
    return new IDirect3D9;
}

// Works without a device, because probeGl opens a hidden window for the renderer's name when
// nothing has read it yet.
HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != D3DADAPTER_DEFAULT || !identifier) return D3DERR_INVALIDCALL;
    probeGl();
    if (!glFacts.probed) return D3DERR_NOTAVAILABLE;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier->Description, sizeof(identifier->Description), "%s", glFacts.renderer);
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    SDL_DisplayMode m{};
    // The desktop mode is the second choice; the call fails only if SDL knows neither.
    if (SDL_GetCurrentDisplayMode(0, &m) != 0 && SDL_GetDesktopDisplayMode(0, &m) != 0) return D3DERR_NOTAVAILABLE;
    mode->Width = UINT(m.w);
    mode->Height = UINT(m.h);
    // SDL gives 0 for an unknown refresh rate, and 60 is reported then.
    mode->RefreshRate = UINT(m.refresh_rate > 0 ? m.refresh_rate : 60);
    mode->Format = SDL_BITSPERPIXEL(m.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3D_OK;
}

namespace {
// Builds the mode list anew on each call, in SDL's order. A format no display can have gives an
// empty list, which callers see as a count of 0.
std::vector<D3DDISPLAYMODE> modesOf(D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> modes;
    if (!isDisplayFormat(format)) return modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        // Some video drivers list a mode without a size; the desktop's mode stands in for it.
        if ((m.w == 0 || m.h == 0) && SDL_GetDesktopDisplayMode(0, &m) != 0) continue;
        const int bits = SDL_BITSPERPIXEL(m.format);
        const bool sixteen = bits == 16 || bits == 15;
        // True when the depth of the mode and of the format differ. A 16-bit mode is then dropped
        // for X8R8G8B8, while a 32-bit mode asked for as R5G6B5 is kept and reported in that
        // format.
        if (sixteen != (format != D3DFMT_X8R8G8B8)) {
            // The GL framebuffer is 32-bit: every mode also serves the 16-bit formats.
            if (format == D3DFMT_X8R8G8B8) continue;
        }
        modes.push_back(D3DDISPLAYMODE{UINT(m.w), UINT(m.h), UINT(m.refresh_rate > 0 ? m.refresh_rate : 60), format});
    }
    return modes;
}
}  // namespace

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter != D3DADAPTER_DEFAULT) return 0;
    return UINT(modesOf(format).size());
}

HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    const auto modes = modesOf(format);
    // An index at or past the count fails, so a caller may also enumerate until the first error.
    if (index >= modes.size()) return D3DERR_INVALIDCALL;
    *mode = modes[index];
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL) {
    // Only the default adapter and the hardware device exist here.
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // There are no 3-byte framebuffers: R8G8B8 is never offered.
    if (!isDisplayFormat(displayFormat) || !isBackBufferFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !isDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // Usage is looked at before the resource type, so a render-target request is judged by the
    // target formats even when it names a surface.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return checkFormat == D3DFMT_D24S8 || checkFormat == D3DFMT_D24X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
        return checkFormat == D3DFMT_A8R8G8B8 || checkFormat == D3DFMT_X8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_SURFACE) return isBackBufferFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    switch (checkFormat) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return D3D_OK;
    case D3DFMT_DXT1:
    case D3DFMT_DXT5:
        probeGl();
        // The flag is also false when the probe failed, so compressed formats are then reported as
        // missing.
        return glFacts.s3tc ? D3D_OK : D3DERR_NOTAVAILABLE;
    default: return D3DERR_NOTAVAILABLE;
    }
}

HRESULT IDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    // Each format is judged on its own: every accepted target format goes with both depth formats.
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !isDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    if (!isBackBufferFormat(renderTargetFormat)) return D3DERR_NOTAVAILABLE;
    return depthStencilFormat == D3DFMT_D24S8 || depthStencilFormat == D3DFMT_D24X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
}

namespace {
// What the device can do: the GL implementation's largest texture, any texture shape,
// hardware vertex processing with lights, two texture stages and ps_2_0.
void fillCaps(D3DCAPS9* caps) {
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->TextureCaps = capsSquareOnly > 0 ? D3DPTEXTURECAPS_SQUAREONLY : 0;
    // CreateTexture applies the same figure, so an override changes both the reported limit and
    // what is accepted.
    const int maxTexture = capsMaxTexture >= 0 ? capsMaxTexture : glFacts.maxTextureSize;
    caps->MaxTextureWidth = DWORD(maxTexture);
    caps->MaxTextureHeight = DWORD(maxTexture);
    caps->VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS;
    caps->MaxActiveLights = D3D9_MAX_LIGHTS;
    caps->MaxSimultaneousTextures = D3D9_TEXTURE_STAGES;
    caps->MaxTextureBlendStages = D3D9_TEXTURE_STAGES;
    // The low word holds the version, major then minor, and the high word tells pixel from vertex
    // shaders.
    caps->PixelShaderVersion = 0xFFFF0200u;
    caps->VertexShaderVersion = 0xFFFE0200u;
}
}  // namespace

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
    // The texture limit comes from GL, so it has to be probed before the caps are filled in.
    probeGl();
    fillCaps(caps);
    return D3D_OK;
}

namespace {
// Set by CreateDevice and cleared by the device's destructor. It enforces the limit of one device
// and leads the test hooks to the live state.
IDirect3DDevice9* currentDevice = nullptr;

// Brings the window and the swap interval in line with the stored parameters. The device's context
// must be current, since the swap interval belongs to it.
void applyPresentation(D3D9DeviceState* s) {
    const D3DPRESENT_PARAMETERS& p = s->parameters;
    const bool fullScreen = !p.Windowed;
    const bool isFull = (SDL_GetWindowFlags(s->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // The window is switched only when its mode really differs, so a reset in the same mode does
    // not disturb it.
    if (fullScreen != isFull) SDL_SetWindowFullscreen(s->window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullScreen) {
        int w = 0, h = 0;
        SDL_GetWindowSize(s->window, &w, &h);
        // In windowed mode the window follows the back buffer's size, not the other way round.
        if (UINT(w) != p.BackBufferWidth || UINT(h) != p.BackBufferHeight)
            SDL_SetWindowSize(s->window, int(p.BackBufferWidth), int(p.BackBufferHeight));
    }
    // Immediate presentation turns waiting for the display off; every other setting waits for one
    // refresh.
    const int interval = p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    SDL_GL_SetSwapInterval(interval);
    counters.swapInterval = interval;
    counters.windowed = !fullScreen;
}

// Completes the present parameters the way the runtime does: a zero size is the window's
// client size, an unknown format the desktop's.
bool completeParameters(D3DPRESENT_PARAMETERS& p, SDL_Window* window) {
    // Each side is completed on its own: with a window of 800 x 600, a request of 0 x 480 becomes
    // 800 x 480. A side is never less than 1.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (p.BackBufferWidth == 0) p.BackBufferWidth = UINT(std::max(w, 1));
        if (p.BackBufferHeight == 0) p.BackBufferHeight = UINT(std::max(h, 1));
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The callers report this as a failure; the caller's own structure is still unchanged, because
    // they pass a copy.
    if (!isBackBufferFormat(p.BackBufferFormat)) return false;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    return true;
}
}  // namespace

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviourFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    // The output is set to null before the other checks, so a caller never sees a stale pointer
    // after a failure.
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !parameters) return D3DERR_INVALIDCALL;
    // The window named in the parameters takes precedence over the one passed as an argument.
    SDL_Window* sdl = compat::win32::sdlWindowOf(parameters->hDeviceWindow ? parameters->hDeviceWindow : window);
    if (!sdl) return D3DERR_INVALIDCALL;
    if (currentDevice) return D3DERR_NOTAVAILABLE;  // one device per process
    // All work is done on a copy. The caller's parameters are rewritten with the completed values
    // only on success.
    D3DPRESENT_PARAMETERS p = *parameters;
    if (!completeParameters(p, sdl)) return D3DERR_NOTAVAILABLE;

    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context) return D3DERR_NOTAVAILABLE;
    if (SDL_GL_MakeCurrent(sdl, context) != 0) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }
    int stencil = 0, depth = 0;
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    // The context may have fewer bits than were asked for, so the real sizes are checked: 8 of
    // stencil and 16 of depth at least. Without automatic depth they do not matter.
    if (p.EnableAutoDepthStencil && (stencil < 8 || depth < 16)) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }

    auto* result = new IDirect3DDevice9;
    auto* s = new D3D9DeviceState;
    result->m_state = s;
    s->hwnd = parameters->hDeviceWindow ? parameters->hDeviceWindow : window;
    s->window = sdl;
    s->context = context;
    // The creating thread becomes the only one that may draw, as the context is current there.
    s->deviceThread = std::this_thread::get_id();
    s->behaviour = behaviourFlags;
    s->parameters = p;
    // An entry point may be missing from a driver, so the code here tests these pointers before
    // calling them and falls back or skips the step.
    s->activeTexture = loadGl<PfnActiveTexture>("glActiveTexture");
    s->clientActiveTexture = loadGl<PfnActiveTexture>("glClientActiveTexture");
    s->blendFuncSeparate = loadGl<PfnBlendFuncSeparate>("glBlendFuncSeparate");
    s->blendEquation = loadGl<PfnBlendEquation>("glBlendEquation");
    s->blendEquationSeparate = loadGl<PfnBlendEquationSeparate>("glBlendEquationSeparate");
    s->useProgram = loadGl<PfnUseProgram>("glUseProgram");
    s->getUniformLocation = loadGl<PfnGetUniformLocation>("glGetUniformLocation");
    s->uniform4fv = loadGl<PfnUniform4fv>("glUniform4fv");
    s->compressedTexImage2D = loadGl<PfnCompressedTexImage2D>("glCompressedTexImage2D");
    s->loadTargetFunctions();
    // From here on the order matters: the facts need the current context, and both calls after it
    // read the parameters stored above.
    readGlFacts();
    applyPresentation(s);
    s->resetStates();
    currentDevice = result;
    *parameters = p;
    *device = result;
    return D3D_OK;
}

// ---- The device ------------------------------------------------------------------------------

D3D9DeviceState* currentDeviceState() {
    return currentDevice ? currentDevice->state() : nullptr;
}

// Tears down with the context current, since the GL objects belong to it. The state goes last,
// after the surviving textures have let go of it.
IDirect3DDevice9::~IDirect3DDevice9() {
    D3D9DeviceState* s = m_state;
    if (!s) return;
    SDL_GL_MakeCurrent(s->window, s->context);
    s->releaseTargets();
    if (s->framebuffer && s->deleteFramebuffers) s->deleteFramebuffers(1, &s->framebuffer);
    s->detachOwnResources();
    // These references are dropped before the lock is taken: the last Release runs the texture's
    // destructor, which takes the same lock, and a standard mutex locked twice by one thread would
    // hang.
    for (auto& texture : s->textures)
        if (texture) texture->Release();
    if (s->pixelShader) s->pixelShader->Release();
    {
        std::lock_guard<std::mutex> guard(s->lock);
        // Textures the application still holds lose their GL name and device pointer. Their
        // destructors will then only free memory and not reach into the deleted state.
        for (IDirect3DTexture9* texture : s->textureSet) {
            if (texture->m_name) glDeleteTextures(1, &texture->m_name);
            texture->m_name = 0;
            texture->m_device = nullptr;
        }
        s->textureSet.clear();
        // No Present will follow to flush the queue, so names left by other threads are deleted
        // here.
        if (!s->pendingDeletes.empty()) glDeleteTextures(GLsizei(s->pendingDeletes.size()), s->pendingDeletes.data());
    }
    // The context is taken off the thread before it is destroyed.
    SDL_GL_MakeCurrent(s->window, nullptr);
    SDL_GL_DeleteContext(s->context);
    // Lets CreateDevice succeed again.
    if (currentDevice == this) currentDevice = nullptr;
    delete s;
}

// The condition is not measured. It changes through the test hook or through the outcome of a
// Reset.
HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    switch (compat::d3d9::DeviceCondition(deviceCondition.load())) {
    case compat::d3d9::DeviceCondition::Lost: return D3DERR_DEVICELOST;
    case compat::d3d9::DeviceCondition::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* parameters) {
    D3D9DeviceState* s = m_state;
    if (!parameters || !s->onDeviceThread()) return D3DERR_INVALIDCALL;
    // While the device is lost a reset cannot work. The caller waits until the condition asks for
    // a reset, then tries again.
    if (deviceCondition.load() == int(compat::d3d9::DeviceCondition::Lost)) return D3DERR_DEVICELOST;
    // A reset sets render target 0 back to the back buffer and drops the other bindings.
    s->releaseTargets();
    // A reset that fails leaves the device lost until a later reset succeeds, as the runtime
    // does: the cooperative level then asks for that reset.
    auto failed = [] {
        deviceCondition.store(int(compat::d3d9::DeviceCondition::NotReset));
        return D3DERR_INVALIDCALL;
    };
    {
        // Default-pool resources must all be released before a reset.
        std::lock_guard<std::mutex> guard(s->lock);
        // One default-pool texture still alive is enough to fail, and TestCooperativeLevel then
        // answers D3DERR_DEVICENOTRESET.
        if (s->defaultPoolResources > 0) return failed();
    }
    D3DPRESENT_PARAMETERS p = *parameters;
    if (!completeParameters(p, s->window)) return failed();
    // Stored before the two calls below, which take the window mode, the viewport and the depth
    // default from it.
    s->parameters = p;
    *parameters = p;
    // A scene left open does not survive the reset, so the next BeginScene succeeds.
    s->inScene = false;
    applyPresentation(s);
    s->resetStates();
    deviceCondition.store(int(compat::d3d9::DeviceCondition::Fine));
    ++counters.resets;
    return D3D_OK;
}

// Does not probe: CreateDevice has already read the GL facts.
HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    fillCaps(caps);
    return D3D_OK;
}

// Tries the override, then the driver's own figure, then the free main memory, and keeps the
// result within a positive int.
UINT IDirect3DDevice9::GetAvailableTextureMem() {
    constexpr long long limit = INT_MAX;  // callers keep the figure in an int
    if (capsTextureMemory >= 0) return UINT(std::min(capsTextureMemory, limit));
    long long bytes = 0;
    // GL can only be asked on the device's thread. Elsewhere the answer is the main-memory
    // estimate.
    if (m_state->onDeviceThread()) {
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        GLint values[4] = {0, 0, 0, 0};
        if (extensions && std::strstr(extensions, "GL_NVX_gpu_memory_info")) {
            glGetIntegerv(0x9049, values);  // current available video memory, KB
            // Widened before multiplying, as the product can pass 32 bits: 2097152 KB is
            // 2147483648 bytes, which the clamp at the end lowers to 2147483647.
            bytes = (long long)values[0] * 1024;
        } else if (extensions && std::strstr(extensions, "GL_ATI_meminfo")) {
            glGetIntegerv(0x87FC, values);  // free texture memory, KB
            bytes = (long long)values[0] * 1024;
        }
    }
    if (bytes <= 0) {
        // A renderer in main memory (or one that does not say): the memory free now.
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0) bytes = (long long)pages * pageSize;
    }
    return UINT(std::clamp(bytes, 0LL, limit));
}

HRESULT IDirect3DDevice9::BeginScene() {
    // Scenes do not nest: a second BeginScene without an EndScene fails, and so does an EndScene
    // without a scene.
    if (m_state->inScene) return D3DERR_INVALIDCALL;
    m_state->inScene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    if (!m_state->inScene) return D3DERR_INVALIDCALL;
    m_state->inScene = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const void*, const void*, HWND, const void*) {
    D3D9DeviceState* s = m_state;
    // Lost and awaiting a reset get the same answer here; TestCooperativeLevel tells them apart.
    if (deviceCondition.load() != int(compat::d3d9::DeviceCondition::Fine)) return D3DERR_DEVICELOST;
    if (!s->onDeviceThread()) return D3DERR_INVALIDCALL;
    // The once-a-frame moment when the context is known to be current, so names queued by other
    // threads are freed here.
    s->flushDeletes();
    SDL_GL_SwapWindow(s->window);
    ++counters.presents;
    return D3D_OK;
}

// Clears within the viewport, using the scissor to bound the area, as glClear takes no notice of
// the GL viewport.
HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                                DWORD stencil) {
    D3D9DeviceState* s = m_state;
    if (!s->onDeviceThread()) return D3DERR_INVALIDCALL;
    // Refused as a whole before any buffer is touched, so the colour is not cleared either.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !s->parameters.EnableAutoDepthStencil)
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        setColour(c, colour);
        glClearColor(c[0], c[1], c[2], c[3]);
        // glClear obeys the write masks, so they are opened here and for depth and stencil below.
        // The next draw sets them again from the recorded states.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        // The stencil buffer is used as 8 bits, so only the low byte counts.
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask) return D3D_OK;
    // A clear covers the viewport, or the given rectangles inside it.
    s->bindTarget();
    const D3DVIEWPORT9& v = s->viewport;
    glEnable(GL_SCISSOR_TEST);
    // Cuts each rectangle to the viewport: x from -10 to 50 in a viewport starting at 0 becomes 0
    // to 50. An empty result is skipped, since GL rejects a negative scissor size.
    auto clearArea = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, LONG(v.X));
        y1 = std::max<LONG>(y1, LONG(v.Y));
        x2 = std::min<LONG>(x2, LONG(v.X + v.Width));
        y2 = std::min<LONG>(y2, LONG(v.Y + v.Height));
        if (x2 <= x1 || y2 <= y1) return;
        glScissor(x1, s->glRow(y1, y2 - y1), x2 - x1, y2 - y1);
        glClear(mask);
    };
    // A count without rectangles is taken as the whole viewport.
    if (count > 0 && rects) {
        for (DWORD i = 0; i < count; ++i) clearArea(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    } else {
        clearArea(LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height));
    }
    // Scissoring also limits drawing, and a draw with transformed positions does not switch it
    // off, so it must not stay on.
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    UINT width = 0, height = 0;
    // The bounds are those of the current target, which may be a texture of another size than the
    // back buffer.
    m_state->targetSize(width, height);
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > width ||
        viewport->Y + viewport->Height > height)
        return D3DERR_INVALIDCALL;
    m_state->viewport = *viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_state->viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE kind, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    // Counted before the kind is checked, so a refused kind is included.
    ++m_state->stateCounters.transforms;
    switch (kind) {
    case D3DTS_WORLD: m_state->world = *matrix; return D3D_OK;
    case D3DTS_VIEW: m_state->view = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: m_state->projection = *matrix; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE kind, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (kind) {
    case D3DTS_WORLD: *matrix = m_state->world; return D3D_OK;
    case D3DTS_VIEW: *matrix = m_state->view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = m_state->projection; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

// Only records the value; GL sees it at the next draw through applyRenderStates. The number is
// checked because it indexes the array directly.
HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (DWORD(state) >= DWORD(D3D9_RENDER_STATE_COUNT)) return D3DERR_INVALIDCALL;
    m_state->renderStates[state] = value;
    ++m_state->stateCounters.renderStates;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (DWORD(state) >= DWORD(D3D9_RENDER_STATE_COUNT) || !value) return D3DERR_INVALIDCALL;
    *value = m_state->renderStates[state];
    return D3D_OK;
}

// Recorded for applyStages and, for the coordinate index, for the draw itself.
HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (stage >= DWORD(D3D9_TEXTURE_STAGES) || DWORD(state) >= DWORD(D3D9_STAGE_STATE_COUNT))
        return D3DERR_INVALIDCALL;
    m_state->stageStates[stage][state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    if (sampler >= DWORD(D3D9_TEXTURE_STAGES) || DWORD(state) >= DWORD(D3D9_SAMPLER_STATE_COUNT))
        return D3DERR_INVALIDCALL;
    m_state->samplerStates[sampler][state] = value;
    ++m_state->stateCounters.samplerStates;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
    if (stage >= DWORD(D3D9_TEXTURE_STAGES)) return D3DERR_INVALIDCALL;
    // The new texture is referenced before the old one is released. If both are the same object
    // and the slot held its last reference, the other order would destroy it.
    if (texture) texture->AddRef();
    if (m_state->textures[stage]) m_state->textures[stage]->Release();
    m_state->textures[stage] = texture;
    ++m_state->stateCounters.textures;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (index >= DWORD(D3D9_MAX_LIGHTS) || !light) return D3DERR_INVALIDCALL;
    // The description is copied, and has no effect until LightEnable switches this index on.
    m_state->lights[index] = *light;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(DWORD index, BOOL enable) {
    if (index >= DWORD(D3D9_MAX_LIGHTS)) return D3DERR_INVALIDCALL;
    m_state->lightEnabled[index] = enable != FALSE;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    m_state->material = *material;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    // Same order as in SetTexture, so setting the bound shader again cannot destroy it.
    if (shader) shader->AddRef();
    if (m_state->pixelShader) m_state->pixelShader->Release();
    m_state->pixelShader = shader;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT firstRegister, const float* values, UINT registerCount) {
    // The count is compared with the room left rather than added to the start: 4 + 0xFFFFFFFF
    // would wrap to 3 and pass.
    if (!values || firstRegister >= UINT(D3D9_PIXEL_SHADER_CONSTANTS) ||
        registerCount > UINT(D3D9_PIXEL_SHADER_CONSTANTS) - firstRegister)
        return D3DERR_INVALIDCALL;
    // Each register is four floats. The values reach GL at the next draw with a shader.
    for (UINT i = 0; i < registerCount; ++i)
        for (int k = 0; k < 4; ++k) m_state->shaderConstants[firstRegister + i][k] = values[i * 4 + k];
    return D3D_OK;
}

// Accepts any value; DrawPrimitiveUP works out the layout and refuses one without a position.
HRESULT IDirect3DDevice9::SetFVF(DWORD format) {
    m_state->fvf = format;
    return D3D_OK;
}

// Draws from the caller's memory, which needs to stay valid only for the call. It checks
// everything first and touches GL after that, so a refused call leaves no GL state half set.
HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                          UINT stride) {
    D3D9DeviceState* s = m_state;
    if (!vertices || !s->onDeviceThread()) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    GLenum mode;
    UINT vertexCount;
    // Lists need their own vertices for each primitive, strips and fans share them: two triangles
    // take 6 vertices as a list and 4 as a strip.
    switch (type) {
    case D3DPT_POINTLIST: mode = GL_POINTS; vertexCount = primitiveCount; break;
    case D3DPT_LINELIST: mode = GL_LINES; vertexCount = primitiveCount * 2; break;
    case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; vertexCount = primitiveCount + 1; break;
    case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; vertexCount = primitiveCount * 3; break;
    case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; vertexCount = primitiveCount + 2; break;
    case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; vertexCount = primitiveCount + 2; break;
    default: return D3DERR_INVALIDCALL;
    }
    const DWORD fvf = s->fvf;
    // Such vertices are already in target pixels, so they skip the lights and the world, view and
    // projection matrices.
    const bool pretransformed = (fvf & D3DFVF_XYZRHW) != 0;
    if (!pretransformed && !(fvf & D3DFVF_XYZ)) return D3DERR_INVALIDCALL;
    // Offsets of the fields, in the order Direct3D lays them out.
    UINT offset = pretransformed ? 16 : 12;
    UINT normalOffset = 0, diffuseOffset = 0, textureOffset = 0;
    if (fvf & D3DFVF_NORMAL) {
        normalOffset = offset;
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        diffuseOffset = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    textureOffset = offset;
    // The count of coordinate sets sits in bits 8 to 11, each set being two floats. Position,
    // diffuse colour and one set give offsets 12 and 16 and a vertex of 24 bytes.
    const int coordinateSets = int((fvf >> 8) & 0xF);
    offset += UINT(coordinateSets) * 8;
    // A larger stride is fine, as the rest is stepped over. A smaller one would make fields
    // overlap the next vertex.
    if (stride < offset) return D3DERR_INVALIDCALL;

    s->bindTarget();
    ++s->stateCounters.draws;
    s->applyRenderStates();
    s->applyStages();
    if (pretransformed) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
    } else {
        s->applyLights();
    }

    const bool flipped = s->drawsToTexture();
    const D3DVIEWPORT9& v = s->viewport;
    D3DXMATRIX projection, modelView;
    if (pretransformed) {
        // Screen pixels with Direct3D's pixel centres at integer positions, clipped to the viewport.
        UINT targetWidth = 0, targetHeight = 0;
        s->targetSize(targetWidth, targetHeight);
        const int w = int(targetWidth), h = int(targetHeight);
        // The GL viewport covers the whole target so that positions count from the target's
        // corner. Direct3D's viewport only clips here, through the scissor.
        glViewport(0, 0, w, h);
        glDepthRange(0.0, 1.0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(v.X), GLint(s->glRow(int(v.Y), int(v.Height))), GLsizei(v.Width), GLsizei(v.Height));
        D3DXMatrixIdentity(&projection);
        // Maps pixels to GL's -1 to 1. With a width of 1024, x = 100 gives 201 / 1024 - 1, which
        // GL places at 100.5, the centre of pixel 100.
        projection._11 = 2.0f / float(w);
        projection._22 = (flipped ? 2.0f : -2.0f) / float(h);
        // Together with the offset of -1 below, this turns depth 0 into -1 and depth 1 into 1, and
        // the depth range of 0 to 1 turns it back.
        projection._33 = 2.0f;
        projection._41 = 1.0f / float(w) - 1.0f;
        // On the screen y runs down from the top edge, shifted by 0.49609375 of a pixel. On a
        // texture target y runs up, so the first row of the picture is the first row of the
        // texture.
        projection._42 = flipped ? 2.0f * PIXEL_CENTRE_SHIFT / float(h) - 1.0f : 1.0f - 2.0f * PIXEL_CENTRE_SHIFT / float(h);
        projection._43 = -1.0f;
        D3DXMatrixIdentity(&modelView);
    } else {
        s->applyViewport();
        // Clip depth 0..1 becomes GL's -1..1, and the half-pixel shift puts Direct3D's pixel
        // centres on GL's.
        D3DXMATRIX fix;
        D3DXMatrixIdentity(&fix);
        fix._33 = 2.0f;
        fix._43 = -1.0f;
        // The clip range is 2 units wide, so one unit divided by the width is half a pixel.
        // Standing in the fourth row, the shift is multiplied by w and survives the perspective
        // division unchanged.
        fix._41 = 1.0f / float(v.Width);
        fix._42 = (flipped ? 2.0f : -2.0f) * PIXEL_CENTRE_SHIFT / float(v.Height);
        // Turns the picture over for texture targets; the shift above has its sign reversed to
        // match.
        if (flipped) fix._22 = -1.0f;
        // Row vectors are transformed from left to right, so the correction comes after the
        // projection and the view after the world.
        projection = s->projection * fix;
        modelView = s->world * s->view;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&modelView.m[0][0]);

    if (s->useProgram) {
        // Program 0 returns to the fixed-function stages, so a draw without a shader is not run
        // through the last one.
        const GLuint program = s->pixelShader ? s->pixelShader->program() : 0;
        s->useProgram(program);
        if (program && s->getUniformLocation && s->uniform4fv) {
            // The shader's constants are one uniform array. The location is -1 when the program
            // uses none of them, and the upload is then left out.
            const GLint location = s->getUniformLocation(program, "c");
            if (location >= 0) s->uniform4fv(location, D3D9_PIXEL_SHADER_CONSTANTS, &s->shaderConstants[0][0]);
        }
    }

    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Three floats are read for either kind of position; the stride carries GL past a fourth.
    glVertexPointer(3, GL_FLOAT, GLsizei(stride), bytes);
    if (fvf & D3DFVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride), bytes + normalOffset);
    }
    if (fvf & D3DFVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        // A D3DCOLOR lies in memory as blue, green, red, alpha on a little-endian machine, which
        // GL_BGRA puts in order.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), bytes + diffuseOffset);
    } else {
        // Vertices without a colour count as white, so the texture is shown unaltered.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
        if (s->clientActiveTexture) s->clientActiveTexture(GL_TEXTURE0 + GLenum(stage));
        else if (stage > 0) break;
        // The low 16 bits choose which set of the vertex feeds this stage. Stage 1 starts with
        // index 1, so for a format with a single set its array is switched off instead of reading
        // past the vertex.
        const int set = int(s->stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        if (set < coordinateSets) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), bytes + textureOffset + UINT(set) * 8);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    // GL has taken what it needs from client memory when this returns.
    glDrawArrays(mode, 0, GLsizei(vertexCount));
    // Runs downwards so that unit 0 is the one left selected for client arrays.
    for (int stage = D3D9_TEXTURE_STAGES - 1; stage >= 0; --stage) {
        if (s->clientActiveTexture) s->clientActiveTexture(GL_TEXTURE0 + GLenum(stage));
        else if (stage > 0) continue;
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // An array left on would keep pointing into the caller's memory, and the next draw with
    // another format would read it.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Draws with untransformed positions do not set a scissor and would be cut by this one.
    if (pretransformed) glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Zero levels and one level both give a single level.
    if (width == 0 || height == 0 || levels > 1) return D3DERR_INVALIDCALL;
    const int maxTexture = capsMaxTexture >= 0 ? capsMaxTexture : glFacts.maxTextureSize;
    // A limit of 0 is not applied.
    if (maxTexture > 0 && (width > UINT(maxTexture) || height > UINT(maxTexture))) return D3DERR_INVALIDCALL;
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // Targets live on the device only, so they must be in the default pool, and only the two
    // 32-bit formats are accepted.
    if (renderTarget && (pool != D3DPOOL_DEFAULT || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)))
        return D3DERR_INVALIDCALL;
    // Set by a test hook: a count of 2 makes the next two otherwise acceptable target creations
    // fail as if memory had run out.
    if (renderTarget && m_state->failRenderTargets > 0) {
        --m_state->failRenderTargets;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (!isCompressed(format) && bytesPerPixel(format) == 0) return D3DERR_INVALIDCALL;
    if (isCompressed(format) && !glFacts.s3tc) return D3DERR_NOTAVAILABLE;

    auto* t = new IDirect3DTexture9;
    t->m_desc = D3DSURFACE_DESC{format, D3DRTYPE_TEXTURE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    levelSize(format, width, height, t->m_pitch, t->m_bytes);
    if (!renderTarget) {
        // The empty parentheses zero the pixels, so a texture that is never written reads as
        // zeros. The no-throw form turns a failed allocation into a Direct3D error.
        t->m_pixels = new (std::nothrow) std::uint8_t[t->m_bytes]();
        if (!t->m_pixels) {
            // The device pointer is not set yet, so the destructor leaves the set and the pool
            // count alone.
            delete t;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        // Makes the first use upload the pixels, even if the caller never locks the texture.
        t->m_dirty = true;
    }
    // System-memory textures do not belong to the device: they have no GL name, are not in the set
    // and do not hold up a reset.
    if (pool != D3DPOOL_SYSTEMMEM) {
        t->m_device = m_state;
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->textureSet.insert(t);
        if (pool == D3DPOOL_DEFAULT) ++m_state->defaultPoolResources;
    }
    *texture = t;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // There is one swap chain with one back buffer to hand out, whatever count the parameters
    // hold.
    if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface9;
    s->m_device = m_state;
    // Marks the surface as standing for the back buffer itself; GetRenderTargetData accepts only
    // such surfaces or those of a texture.
    s->m_backBuffer = true;
    *surface = s;
    return D3D_OK;
}

// Copies the back buffer into a system-memory texture, converting to that texture's format.
// Surfaces that belong to a texture are handed to readTextureTarget.
HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
    D3D9DeviceState* s = m_state;
    if (renderTarget && renderTarget->m_texture) return readTextureTarget(s, renderTarget, destination);
    if (!renderTarget || !destination || !renderTarget->m_backBuffer || renderTarget->m_device != s ||
        !destination->m_texture || !s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* target = destination->m_texture;
    UINT width = 0, height = 0;
    s->backBufferSize(width, height);
    // There is no scaling, so the sizes must match exactly. Asking for at least two bytes per
    // pixel shuts out A8 and the compressed formats.
    if (target->m_desc.Pool != D3DPOOL_SYSTEMMEM || target->m_desc.Width != width ||
        target->m_desc.Height != height || !target->m_pixels || bytesPerPixel(target->m_desc.Format) < 2)
        return D3DERR_INVALIDCALL;

    std::vector<std::uint32_t> rows;
    if (!readTargetRows(s, renderTarget, true, rows, width, height)) return D3DERR_INVALIDCALL;
    const int bpp = bytesPerPixel(target->m_desc.Format);
    // Source rows are packed, one 32-bit word per pixel, while destination rows are a pitch apart
    // and may end in padding.
    for (UINT y = 0; y < height; ++y) {
        const std::uint32_t* source = rows.data() + std::size_t(y) * width;
        std::uint8_t* out = target->m_pixels + std::size_t(y) * target->m_pitch;
        for (UINT x = 0; x < width; ++x) {
            const std::uint32_t p = source[x];
            const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            switch (target->m_desc.Format) {
            case D3DFMT_R5G6B5: {
                // Keeps the top bits of each channel: 0xFFFF8040 gives 31, 32 and 8, packed as
                // 0xFC08.
                const std::uint16_t v = std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                std::memcpy(out + x * 2, &v, 2);
                break;
            }
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                // The top bit is always set, which is full alpha for A1R5G5B5: 0xFFFF8040 becomes
                // 0xFE08.
                const std::uint16_t v = std::uint16_t(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                std::memcpy(out + x * 2, &v, 2);
                break;
            }
            case D3DFMT_R8G8B8:
                out[x * 3] = std::uint8_t(b);
                out[x * 3 + 1] = std::uint8_t(g);
                out[x * 3 + 2] = std::uint8_t(r);
                break;
            // The 32-bit formats share the source's layout, so the word is copied whole, alpha
            // included.
            default: std::memcpy(out + std::size_t(x) * bpp, &p, 4); break;
            }
        }
    }
    return D3D_OK;
}

// ---- Test hooks ------------------------------------------------------------------------------

namespace compat::d3d9 {

// The count belongs to the live device and ends with it. Without a device the call does nothing.
void failRenderTargetCreations(int count) {
    if (currentDevice) currentDevice->state()->failRenderTargets = count;
}

// Returns a copy, all zero when there is no device.
StateCounters getStateCounters() {
    return currentDevice ? currentDevice->state()->stateCounters : StateCounters{};
}

void resetStateCounters() {
    if (currentDevice) currentDevice->state()->stateCounters = StateCounters{};
}

// Decides what Present, TestCooperativeLevel and Reset answer. It is not tied to a device, so it
// lasts until it is set again or a Reset changes it.
void setDeviceCondition(DeviceCondition condition) {
    deviceCondition.store(int(condition));
}

DeviceCondition getDeviceCondition() {
    return DeviceCondition(deviceCondition.load());
}

// Acts on later queries and texture creations; textures that exist already are not affected. A
// negative value gives that figure back to the real one.
void setCapsOverride(int maxTextureSize, long long availableTextureMemory, int squareOnly) {
    capsMaxTexture = maxTextureSize;
    capsTextureMemory = availableTextureMemory;
    capsSquareOnly = squareOnly;
}

void clearCapsOverride() {
    setCapsOverride(-1, -1, -1);
}

// A copy taken at this moment; later presents and resets do not show in it.
DeviceCounters getDeviceCounters() {
    return counters;
}

}  // namespace compat::d3d9
