// Scene lists: a content's "scenes.cfg" text built into its scene trees by a real engine start
// (the main content made, every listed scene registered with its parent and kinds, loaded with
// its script unless lazy, set up, linked, its init blocks and "on_startup" run, the content sent
// to its first scene, or else to the first location listed), then the content ticked; and the
// same list read as a generated content's, whose trees come by the names of their scenes. The
// data folder holds a root script, the content list and the scripts of a few scenes the list
// may name: the location "loc" with its zoom zone "zz_box" and its hidden-object scene
// "ho_desk", the interactive hidden-object scene "iho_bench", the shared "menu" and the plus
// scene "key".
//
// Input: a first byte of switches (bit 0 lazy loading, bit 1 the generated reading of the list
// with the names "loc" and "iho_bench", bit 2 the custom system-scene list), then the list text.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"

namespace {

void writeText(const char* path, const char* text) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    writeFuzzBytes(path, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

void writeGame() {
    writeText("data/content.cfg", "main=fz\ncommon=shared\n");
    writeText("data/systemScenes.cfg", "hud\nmenu\n");
    writeText("data/game.script", "fun on_startup {\n set ##started 1\n}\nadd ##root_runs 1\n");
    writeText("data/scenes/loc/loc.script", "add ##loc_runs 1\nfun on_enter {\n set #entered 1\n}\n");
    writeText("data/scenes/loc/zz_box/zz_box.script", "add ##box_runs 1\n");
    writeText("data/scenes/loc/ho_desk/ho_desk.script", "set #ho_is_siluete 1\nadd ##ho_runs 1\n");
    writeText("data/scenes/iho_bench/iho_bench.script", "fun iho_finished {\n set ##iho_done 1\n}\n");
    writeText("data/shared/menu/menu.script", "add ##menu_runs 1\n");
    writeText("data/inventory/key/key.script", "fun always_check {\n add ##checks 1\n}\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        // Relative data paths are read from the scratch folder.
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        initSystemServices();
        writeGame();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const std::uint8_t switches = data[0];
    std::string settings = std::string("lazy_load=") + ((switches & 1) ? "1" : "0") + "\n";
    if (switches & 4)
        settings += "scenes.custom_system_scenes=1\n";
    writeText("data/game.cfg", settings.c_str());
    std::error_code ignored;
    std::filesystem::create_directories("data/fz", ignored);
    writeFuzzBytes("data/fz/scenes.cfg", data + 1, size - 1);

    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        VyEngine engine(nullptr);
        engine.init();
        if (VyContent* content = engine.currentContent) {
            // A first start asks for no scene by name: the first location listed is entered.
            if (!content->mainScene) {
                for (VyScene* scene : content->scenes) {
                    if (scene != content->rootScene && scene->isLocation) {
                        content->setMainScene(scene);
                        break;
                    }
                }
            }
            for (int frame = 0; frame < 8; frame++)
                content->runFrameTicks(20, 0.2);
        }
        if (switches & 2) {
            VyContent generated(&engine, "fz", "gen");
            generated.generated = true;
            generated.generatedSceneNames = {"loc", "iho_bench"};
            generated.loadSceneList();
        }
    }
    setStringTable(previous);
    return 0;
}
