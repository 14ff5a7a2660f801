// Throughput of the game window's drawing device: textured quads drawn one call each (the
// way pictures draw), whole frames presented, and back-buffer captures. Run headless with
// SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "platform/window/KWindowD3D9.h"

namespace {

// Three benchmarks share one 1024 x 768 window, built by a static initialiser on the first call
// here and kept until the process ends; if it cannot be created, the program aborts. Each
// benchmark fetches the window before its timed loop, so the cost of opening it stays out of the
// figures. Every loop turn counts as one item, so the item rate reads as quads, frames or captures
// per second.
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

struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};

void texturedQuads(benchmark::State& state) {
    KWindowD3D9* window = openWindow();
    IDirect3DDevice9* device = window->getDevice();
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    // The 4096 texels are written as one run: a row is 64 * 4 = 256 bytes, already a multiple of
    // four, so the pitch adds no padding.
    for (int i = 0; i < 64 * 64; ++i)
        static_cast<std::uint32_t*>(locked.pBits)[i] = 0x80FF8040u;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    int n = 0;
    for (auto _ : state) {
        // Each quad lands one pixel further on, and a row lower after 900: n = 901 gives x = 1, y
        // = 1.
        const float x = float(n % 900), y = float((n / 900) % 700);
        const Vertex quad[4] = {{x - 0.5f, 0.5f - y, 0, 0xFFFFFFFFu, 0, 0},
                                {x + 63.5f, 0.5f - y, 0, 0xFFFFFFFFu, 1, 0},
                                {x - 0.5f, -63.5f - y, 0, 0xFFFFFFFFu, 0, 1},
                                {x + 63.5f, -63.5f - y, 0, 0xFFFFFFFFu, 1, 1}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        ++n;
    }
    // The device holds its own reference to a bound texture, so it is unbound before the benchmark
    // gives up the last one.
    device->SetTexture(0, nullptr);
    texture->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(texturedQuads);

void clearAndPresentFrame(benchmark::State& state) {
    KWindowD3D9* window = openWindow();
    for (auto _ : state) {
        window->setWorldView(0, 0, 0, 1, true);
        window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(clearAndPresentFrame);

void captureGameArea(benchmark::State& state) {
    KWindowD3D9* window = openWindow();
    for (auto _ : state) {
        std::uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        window->captureGameArea(&pixels, &w, &h);
        benchmark::DoNotOptimize(pixels);
        delete[] pixels;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(captureGameArea);

}  // namespace

BENCHMARK_MAIN();
