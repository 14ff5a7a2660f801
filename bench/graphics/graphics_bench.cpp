// Frames of N textured, alpha-blended 32 x 32 sprites at 1024 x 768: through the engine's
// sprite batch (a 1024-quad KBatchD3D9, as the engine keeps one) and, in the same run and GL
// context, through plain OpenGL client arrays with the same texture, blending and quads. Each
// frame ends with glFinish so that the drawing itself is measured, not only its submission.
// Run headless with SDL_VIDEODRIVER=offscreen; compare the two times per N (the engine should
// cost at most 25% more).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/graphics/d3d9/KBatchD3D9.h"
#include "platform/graphics/d3d9/KGraphicD3D9.h"
#include "platform/window/KWindowD3D9.h"

namespace {

constexpr int kQuadsPerRun = 1024;

KWindowD3D9* openWindow() {
    static KWindowD3D9* window = [] {
        auto* w = new KWindowD3D9;
        w->setWindowedSize(1024, 768);
        if (!w->createGameWindow(1024, 768, 32, true, "bench"))
            std::abort();
        w->setMaxFrameRate(0);
        return w;
    }();
    return window;
}

KGraphicD3D9* spritePicture() {
    static KGraphicD3D9* picture = [] {
        std::vector<std::uint32_t> pixels(32 * 32);
        for (int i = 0; i < 32 * 32; ++i)
            pixels[std::size_t(i)] = 0x80000000u | std::uint32_t(i * 2654435761u >> 8);
        auto* p = new KGraphicD3D9;
        if (!p->makePictureFromArray(pixels.data(), 32, 32, true, true))
            std::abort();
        return p;
    }();
    return picture;
}

// Sprite i of a frame: spread over the screen.
inline void spritePosition(int i, float& x, float& y) {
    x = float((i * 37) % 992);
    y = float((i * 53) % 736);
}

void engineBatch(benchmark::State& state) {
    KWindowD3D9* window = openWindow();
    KGraphicD3D9* picture = spritePicture();
    KBatchD3D9 batch;
    batch.allocate(kQuadsPerRun);
    const int sprites = int(state.range(0));
    for (auto _ : state) {
        window->setWorldView(0, 0, 0, 1, true);
        batch.beginBatch(picture);
        for (int i = 0; i < sprites; ++i) {
            float x, y;
            spritePosition(i, x, y);
            batch.blitRect(0, 0, 32, 32, x, y);
        }
        batch.endBatch();
        glFinish();
        window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * sprites);
}
BENCHMARK(engineBatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void plainClientArrays(benchmark::State& state) {
    KWindowD3D9* window = openWindow();
    KGraphicD3D9* picture = spritePicture();
    const int sprites = int(state.range(0));
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
        float u, v;
    };
    std::vector<Vertex> vertices(std::size_t(kQuadsPerRun) * 6);
    // The same texture, bound through the device once so that it is uploaded.
    picture->blitAlphaRect(0, 0, 1, 1, -10, -10);
    const GLuint texture = picture->getTexture()->glName();
    const float tw = picture->getTextureWidth(), th = picture->getTextureHeight();
    for (auto _ : state) {
        window->setWorldView(0, 0, 0, 1, true);
        glViewport(0, 0, 1024, 768);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1024, 768, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &vertices[0].colour);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
        for (int first = 0; first < sprites; first += kQuadsPerRun) {
            const int count = std::min(kQuadsPerRun, sprites - first);
            for (int k = 0; k < count; ++k) {
                float x, y;
                spritePosition(first + k, x, y);
                const float u1 = 32 / tw, v1 = 32 / th;
                Vertex* q = &vertices[std::size_t(k) * 6];
                q[0] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
                q[1] = {x + 32, y, 0, 0xFFFFFFFFu, u1, 0};
                q[2] = {x, y + 32, 0, 0xFFFFFFFFu, 0, v1};
                q[3] = q[1];
                q[4] = {x + 32, y + 32, 0, 0xFFFFFFFFu, u1, v1};
                q[5] = q[2];
            }
            glDrawArrays(GL_TRIANGLES, 0, count * 6);
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
        window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * sprites);
}
BENCHMARK(plainClientArrays)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
