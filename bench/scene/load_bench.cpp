// Loading scene files made of N elements (pictures, sizes, pivots, parents, keyframe tracks and
// hit polygons: about 31 lines each; after them a group for every hundred elements, naming ten
// of them) from their text form, compiled in memory, and from their record form.
// BM_SceneFile*: the file of 1,000 elements read and every record walked. BM_SceneLoad*: the
// whole content load of a scene of 1,000 elements (elements, variables, pictures, tracks,
// polygons, groups, parents and the update order); the unload between iterations is not timed.
// BM_SceneLoadSideBySide: both whole loads in each iteration, the forms taking turns going
// first, with the text/record time ratio as a counter. BM_SceneLoadScaling/FORM/N: the whole
// load at 100, 1,000, 10,000 and 40,000 elements, with its cost per element as a counter
// (loading is linear when that counter stays flat as N grows); BM_SceneLoadScalingCold/FORM/N
// the same with the caches emptied before each load; BM_SceneLoadScalingWithPictures/FORM/N
// the warm case with the engine's resource manager in place, as in the game, where every
// element's picture and its highlight picture are found (made by the first load) in its table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/KResource.h"
#include "source/SceneObjects/loading/ESceneLoader.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

constexpr int ELEMENTS = 1000;
constexpr int SCALING_SIZES[] = {100, 1000, 10000, 40000};

std::string sceneText(int elements) {
    std::string text;
    char line[160];
    for (int i = 0; i < elements; i++) {
        std::snprintf(line, sizeof(line),
                      "O item_%05d:pictures/items/item_%05d.png\nI pictures/items/item_%05d.png\n"
                      "W %d\nH %d\nU 0.5\nV 0.75\n",
                      i, i, i, 40 + i % 60, 30 + i % 50);
        text += line;
        if (i % 10 != 0) {
            std::snprintf(line, sizeof(line), "P item_%05d\nF 110111111\n", i - i % 10);
            text += line;
        }
        std::snprintf(line, sizeof(line),
                      "X 3\nK 0 %d.5\nK 50 %d.25\nK 100 %d.5\nY 1\nK %d\nZ 1\nK %d\nB 2\nK 0 255\nK 80 0\n", i % 1024,
                      i % 1024 + 40, i % 1024, i % 768, i % 20);
        text += line;
        text += "q 1\nQ 4\nu -20\nv -15\nu 20\nv -15\nu 20\nv 15\nu -20\nv 15\n";
    }
    // Groups name elements from all over the file.
    for (int g = 0; g < elements / 100; g++) {
        std::snprintf(line, sizeof(line), "C set_%04d:1:2\n", g);
        text += line;
        for (int m = 0; m < 10; m++) {
            std::snprintf(line, sizeof(line), "c item_%05d\n", (g * 37 + m * (elements / 10)) % elements);
            text += line;
        }
    }
    return text;
}

// The scene files of each size, in both forms: "text_N.scene" and "records_N.sceneb".
struct Files {
    Files() {
        createFallbackArchive();
        folder = std::filesystem::temp_directory_path() / ("vy_scene_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        for (int elements : SCALING_SIZES) {
            const std::string text = sceneText(elements);
            std::vector<unsigned char> records;
            ESceneLoader::compileText(reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<std::int32_t>(text.size()), &records);
            std::ofstream(textPath(elements), std::ios::binary) << text;
            std::ofstream(recordPath(elements) + "b", std::ios::binary)
                .write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
            if (elements == ELEMENTS) {
                textBytes = text.size();
                recordBytes = records.size();
            }
        }
    }
    ~Files() { std::filesystem::remove_all(folder); }
    static std::string name(const char* form, int elements) {
        return form + std::string("_") + std::to_string(elements);
    }
    std::string textPath(int elements) const { return (folder / (name("text", elements) + ".scene")).string(); }
    std::string recordPath(int elements) const { return (folder / (name("records", elements) + ".scene")).string(); }
    std::filesystem::path folder;
    std::size_t textBytes = 0;
    std::size_t recordBytes = 0;
};

Files& files() {
    static Files instance;
    return instance;
}

