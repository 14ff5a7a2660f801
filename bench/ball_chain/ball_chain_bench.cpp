// The ball-chain shooter at 1024 x 768, on a path of 40 control points winding over the screen:
//  - chainTick: one tick of the scene (VySceneZuma::tick) with 150 balls in the chain, a shot
//    being inserted into its middle and a match check at the insertion point (the chain of
//    three kinds in turn, so nothing vanishes and the state repeats). Goal: under 3% of a
//    10 ms tick (0.3 ms).
//  - buildPath: building and resampling the path of 40 control points (once per set-up).
//    Goal: under 30% of a tick (3 ms).
//  - drawBalls / spriteBatchAlone: the 150 balls and 40 path-point figures drawn by the scene
//    (VySceneZuma::drawBalls), and in the same run and window the same quads (textures,
//    colours, source and screen corners, in the same order) straight through the engine's
//    sprite batch. Drawing, glFinish and the flip are timed. Goal: the scene's drawing at most
//    1.3x the batch alone.
// Run headless: SDL_VIDEODRIVER=offscreen bench_ball_chain.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

constexpr int kBalls = 150;
constexpr int kControlPoints = 40;

using bench::BatchedQuad;
using bench::writeFile;

struct ChainFixture {
    VyStringTable table;
    VyStringTable* previousTable = nullptr;
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    VySceneZuma* scene = nullptr;
    std::vector<BatchedQuad> quads;

    ChainFixture() {
        table.addBuiltInNames();
        previousTable = setStringTable(&table);
        registerScriptCommands();
        buildSinCosTables();
        bench::enterScratchFolder("/tmp/vy-ball-chain-XXXXXX");
        writeFile("ball0.tga", bench::discTga(32, 0xFFE03020u));
        writeFile("ball1.tga", bench::discTga(32, 0xFF20C040u));
        writeFile("ball2.tga", bench::discTga(32, 0xFF3050E0u));
        writeFile("marker.tga", bench::discTga(16, 0xFF808080u));
        writeFile("render.tga", bench::discTga(4, 0x00000000u));

        window = bench::openGameWindow(1024, 768, "ball chain bench");
        bench::startDrawingEngine(manager, engine, sprites);
        content = std::make_unique<VyContent>();
        scene = makeScene();

        // Two ticks: the scene sets itself up (the render element from the second).
        scene->tick();
        scene->tick();
        if (!scene->started || scene->pathLength() < 110 + 24 * kBalls + 200) {
            std::fprintf(stderr, "the chain scene did not start (path of %d units)\n", scene->pathLength());
            std::abort();
        }
        // Three kinds in turn: no run of three anywhere. Nothing moves (speed 0, no spawning).
        for (int i = 0; i < kBalls; ++i) {
            VySceneZuma::Figure* ball = scene->makeBall(VySceneZuma::NORMAL, i % 3);
            ball->setPathPos(110 + 24 * i);
            ball->previousPathPos = ball->pathPos;
            scene->chain.append(ball);
        }
        set("#zuma_enable", 1.0f);
        set("#zuma_normal_speed", 0.0f);
        scene->spawnedCount = 1000.0f;
        scene->tick();
        quads = capture();
        for (const BatchedQuad& q : quads)
            if (!q.texture || !q.texture->picture) {
                std::fprintf(stderr, "a picture did not load\n");
                std::abort();
            }
    }

    ~ChainFixture() {
        delete scene;
        content.reset();
        engine.reset();
        manager.reset();
        delete window;
        setStringTable(previousTable);
    }

    void set(const char* name, float value) {
        scene->scriptContext->findOrCreateVariable(name)->value->setNumber(value);
    }

    ESceneElement* add(VySceneZuma* owner, const char* name, float x, float y, float w, float h, const char* picture) {
        ESceneElement* element = owner->elementPool.produce();
        element->init(owner, name);
        element->xValue.setNumber(x);
        element->yValue.setNumber(y);
        element->baseWidth = w;
        element->baseHeight = h;
        if (picture) {
            VySceneImage* image = VySceneImage::produceFrom(&owner->imagePool);
            image->setTexture(picture);
            element->picture = image;
        }
        owner->elementList().append(element);
        return element;
    }

