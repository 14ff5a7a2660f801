// Particle descriptions as the game uses them. The input holds up to eight ".particles" texts,
// one after another, each ending at a line "~"; they become the files p0.particles to
// p7.particles of the particle folder, so that "P p1.particles" lines name one another (a
// description may name itself, or a loop of them). The first is loaded through a resource
// manager (children, images and frame animations made as the game makes them) and used:
//   - by a particle element of a scene: started and pre-emitted at its first tick, ticked three
//     hundred times with its run and active values changing, hidden and shown again, and drawn
//     every tenth tick into a batch that only counts;
//   - by the content's free-standing emitters: started, updated and drawn with the scene.
// The texture walk over the description and its children is run too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/game/VyContent.h"

namespace {

constexpr int DESCRIPTIONS = 8;

// Writes the descriptions of the input as p0.particles, p1.particles, ... (an empty file for
// each the input lacks, so that no file of an earlier input is read).
void writeDescriptions(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    for (int i = 0; i < DESCRIPTIONS; i++) {
        std::size_t end = size;
        if (i + 1 < DESCRIPTIONS) {
            const std::string text(reinterpret_cast<const char*>(data) + at, size - at);
            const std::size_t mark = text.find("\n~\n");
            end = mark == std::string::npos ? size : at + mark;
        }
        const std::string name = "data/particles/p" + std::to_string(i) + ".particles";
        writeFuzzScratch(name.c_str(), data + at, end - at);
        at = end < size ? end + 3 : size;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        // Relative data paths are read from the scratch folder.
        fuzzScratchFolder();
        writeFuzzScratch("spark.png", reinterpret_cast<const std::uint8_t*>("x"), 1);
        std::filesystem::create_directories(fuzzScratchFolder() + "/data/particles");
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        createFallbackArchive();
        startFuzzDrawing();
        return true;
    }();
    (void)started;
    writeDescriptions(data, size);

    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        FuzzEngine drawing;
        VyResourceManager& manager = drawing.manager;

        VyContent content;
        content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        VyScene scene(&content);
        scene.localName = scene.fullName = internString("fuzz");
        content.scenes.append(&scene);

        VyParticleSystem* description = manager.getParticleSystem("data/particles/p0.particles");
        VySceneImage picture;
        picture.setTexture("spark.png");
        picture.acquireTextures();
        if (description) {
            description->acquireTextures();
            ESceneElement element;
            element.init(&scene, "sparkle");
            element.picture = size % 2 ? &picture : nullptr;
            element.particleSystem = description;
            element.isParticleElement = true;
            element.baseWidth = 64;
            element.baseHeight = 32;
            element.xValue.setNumber(100);
            element.yValue.setNumber(200);
            element.updateTransform();
            element.particleInstance = content.particles.takeInstance();
            element.runValue.setNumber(1.0f);
            for (int tick = 0; tick < 300; tick++) {
                // Running, then aging only, then held; hidden for a while; "active" below 0 once.
                if (tick == 120)
                    element.runValue.setNumber(0.5f);
                if (tick == 160)
                    element.activeValue.setNumber(0.0f);
                if (tick == 180)
                    element.visible = false;
                if (tick == 190) {
                    element.visible = true;
                    element.activeValue.setNumber(-1.0f);
                    element.runValue.setNumber(1.0f);
                }
                if (tick == 200)
                    element.activeValue.setNumber(1.0f);
                element.tick();
                if (tick % 10 == 0)
                    element.draw(1.0f, false, true);
            }
            // The content's free-standing emitters of the same description.
            content.startEmitter(&element, nullptr, true, &scene, 10, 20, true, -1);
            content.startEmitter(&element, &element, false, &scene, 30, 40, false, 5);
            for (int tick = 0; tick < 100; tick++) {
                content.updateEmitters();
                if (tick % 10 == 0) {
                    scene.draw(1.0f, nullptr, false);
                    content.drawSceneParticles(&scene);
                }
            }
            content.stopElementEmitters(&element);
            content.releaseRunningParticles();
            if (VyParticleSystemInstance* instance = element.particleInstance) {
                instance->clear(&content.particles);
                content.particles.giveBackInstance(instance);
                element.particleInstance = nullptr;
            }
            element.picture = nullptr;
            element.particleSystem = nullptr;
            description->releaseTextures();
        }
        picture.releaseTextures();
        content.scenes.removeAll();
    }
    setStringTable(previous);
    clearLogBuffer();
    return 0;
}
