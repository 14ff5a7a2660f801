// Interning cost: finding a known name, adding new names, and long names (whose hash reads
// only a prefix), on a table that holds the fixed names plus 20,000 others.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EProducer.h"
#include "source/core/base/VyStringTable.h"

namespace {

// Names that differ after `padding` shared leading bytes (or, with paddingAfter, before
// shared trailing bytes).
std::vector<std::string> makeNames(int count, const char* prefix, size_t padding = 0, bool paddingAfter = false) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        std::string pad(padding, 'p');
        std::string name = prefix + std::to_string(i);
        names.push_back(paddingAfter ? name + pad : pad + name);
    }
    return names;
}

void fill(VyStringTable& table) {
    table.addBuiltInNames();
    for (const std::string& name : makeNames(20000, "scene_element_"))
        table.internString(name.c_str());
}

void BM_InternKnownName(benchmark::State& state) {
    VyStringTable table;
    fill(table);
    std::vector<std::string> names = makeNames(1000, "scene_element_");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.internString(names[i].c_str()));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_InternKnownName);

void BM_InternNewName(benchmark::State& state) {
    VyStringTable table;
    fill(table);
    std::vector<std::string> names = makeNames(200000, "fresh_");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.internString(names[i].c_str()));
        if (++i == names.size()) {
            state.PauseTiming();
            i = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_InternNewName);

// Long names that share a long start all fall into one bucket, since only a prefix is hashed.
void BM_FindLongName(benchmark::State& state) {
    VyStringTable table;
    fill(table);
    std::vector<std::string> names = makeNames(1000, "long_", static_cast<size_t>(state.range(0)), state.range(1) != 0);
    for (const std::string& name : names)
        table.internString(name.c_str());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.findString(names[i].c_str()));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_FindLongName)->Args({16, 0})->Args({256, 0})->Args({256, 1})->Args({4096, 1});

void BM_ArrayAppend(benchmark::State& state) {
    for (auto _ : state) {
        EArray<void*> array;
        for (int i = 0; i < 1000; i++)
            array.append(&array);
        benchmark::DoNotOptimize(array.data());
    }
}
BENCHMARK(BM_ArrayAppend);

void BM_ProducerItems(benchmark::State& state) {
    for (auto _ : state) {
        EProducer<VyStringTableEntry> pool;
        for (int i = 0; i < 1000; i++)
            benchmark::DoNotOptimize(pool.produce());
    }
}
BENCHMARK(BM_ProducerItems);

}  // namespace
