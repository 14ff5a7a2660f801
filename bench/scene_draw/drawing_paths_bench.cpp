// The element drawing paths beyond the plain quad at 1024 x 768, each beside the simplest
// drawing that puts the same pixels on screen, in the same run and window:
// - 100 masked elements (ESceneElement::draw through the mask mapper) against the same clipped
//   polygons with both texels sent straight to drawPolygonWithMask;
// - 50 elements warped 10 x 10 against the same grid quads sent straight to the sprite batch;
// - 20 elements of "crop_" groups (each its own crop) against the same elements drawn uncropped
//   plus one stencil fill per crop;
// - 50 shaded elements (each binding its shader and constants) against the same draws (one per
//   element, as every element's picture is) with the shader bound once by hand;
// - an explosion of 30 x 30 pieces (the effect's draw) against the same 900 quads through the
//   batch.
// Drawing, glFinish and the flip are timed. Run headless: SDL_VIDEODRIVER=offscreen
// bench_scene_draw_paths. Each path should cost at most 1.3x its counterpart in CPU time.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/effects/VyEffectPieces.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/elements/VyMaskMapper.h"
#include "source/SceneObjects/elements/VyMeshWarp.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/elements/VyShader.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VyStencilClip.h"
#include "source/core/base/EMath.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"

namespace {

// Stops the whole run when the file can't be opened or is only partly written, so no benchmark
// measures drawing with a missing or cut-off picture or shader.
void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// An uncompressed 32-bit TGA, top row first: a checker of the colour, half clear when asked.
std::string tga(int width, int height, std::uint32_t colour, bool halfClear = false) {
    // The 18 header bytes start as zero, which leaves the fields not set below (image id, colour
    // map, origin) empty.
    std::string file(18, '\0');
    file[2] = 2;
    // Sizes are stored low byte first: a width of 128 gives 128 and 0, a width of 300 would give
    // 44 and 1.
    file[12] = char(width & 0xFF);
    file[13] = char(width >> 8);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = 32;
    // 0x20 marks the first row as the top one and 0x08 says that each pixel has eight alpha bits.
    // Without 0x20 the clear half of the mask would end up at the top.
    file[17] = 0x28;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The conditions nest: rows from height / 2 down are clear when halfClear is set, and
            // the others follow a checker of 8-pixel cells. Pixel (0, 0) has the sum 0 and gets
            // 0x80, pixel (8, 0) has the sum 1 and gets 0xFF. In the 64-row mask, rows 32 to 63
            // are clear.
            const std::uint32_t alpha = halfClear && y >= height / 2 ? 0 : ((x / 8 + y / 8) % 2) ? 0xFF : 0x80;
            // Pixels are stored blue, green, red, alpha, so 0xFF3060C0 is written as C0, 60, 30
            // and then the checker's alpha; the colour's own top byte is not used.
            file += char(colour & 0xFF);
            file += char((colour >> 8) & 0xFF);
            file += char((colour >> 16) & 0xFF);
            file += char(alpha);
        }
    return file;
}

// Multiplies only red, green and blue by the tint and passes alpha through, so the checker's
// half-transparent cells blend as they do without the shader. The name tint has to match the
// "param float4 tint" line of sea.shader, which the fixture writes.
const char* const kTint = R"(sampler2D picture : register(s0);
float4 tint : register(c0);
float4 main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR
{
    float4 texel = tex2D(picture, uv) * colour;
    return float4(texel.rgb * tint.rgb, texel.a);
}
)";

// One picture rectangle for the sprite batch. Both arrays hold four x, y pairs in the order top
// left, top right, bottom right, bottom left: source in texels of the texture, destination on
// screen. The two orders must agree, or the picture comes out turned or twisted.
struct Quad {
    VyTexture* texture;
    float source[8];
    float destination[8];
};

// A clipped element for drawPolygonWithMask. Point k takes entries k * 2 and k * 2 + 1 of each
// array, so 16 floats leave room for eight points, of which count are in use.
struct Polygon {
    KGraphic* picture;
    KGraphic* mask;
    int count;
    float source[16], maskTexels[16], points[16];
};

