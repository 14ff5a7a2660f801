// The resource manager's own costs, without file I/O: references taken and dropped on 10,000
// named resources, and name look-ups through its table (6,151 buckets, more as it fills).
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyStringTable.h"

namespace {

constexpr int NAMES = 10000;

// A resource with nothing to load: the first retain and the last release run the whole
// protocol (lock, count, source check, unload, stamp) and reach no file.
class EmptyResource : public VyResource {
public:
    int sourceKind() override { return RESOURCE_SOURCE_NEVER; }
    void load(VyResourceManager*) override {}
    void unload() override {}
};

std::deque<EmptyResource> emptyPool;

VyResource* makeEmpty(VyResourceManager* manager, const char* name, void*) {
    EmptyResource& resource = emptyPool.emplace_back();
    resource.init(manager, name, RESOURCE_KIND_TEXTURE);
    return &resource;
}

bool isTextureKind(std::int32_t kind) {
    return kind == RESOURCE_KIND_TEXTURE;
}
bool never(std::int32_t) {
    return false;
}

std::vector<std::string> textureNames(int count, size_t tableSize = NAMES) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("pictures/scenes/harbour/element_" + std::to_string(size_t(i) % tableSize) + ".png");
    return names;
}

// One manager on its own string table for the whole run.
struct Fixture {
    Fixture() {
        previous = setStringTable(&table);
        manager = std::make_unique<VyResourceManager>();
    }
    ~Fixture() {
        manager.reset();
        emptyPool.clear();
        setStringTable(previous);
    }
    VyStringTable table;
    VyStringTable* previous = nullptr;
    std::unique_ptr<VyResourceManager> manager;
};

// Retain and release of every one of 10,000 resources per iteration. held: each is already
// referenced once (the count changes under the lock); otherwise each retain is a first one
// and each release a last one (the whole load and unload protocol with nothing to read).
void retainAndRelease(benchmark::State& state, bool held) {
    Fixture f;
    std::vector<VyResource*> resources;
    for (const std::string& name : textureNames(NAMES)) {
        VyResource* r = f.manager->getOrCreate(name.c_str(), RESOURCE_KIND_TEXTURE, isTextureKind, never, makeEmpty,
                                               nullptr, VyResourceManager::RetainOnCreation::No);
        if (held)
            f.manager->retain(r);
        resources.push_back(r);
    }
    for (auto _ : state) {
        for (VyResource* r : resources)
            f.manager->retain(r);
        for (VyResource* r : resources)
            f.manager->release(r);
    }
    // Items: single operations (a retain or a release).
    state.SetItemsProcessed(state.iterations() * 2 * NAMES);
}
void BM_RetainReleaseHeld(benchmark::State& state) {
    retainAndRelease(state, true);
}
BENCHMARK(BM_RetainReleaseHeld)->Unit(benchmark::kMillisecond);
void BM_FirstRetainLastRelease(benchmark::State& state) {
    retainAndRelease(state, false);
}
BENCHMARK(BM_FirstRetainLastRelease)->Unit(benchmark::kMillisecond);

// Texture getter on 10,000 existing names (find, kind check, no creation).
void BM_GetExistingTexture(benchmark::State& state) {
    Fixture f;
    std::vector<std::string> names = textureNames(NAMES);
    for (const std::string& name : names)
        f.manager->getTexture(name.c_str());
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(f.manager->getTexture(name.c_str()));
    state.SetItemsProcessed(state.iterations() * NAMES);
}
BENCHMARK(BM_GetExistingTexture)->Unit(benchmark::kMillisecond);

// 1,000,000 look-ups of names (by text) in a table of `range(0)` resources; a tenth of the
// names asked for are absent.
void BM_FindMillionNames(benchmark::State& state) {
    Fixture f;
    const size_t tableSize = size_t(state.range(0));
    for (const std::string& name : textureNames(int(tableSize), tableSize))
        f.manager->getOrCreate(name.c_str(), RESOURCE_KIND_TEXTURE, isTextureKind, never, makeEmpty, nullptr,
                               VyResourceManager::RetainOnCreation::No);
    std::vector<std::string> asked = textureNames(1000000, tableSize + tableSize / 9);
    for (auto _ : state)
        for (const std::string& name : asked)
            benchmark::DoNotOptimize(f.manager->find(name.c_str()));
    state.SetItemsProcessed(state.iterations() * int64_t(asked.size()));
}
BENCHMARK(BM_FindMillionNames)->Arg(NAMES)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
