// Direct3D 9 stand-in over OpenGL 2.1 (see D3D9.h): drawing: the render, stage and light states
// applied to GL, clears and primitives.
#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3D9State.h"

#include <SDL2/SDL.h>
// Turns the Direct3D state recorded on the device into GL calls when a draw or clear needs it. A
// draw checks its arguments, binds the target, applies render states, stages and lights in that
// order, then loads matrices, shader and vertex arrays and issues one glDrawArrays. A clear works
// on the same device state, but forces GL's write masks open and leaves the next draw to set them
// again. Texture unit state is cached between draws, and a clear drops that cache. Viewports and
// scissor boxes pass through glRow, which turns Direct3D rows into GL rows of the current target.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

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

using namespace d3d9internal;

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

// One table serves source and destination factors, for colour and for alpha. A value not listed
// becomes GL_ONE.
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

// D3DBLENDOP_ADD arrives through the default. Both APIs take SUBTRACT as source minus destination:
// 0.75 over 0.25 gives 0.5, while the reverse form gives -0.5, which a fixed-point target stores
// as 0.
GLenum glBlendOperation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Shared by the alpha, depth and stencil tests. In both APIs the incoming value, or the stencil
// reference, stands on the left, so LESS passes when it is below the stored one. D3DCMP_ALWAYS and
// unknown values reach the default and pass.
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

GLenum glStencilOperation(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    // The names cross over here: GL_INCR and GL_DECR are the clamping forms, and the _WRAP ones
    // match Direct3D's plain INCR and DECR. In an 8-bit stencil, 255 stays 255 with INCRSAT but
    // becomes 0 with INCR.
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum glArgument(DWORD argument, int stage) {
    // The low four bits select the source; higher bits of the argument are masked off and have no
    // effect here.
    switch (argument & 0xF) {
    case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
    case D3DTA_TEXTURE: return GL_TEXTURE;
    case D3DTA_TFACTOR: return GL_CONSTANT;
    // The current colour is the result of the stage before. Stage 0 has none before it, so it
    // starts from the vertex colour.
    default: return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
    }
}

// Splits a 0xAARRGGBB word into the red, green, blue, alpha order GL takes, scaled to 0..1. For
// example 0x80FF0000 gives 1, 0, 0 and about 0.502.
void setColour(float out[4], D3DCOLOR colour) {
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float((colour >> 24) & 0xFF) / 255.0f;
}

}  // namespace

void D3D9DeviceState::applyViewport() {
    // GL places a viewport by its bottom edge, so the row depends on the height as well as on Y,
    // and on the target in use: apply it again after either changes.
    glViewport(GLint(viewport.X), GLint(glRow(int(viewport.Y), int(viewport.Height))), GLsizei(viewport.Width),
               GLsizei(viewport.Height));
    glDepthRange(viewport.MinZ, viewport.MaxZ);
}

