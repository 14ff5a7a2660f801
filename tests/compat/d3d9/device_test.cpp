// The Direct3D 9 stand-in on its own: the Direct3D object's answers and the device's
// render states, drawn on the offscreen driver and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3DX.h"

namespace {

// Registering a window class needs a procedure; these windows have no behaviour of their own, so
// messages get the default handling.
LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The field order must match the vertex format set in makeDevice, D3DFVF_XYZRHW | D3DFVF_DIFFUSE:
// four floats of already transformed position, then the packed colour. rect passes the struct's
// size as the stride, so an added field would need a matching format flag.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// Gives a test a 64 by 32 popup window, the Direct3D object and a device cleared to black.
// Creation is split into makeWindow and makeDevice so that a derived fixture can question the
// adapter between the two steps. rect draws and read fetches the result, so tests compare real
// pixels.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        makeWindow();
        makeDevice();
    }
    void makeWindow() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &procedure;
        windowClass.lpszClassName = u"device test";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        window = CreateWindowExW(0, u"device test", u"t", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void makeDevice() {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 32;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.hDeviceWindow = window;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                    &device),
                  D3D_OK);
        // The vertices arrive in screen space with their own colours, so lighting has nothing to
        // add, and without culling the winding of a strip cannot make it vanish.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // Tests count on this starting state: untouched pixels read back as 0, depth is at its
        // farthest and the stencil holds 0.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when either pointer may still be
        // null. The device goes before the object that created it, and both go before the window
        // they used.
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        DestroyWindow(window);
        UnregisterClassW(u"device test", nullptr);
    }

    // Screen-pixel rectangle [x1, x2) x [y1, y2).
    void rect(int x1, int y1, int x2, int y2, D3DCOLOR colour) {
        // Direct3D 9 puts pixel centres at whole coordinates, so edges are moved back by half a
        // pixel to fall between centres. For example, x1 = 4 and x2 = 12 become 3.5 and 11.5,
        // which covers the centres 4 to 11 and leaves 12 out.
        const float l = float(x1) - 0.5f, t = float(y1) - 0.5f, r = float(x2) - 0.5f, b = float(y2) - 0.5f;
        // Strip order is top left, top right, bottom left, bottom right, so the two triangles
        // share the diagonal. Depth is 0 and rhw is 1, which means no perspective.
        const Vertex v[4] = {{l, t, 0, 1, colour}, {r, t, 0, 1, colour}, {l, b, 0, 1, colour}, {r, b, 0, 1, colour}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    }

    // The back buffer in its own layout (alpha, red, green, blue from the top byte).
    std::vector<std::uint32_t> read() {
        // GetRenderTargetData copies the back buffer into a system memory surface that can be
        // locked. The copy has to match the back buffer in size and format, so the 64, 32 and
        // D3DFMT_X8R8G8B8 here must change together with makeDevice.
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        IDirect3DTexture9* copy = nullptr;
        EXPECT_EQ(device->CreateTexture(64, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        copy->GetSurfaceLevel(0, &surface);
        EXPECT_EQ(device->GetRenderTargetData(back, surface), D3D_OK);
        D3DLOCKED_RECT locked{};
        surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < 32; ++y) {
            // Pitch is the distance between rows in bytes and may exceed 64 * 4, so the row
            // address is worked out on a byte pointer before it is read as pixels.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                     y * locked.Pitch);
            // The top byte of an X8R8G8B8 pixel has no defined meaning and is masked off. The
            // result is tightly packed: pixel (x, y) is at y * 64 + x, whatever the pitch was.
            for (int x = 0; x < 64; ++x)
                out.push_back(row[x] & 0xFFFFFFu);
        }
        // GetBackBuffer and GetSurfaceLevel each hand out a reference, so the two surfaces are
        // released here as well as the texture.
        surface->UnlockRect();
        surface->Release();
        copy->Release();
        back->Release();
        return out;
    }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

}  // namespace

TEST_F(DeviceTest, DirectThreeDObjectAnswers) {
    // A version number other than D3D_SDK_VERSION is answered with null instead of an object.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);
    ASSERT_GE(d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8), 1u);
    D3DDISPLAYMODE listed{};
    ASSERT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, 0, &listed), D3D_OK);
    EXPECT_GT(listed.Width, 0u);
    EXPECT_GT(listed.Height, 0u);
    // Index 1000 is meant to lie past the end of the mode list. Programs list modes by counting up
    // until the call fails, so the failure matters as much as the successes.
    EXPECT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, 1000, &listed), D3DERR_INVALIDCALL);

    // No 3-byte back buffers.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R8G8B8, D3DFMT_R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
    // The usage decides the answer: a compressed format cannot be drawn into, so DXT5 is refused
    // as a render target where A8R8G8B8 was accepted.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_DXT5),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24S8),
              D3D_OK);
    // Only the depth format differs from the accepted question above; D16 is reported as not
    // available while D24S8 is.
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16),
        D3DERR_NOTAVAILABLE);

    // The adapter's description is the GL renderer string (Mesa's software renderer here).
    D3DADAPTER_IDENTIFIER9 identifier{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier), D3D_OK);
    EXPECT_STRNE(identifier.Description, "");
    // Index 1 is refused, so the default adapter is the one that answers. A null result pointer is
    // reported as an invalid call too.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, nullptr), D3DERR_INVALIDCALL);

    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY, 0u);
    EXPECT_NE(caps.VertexProcessingCaps, 0u);
    // The three values show up below as the largest texture width, the available texture memory
    // and the square-only flag. The override is set through a free function and not on the device,
    // so it has to be cleared again before other code asks for the real limits.
    compat::d3d9::setCapsOverride(256, 1024, 1);
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY, 0u);
    EXPECT_EQ(device->GetAvailableTextureMem(), 1024u);
    compat::d3d9::clearCapsOverride();
    // More than 1024 again shows that clearing the override brings the ordinary answer back.
    EXPECT_GT(device->GetAvailableTextureMem(), 1024u);

    // One device at a time.
    D3DPRESENT_PARAMETERS p{};
    p.hDeviceWindow = window;
    IDirect3DDevice9* second = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &second), D3DERR_NOTAVAILABLE);
}

