// Small stand-in for the WGL calls of the OpenGL renderer twin: the current device and
// rendering contexts, and pixel buffers that can be drawn into and bound as textures. It runs
// over the SDL2 OpenGL context current on the calling thread: a pixel buffer is a framebuffer
// object of that context (no second window, no pixel-buffer extension needed), its rendering
// context is that context drawing into the framebuffer object, and binding it to a texture
// copies its content into the texture bound to its texture target. Main thread only.
// Values are our own.
#pragma once

#include "compat/win32/Win32.h"

using HDC = struct HDC__*;
using HGLRC = struct HGLRC__*;
using HPBUFFERARB = struct HPBUFFERARB__*;

// Pixel-format attributes (wglChoosePixelFormatARB).
constexpr int WGL_DRAW_TO_PBUFFER_ARB = 0x7001;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x7002;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x7003;
constexpr int WGL_PIXEL_TYPE_ARB = 0x7004;
constexpr int WGL_RED_BITS_ARB = 0x7005;
constexpr int WGL_GREEN_BITS_ARB = 0x7006;
constexpr int WGL_BLUE_BITS_ARB = 0x7007;
constexpr int WGL_ALPHA_BITS_ARB = 0x7008;
constexpr int WGL_DEPTH_BITS_ARB = 0x7009;
constexpr int WGL_BIND_TO_TEXTURE_RGBA_ARB = 0x700A;
constexpr int WGL_BIND_TO_TEXTURE_RECTANGLE_RGBA_NV = 0x700B;
constexpr int WGL_TYPE_RGBA_ARB = 0x7010;
// Pixel-buffer attributes (wglCreatePbufferARB, wglQueryPbufferARB).
constexpr int WGL_TEXTURE_FORMAT_ARB = 0x7020;
constexpr int WGL_TEXTURE_TARGET_ARB = 0x7021;
constexpr int WGL_MIPMAP_TEXTURE_ARB = 0x7022;
constexpr int WGL_PBUFFER_WIDTH_ARB = 0x7023;
constexpr int WGL_PBUFFER_HEIGHT_ARB = 0x7024;
constexpr int WGL_PBUFFER_LOST_ARB = 0x7025;
constexpr int WGL_TEXTURE_RGB_ARB = 0x7030;
constexpr int WGL_TEXTURE_RGBA_ARB = 0x7031;
constexpr int WGL_TEXTURE_2D_ARB = 0x7032;
constexpr int WGL_TEXTURE_RECTANGLE_NV = 0x7033;
constexpr int WGL_NO_TEXTURE_ARB = 0x7034;
// Buffers of wglBindTexImageARB and wglReleaseTexImageARB.
constexpr int WGL_FRONT_LEFT_ARB = 0x7040;

// The window drawn into now and its context (none when no context is current).
HDC wglGetCurrentDC();
HGLRC wglGetCurrentContext();
// Makes the context current for drawing into the device context's surface (a window or a
// pixel buffer).
BOOL wglMakeCurrent(HDC deviceContext, HGLRC context);
// A rendering context for a pixel buffer's device context (none for anything else).
HGLRC wglCreateContext(HDC deviceContext);
BOOL wglDeleteContext(HGLRC context);
// Pixel buffers live in the context they were made in: names are always shared.
BOOL wglShareLists(HGLRC first, HGLRC second);

// Attributes are 0-terminated (name, value) pairs. One format is offered for pixel buffers:
// 8-bit RGBA or RGB, no depth or 16-bit (24 at most asked) depth, single buffered.
BOOL wglChoosePixelFormatARB(HDC deviceContext, const int* intAttributes, const float* floatAttributes, UINT maxFormats,
                             int* formats, UINT* formatCount);
HPBUFFERARB wglCreatePbufferARB(HDC deviceContext, int pixelFormat, int width, int height, const int* attributes);
HDC wglGetPbufferDCARB(HPBUFFERARB buffer);
int wglReleasePbufferDCARB(HPBUFFERARB buffer, HDC deviceContext);
BOOL wglDestroyPbufferARB(HPBUFFERARB buffer);
BOOL wglQueryPbufferARB(HPBUFFERARB buffer, int attribute, int* value);
// Puts the buffer's content into the texture bound to the buffer's texture target.
BOOL wglBindTexImageARB(HPBUFFERARB buffer, int whichBuffer);
BOOL wglReleaseTexImageARB(HPBUFFERARB buffer, int whichBuffer);

namespace compat::gl {

// Test hook: every pixel buffer alive now reports itself lost (as after a display change).
void losePixelBuffers();
// Pixel buffers alive now.
int livePixelBuffers();

}  // namespace compat::gl