void D3D9DeviceState::applyRenderStates() {
    const DWORD* rs = renderStates;
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        // Both entry points must be present, since separate factors with a shared equation would
        // be half a state. Otherwise the colour factors and operation also serve for alpha.
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE] && blendFuncSeparate && blendEquationSeparate) {
            blendFuncSeparate(glBlendFactor(rs[D3DRS_SRCBLEND]), glBlendFactor(rs[D3DRS_DESTBLEND]),
                              glBlendFactor(rs[D3DRS_SRCBLENDALPHA]), glBlendFactor(rs[D3DRS_DESTBLENDALPHA]));
            blendEquationSeparate(glBlendOperation(rs[D3DRS_BLENDOP]), glBlendOperation(rs[D3DRS_BLENDOPALPHA]));
        } else {
            glBlendFunc(glBlendFactor(rs[D3DRS_SRCBLEND]), glBlendFactor(rs[D3DRS_DESTBLEND]));
            if (blendEquation)
                blendEquation(glBlendOperation(rs[D3DRS_BLENDOP]));
        }
    } else {
        glDisable(GL_BLEND);
    }
    if (rs[D3DRS_ALPHATESTENABLE]) {
        glEnable(GL_ALPHA_TEST);
        // Direct3D's reference is a byte and GL's a fraction, so 128 becomes about 0.502. Bits
        // above the low byte are dropped.
        glAlphaFunc(glCompare(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    // A device made without an automatic depth buffer never tests depth, whatever D3DRS_ZENABLE
    // says. With the test off GL writes no depth either, even if the mask below is open.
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
    // The culled side is GL_BACK in both modes; what changes is which winding counts as front.
    // D3DCULL_CW removes clockwise faces, so counter-clockwise is front on the back buffer, and
    // clockwise on a flipped texture target, where those same faces have turned over.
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
    // Set even when the stencil test is off, because a stencil clear leaves GL's mask fully open.
    // The depth and colour masks are likewise set on each pass through here, which undoes what a
    // clear did to them.
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    if (rs[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
}

// Brings GL's texture units in line with the stages while skipping unit and environment calls that
// would change nothing. The cache it relies on is correct only while no other code changes those
// settings; forgetTextureUnitState makes the next pass send them again.
void D3D9DeviceState::applyStages() {
    bool enabled = true;
    // Records the unit it selects, so a repeated choice costs no GL call. After the cache is
    // forgotten activeUnit is -1, which matches no stage and forces the first call.
    auto selectUnit = [this](int stage) {
        if (activeTexture && activeUnit != stage) {
            activeTexture(GL_TEXTURE0 + GLenum(stage));
            activeUnit = stage;
        }
    };
    for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
        const DWORD* s = stageStates[stage];
        // Without glActiveTexture there is no way to reach the second unit, so stage 0 is handled
        // alone on the unit GL already has.
        if (!activeTexture && stage > 0)
            break;
        // The flag is never raised again within the loop: the first disabled stage ends the chain,
        // and later stages are switched off even if they have operations and textures of their
        // own.
        if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            enabled = false;
        IDirect3DTexture9* texture = textures[stage];
        // A stage without a texture passes the colour on unchanged, as if its texture were white.
        if (!enabled || !texture) {
            // Unknown (-1) counts as different from off, so the first pass after the cache is
            // forgotten does send the disable.
            if (unitTexturing[stage] != 0) {
                selectUnit(stage);
                glDisable(GL_TEXTURE_2D);
                unitTexturing[stage] = 0;
            }
            continue;
        }
        selectUnit(stage);
        if (unitTexturing[stage] != 1) {
            glEnable(GL_TEXTURE_2D);
            unitTexturing[stage] = 1;
        }
        // The texture must be bound before the parameters below are set: in GL wrapping and
        // filtering belong to the texture object, whereas Direct3D keeps them with the sampler
        // stage. They are therefore sent again for whichever texture the stage now holds.
        glBindTexture(GL_TEXTURE_2D, texture->glName());
        const DWORD* sampler = samplerStates[stage];
        auto wrap = [](DWORD address) {
            return GLint(address == D3DTADDRESS_CLAMP    ? GL_CLAMP_TO_EDGE
                         : address == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                                                         : GL_REPEAT);
        };
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(sampler[D3DSAMP_ADDRESSU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(sampler[D3DSAMP_ADDRESSV]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        sampler[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        sampler[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);

        // The environment belongs to the active unit, so this must stay after selectUnit. A
        // changed texture factor alone is enough to send the whole environment again, even when no
        // argument uses it.
        AppliedCombine& applied = appliedCombine[stage];
        const AppliedCombine wanted{true,
                                    renderStates[D3DRS_TEXTUREFACTOR],
                                    {s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2]},
                                    {s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1], s[D3DTSS_ALPHAARG2]}};
        if (applied.valid && applied.factor == wanted.factor &&
            std::equal(applied.colour, applied.colour + 3, wanted.colour) &&
            std::equal(applied.alpha, applied.alpha + 3, wanted.alpha))
            continue;
        applied = wanted;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        float factor[4];
        setColour(factor, renderStates[D3DRS_TEXTUREFACTOR]);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        // Sets up one half of the combiner, colour or alpha; the caller passes the GL names for
        // that half. The operand value makes the colour half read the sources' colours and the
        // alpha half their alphas.
        auto combine = [&](DWORD op, DWORD arg1, DWORD arg2, GLenum combineName, GLenum source0, GLenum source1,
                           GLenum operand0, GLenum operand1, GLenum operandValue) {
            switch (op) {
            case D3DTOP_SELECTARG2:
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
                // GL_REPLACE reads source 0 alone, so the second argument has to go into the first
                // slot.
                glTexEnvi(GL_TEXTURE_ENV, source0, GLint(glArgument(arg2, stage)));
                break;
            case D3DTOP_MODULATE:
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_MODULATE);
                glTexEnvi(GL_TEXTURE_ENV, source0, GLint(glArgument(arg1, stage)));
                glTexEnvi(GL_TEXTURE_ENV, source1, GLint(glArgument(arg2, stage)));
                break;
            // Only the alpha half gets here, because a disabled colour operation has already left
            // the loop body. The incoming alpha passes through unchanged.
            case D3DTOP_DISABLE:
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
                glTexEnvi(GL_TEXTURE_ENV, source0, stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS);
                break;
            default:  // select argument 1
                glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
                glTexEnvi(GL_TEXTURE_ENV, source0, GLint(glArgument(arg1, stage)));
                break;
            }
            glTexEnvi(GL_TEXTURE_ENV, operand0, GLint(operandValue));
            glTexEnvi(GL_TEXTURE_ENV, operand1, GLint(operandValue));
        };
        combine(s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2], GL_COMBINE_RGB, GL_SRC0_RGB, GL_SRC1_RGB,
                GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_SRC_COLOR);
        combine(s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1], s[D3DTSS_ALPHAARG2], GL_COMBINE_ALPHA, GL_SRC0_ALPHA,
                GL_SRC1_ALPHA, GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    }
    // Leaves unit 0 active whichever stage was handled last.
    selectUnit(0);
}

// Must run before the draw loads its own model-view matrix, because setting the lights replaces
// that matrix with the view alone.
void D3D9DeviceState::applyLights() {
    if (!renderStates[D3DRS_LIGHTING]) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        return;
    }
    glEnable(GL_LIGHTING);
    float ambient[4];
    setColour(ambient, renderStates[D3DRS_AMBIENT]);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const float* d = &material.Diffuse.r;
    const float* a = &material.Ambient.r;
    const float* sp = &material.Specular.r;
    const float* e = &material.Emissive.r;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sp);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
    // GL rejects a shininess outside 0..128 with an error and keeps the old one, so a larger power
    // is held at 128.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.Power, 0.0f, 128.0f));
    if (renderStates[D3DRS_COLORVERTEX] && (fvf & D3DFVF_DIFFUSE)) {
        // Chosen before the enable: once enabled, GL copies the current colour into whichever
        // material property is selected at that time, and its initial choice includes ambient too.
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    // Lights are given in world space: set them with the view as the model-view matrix.
    glMatrixMode(GL_MODELVIEW);
    // Direct3D's row-vector matrices stored by rows have the same memory layout as GL's
    // column-vector matrices stored by columns, so they load without a transpose.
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
            // Direct3D gives the direction the light travels and GL wants the vector towards the
            // light. A light shining straight down, (0, -1, 0), becomes (0, 1, 0); the fourth
            // value 0 marks it as infinitely far away.
            position[0] = -light.Direction.x;
            position[1] = -light.Direction.y;
            position[2] = -light.Direction.z;
            position[3] = 0.0f;
        } else {
            position[0] = light.Position.x;
            position[1] = light.Position.y;
            position[2] = light.Position.z;
            position[3] = 1.0f;
        }
        glLightfv(id, GL_POSITION, position);
        glLightf(id, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        glLightf(id, GL_LINEAR_ATTENUATION, light.Attenuation1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    }
}

HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                                DWORD stencil) {
    D3D9DeviceState* s = m_state;
    if (!s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    // Comes after the thread check, since these fields have no lock and belong to the device
    // thread.
    s->forgetTextureUnitState();
    // Refuses the whole call, so a colour clear asked for in the same flags does not happen
    // either.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !s->parameters.EnableAutoDepthStencil)
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        setColour(c, colour);
        glClearColor(c[0], c[1], c[2], c[3]);
        // GL's clears obey the write masks, while Direct3D's Clear ignores the render states
        // behind them. Without opening the mask, a channel switched off for drawing would keep its
        // old content; depth and stencil below need the same.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask)
        return D3D_OK;
    // A clear covers the viewport, or the given rectangles inside it.
    s->bindTarget();
    const D3DVIEWPORT9& v = s->viewport;
    // glClear ignores the viewport, so the scissor box is what limits the area.
    glEnable(GL_SCISSOR_TEST);
    // Cuts the area down to the viewport. With a viewport from x 100 to 300, a rectangle from 80
    // to 150 clears 100 to 150. One wholly outside ends with x2 <= x1 and is skipped, which also
    // keeps negative sizes away from glScissor.
    auto clearArea = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, LONG(v.X));
        y1 = std::max<LONG>(y1, LONG(v.Y));
        x2 = std::min<LONG>(x2, LONG(v.X + v.Width));
        y2 = std::min<LONG>(y2, LONG(v.Y + v.Height));
        if (x2 <= x1 || y2 <= y1)
            return;
        glScissor(x1, s->glRow(y1, y2 - y1), x2 - x1, y2 - y1);
        glClear(mask);
    };
    // A count without rectangles is treated like no count: the whole viewport is cleared.
    if (count > 0 && rects) {
        for (DWORD i = 0; i < count; ++i)
            clearArea(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    } else {
        clearArea(LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height));
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                          UINT stride) {
    D3D9DeviceState* s = m_state;
    if (!vertices || !s->onDeviceThread())
        return D3DERR_INVALIDCALL;
    // Nothing to draw is a success, but a null vertex pointer has already been refused, even for
    // zero primitives.
    if (primitiveCount == 0)
        return D3D_OK;
    GLenum mode;
    UINT vertexCount;
    // Lists use fresh vertices for each primitive, while strips and fans share them: two triangles
    // take 6 vertices as a list and 4 as a strip or fan.
    switch (type) {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        vertexCount = primitiveCount;
        break;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        vertexCount = primitiveCount * 2;
        break;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        vertexCount = primitiveCount + 1;
        break;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        vertexCount = primitiveCount * 3;
        break;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        vertexCount = primitiveCount + 2;
        break;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        vertexCount = primitiveCount + 2;
        break;
    default: return D3DERR_INVALIDCALL;
    }
    const DWORD fvf = s->fvf;
    const bool pretransformed = (fvf & D3DFVF_XYZRHW) != 0;
    if (!pretransformed && !(fvf & D3DFVF_XYZ))
        return D3DERR_INVALIDCALL;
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
    // Specular colour is stepped over so that the texture coordinates after it are found at the
    // right place.
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    textureOffset = offset;
    // The number of coordinate sets sits in bits 8 to 11 of the format; each is taken as two
    // floats, 8 bytes.
    const int coordinateSets = int((fvf >> 8) & 0xF);
    offset += UINT(coordinateSets) * 8;
    if (stride < offset)
        return D3DERR_INVALIDCALL;

    // The checks are all done by now, so a refused call leaves GL and the draw counter untouched.
    s->bindTarget();
    ++s->stateCounters.draws;
    s->applyRenderStates();
    s->applyStages();
    // Pretransformed vertices carry their final colour, so lighting must be off whatever
    // D3DRS_LIGHTING says.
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
        // These coordinates count from the target's corner, not the viewport's, so GL's viewport
        // spans the whole target and the scissor box does the clipping.
        glViewport(0, 0, w, h);
        glDepthRange(0.0, 1.0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(v.X), GLint(s->glRow(int(v.Y), int(v.Height))), GLsizei(v.Width), GLsizei(v.Height));
        D3DXMatrixIdentity(&projection);
        // Maps pixels to GL's -1..1. On a 640 x 480 back buffer, x = 0 lands at window position
        // 0.5, the centre of the first column, and y = 0 at about 479.504, just above the top
        // row's centre at 479.5. Depth z becomes 2z - 1, which the 0..1 depth range turns back
        // into z.
        projection._11 = 2.0f / float(w);
        projection._22 = (flipped ? 2.0f : -2.0f) / float(h);
        projection._33 = 2.0f;
        projection._41 = 1.0f / float(w) - 1.0f;
        projection._42 =
            flipped ? 2.0f * PIXEL_CENTRE_SHIFT / float(h) - 1.0f : 1.0f - 2.0f * PIXEL_CENTRE_SHIFT / float(h);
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
        fix._41 = 1.0f / float(v.Width);
        fix._42 = (flipped ? 2.0f : -2.0f) * PIXEL_CENTRE_SHIFT / float(v.Height);
        if (flipped)
            fix._22 = -1.0f;
        // With row vectors the right-hand matrix acts last, so the fix works on clip coordinates.
        // Its offsets are multiplied by w there and become constant shifts after the perspective
        // divide, the same for near and far points.
        projection = s->projection * fix;
        modelView = s->world * s->view;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&modelView.m[0][0]);

    if (s->useProgram) {
        // Without a shader this selects program 0, which returns GL to the fixed functions set up
        // above.
        const GLuint program = s->pixelShader ? s->pixelShader->program() : 0;
        s->useProgram(program);
        if (program && s->getUniformLocation && s->uniform4fv) {
            const GLint location = s->getUniformLocation(program, "c");
            // Uniforms are stored in each GL program but Direct3D's constants in the device, so
            // they are sent on each draw, after the program is in use. A program that does not use
            // them reports -1.
            if (location >= 0)
                s->uniform4fv(location, D3D9_PIXEL_SHADER_CONSTANTS, &s->shaderConstants[0][0]);
        }
    }

    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    // The pointers lead into the caller's memory, which glDrawArrays reads before it returns.
    // Three floats are taken in both layouts; for pretransformed vertices the fourth is passed
    // over and GL uses w = 1, so no divide moves the pixel position.
    glVertexPointer(3, GL_FLOAT, GLsizei(stride), bytes);
    if (fvf & D3DFVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride), bytes + normalOffset);
    }
    if (fvf & D3DFVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        // A D3DCOLOR lies in little-endian memory as blue, green, red, alpha, which GL_BGRA reads
        // without reordering the caller's data.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), bytes + diffuseOffset);
    } else {
        // Vertices without a colour count as white. It has to be set again because drawing from a
        // colour array leaves GL's current colour undefined.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    for (int stage = 0; stage < D3D9_TEXTURE_STAGES; ++stage) {
        if (s->clientActiveTexture)
            s->clientActiveTexture(GL_TEXTURE0 + GLenum(stage));
        else if (stage > 0)
            break;
        // The low 16 bits name the coordinate set, so two stages may share one. Set 1 starts 8
        // bytes after textureOffset; a set the vertices lack leaves the array off for that unit.
        const int set = int(s->stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        if (set < coordinateSets) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), bytes + textureOffset + UINT(set) * 8);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glDrawArrays(mode, 0, GLsizei(vertexCount));
    // Runs downwards so that client unit 0 is the one left selected. Without clientActiveTexture
    // the loop skips on to stage 0 instead of stopping, so its array is still disabled.
    for (int stage = D3D9_TEXTURE_STAGES - 1; stage >= 0; --stage) {
        if (s->clientActiveTexture)
            s->clientActiveTexture(GL_TEXTURE0 + GLenum(stage));
        else if (stage > 0)
            continue;
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Arrays left enabled would make a later draw with fewer fields read through stale pointers.
    // Disabling one that was never enabled does nothing.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (pretransformed)
        glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}