    // A scene with 40 control points in a serpentine over the screen, three ball kinds of 24
    // units, the render surface, the bullets and the gun.
    VySceneZuma* makeScene() {
        auto* made = new VySceneZuma(content.get());
        made->localName = internString("zuma");
        made->fullName = made->localName;
        VyScriptContext* context = made->scriptContext;
        std::string text = "fun build {\n";
        for (int i = 0; i < kControlPoints; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "cp_%02d", i);
            const int row = i / 8, column = i % 8;
            const float x = 60.0f + 128.0f * float(row % 2 ? 7 - column : column);
            const float y = 80.0f + 150.0f * float(row) + (column % 2 ? 20.0f : 0.0f);
            ESceneElement* point = add(made, name, x, y, 16, 16, "marker.tga");
            context->findOrCreateVariable((std::string("$") + name).c_str())->value->setPointer(vtElement, point);
            text += "set #zuma_main_points[" + std::to_string(i) + "] $" + name + "\n";
        }
        for (int i = 0; i < 3; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "ball_%02d", i);
            ESceneElement* kind = add(made, name, -100, -100, 24, 24, ("ball" + std::to_string(i) + ".tga").c_str());
            context->findOrCreateVariable(("$k" + std::to_string(i)).c_str())->value->setPointer(vtElement, kind);
            text += "set $ball[" + std::to_string(i) + "] $k" + std::to_string(i) + "\n";
        }
        add(made, "render", 512, 384, 1024, 768, "render.tga");
        add(made, "place_00", 480, 740, 24, 24, "ball0.tga");
        add(made, "place_01", 540, 740, 24, 24, "ball1.tga");
        add(made, "gun", 512, 700, 32, 32, nullptr);
        for (ESceneElement* element : made->elementList())
            element->updateTransform();
        text += "}\n";
        context->parseText(text.c_str(), &context->topLevelBlock, "bench", false);
        context->link();
        context->runInitBlocks();
        context->findOrCreateFunction(internString("build"))->call(true, nullptr);
        return made;
    }

    // A shot in the middle of the chain, inserted over a million steps (so it never ends).
    void startInsertion() {
        if (scene->insertionIndex != -1)
            return;
        const int middle = kBalls / 2;
        VySceneZuma::Figure* hit = scene->chainBall(middle);
        scene->shot = scene->makeBall(VySceneZuma::NORMAL, 0);
        scene->shot->setX(hit->x + 10.0f);
        scene->shot->setY(hit->y + 10.0f);
        scene->hitX = scene->shot->x;
        scene->hitY = scene->shot->y;
        scene->placeholder->setWidth(1.0f);
        scene->placeholder->setPathPos(hit->pathPos + 1);
        scene->insertIntoChain(middle + 1, scene->placeholder);
        scene->insertionIndex = middle + 1;
        scene->inserting = true;
        scene->insertionSteps = 1000000;
        scene->insertionRemaining = 1000000;
        scene->insertionGrowth = 0.0f;
    }

    // The quads drawBalls hands the batch, in its order.
    std::vector<BatchedQuad> capture() {
        std::vector<VyFigure*> order;
        auto marker = [&](int k) { return static_cast<VySceneZuma::Figure*>(scene->pathFigures[k]); };
        int k = 0;
        if (scene->pathFigures.count() > 0)
            order.push_back(scene->pathFigures[0]);
        for (int i = 0; i < scene->chainCount(); ++i) {
            while (k + 1 < scene->pathFigures.count() && scene->chainBall(i)->pathPos >= marker(k)->pathPos)
                order.push_back(scene->pathFigures[++k]);
            order.push_back(scene->chainBall(i));
        }
        for (int rest = k + 1; rest < scene->pathFigures.count(); ++rest)
            order.push_back(scene->pathFigures[rest]);
        std::vector<BatchedQuad> list;
        for (VyFigure* figure : order) {
            BatchedQuad q{};
            ESceneElement* e = figure->element;
            float r[4];
            e->picture->frameRect(roundToInt(figure->frameTime), &r[0], &r[1], &r[2], &r[3]);
            q.texture = e->picture->currentTexture();
            const float colour[4] = {1.0f, 1.0f, 1.0f, figure->alpha};
            std::copy(colour, colour + 4, q.colour);
            const float source[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
            std::copy(source, source + 8, q.source);
            figure->corners(q.destination);
            list.push_back(q);
        }
        return list;
    }
};

ChainFixture& fixture() {
    static ChainFixture* made = new ChainFixture;
    return *made;
}

void chainTick(benchmark::State& state) {
    ChainFixture& f = fixture();
    for (auto _ : state) {
        f.startInsertion();
        // The insertion never ends: its steps are taken back (a plain store).
        f.scene->insertionRemaining = 1000000;
        f.scene->tick();
        f.scene->checkMatches(f.scene->insertionIndex);
    }
    if (f.scene->chainCount() != kBalls + 1)
        state.SkipWithError("the chain changed");
}
BENCHMARK(chainTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void buildPath(benchmark::State& state) {
    ChainFixture& f = fixture();
    // A scene of its own, so the played one keeps its path.
    VySceneZuma* scene = f.makeScene();
    // Set-up finds the control points (and builds the path once).
    scene->trySetUp();
    if (scene->controlPoints.size() != std::size_t(kControlPoints))
        state.SkipWithError("no control points");
    for (auto _ : state) {
        VySceneZuma::deleteBalls(scene->pathFigures);
        scene->pathPoints.clear();
        scene->pathAngles.clear();
        scene->splineLength = 0.0f;
        scene->buildPath();
        benchmark::DoNotOptimize(scene->pathLength());
    }
    state.counters["units"] = float(scene->pathLength());
    delete scene;
}
BENCHMARK(buildPath)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void drawBalls(benchmark::State& state) {
    ChainFixture& f = fixture();
    f.scene->reset(false);
    f.scene->started = false;
    delete f.scene;
    f.scene = f.makeScene();
    f.scene->tick();
    f.scene->tick();
    for (int i = 0; i < kBalls; ++i) {
        VySceneZuma::Figure* ball = f.scene->makeBall(VySceneZuma::NORMAL, i % 3);
        ball->setPathPos(110 + 24 * i);
        f.scene->chain.append(ball);
    }
    f.quads = f.capture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.scene->drawBalls(1.0f);
        f.engine->endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.quads.size()));
}
BENCHMARK(drawBalls)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void spriteBatchAlone(benchmark::State& state) {
    ChainFixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        KBatch* batch = f.sprites.batch();
        for (const BatchedQuad& q : f.quads) {
            f.sprites.beginBatch(q.texture, 0);
            q.texture->picture->setBlitColor(q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
            q.texture->batchQuad(batch, q.source, q.destination);
        }
        f.sprites.endBatch();
        glFinish();
        f.window->flipBackBuffer(false);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.quads.size()));
}
BENCHMARK(spriteBatchAlone)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
