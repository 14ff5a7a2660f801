// Shared set-up of the window tests: a 1024 x 768 windowed game window on the offscreen
// video driver, and access to the window's inner state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3DX.h"
#include "platform/window/KDeviceClients.h"
#include "platform/window/KWindowD3D9.h"
#include "tests/support/LogText.h"

// Drives one KWindowD3D9 per test and exposes its inner state. The accessors that return
// references let a test write the field as well as read it; the others hand out copies. WindowTest
// owns the window through a raw pointer: create() fills it, device() and capture() dereference it
// and so need create() first, and TearDown deletes it. The device condition and the log are shared
// by the whole process, so SetUp resets them before each test.
struct KWindowD3D9TestAccess {
    static bool& fullScreen(KWindowD3D9& w) { return w.fullScreen; }
    static bool& aspectCorrection(KWindowD3D9& w) { return w.aspectCorrection; }
    static int& gameWidth(KWindowD3D9& w) { return w.gameWidth; }
    static int& gameHeight(KWindowD3D9& w) { return w.gameHeight; }
    static int windowWidth(KWindowD3D9& w) { return w.windowWidth; }
    static int windowHeight(KWindowD3D9& w) { return w.windowHeight; }
    static bool pillarBoxed(KWindowD3D9& w) { return w.pillarBoxed; }
    static bool skipNextWait(KWindowD3D9& w) { return w.skipNextWait; }
    static int transformDepth(KWindowD3D9& w) { return w.transformDepth; }
    static float pacingCarry(KWindowD3D9& w) { return w.pacingCarry; }
    static std::uint32_t clearColour(KWindowD3D9& w) { return w.clearColour; }
    static D3DPRESENT_PARAMETERS& presentParameters() { return KWindowD3D9::presentParametersRecord(); }
};
using Access = KWindowD3D9TestAccess;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        compat::d3d9::clearCapsOverride();
        compat::d3d9::setDeviceCondition(compat::d3d9::DeviceCondition::Fine);
        clearLogBuffer();
    }
    void TearDown() override {
        // Deleting null does nothing, so a test may delete the window itself, provided it also
        // clears the pointer.
        delete window;
        window = nullptr;
        compat::setManualClock(false);
    }
    // Creates the window; windowed 1024 x 768 unless asked otherwise.
    bool create(bool windowed = true, int width = 1024, int height = 768) {
        // The old pointer is overwritten, so a test that wants a second window deletes the first
        // one before calling this again.
        window = new KWindowD3D9;
        window->setWindowedSize(width, height);
        return window->createGameWindow(width, height, 32, windowed, "Window test");
    }
    IDirect3DDevice9* device() { return window->getDevice(); }

    // Reads the game area of the back buffer; pixels are red in bits 0-7, blue in 16-23.
    std::vector<std::uint32_t> capture(int* width = nullptr, int* height = nullptr) {
        std::uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        EXPECT_TRUE(window->captureGameArea(&pixels, &w, &h));
        // Rows are packed without padding: pixel (x, y) is at y * w + x. The array belongs to the
        // caller, hence the copy and the delete[].
        std::vector<std::uint32_t> out(pixels, pixels + std::size_t(w) * std::size_t(h));
        delete[] pixels;
        if (width)
            *width = w;
        if (height)
            *height = h;
        return out;
    }

    KWindowD3D9* window = nullptr;
};
