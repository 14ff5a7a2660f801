// The hidden-object scene, without a window:
//  - doInit: "ho_do_init" on a scene of 200 "ho_" elements (collecting, pairing, shuffling,
//    selecting and laying out the list of 12). Goal: under 5 ms.
//  - tick: one tick of the scene with 12 listed objects, three of them disappearing (sweep)
//    and two striking out. Goal: under 2% of a 10 ms tick (0.2 ms).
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
#include "source/game/hidden_object/VySceneHo.h"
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

}  // namespace

BENCHMARK_MAIN();
