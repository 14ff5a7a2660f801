// Reading back the whole screen a booted game draws (bars included), for the tests of the
// full-screen window on the quiet_harbour game (1024 x 768, water over all of it).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "tests/support/EngineHarness.h"

// The whole screen as drawn in the last frame read: red in bits 0-7.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool isBlack(int x, int y) const { return (at(x, y) & 0xFFFFFFu) == 0; }
    // The quay's water, 20 40 80.
    bool isWater(int x, int y) const {
        const std::uint32_t p = at(x, y);
        const int r = int(p & 0xFF), g = int((p >> 8) & 0xFF), b = int((p >> 16) & 0xFF);
        return std::abs(r - 0x20) <= 8 && std::abs(g - 0x40) <= 8 && std::abs(b - 0x80) <= 8;
    }
};

inline Screen lastScreen;

inline void readScreen(EngineHarness& harness) {
    std::uint32_t* pixels = nullptr;
    lastScreen = Screen{};
    if (!harness.window() || !harness.window()->captureGameArea(&pixels, &lastScreen.width, &lastScreen.height, true))
        return;
    lastScreen.pixels.assign(pixels, pixels + std::size_t(lastScreen.width) * std::size_t(lastScreen.height));
    delete[] pixels;
}

// Runs `frames` frames and reads the screen as the last of them is drawn.
inline void runAndReadScreen(EngineHarness& harness, int frames) {
    harness.runFrames(frames - 1);
    harness.onFrameDrawn([&harness] { readScreen(harness); });
    harness.runFrames(1);
    harness.onFrameDrawn(nullptr);
}

inline VyScriptContext* rootScript(VyGame* game) {
    VyContent* content = game && game->engine() ? game->engine()->currentContent : nullptr;
    return content && content->rootScene ? content->rootScene->scriptContext : nullptr;
}
