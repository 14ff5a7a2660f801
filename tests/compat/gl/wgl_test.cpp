// The WGL stand-in on its own: contexts, the pixel format it offers, pixel buffers drawn into
// through their own context and bound to a texture, over the Direct3D 9 stand-in's OpenGL
// context on the offscreen driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/gl/GLExtensions.h"
#include "compat/gl/WGL.h"

namespace {

// Exercises pixel formats and pixel buffers against a live context. For each test the fixture
// registers a window class, makes a window, creates a windowed 64x32 device on it and loads the
// entry points; from then on wglGetCurrentDC and wglGetCurrentContext give the window's own pair.
// One test asks for formats, while the other takes a single buffer through its life: create, draw,
// bind as a texture, lose and destroy. That second test depends on which context is current, so it
// keeps the window's pair in order to switch back to it.
LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Names and values alternate, and a zero in a name's place ends the list. The 0 after
// WGL_DOUBLE_BUFFER_ARB is a value, so an entry added or removed without its partner would shift
// the pairs and end the list early.
const int kFormat[] = {WGL_SUPPORT_OPENGL_ARB,
                       1,
                       WGL_DRAW_TO_PBUFFER_ARB,
                       1,
                       WGL_BIND_TO_TEXTURE_RGBA_ARB,
                       1,
                       WGL_DOUBLE_BUFFER_ARB,
                       0,
                       WGL_PIXEL_TYPE_ARB,
                       WGL_TYPE_RGBA_ARB,
                       WGL_RED_BITS_ARB,
                       8,
                       WGL_ALPHA_BITS_ARB,
                       8,
                       WGL_DEPTH_BITS_ARB,
                       16,
                       0};
// The first of the two closing zeros is the value of WGL_MIPMAP_TEXTURE_ARB and the second ends
// the list. Format and target match the RGBA GL_TEXTURE_2D texture the buffer is bound to later.
const int kBuffer[] = {WGL_TEXTURE_FORMAT_ARB,
                       WGL_TEXTURE_RGBA_ARB,
                       WGL_TEXTURE_TARGET_ARB,
                       WGL_TEXTURE_2D_ARB,
                       WGL_MIPMAP_TEXTURE_ARB,
                       0,
                       0};

class WglTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &procedure;
        windowClass.lpszClassName = u"wgl test";
        // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still
        // runs, so the device and d3d pointers may be null there.
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        window = CreateWindowExW(0, u"wgl test", u"t", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 32;
        p.Windowed = TRUE;
        p.hDeviceWindow = window;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, 0, &p, &device), D3D_OK);
        // This comes after CreateDevice because the OpenGL context belongs to the device.
        ASSERT_TRUE(compat::gl::loadEntryPoints());
    }
    // Teardown runs in reverse order of creation: device, interface, window, class. A window class
    // cannot be unregistered while a window of it still exists.
    void TearDown() override {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        DestroyWindow(window);
        UnregisterClassW(u"wgl test", nullptr);
    }
    // Returns the one matching format, or 0 for no match. The call itself must succeed either way,
    // so "nothing fits" shows in count and not in the return value.
    int chooseFormat(const int* attributes) {
        int format = 0;
        UINT count = 0;
        EXPECT_TRUE(wglChoosePixelFormatARB(wglGetCurrentDC(), attributes, nullptr, 1, &format, &count));
        return count == 1 ? format : 0;
    }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

}  // namespace

TEST_F(WglTest, OffersOneSingleBufferedRgbaFormat) {
    EXPECT_NE(chooseFormat(kFormat), 0);
    const int doubleBuffered[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1, 0};
    const int wideColour[] = {WGL_RED_BITS_ARB, 16, 0};
    const int unknown[] = {0x7FFF, 1, 0};
    for (const int* attributes : {doubleBuffered, wideColour, unknown})
        EXPECT_EQ(chooseFormat(attributes), 0);
    // Starts at a non-zero value so that the check below proves the failing call wrote 0.
    UINT count = 5;
    int format = 0;
    EXPECT_FALSE(wglChoosePixelFormatARB(nullptr, kFormat, nullptr, 1, &format, &count));
    EXPECT_EQ(count, 0u);
}

