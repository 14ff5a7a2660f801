// Loading a scene file of 1,000 elements (pictures, sizes, pivots, parents, keyframe tracks
// and hit polygons: about 31 lines each) from its text form, compiled in memory, and from its
// record form. BM_SceneFile*: the file read and every record walked. BM_SceneLoad*: the whole
// load into a scene (elements, variables, pictures, tracks, polygons); the unload between
// iterations is not timed. BM_SceneLoadSideBySide: both whole loads in each iteration, the forms
// taking turns going first, with the text/record time ratio as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/KResource.h"
#include "source/SceneObjects/loading/ESceneLoader.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommandDescription.h"

namespace {

constexpr int ELEMENTS = 1000;

std::string sceneText() {
    std::string text;
    char line[160];
    for (int i = 0; i < ELEMENTS; i++) {
        std::snprintf(line, sizeof(line),
                      "O item_%04d:pictures/items/item_%04d.png\nI pictures/items/item_%04d.png\n"
                      "W %d\nH %d\nU 0.5\nV 0.75\n",
                      i, i, i, 40 + i % 60, 30 + i % 50);
        text += line;
        if (i % 10 != 0) {
            std::snprintf(line, sizeof(line), "P item_%04d\nF 110111111\n", i - i % 10);
            text += line;
        }
        std::snprintf(line, sizeof(line),
                      "X 3\nK 0 %d.5\nK 50 %d.25\nK 100 %d.5\nY 1\nK %d\nZ 1\nK %d\nB 2\nK 0 255\nK 80 0\n",
                      i % 1024, i % 1024 + 40, i % 1024, i % 768, i % 20);
        text += line;
        text += "q 1\nQ 4\nu -20\nv -15\nu 20\nv -15\nu 20\nv 15\nu -20\nv 15\n";
    }
    return text;
}

struct Files {
    Files() {
        createFallbackArchive();
        folder = std::filesystem::temp_directory_path() / ("vy_scene_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string text = sceneText();
        std::vector<unsigned char> records;
        ESceneLoader::compileText(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<std::int32_t>(text.size()), &records);
        textPath = (folder / "text.scene").string();
        recordPath = (folder / "records.scene").string();
        std::ofstream(textPath, std::ios::binary) << text;
        std::ofstream(recordPath + "b", std::ios::binary)
            .write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
        textBytes = text.size();
        recordBytes = records.size();
    }
    ~Files() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::string textPath;
    std::string recordPath;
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
    loadAndWalk(state, files().textPath, files().textBytes);
}
void BM_SceneFileRecords(benchmark::State& state) {
    loadAndWalk(state, files().recordPath, files().recordBytes);
}

void loadIntoScene(benchmark::State& state, const char* name) {
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();
    {
        VyContent content;
        VyScene scene(&content);
        scene.localName = internString(name);
        scene.fullName = scene.localName;
        scene.folder = internString(files().folder.string().c_str());
        int elements = 0;
        for (auto _ : state) {
            scene.loadSceneFile(scene.folder, scene.localName);
            elements = scene.elements.count();
            state.PauseTiming();
            scene.unloadContent();
            state.ResumeTiming();
        }
        state.counters["elements"] = elements;
    }
    setStringTable(previous);
}

void BM_SceneLoadText(benchmark::State& state) {
    loadIntoScene(state, "text");
}
void BM_SceneLoadRecords(benchmark::State& state) {
    loadIntoScene(state, "records");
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
        const char* names[2] = {"text", "records"};
        for (int i = 0; i < 2; i++) {
            scenes[i]->localName = internString(names[i]);
            scenes[i]->fullName = scenes[i]->localName;
            scenes[i]->folder = internString(files().folder.string().c_str());
        }
        double seconds[2] = {0, 0};
        std::int64_t round = 0;
        for (auto _ : state) {
            for (int turn = 0; turn < 2; turn++) {
                const int form = static_cast<int>((round + turn) % 2);
                const auto start = std::chrono::steady_clock::now();
                scenes[form]->loadSceneFile(scenes[form]->folder, scenes[form]->localName);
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
BENCHMARK(BM_SceneFileText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFileRecords)->Unit(benchmark::kMicrosecond);
