// The hidden-object scene:
//  - doInit: "ho_do_init" on a scene of 200 "ho_" elements (collecting, pairing, shuffling,
//    selecting and laying out the list of 12). Goal: under 5 ms.
//  - tick: one tick of the scene with 12 listed objects, three of them disappearing (sweep)
//    and two striking out. Goal: under 2% of a 10 ms tick (0.2 ms).
//  - listDraw: the list of 12 names drawn by the scene as the HUD draws it; straightList: the
//    same 12 strings at the same places drawn with drawOutlinedString directly, in the same run
//    and window. Goal: listDraw within 1.3x of straightList (CPU time).
//  - silhouetteTick: one tick of a silhouette round of 12 objects with five in the bar, all
//    sliding, two of them crumbling into sand. Goal: under 0.2 ms.
//  - interactiveBar: one step of an interactive scene's bar of 10 objects sliding while one
//    shrinks away. Goal: under 0.2 ms.
//
// The list benchmarks open a window: run headless with SDL_VIDEODRIVER=offscreen bench_ho.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "platform/text/KTextFace.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTextDrawing.h"

#include "platform/game/KRandom.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

constexpr int kElements = 200;

struct HoFixture {
    VyStringTable table;
    std::unique_ptr<VyEngine> engine;
    std::unique_ptr<VyContent> content;
    VySceneHo* scene = nullptr;

    HoFixture() {
        table.addBuiltInNames();
        setStringTable(&table);
        registerScriptCommands();
        buildSinCosTables();
        seedRandom(11);
        engine = std::make_unique<VyEngine>();
        content = std::make_unique<VyContent>();
        scene = new VySceneHo(content.get());
        scene->localName = internString("ho_bench");
        scene->fullName = scene->localName;
        // 160 objects of one instance, 20 of two ("name|a", "name|b"); every tenth has a drop
        // target; picked twins for the first 40.
        for (int i = 0; i < kElements; ++i) {
            char name[48];
            if (i < 160)
                std::snprintf(name, sizeof name, "ho_thing%03d", i);
            else
                std::snprintf(name, sizeof name, "ho_pair%02d|%c", (i - 160) / 2, 'a' + (i % 2));
            add(name, true);
            if (i % 10 == 0 && i < 160)
                add((std::string("target_") + name).c_str(), true);
            if (i < 40)
                add((std::string("picked_") + name).c_str(), true);
        }
    }

    ESceneElement* add(const char* name, bool record) {
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, name);
        element->xValue.setNumber(float((scene->elements.count() * 37) % 1000));
        element->yValue.setNumber(float((scene->elements.count() * 53) % 700));
        element->baseWidth = 40;
        element->baseHeight = 30;
        if (record) {
            element->hoInfo = scene->hoInfoPool.produce();
            element->hoInfo->reset(element);
        }
        scene->elementList().append(element);
        return element;
    }

    void forgetLastGame() {
        scene->clearObjects();
        for (ESceneElement* element : scene->elements)
            if (element->hoInfo)
                element->hoInfo->inThisGame = 0;
    }
};

HoFixture& fixture() {
    static HoFixture* made = new HoFixture;
    return *made;
}

void doInit(benchmark::State& state) {
    HoFixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.forgetLastGame();
        state.ResumeTiming();
        f.scene->initGame(0, 12, 0, 0);
        benchmark::DoNotOptimize(f.scene->objects.count());
    }
    if (f.scene->objects.count() != 12)
        state.SkipWithError("the list does not hold 12 objects");
}
BENCHMARK(doInit)->Unit(benchmark::kMicrosecond);

void tick(benchmark::State& state) {
    HoFixture& f = fixture();
    f.forgetLastGame();
    f.scene->initGame(0, 12, 0, 0);
    for (int i = 0; i < 3; ++i)
        f.scene->tick();
    auto arm = [&f] {
        // Objects 0..2 disappear (mid-sweep), 3..4 strike out; the state is set again every
        // iteration so the work stays the same.
        for (int i = 0; i < 5; ++i) {
            ESceneElement* e = f.scene->objects[i]->instances[0];
            VySceneElementHoInfo* own = e->hoInfo;
            VySceneElementHoInfo* r = own->picked->hoInfo;
            own->found = 1;
            own->strikeoutWidth = i < 3 ? 0.0f : 30.0f;
            r->disappearing = i < 3;
            r->strikingOut = i >= 3;
            r->disappearTimer = -30;
            f.scene->objects[i]->lastFoundIndex = 0;
            f.scene->objects[i]->foundCount = 0;
        }
    };
    for (auto _ : state) {
        arm();
        f.scene->tick();
    }
}
BENCHMARK(tick)->Unit(benchmark::kMicrosecond);

