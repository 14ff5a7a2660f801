// Set-up shared by the drawing benchmarks: scratch files, disc pictures, the offscreen game
// window and the quad record used to draw the same quads straight through the sprite batch.
// Only set-up lives here; each benchmark keeps its own timed loops.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"

class VyTexture;

namespace bench {

// Writes the bytes to the file, or ends the run.
inline void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// An uncompressed 32-bit TGA, top row first: a disc of the colour on a clear square.
inline std::string discTga(int size, std::uint32_t colour) {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(size & 0xFF);
    file[13] = char(size >> 8);
    file[14] = char(size & 0xFF);
    file[15] = char(size >> 8);
    file[16] = 32;
    file[17] = 0x28;
    const float r = float(size) / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) + 0.5f - r, dy = float(y) + 0.5f - r;
            const bool inside = dx * dx + dy * dy <= r * r;
            file += char(colour & 0xFF);
            file += char((colour >> 8) & 0xFF);
            file += char((colour >> 16) & 0xFF);
            file += char(inside ? 0xFF : 0x00);
        }
    }
    return file;
}

// An uncompressed 32-bit TGA, top row first: a square of one BGRA pixel (4 bytes) repeated.
inline std::string squareTga(int size, const char* bgra) {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(size);
    file[14] = char(size);
    file[16] = 32;
    file[17] = 0x28;
    for (int i = 0; i < size * size; ++i)
        file += std::string(bgra, 4);
    return file;
}

// Makes a fresh folder from the mkdtemp pattern (ending in XXXXXX) and works in it. The folder
// is removed, with what the benchmark left in it, when the program exits.
inline void enterScratchFolder(const char* pattern) {
    static std::string folder;
    if (!folder.empty())
        std::abort();  // one scratch folder per program
    folder = pattern;
    if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0)
        std::abort();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

// Starts the system services and opens the windowed game window, frame rate unlimited.
inline KWindowD3D9* openGameWindow(int width, int height, const char* title) {
    initSystemServices();
    createFallbackArchive();
    auto* window = new KWindowD3D9;
    window->setWindowedSize(width, height);
    if (!window->createGameWindow(width, height, 32, true, title))
        std::abort();
    window->setMaxFrameRate(0);
    return window;
}

// Builds font 1 (DejaVu Sans, 18 pixels) in the working folder with the font tool at `fontgen`,
// as the engine's fonts read it: data/texts/font_1.ktext and fonts.cfg. False when the tool fails.
inline bool makeSansFont(const char* fontgen) {
    const std::string font =
        std::string(fontgen) + " /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 18 data/texts/font_1_0 >/dev/null";
    std::filesystem::create_directories("data/texts");
    if (std::system(font.c_str()) != 0)
        return false;
    std::filesystem::rename("data/texts/font_1_0.ktext", "data/texts/font_1.ktext");
    writeFile("data/texts/fonts.cfg", "Sans=18");
    return true;
}

// Makes the engine the scenes draw through: a resource manager that does not wait for the game
// window, and the sprite batch, created, as the engine's.
inline void startDrawingEngine(std::unique_ptr<VyResourceManager>& manager, std::unique_ptr<VyEngine>& engine,
                               VySpriteBatch& sprites) {
    VyResourceSettings settings;
    settings.useGameWindow = false;
    manager = std::make_unique<VyResourceManager>(settings);
    engine = std::make_unique<VyEngine>();
    engine->resourceManager = manager.get();
    sprites.createSpriteBatch();
    engine->spriteBatch = &sprites;
}

// One quad as a scene hands it to the sprite batch, to draw again straight through the batch.
struct BatchedQuad {
    VyTexture* texture;
    float colour[4];
    float source[8];
    float destination[8];
};

}  // namespace bench
