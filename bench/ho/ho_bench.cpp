// The hidden-object scene, without a window:
//  - doInit: "ho_do_init" on a scene of 200 "ho_" elements (collecting, pairing, shuffling,
//    selecting and laying out the list of 12). Goal: under 5 ms.
//  - tick: one tick of the scene with 12 listed objects, three of them disappearing (sweep)
//    and two striking out. Goal: under 2% of a 10 ms tick (0.2 ms).
//  - listDraw: the list of 12 names drawn by the scene as the HUD draws it; straightList: the
//    same 12 strings at the same places drawn with drawOutlinedString directly, in the same run
//    and window. Goal: listDraw within 1.3x of straightList (CPU time).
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
        const std::string font = std::string(VY_FONTGEN) +
                                 " /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 18 data/texts/font_1_0 >/dev/null";
        std::filesystem::create_directories("data/texts");
        if (std::system(font.c_str()) != 0)
            std::abort();
        std::filesystem::rename("data/texts/font_1_0.ktext", "data/texts/font_1.ktext");
        bench::writeFile("data/texts/fonts.cfg", "Sans=18");
        window = bench::openGameWindow(1024, 768, "ho list bench");
        screenWidth = wideScreenWidth = 1024.0f;
        screenHeight = 768.0f;
        VyResourceSettings settings;
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        configuration = std::make_unique<VyConfiguration>(nullptr);
        configuration->addValue("textures.atlas_format")->setText("png");
        engine = std::make_unique<VyEngine>();
        engine->resourceManager = manager.get();
        engine->gameConfiguration = configuration.get();
        sprites.createSpriteBatch();
        engine->spriteBatch = &sprites;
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

}  // namespace

BENCHMARK_MAIN();
