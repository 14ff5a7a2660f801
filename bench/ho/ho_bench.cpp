// The hidden-object scene, without a window:
//  - doInit: "ho_do_init" on a scene of 200 "ho_" elements (collecting, pairing, shuffling,
//    selecting and laying out the list of 12). Goal: under 5 ms.
//  - tick: one tick of the scene with 12 listed objects, three of them disappearing (sweep)
//    and two striking out. Goal: under 2% of a 10 ms tick (0.2 ms).
//  - silhouetteTick: one tick of a silhouette round of 12 objects with five in the bar, all
//    sliding, two of them crumbling into sand. Goal: under 0.2 ms.
//  - interactiveBar: one step of an interactive scene's bar of 10 objects sliding while one
//    shrinks away. Goal: under 0.2 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
