// Scene files in both forms: the input compiled as text and walked, and the input walked as
// records. Compiled text always walks to its end without a bad record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/SceneObjects/ESceneLoader.h"

namespace {

// Walks every record; true when the walk reached the end of the data.
bool walkAll(ESceneLoader* loader) {
    ESceneRecord record;
    while (loader->nextRecord(&record)) {
        if (record.fieldCount < 0 || record.fieldCount > SCENE_RECORD_MAX_FIELDS)
            __builtin_trap();
    }
    return !loader->stoppedAtBadRecord();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto count = static_cast<std::int32_t>(size);
    std::vector<unsigned char> records;
    ESceneLoader::compileText(data, count, &records);
    ESceneLoader compiled;
    compiled.setData(records.data(), static_cast<std::int32_t>(records.size()));
    if (!walkAll(&compiled))
        __builtin_trap();

    ESceneLoader raw;
    raw.setData(data, count);
    walkAll(&raw);
    return 0;
}