// Everything the benchmarks draw, built once and then left unchanged. The constructor makes each
// group of elements and, from the same elements, the ready quads or polygons for the straight
// path, so both sides of a pair cover the same pixels and the work of computing the straight
// geometry stays out of the timed loops.
struct Fixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::vector<std::unique_ptr<VySceneImage>> pictures;
    // Owns the elements; the lists below hold plain pointers into it. Each element is allocated on
    // its own, so those pointers stay valid when the vector grows.
    std::vector<std::unique_ptr<ESceneElement>> store;
    std::vector<ESceneElement*> masked, warped, cropped, shaded;
    ESceneElement* crate = nullptr;
    VyEffectExplode* explode = nullptr;
    KGraphic* shaderOnce = nullptr;
    std::unique_ptr<VyShader> handShader;

    std::vector<Polygon> maskPolygons;
    std::vector<Quad> warpQuads, cropQuads, shadedQuads, explodeQuads;
    // Entry i belongs to explodeQuads[i].
    std::vector<float> explodeAlphas;
    // Entry i is the crop of cropQuads[i]; the two are filled together and read by one index.
    std::vector<std::array<float, 8>> cropWindows;

    Fixture() {
        char folder[] = "/tmp/vy-draw-paths-XXXXXX";
        // mkdtemp writes the final name over the X's, so folder has to be a writable array. The
        // change of directory makes the relative paths below, and those inside the shader file,
        // lead to the files written here.
        if (!mkdtemp(folder) || chdir(folder) != 0)
            std::abort();
        if (std::system("mkdir -p pics data/shaders") != 0)
            std::abort();
        writeFile("pics/a.tga", tga(64, 64, 0xFF3060C0u));
        writeFile("pics/b.tga", tga(128, 64, 0xFF20A040u));
        writeFile("pics/mask.tga", tga(64, 64, 0xFFFFFFFFu, true));
        writeFile("data/shaders/tint.psh", kTint);
        writeFile("data/shaders/sea.shader", "pshader=data/shaders/tint.psh\nparam float4 tint =0.5,1,0.8,1\n");
        initSystemServices();
        createFallbackArchive();
        setRendererKind(3);
        window = new KWindowD3D9;
        window->setWindowedSize(1024, 768);
        if (!window->createGameWindow(1024, 768, 32, true, "drawing paths bench"))
            std::abort();
        window->setMaxFrameRate(0);
        buildSinCosTables();

        bench::startDrawingEngine(manager, engine, sprites);
        content = std::make_unique<VyContent>();
        scene = std::make_unique<VyScene>(content.get());
        resetElementDrawState();

        // Ten columns by ten rows. Element 23 is in column 3, row 2: its mask is placed at (325,
        // 180) with angle 30 and the element at (345, 190). The shift of 20 and 10 makes each mask
        // cover only part of its element, so the clipping has real work to do.
        for (int i = 0; i < 100; ++i) {
            ESceneElement* mask = element("pics/mask.tga", float(40 + (i % 10) * 95), float(40 + (i / 10) * 70), 64, 64,
                                          float(i % 4) * 10);
            mask->maskSource = true;
            ESceneElement* e = element("pics/a.tga", float(60 + (i % 10) * 95), float(50 + (i / 10) * 70), 64, 64);
            // Only e goes into the masked list; the mask is used through this pointer and is not
            // drawn by itself.
            e->maskElement = mask;
            masked.push_back(e);
            // The same polygons as the mapper makes them, for the straight path.
            VyMaskMapper& mapper = VyMaskMapper::instance();
            // The mapper is one shared object that holds the current mask, so setMask has to come
            // before maskGraphic, clipQuad and mapPoint are used. The next round replaces the
            // mask, which is why the results are copied into p.
            mapper.setMask(mask);
            Polygon p{};
            p.picture = e->picture->currentGraphic();
            p.mask = mapper.maskGraphic;
            float q[8];
            e->getQuad(q);
            p.count = mapper.clipQuad(q, p.points);
            for (int k = 0; k < p.count; ++k) {
                // The distance from the quad's top left corner is the texel itself, because the 64
                // x 64 picture is drawn unturned at 64 x 64: a point 44 right of and 54 below the
                // corner takes texel (44, 54). An element of another size or angle would need a
                // real mapping here.
                p.source[k * 2] = p.points[k * 2] - q[0];
                p.source[k * 2 + 1] = p.points[k * 2 + 1] - q[1];
                mapper.mapPoint(p.points[k * 2], p.points[k * 2 + 1], &p.maskTexels[k * 2], &p.maskTexels[k * 2 + 1]);
            }
            maskPolygons.push_back(p);
        }
        VyMeshWarpGrid grid;
        for (int i = 0; i < 50; ++i) {
            ESceneElement* e = element("pics/b.tga", float((i % 10) * 100), float((i / 10) * 150), 128, 64);
            e->meshColumns = e->meshRows = 10;
            e->meshColumnSpeed = e->meshRowSpeed = 1.5f;
            e->meshColumnAmplitude = e->meshRowAmplitude = 3;
            warped.push_back(e);
            float q[8];
            e->getQuad(q);
            const float rect[4] = {0, 0, 128, 64};
            // The grid is built for the scene's present tick count. No benchmark here ticks the
            // scene, so these quads stay the right counterpart of the warped elements in later
            // frames.
            buildMeshWarpGrid(*e, q, rect, scene->tickCount, &grid);
            // Neighbouring points share a cell, so n points along a side give n - 1 quads; hence
            // the + 1 in both conditions.
            for (int c = 0; c + 1 < grid.columnPoints; ++c)
                for (int r = 0; r + 1 < grid.rowPoints; ++r) {
                    const float* tl = grid.at(c, r);
                    const float* tr = grid.at(c + 1, r);
                    const float* br = grid.at(c + 1, r + 1);
                    const float* bl = grid.at(c, r + 1);
                    // A grid point holds four floats: the first two are its place in the picture,
                    // the last two its place on screen.
                    warpQuads.push_back(Quad{e->picture->currentTexture(),
                                             {tl[0], tl[1], tr[0], tr[1], br[0], br[1], bl[0], bl[1]},
                                             {tl[2], tl[3], tr[2], tr[3], br[2], br[3], bl[2], bl[3]}});
                }
        }
        for (int i = 0; i < 20; ++i) {
            // The window lies wholly inside its element: for i = 0 it spans 30 to 110 by 30 to 90,
            // the element 10 to 138 by 10 to 106. All four sides therefore cut something off.
            ESceneElement* window = element("pics/a.tga", float(30 + (i % 5) * 200), float(30 + (i / 5) * 180), 80, 60);
            ESceneElement* e = element("pics/b.tga", float(10 + (i % 5) * 200), float(10 + (i / 5) * 180), 128, 96);
            e->cropElement = window;
            cropped.push_back(e);
            std::array<float, 8> w;
            window->getQuad(w.data());
            cropWindows.push_back(w);
            // 128 x 64 is the size of the picture, not of the element, which stretches it to 128 x
            // 96.
            cropQuads.push_back(plainQuad(e, 128, 64));
        }
        for (int i = 0; i < 50; ++i) {
            ESceneElement* e = element("pics/a.tga", float((i % 10) * 100), float((i / 10) * 150), 64, 64);
            e->shader = new VyShader;
            if (!e->shader->load("data/shaders/sea.shader", e))
                std::abort();
            shaded.push_back(e);
            shadedQuads.push_back(plainQuad(e, 64, 64));
        }
        handShader = std::make_unique<VyShader>();
        if (!handShader->load("data/shaders/sea.shader", nullptr))
            std::abort();

        crate = element("pics/b.tga", 300, 200, 400, 300);
        VyExplodeSettings boom;
        explode = new VyEffectExplode(crate, boom, 1000.0f);
        // The pieces are moved on for 20 steps and then stay as they are: explodeEffect only
        // draws, so the places and alphas copied below keep matching the effect.
        for (int t = 0; t < 20; ++t)
            explode->step();
        for (const VyEffectExplode::Piece& piece : explode->pieces) {
            Quad q{crate->picture->currentTexture(), {}, {}};
            const float* s = piece.source;
            // Spreads a left, top, right, bottom rectangle into four corners: {10, 20, 14, 22}
            // becomes (10, 20), (14, 20), (14, 22), (10, 22).
            const float source[8] = {s[0], s[1], s[2], s[1], s[2], s[3], s[0], s[3]};
            std::copy(source, source + 8, q.source);
            piece.place.getCorners(q.destination);
            explodeQuads.push_back(q);
            explodeAlphas.push_back(piece.alpha);
        }
    }

    // Makes an element with its own picture and a transform that is ready to use. x and y are the
    // top left corner before turning, while the element is positioned by its middle: x 300 with
    // width 400 sets 500. The fixture keeps both objects; the caller gets a plain pointer.
    ESceneElement* element(const char* file, float x, float y, float w, float h, float angle = 0) {
        auto image = std::make_unique<VySceneImage>();
        image->setTexture(file);
        image->acquireTextures();
        auto made = std::make_unique<ESceneElement>();
        ESceneElement* e = made.get();
        // The store only grows, so its size gives each element a name of its own: e0, e1 and so
        // on.
        e->init(scene.get(), ("e" + std::to_string(store.size())).c_str());
        // Moving the unique_ptr into pictures below does not move the image, so this pointer stays
        // valid.
        e->picture = image.get();
        e->baseWidth = w;
        e->baseHeight = h;
        e->xValue.setNumber(x + w / 2);
        e->yValue.setNumber(y + h / 2);
        e->angleValue.setNumber(angle);
        // Comes after position, size and angle are set, because callers read getQuad straight away
        // and no scene tick would bring the transform up to date.
        e->updateTransform();
        pictures.push_back(std::move(image));
        store.push_back(std::move(made));
        return e;
    }
    // w and h are the picture's size in texels, used for the source corners; the screen corners
    // come from the element, which may stretch it.
    static Quad plainQuad(ESceneElement* e, float w, float h) {
        Quad q{e->picture->currentTexture(), {0, 0, w, 0, w, h, 0, h}, {}};
        e->getQuad(q.destination);
        return q;
    }

    void begin() { window->setWorldView(0, 0, 0, 1, true); }
    void end() {
        // The batch is ended first so that quads still gathered in it belong to the frame that
        // glFinish waits for. Without that wait, part of a frame's drawing could be counted in a
        // later one.
        engine->endBatch();
        glFinish();
        window->flipBackBuffer(false);
    }
    // Leaves the last batch open, so a caller that changes the stencil or the shader afterwards
    // must call endBatch first. A null alphas draws every quad opaque; otherwise it needs one
    // entry per quad.
    void batchQuads(const std::vector<Quad>& quads, const float* alphas = nullptr) {
        KBatch* batch = sprites.batch();
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const Quad& q = quads[i];
            sprites.beginBatch(q.texture, 0);
            // Set before the quad is added, since each piece of the explosion has its own alpha.
            q.texture->picture->setBlitColor(1, 1, 1, alphas ? alphas[i] : 1.0f);
            q.texture->batchQuad(batch, q.source, q.destination);
        }
    }
};