// The list as the HUD draws it: a window, the list font (fontgen's DejaVu Sans at 18), a
// hidden-object scene of 60 "ho_" elements with 12 objects listed.
struct ListFixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyConfiguration> configuration;
    std::unique_ptr<VyEngine> engine;
    std::unique_ptr<VyContent> content;
    VySpriteBatch sprites;
    KTextFace* face = nullptr;
    VySceneHo* scene = nullptr;
    // What the straight loop draws: each listed name, converted once, at its place.
    struct Line {
        std::string text;
        float x, y;
    };
    std::vector<Line> lines;

    ListFixture() {
        fixture();  // the string table and the command tables
        bench::enterScratchFolder("/tmp/vy-ho-list-XXXXXX");
        if (!bench::makeSansFont(VY_FONTGEN))
            std::abort();
        window = bench::openGameWindow(1024, 768, "ho list bench");
        screenWidth = wideScreenWidth = 1024.0f;
        screenHeight = 768.0f;
        bench::startDrawingEngine(manager, engine, sprites);
        configuration = std::make_unique<VyConfiguration>(nullptr);
        configuration->addValue("textures.atlas_format")->setText("png");
        engine->gameConfiguration = configuration.get();
        engine->fonts.buildFonts();
        engine->fonts.retainFont(1, true);
        face = engine->fonts.getTextFace(1);
        if (!face)
            std::abort();

        content = std::make_unique<VyContent>();
        scene = new VySceneHo(content.get());
        scene->localName = scene->fullName = internString("ho_list_bench");
        content->scenes.append(scene);
        const char* names[] = {"anchor", "lantern", "compass", "oar", "net",  "bell", "rope", "hook",
                               "gull",   "crab",    "shell",   "map", "boot", "cork", "flag"};
        for (int i = 0; i < 60; ++i) {
            ESceneElement* element = scene->elementPool.produce();
            const std::string name = std::string("ho_") + names[i % 15] + (i < 15 ? "" : "_" + std::to_string(i));
            element->init(scene, internString(name.c_str()));
            element->baseWidth = 40;
            element->baseHeight = 30;
            element->hoInfo = scene->hoInfoPool.produce();
            element->hoInfo->reset(element);
            scene->elementList().append(element);
        }
        scene->initGame(0, 12, 0, 0);
        if (scene->objects.count() != 12)
            std::abort();
        for (VySceneHOItem* object : scene->objects) {
            object->alpha = 1.0f;
            const std::string text = scene->listText(object);
            const float width = scene->listTextWidth(text);
            lines.push_back({text, float(int(object->x - width / 2.0f + 0.5f)), object->y - 10.0f});
        }
    }

    void drawList() {
        window->setWorldView(0, 0, 0, 1, true);
        scene->drawItemList();
        sprites.endBatch();
    }
    void drawStraight() {
        window->setWorldView(0, 0, 0, 1, true);
        VyTextDrawing& drawing = engine->textDrawing;
        const int encoding = face->getDefaultEncoding();
        for (const Line& line : lines)
            drawing.drawOutlinedString(face, convertUtf8Text(line.text.c_str(), encoding), 0, line.x, line.y, 0, 0, 0,
                                       0, 1, 1, 1, 1);
        sprites.endBatch();
    }
};

ListFixture& listFixture() {
    static ListFixture* made = new ListFixture;
    return *made;
}

void listDraw(benchmark::State& state) {
    ListFixture& f = listFixture();
    for (auto _ : state) {
        f.drawList();
        glFinish();
    }
}
BENCHMARK(listDraw)->Unit(benchmark::kMicrosecond);

void straightList(benchmark::State& state) {
    ListFixture& f = listFixture();
    for (auto _ : state) {
        f.drawStraight();
        glFinish();
    }
}
BENCHMARK(straightList)->Unit(benchmark::kMicrosecond);
// A silhouette round of 12 objects ("ho_sil00".. with "sil_sil00"..) in its own scene.
struct SilhouetteFixture {
    VySceneHo* scene = nullptr;