// The adapter questions a window asks before its device exists: GL answers them through a
// context on that very window, which the device then takes over; no other window is opened.
class AdapterBeforeDeviceTest : public DeviceTest {
protected:
    // Replaces the base SetUp to put adapter questions between the window and the device. The
    // facts are forgotten first so that answers kept from an earlier test cannot hide a probe, and
    // the counter is read beforehand because tests compare its change, not its absolute value.
    void SetUp() override {
        compat::d3d9::forgetAdapterFacts();
        probeWindowsBefore = compat::d3d9::getDeviceCounters().probeWindows;
        makeWindow();
        D3DADAPTER_IDENTIFIER9 identifier{};
        ASSERT_EQ(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier), D3D_OK);
        // Kept as a string because the local identifier ends with SetUp, while the test compares
        // this text with a later answer.
        description = identifier.Description;
        ASSERT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
        makeDevice();
    }
    int probeWindowsBefore = 0;
    std::string description;
    D3DCAPS9 caps{};
};

TEST_F(AdapterBeforeDeviceTest, AnswersOpenNoWindowAndTheDeviceDraws) {
    EXPECT_EQ(compat::d3d9::getDeviceCounters().probeWindows, probeWindowsBefore);
    EXPECT_NE(description, "");
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
    // The device's own context gives the same answers.
    D3DADAPTER_IDENTIFIER9 identifier{};
    // Without this the second query could simply repeat the remembered answer, and the comparison
    // would say nothing about the device's own context.
    compat::d3d9::forgetAdapterFacts();
    ASSERT_EQ(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier), D3D_OK);
    EXPECT_EQ(description, identifier.Description);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().probeWindows, probeWindowsBefore);
    // The context taken over draws into the window's back buffer.
    rect(4, 4, 12, 12, 0xFF00FF00u);
    const auto pixels = read();
    // Pixel (8, 8) lies inside the rectangle from 4 to 12. Pixel (40, 20) lies outside and still
    // has the black of the first clear.
    EXPECT_EQ(pixels[8 * 64 + 8], 0x00FF00u);
    EXPECT_EQ(pixels[20 * 64 + 40], 0u);
}

// Uses no fixture, because the first question must be asked while this test has no window of its
// own. That costs exactly one probe window; the later question, asked with windows open, must not
// add another.
TEST(AdapterProbeTest, WithoutAWindowAHiddenOneServesAndAnotherWindowGetsItsOwnContext) {
    compat::d3d9::forgetAdapterFacts();
    const int before = compat::d3d9::getDeviceCounters().probeWindows;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DADAPTER_IDENTIFIER9 identifier{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier), D3D_OK);
    EXPECT_STRNE(identifier.Description, "");
    EXPECT_EQ(compat::d3d9::getDeviceCounters().probeWindows, before + 1);

    // A probe on one window, then the device on another: the probed context is not used for it.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &procedure;
    windowClass.lpszClassName = u"probe test";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    // Two windows of the same class: the device window is made first and the one to be probed
    // last, so that the question and the device concern different windows.
    HWND deviceWindow =
        CreateWindowExW(0, u"probe test", u"a", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
    HWND probed = CreateWindowExW(0, u"probe test", u"b", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
    compat::d3d9::forgetAdapterFacts();
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(compat::d3d9::getDeviceCounters().probeWindows, before + 1);
    // The probed window is gone before the device is created. A device that still relied on that
    // window's context would have nothing to draw on, so the successful Clear and Present show it
    // has its own.
    DestroyWindow(probed);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = TRUE;
    p.hDeviceWindow = deviceWindow;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, deviceWindow, 0, &p, &device), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->Release();
    d3d->Release();
    DestroyWindow(deviceWindow);
    UnregisterClassW(u"probe test", nullptr);
}