TEST_F(WglTest, PixelBufferDrawsThroughItsContextAndBindsToATexture) {
    HDC windowDc = wglGetCurrentDC();
    HGLRC windowRc = wglGetCurrentContext();
    ASSERT_NE(windowDc, nullptr);
    ASSERT_NE(windowRc, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), windowRc);     // the same handle each time
    EXPECT_EQ(wglCreateContext(windowDc), nullptr);  // only pixel buffers get new contexts

    const int format = chooseFormat(kFormat);
    const int mipmapped[] = {WGL_MIPMAP_TEXTURE_ARB, 1, 0};
    // Three refusals, each with one bad argument: a mipmapped texture, format 0, and a width of 1
    // << 20 = 1048576.
    EXPECT_EQ(wglCreatePbufferARB(windowDc, format, 16, 8, mipmapped), nullptr);
    EXPECT_EQ(wglCreatePbufferARB(windowDc, 0, 16, 8, kBuffer), nullptr);
    EXPECT_EQ(wglCreatePbufferARB(windowDc, format, 1 << 20, 8, kBuffer), nullptr);

    // Buffers are counted relative to this value, so the test does not need the count to start at
    // zero.
    const int before = compat::gl::livePixelBuffers();
    HPBUFFERARB buffer = wglCreatePbufferARB(windowDc, format, 16, 8, kBuffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(compat::gl::livePixelBuffers(), before + 1);
    int value = 0;
    EXPECT_TRUE(wglQueryPbufferARB(buffer, WGL_PBUFFER_WIDTH_ARB, &value));
    EXPECT_EQ(value, 16);
    EXPECT_TRUE(wglQueryPbufferARB(buffer, WGL_PBUFFER_HEIGHT_ARB, &value));
    EXPECT_EQ(value, 8);
    EXPECT_TRUE(wglQueryPbufferARB(buffer, WGL_PBUFFER_LOST_ARB, &value));
    EXPECT_EQ(value, 0);

    HDC bufferDc = wglGetPbufferDCARB(buffer);
    HGLRC bufferRc = wglCreateContext(bufferDc);
    ASSERT_NE(bufferRc, nullptr);
    EXPECT_TRUE(wglShareLists(windowRc, bufferRc));
    ASSERT_TRUE(wglMakeCurrent(bufferDc, bufferRc));
    EXPECT_EQ(wglGetCurrentContext(), bufferRc);
    EXPECT_EQ(wglGetCurrentDC(), bufferDc);
    // glClear is limited by the scissor rectangle, so the test is turned off to make the red reach
    // the last pixel too.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Back to the window's context, because the texture below is made and read there and not in
    // the buffer's context.
    ASSERT_TRUE(wglMakeCurrent(windowDc, windowRc));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Storage is allocated without any picture, so the red read back below has to come from the
    // buffer.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_FALSE(wglBindTexImageARB(buffer, 0));
    ASSERT_TRUE(wglBindTexImageARB(buffer, WGL_FRONT_LEFT_ARB));
    std::vector<std::uint8_t> pixels(16 * 8 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // There are 16 * 8 * 4 = 512 bytes; index 0 is the red of the first pixel and 512 - 4 = 508
    // the red of the last.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[pixels.size() - 4], 255);
    EXPECT_TRUE(wglReleaseTexImageARB(buffer, WGL_FRONT_LEFT_ARB));
    glDeleteTextures(1, &texture);

    compat::gl::losePixelBuffers();
    // A lost buffer is still a valid handle: the query succeeds and reports 1, and the DC release
    // and destroy below still work.
    EXPECT_TRUE(wglQueryPbufferARB(buffer, WGL_PBUFFER_LOST_ARB, &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(wglReleasePbufferDCARB(buffer, bufferDc), 1);
    EXPECT_TRUE(wglDestroyPbufferARB(buffer));
    EXPECT_FALSE(wglDestroyPbufferARB(buffer));        // gone: not a buffer any more
    EXPECT_FALSE(wglMakeCurrent(bufferDc, bufferRc));  // its buffer is gone
    // Destroying the buffer does not delete its context, which needs a call of its own.
    EXPECT_TRUE(wglDeleteContext(bufferRc));
    EXPECT_EQ(compat::gl::livePixelBuffers(), before);
}