    explicit SilhouetteFixture(VyContent* content) {
        scene = new VySceneHo(content);
        scene->localName = internString("ho_silhouettes");
        scene->fullName = scene->localName;
        for (int i = 0; i < 12; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "ho_sil%02d", i);
            add(name)->hoInfo = scene->hoInfoPool.produce();
            scene->elements[scene->elements.count() - 1]->hoInfo->reset(scene->elements[scene->elements.count() - 1]);
            std::snprintf(name, sizeof name, "sil_sil%02d", i);
            add(name)->visible = false;
        }
        scene->buildUpdateOrder();
        scene->scriptContext->findOrCreateVariable("#ho_is_siluete")->value->setNumber(1.0f);
        scene->initGame(1, 12, 0, 0);
        for (int i = 0; i < 4; ++i)
            scene->tick();
    }
    ESceneElement* add(const char* name) {
        ESceneElement* element = scene->elementPool.produce();
        element->init(scene, name);
        element->xValue.setNumber(100.0f);
        element->yValue.setNumber(100.0f);
        element->baseWidth = 80;
        element->baseHeight = 60;
        scene->elementList().append(element);
        return element;
    }
};

void silhouetteTick(benchmark::State& state) {
    HoFixture& f = fixture();
    // A fresh round for every run: the scene outlives the run with the content (never freed).
    VySceneHo* scene = (new SilhouetteFixture(f.content.get()))->scene;
    if (scene->visibleSilhouettes.count() != 5) {
        char text[96];
        std::snprintf(text, sizeof text, "the bar holds %d silhouettes, not five (tick %u, %d objects)",
                      scene->visibleSilhouettes.count(), scene->tickCount, scene->objects.count());
        state.SkipWithError(text);
        return;
    }
    VySceneHOItem* bar[5];
    for (int i = 0; i < 5; ++i)
        bar[i] = scene->visibleSilhouettes[i];
    auto arm = [&] {
        // Every silhouette away from its place; the first two crumbling (a fresh sand effect
        // whenever the last one has ended).
        for (int i = 0; i < 5; ++i) {
            bar[i]->x = 0.0f;
            if (i < 2) {
                bar[i]->foundCount = bar[i]->instances.count();
                if (scene->visibleSilhouettes.indexOf(bar[i]) < 0) {
                    scene->visibleSilhouettes.append(bar[i]);
                    bar[i]->sandTicks = 0;
                }
            }
        }
    };
    for (auto _ : state) {
        arm();
        scene->tick();
        benchmark::DoNotOptimize(scene->visibleSilhouettes.count());
    }
    if (scene->visibleSilhouettes.count() < 3)
        state.SkipWithError("the bar lost its sliding silhouettes");
}
BENCHMARK(silhouetteTick)->Unit(benchmark::kMicrosecond);

// An interactive scene with 10 objects ("sil_part00"..) on a bar of ten slots.
struct InteractiveFixture {
    VySceneIho* scene = nullptr;
    VyInventory* inventory = nullptr;

    explicit InteractiveFixture(VyContent* content) {
        inventory = new VyInventory(content);
        scene = new VySceneIho(content);
        scene->localName = internString("iho_bench");
        scene->fullName = scene->localName;
        scene->inventory = inventory;
        for (int i = 0; i < 10; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "sil_part%02d", i);
            ESceneElement* element = scene->elementPool.produce();
            element->init(scene, name);
            element->baseWidth = 80;
            element->baseHeight = 60;
            scene->elementList().append(element);
        }
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
        scene->visibleSlots = 10;
        scene->readBarGeometry();
        scene->afterInit();
    }
};

void interactiveBar(benchmark::State& state) {
    HoFixture& f = fixture();
    static InteractiveFixture* made = new InteractiveFixture(f.content.get());
    VySceneIho* scene = made->scene;
    if (scene->objects.count() != 10) {
        state.SkipWithError("the bar does not hold ten objects");
        return;
    }
    VyInventoryIhoItem* shrinking = scene->objects[0];
    for (auto _ : state) {
        // The centring slide and the shrink never run out.
        scene->shownCount = 10;
        scene->pendingSlide = 1000.0f;
        scene->slideStep = 1.0f;
        shrinking->shrinkTimer = 1.0f;
        scene->stepBar();
        benchmark::DoNotOptimize(scene->centringOffset);
    }
    if (scene->finished)
        state.SkipWithError("the bar ran out of objects");
}
BENCHMARK(interactiveBar)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