TEST_F(DeviceTest, StencilMasksLaterDrawing) {
    // Mark a rectangle in the stencil buffer without touching the colours.
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // With ALWAYS and REPLACE, each pixel the rectangle covers gets the reference value 1, while
    // the rest keeps the 0 from the clear.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    rect(10, 5, 20, 15, 0xFFFFFFFFu);
    // Then draw everything where the mark is.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The reference is still 1, so EQUAL lets through just the marked pixels, and KEEP leaves the
    // mark as it is. Colour writes had to come back on first, or this pass would show nothing.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    rect(0, 0, 64, 32, 0xFFFF0000u);
    const auto pixels = read();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // The bounds are half open like those of rect: x = 10 is inside and x = 20 is not.
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            ASSERT_EQ(pixels[std::size_t(y) * 64 + std::size_t(x)], inside ? 0xFF0000u : 0u) << x << "," << y;
        }
}

// Draws one small rectangle over grey 0x808080 for each combination of states and compares a pixel
// from its middle.
TEST_F(DeviceTest, BlendAlphaTestAndColourWriteStates) {
    struct Case {
        const char* name;
        DWORD blend, source, destination, alphaTest, colourWrite;
        D3DCOLOR colour;
        std::uint32_t expected;
    };
    // Half over grey: alpha 0x80 is about 0.502, so red is 255 * 0.502 + 128 * 0.498, about 192
    // (0xC0), and green and blue are 128 * 0.498, about 64 (0x40). Additive: green is 0x80 + 0x20
    // = 0xA0. The alpha test needs more than 0x20, so alpha 0x10 leaves the grey. Green only: red
    // and blue stay 0x80.
    const Case cases[] = {
        {"opaque", FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, FALSE, 0xF, 0x80FF0000u, 0xFF0000u},
        {"half over grey", TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FALSE, 0xF, 0x80FF0000u, 0xC04040u},
        {"additive", TRUE, D3DBLEND_ONE, D3DBLEND_ONE, FALSE, 0xF, 0xFF002000u, 0x80A080u},
        {"alpha test drops", FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE, 0xF, 0x10FF0000u, 0x808080u},
        {"green only", FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, FALSE, D3DCOLORWRITEENABLE_GREEN, 0xFF00FF00u, 0x80FF80u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
        // Each case sets the full group of states, even those it does not use, so nothing carries
        // over from the case before.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        device->SetRenderState(D3DRS_SRCBLEND, c.source);
        device->SetRenderState(D3DRS_DESTBLEND, c.destination);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHAREF, 0x20);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, c.colourWrite);
        rect(0, 0, 8, 8, c.colour);
        const auto pixels = read();
        const std::uint32_t p = pixels[3 * 64 + 3];
        // Channels are compared one at a time with a tolerance of 1, since blending may round
        // either way. Comparing whole pixels would turn a difference of one in red into 65536.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((p >> shift) & 0xFF), int((c.expected >> shift) & 0xFF), 1) << shift;
    }
}

TEST_F(DeviceTest, ClearCoversTheViewportOrTheRectangles) {
    // The fields are x, y, width, height and the depth range, so this covers x from 8 to 23 and y
    // from 4 to 11. The checks below take the first and last pixel inside and close neighbours
    // outside.
    const D3DVIEWPORT9 viewport{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // A D3DRECT holds two corners, not a size, and the second one is excluded: (10, 6) turns green
    // while (12, 8) keeps the blue of the clear before.
    const D3DRECT inside{10, 6, 12, 8};
    device->Clear(1, &inside, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    const auto pixels = read();
    EXPECT_EQ(pixels[4 * 64 + 8], 0x0000FFu);
    EXPECT_EQ(pixels[11 * 64 + 23], 0x0000FFu);
    EXPECT_EQ(pixels[3 * 64 + 8], 0u);
    EXPECT_EQ(pixels[12 * 64 + 24], 0u);
    EXPECT_EQ(pixels[6 * 64 + 10], 0x00FF00u);
    EXPECT_EQ(pixels[8 * 64 + 12], 0x0000FFu);
    // Reaches x = 60 + 16 = 76 on a target 64 wide, so it must be refused, not clipped.
    const D3DVIEWPORT9 outside{60, 0, 16, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
}