Fixture& fixture() {
    // Built by whichever benchmark runs first, before its timed loop, and shared by the rest. It
    // is never deleted, so the window and engine are not torn down at exit.
    static Fixture* made = new Fixture;
    return *made;
}

// Calls draw directly in list order, which leaves the scene's own tick and sorting out of the
// measurement.
void drawElements(const std::vector<ESceneElement*>& elements) {
    for (ESceneElement* e : elements)
        e->draw(1.0f, false, true);
}

void maskedElements(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        drawElements(f.masked);
        f.end();
    }
}
// Each benchmark repeats its frame for at least two seconds, which evens out single slow flips.
BENCHMARK(maskedElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void maskedPolygonsStraight(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        for (const Polygon& p : f.maskPolygons) {
            // This path goes round the element's draw, so it sets the usual alpha blending and an
            // untinted, opaque colour itself.
            p.picture->setBlendFactors(K_BLEND_SOURCE_ALPHA, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
            p.picture->setBlitColor(1, 1, 1, 1);
            p.picture->drawPolygonWithMask(p.mask, p.source, p.maskTexels, p.points, p.count);
        }
        f.end();
    }
}
BENCHMARK(maskedPolygonsStraight)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void warpedElements(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        drawElements(f.warped);
        f.end();
    }
}
BENCHMARK(warpedElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void warpGridQuadsStraight(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        f.batchQuads(f.warpQuads);
        f.end();
    }
}
BENCHMARK(warpGridQuadsStraight)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void croppedElements(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        drawElements(f.cropped);
        // Quads still in the batch must be drawn while their crop is in force, so the batch ends
        // before the clip does. Clearing the flag and the draw state then lets the next frame, or
        // the next benchmark, start with no crop set.
        f.engine->endBatch();
        endStencilClip();
        f.scene->stencilInUse = false;
        resetElementDrawState();
        f.end();
    }
}
BENCHMARK(croppedElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void uncroppedPlusStencilFills(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        for (std::size_t i = 0; i < f.cropQuads.size(); ++i) {
            // The previous element's quad has to go out under its own window before the stencil is
            // filled with the next one.
            f.engine->endBatch();
            beginQuadStencilClip(f.cropWindows[i].data());
            f.batchQuads({f.cropQuads[i]});
        }
        f.engine->endBatch();
        endStencilClip();
        f.end();
    }
}
BENCHMARK(uncroppedPlusStencilFills)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void shadedElements(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        drawElements(f.shaded);
        f.end();
    }
}
BENCHMARK(shadedElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void shaderBoundOnce(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        f.handShader->apply();
        // The same draws: an element's picture is one draw of its own.
        for (const Quad& q : f.shadedQuads) {
            f.batchQuads({q});
            // Ending the batch after each quad forces 50 draws, where quads of the same picture
            // might otherwise be joined. It also means nothing is waiting when the shader is taken
            // off.
            f.engine->endBatch();
        }
        f.handShader->unapply();
        f.end();
    }
}
BENCHMARK(shaderBoundOnce)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void explodeEffect(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        f.explode->draw(1.0f);
        f.end();
    }
}
BENCHMARK(explodeEffect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void explodeQuadsStraight(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.begin();
        f.batchQuads(f.explodeQuads, f.explodeAlphas.data());
        f.end();
    }
}
BENCHMARK(explodeQuadsStraight)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Benchmarks run in the order they are registered, so each path is followed by its counterpart.
// One picked alone by a filter works too, since each gets the fixture itself.
BENCHMARK_MAIN();