void loadAndWalk(benchmark::State& state, const std::string& path, std::size_t bytes) {
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    std::size_t records = 0;
    for (auto _ : state) {
        ESceneLoader loader;
        if (!loader.load(path.c_str()))
            state.SkipWithError("scene file not found");
        ESceneRecord record;
        records = 0;
        while (loader.nextRecord(&record))
            records++;
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["file_bytes"] = static_cast<double>(bytes);
    setStringTable(previous);
}

void BM_SceneFileText(benchmark::State& state) {
    loadAndWalk(state, files().textPath(ELEMENTS), files().textBytes);
}
void BM_SceneFileRecords(benchmark::State& state) {
    loadAndWalk(state, files().recordPath(ELEMENTS), files().recordBytes);
}

// Writes over more memory than the processor's caches hold, so that what a load left there is
// gone before the next one.
void evictCaches() {
    static std::vector<unsigned char> sweep(std::size_t(256) << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64)
        sweep[i]++;
    benchmark::DoNotOptimize(sweep.data());
}

// The whole content load of the scene file of that form and size, the unload between loads not
// timed; with coldCaches, each load starts with caches that hold nothing of the last one; with
// pictures, an engine's services with a resource manager are installed.
void loadIntoScene(benchmark::State& state, const char* form, int elementCount, bool coldCaches = false,
                   bool pictures = false) {
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    {
        std::unique_ptr<VyServices> services;
        std::unique_ptr<VyResourceManager> manager;
        if (pictures) {
            services = std::make_unique<VyServices>();
            manager = std::make_unique<VyResourceManager>();
            services->resourceManager = manager.get();
        }
        VyContent content;
        VyScene scene(&content);
        scene.localName = internString(Files::name(form, elementCount).c_str());
        scene.fullName = scene.localName;
        scene.folder = internString(files().folder.string().c_str());
        for (auto _ : state) {
            scene.loadContent();
            state.PauseTiming();
            if (scene.elements.count() != elementCount || scene.updateOrder.count() != elementCount)
                state.SkipWithError("the scene did not load every element");
            scene.unloadContent();
            if (coldCaches)
                evictCaches();
            state.ResumeTiming();
        }
        state.counters["elements"] = elementCount;
        // Seconds per element of one load (shown in the benchmark's own time unit).
        state.counters["per_element"] =
            benchmark::Counter(static_cast<double>(elementCount),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    setStringTable(previous);
}

void BM_SceneLoadText(benchmark::State& state) {
    loadIntoScene(state, "text", ELEMENTS);
}
void BM_SceneLoadRecords(benchmark::State& state) {
    loadIntoScene(state, "records", ELEMENTS);
}

// Argument 0: the form (0 text, 1 records); argument 1: the number of elements. Loads one after
// the other find what the last one left in the caches: a whole small scene stays there.
void BM_SceneLoadScaling(benchmark::State& state) {
    const bool records = state.range(0) == 1;
    state.SetLabel(records ? "records" : "text");
    loadIntoScene(state, records ? "records" : "text", static_cast<int>(state.range(1)));
}

// The warm case with the game's resource manager: each element's pictures are looked up in its
// table, which holds two pictures for every element of the scene.
void BM_SceneLoadScalingWithPictures(benchmark::State& state) {
    const bool records = state.range(0) == 1;
    state.SetLabel(records ? "records" : "text");
    loadIntoScene(state, records ? "records" : "text", static_cast<int>(state.range(1)), false, true);
}

// The same, each load starting from caches that hold nothing of the last, as a scene load in the
// game does (other work comes between two loads of a scene).
void BM_SceneLoadScalingCold(benchmark::State& state) {
    const bool records = state.range(0) == 1;
    state.SetLabel(records ? "records" : "text");
    loadIntoScene(state, records ? "records" : "text", static_cast<int>(state.range(1)), true);
}

void BM_SceneLoadSideBySide(benchmark::State& state) {
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    {
        VyContent content;
        VyScene textScene(&content);
        VyScene recordScene(&content);
        VyScene* scenes[2] = {&textScene, &recordScene};
        const char* forms[2] = {"text", "records"};
        for (int i = 0; i < 2; i++) {
            scenes[i]->localName = internString(Files::name(forms[i], ELEMENTS).c_str());
            scenes[i]->fullName = scenes[i]->localName;
            scenes[i]->folder = internString(files().folder.string().c_str());
        }
        double seconds[2] = {0, 0};
        std::int64_t round = 0;
        for (auto _ : state) {
            for (int turn = 0; turn < 2; turn++) {
                const int form = static_cast<int>((round + turn) % 2);
                const auto start = std::chrono::steady_clock::now();
                scenes[form]->loadContent();
                seconds[form] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            state.PauseTiming();
            if (textScene.elements.count() != ELEMENTS || recordScene.elements.count() != ELEMENTS)
                state.SkipWithError("a form did not load every element");
            textScene.unloadContent();
            recordScene.unloadContent();
            state.ResumeTiming();
            round++;
        }
        const double rounds = static_cast<double>(round > 0 ? round : 1);
        state.counters["text_us"] = seconds[0] / rounds * 1e6;
        state.counters["records_us"] = seconds[1] / rounds * 1e6;
        state.counters["text_over_records"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
    }
    setStringTable(previous);
}

}  // namespace

BENCHMARK(BM_SceneLoadSideBySide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneLoadText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneLoadRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneLoadScaling)
    ->ArgsProduct({{0, 1}, {100, 1000, 10000, 40000}})
    ->ArgNames({"records", "elements"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneLoadScalingWithPictures)
    ->ArgsProduct({{0, 1}, {100, 1000, 10000, 40000}})
    ->ArgNames({"records", "elements"})
    ->Unit(benchmark::kMicrosecond);
// A fixed number of loads: the sweep between two of them takes far longer than a small load.
BENCHMARK(BM_SceneLoadScalingCold)
    ->ArgsProduct({{0, 1}, {100, 1000, 10000, 40000}})
    ->ArgNames({"records", "elements"})
    ->Iterations(15)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFileText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFileRecords)->Unit(benchmark::kMicrosecond);
