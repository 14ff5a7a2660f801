// Scene files in both forms: the input compiled as text and walked, walked as records, and
// loaded into a scene from a text file and from a record file (elements, pictures, tracks,
// polygons, groups, includes). Compiled text always walks to its end without a bad record.
// Each loaded scene is then used as the game uses it: set up, activated, ticked a hundred
// times (frames, tracks, effects, masks, motion) and drawn every tenth tick into a batch that
// counts, its pointer hit-tested across the screen, then unloaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/loading/ESceneLoader.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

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

// A scene of its own for one file, loaded, used and unloaded (which empties its pools).
void loadIntoScene(VyContent* content, const char* name) {
    VyScene scene(content);
    scene.localName = internString(name);
    scene.fullName = scene.localName;
    scene.folder = internString(fuzzScratchFolder().c_str());
    content->scenes.append(&scene);
    scene.loadContent();
    scene.setUpAfterLoad();
    scene.activate();
    for (int tick = 0; tick < 100; tick++) {
        scene.tick();
        if (tick % 10 == 0) {
            scene.draw(1.0f, nullptr, true);
            content->interaction.pointerX = float(tick * 10);
            content->interaction.pointerY = float(tick * 7);
            scene.handlePointer();
        }
    }
    scene.deactivate();
    scene.unloadContent();
    content->scenes.removeAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        createFallbackArchive();
        startFuzzDrawing();
        return true;
    }();
    (void)started;
    // A table per input, so that names from earlier inputs do not pile up.
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    table.addBuiltInNames();
    registerScriptCommands();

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

    writeFuzzScratch("text.scene", data, size);
    writeFuzzScratch("records.sceneb", data, size);
    {
        FuzzEngine drawing;
        VyContent content;
        content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        loadIntoScene(&content, "text");
        loadIntoScene(&content, "records");
    }
    setStringTable(previous);
    return 0;
}
