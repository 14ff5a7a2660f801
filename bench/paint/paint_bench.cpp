// Pictures changed on the CPU, each beside a plain loop doing the same work in the same run:
// - erasing along a stroke with a brush of radius 40 on a 1024 x 768 paintable picture, with its
//   upload each frame, beside a loop that lowers the same alpha bytes and a plain upload of the
//   same pixels (goal: at most 1.3 times the plain time);
// - the brush effect moving over a 512 x 512 element each tick, beside the same alpha cut done
//   by a plain loop (goal: 1.3 times);
// - the rope's 10,000 settling substeps for 20 links (goal: under 5 ms).
// Run headless with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/graphics/KGraphicsFactory.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/pictures/VyPicturePixels.h"
#include "source/core/base/EMath.h"

namespace {

constexpr int PICTURE_WIDTH = 1024;
constexpr int PICTURE_HEIGHT = 768;
constexpr float RADIUS = 40.0f;
constexpr float STRENGTH = 3.0f;
// In plainErase this is the share of the radius that gets full strength: 40 * 0.5 makes a core
// reaching 20 pixels from the centre, and the strength falls linearly to zero over the other 20.
constexpr float HARDNESS = 0.5f;

// The static local runs its initialiser on the first call only, so the benchmarks that ask for a
// window share one and its creation cost falls outside their timed loops. Nothing here deletes it;
// it stays until the process ends.
KWindowD3D9* openWindow() {
    static KWindowD3D9* window = [] {
        setRendererKind(3);
        buildSinCosTables();
        auto* w = new KWindowD3D9;
        w->setWindowedSize(1024, 768);
        if (!w->createGameWindow(1024, 768, 32, true, "bench"))
            std::abort();
        w->setMaxFrameRate(0);
        return w;
    }();
    return window;
}

// Both sides of each comparison start from this same deterministic pattern. The OR forces alpha to
// 255 and the multiplication scatters the colour bits: pixel 0 is 0xFF000000 and pixel 1 is
// 0xFF9E3779.
std::vector<std::uint32_t> picturePixels(int w, int h) {
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
    return pixels;
}

// Where the stroke is at a frame: across the picture and down, row by row.
void strokeAt(int frame, float* x, float* y) {
    // One row takes 1,104 units of travel, so x starts a full radius outside the left edge and the
    // brush leaves on the right before the next row. Frame 157 gives x 1059, y 0; frame 158 wraps
    // to x -38, y 50. Rows are 50 apart, less than the brush's 80 pixel diameter, so neighbouring
    // rows overlap.
    const int across = (frame * 7) % (PICTURE_WIDTH + 80);
    *x = float(across) - 40.0f;
    *y = float(((frame * 7) / (PICTURE_WIDTH + 80) * 50) % PICTURE_HEIGHT);
}

void engineErase(benchmark::State& state) {
    openWindow();
    ESceneElement element;
    element.transform.width.setNumber(float(PICTURE_WIDTH));
    element.transform.height.setNumber(float(PICTURE_HEIGHT));
    // The picture holds a plain pointer to the element, so it is declared after it and destroyed
    // before it.
    VyDrawableImage picture;
    picture.sourceElement = &element;
    VyPixelPicture source{picturePixels(PICTURE_WIDTH, PICTURE_HEIGHT), PICTURE_WIDTH, PICTURE_HEIGHT};
    picture.takePixels(std::move(source));
    int frame = 0;
    // Erased alpha carries over from frame to frame; the picture is not refilled between
    // iterations. plainErase works the same way, so both meet equally worn pixels at a given frame
    // number.
    for (auto _ : state) {
        float x, y;
        strokeAt(frame++, &x, &y);
        picture.erase(x, y, RADIUS, STRENGTH, HARDNESS);
        picture.upload();
    }
    benchmark::DoNotOptimize(picture.alphaTotal);
}
BENCHMARK(engineErase)->Unit(benchmark::kMicrosecond);

void plainErase(benchmark::State& state) {
    openWindow();
    std::vector<std::uint32_t> pixels = picturePixels(PICTURE_WIDTH, PICTURE_HEIGHT);
    KGraphicD3D9 graphic;
    std::uint32_t total = 0;
    int frame = 0;
    for (auto _ : state) {
        float cx, cy;
        strokeAt(frame++, &cx, &cy);
        const float core = RADIUS * HARDNESS, rim = RADIUS - core;
        // Visits the 80 x 80 square around the centre; the distance test below drops its corners.
        // Clipping is done per row and per column because the stroke starts and ends outside the
        // picture.
        for (int dy = -40; dy < 40; ++dy) {
            const int row = int(cy) + dy;
            if (row < 0 || row >= PICTURE_HEIGHT)
                continue;
            for (int dx = -40; dx < 40; ++dx) {
                const int column = int(cx) + dx;
                if (column < 0 || column >= PICTURE_WIDTH)
                    continue;
                const float d = std::sqrt(float(dx * dx + dy * dy));
                if (d > RADIUS)
                    continue;
                // The cast drops the fraction. At distance 10 the pixel loses 3; at 30 the rim
                // formula gives 3 / 20 * 10 = 1.5, so it loses 1; beyond about 33.3 the result is
                // below 1 and nothing is removed.
                const std::uint32_t a = std::uint32_t(core > d ? STRENGTH : STRENGTH / rim * (RADIUS - d));
                std::uint32_t& p = pixels[std::size_t(row) * PICTURE_WIDTH + std::size_t(column)];
                // Capping the cut at the alpha still present keeps the unsigned subtraction from
                // wrapping: alpha 2 with a cut of 3 loses 2 and ends at 0. The total therefore
                // counts only alpha really taken away.
                const std::uint32_t old = p >> 24, removed = std::min(old, a);
                p = (p & 0xFFFFFFu) | ((old - removed) << 24);
                total += removed;
            }
        }
        // Passes the whole picture each frame, not just the square that changed.
        graphic.makePictureFromArray(pixels.data(), PICTURE_WIDTH, PICTURE_HEIGHT, true, true);
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(plainErase)->Unit(benchmark::kMicrosecond);

constexpr int BRUSH_ELEMENT = 512;
constexpr int BRUSH_SIZE = 128;

// Writes the absolute position directly. plainBrush reads these positions as centres, taking half
// the size off to reach the top left corner.
void placeAt(ESceneElement& element, float x, float y, float w, float h) {
    element.transform.absX.setNumber(x);
    element.transform.absY.setNumber(y);
    element.transform.width.setNumber(w);
    element.transform.height.setNumber(h);
}

void engineBrush(benchmark::State& state) {
    openWindow();
    ESceneElement element, brush;
    placeAt(element, 512, 384, BRUSH_ELEMENT, BRUSH_ELEMENT);
    placeAt(brush, 300, 300, BRUSH_SIZE, BRUSH_SIZE);
    VyEffectBrushCpu* effect =
        VyEffectBrushCpu::fromPixels(&element, &brush, picturePixels(BRUSH_ELEMENT, BRUSH_ELEMENT), BRUSH_ELEMENT,
                                     BRUSH_ELEMENT, picturePixels(BRUSH_SIZE, BRUSH_SIZE), BRUSH_SIZE, BRUSH_SIZE);
    // The effect can come back null, and timing without it would mean nothing, so the run stops.
    // When it exists, this function owns it and deletes it after the loop.
    if (!effect)
        std::abort();
    int tick = 0;
    for (auto _ : state) {
        // A new place every tick, so every tick cuts.
        brush.transform.absX.setNumber(300.0f + float(tick++ % 400));
        effect->step();
    }
    benchmark::DoNotOptimize(effect->workingPixels.data());
    delete effect;
}
BENCHMARK(engineBrush)->Unit(benchmark::kMicrosecond);

void plainBrush(benchmark::State& state) {
    const std::vector<std::uint32_t> elementPixels = picturePixels(BRUSH_ELEMENT, BRUSH_ELEMENT);
    const std::vector<std::uint32_t> brushPixels = picturePixels(BRUSH_SIZE, BRUSH_SIZE);
    std::vector<std::uint32_t> working;
    int tick = 0;
    for (auto _ : state) {
        // Brush corner in element pixels: 300 - 64 - (512 - 256) = -20, plus 0 to 399 for the
        // tick. The brush thus starts partly off the left edge, where columns are skipped, and
        // ends at column 379 + 127 = 506, still inside. The row offset is fixed at 300 - 64 - 128
        // = 108.
        const int bx = 300 + tick++ % 400 - BRUSH_SIZE / 2 - (512 - BRUSH_ELEMENT / 2);
        const int by = 300 - BRUSH_SIZE / 2 - (384 - BRUSH_ELEMENT / 2);
        // Each tick cuts from the untouched picture, so cuts do not pile up along the path. After
        // the first tick the copy reuses the vector's storage.
        working = elementPixels;
        for (int i = 0; i < BRUSH_SIZE; ++i) {
            const int row = by + i;
            if (row < 0 || row >= BRUSH_ELEMENT)
                continue;
            for (int j = 0; j < BRUSH_SIZE; ++j) {
                const int column = bx + j;
                if (column < 0 || column >= BRUSH_ELEMENT)
                    continue;
                std::uint32_t& p = working[std::size_t(row) * BRUSH_ELEMENT + std::size_t(column)];
                const std::uint32_t a = p >> 24, cut = brushPixels[std::size_t(i) * BRUSH_SIZE + std::size_t(j)] >> 24;
                // Subtracts with a floor of zero and keeps the colour bits. Both patterns have
                // alpha 255, so a covered pixel goes to 0 here.
                p = (p & 0xFFFFFFu) | ((a > cut ? a - cut : 0u) << 24);
            }
        }
        benchmark::DoNotOptimize(working.data());
    }
}
BENCHMARK(plainBrush)->Unit(benchmark::kMicrosecond);

void ropeSettling(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the loop so that each iteration settles from the same starting state; the
        // construction is part of the measured time.
        VyRopeSystem rope(20, 0.5f, 100.0f, 100.0f, 200.0f, 50000.0f, 0.02f);
        // Must be set before the first substep, so that this mass is already marked as fixed for
        // the whole run.
        rope.masses[0].fixed = true;
        for (int i = 0; i < 10000; ++i)
            rope.substep();
        benchmark::DoNotOptimize(rope.masses[19].y);
    }
}
BENCHMARK(ropeSettling)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
