// A fuzzed save loaded into a scene of each kind the game has and played: the location scene
// "fuzz", the hidden-object scene "ho_fuzz", the interactive hidden-object scene "iho_fuzz" and
// the untangle minigame "mg_untangle" of the save fixture's world (FuzzSaveWorld). The first
// byte chooses the scene (its low two bits) and the form (the third bit): set, the rest is the
// scene's saved part as it is; clear, the second byte is the stream's version and the rest a plan
// that a writer turns into well-formed records (ints, bytes, texts, times, the record letters of
// the scene parts and the names of the world), so that the reader meets valid records with
// arbitrary numbers in them. Whatever the read took, the scene is then ticked and drawn 300
// times, as the game would after the load.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzSaveWorld.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/save/VySaveStream.h"

namespace {

// Writes the plan's records; stops at the end of the plan.
void writePlan(VySaveStream& stream, const std::uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](void* out, size_t n) {
        std::memset(out, 0, n);
        const size_t got = size - at < n ? size - at : n;
        std::memcpy(out, data + at, got);
        at += got;
    };
    while (at < size) {
        const std::uint8_t op = data[at++];
        switch (op % 6) {
        case 0: {
            std::int32_t value = 0;
            take(&value, 4);
            stream.serializeInt(value);
            break;
        }
        case 1: {
            // A small number: the counts, flags and indexes the readers ask for.
            std::int32_t value = static_cast<std::int8_t>(op) / 5;
            stream.serializeInt(value);
            break;
        }
        case 2: {
            std::uint8_t value = 0;
            take(&value, 1);
            stream.serializeByte(value);
            break;
        }
        case 3: {
            std::uint8_t length = 0;
            take(&length, 1);
            char text[256] = {};
            take(text, length);
            EInternedString interned = internString(text);
            stream.serializeString(interned);
            break;
        }
        case 4: {
            EValue value;
            float number = 0.0f;
            take(&number, 4);
            value.setNumber(number);
            stream.serializeValue(value);
            break;
        }
        default: {
            // A record letter of the scene parts, or a name the world knows.
            static const char* const words[] = {"fuzz",
                                                "a",
                                                "b",
                                                "t",
                                                "crop_a",
                                                "#v",
                                                "ho_cup",
                                                "picked_ho_cup",
                                                "target_ho_cup",
                                                "ho_rope|a",
                                                "ho_rope|b",
                                                "ho_rope",
                                                "iho_fuzz",
                                                "gear",
                                                "iho_gear_01",
                                                "iho_gear_02",
                                                "sil_gear",
                                                "untangle_pin_1",
                                                "untangle_pin_2",
                                                "untangle_pin_3"};
            constexpr int WORDS = sizeof(words) / sizeof(words[0]);
            static const char letters[] = "XERVTPAGHOL";
            constexpr int LETTERS = sizeof(letters) - 1;
            const int pick = op / 6;
            if (pick < LETTERS) {
                std::uint8_t letter = static_cast<std::uint8_t>(letters[pick]);
                stream.serializeByte(letter);
            } else {
                EInternedString word = internString(words[pick % WORDS]);
                stream.serializeString(word);
            }
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        startFuzzDrawing();
        FuzzSaveWorld::useScratchStateFolder();
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    {
        FuzzSaveWorld world;
        FuzzEngine drawing;
        VyContent& content = world.content;
        content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        VyScene* const kinds[4] = {&world.scene, &world.hidden, &world.interactive, &world.untangle};
        VyScene* scene = kinds[data[0] & 3];
        std::string path;
        if (data[0] & 4) {
            path = writeFuzzScratch("scene.sav", data + 1, size - 1);
        } else {
            path = fuzzScratchFolder() + "/planned.sav";
            VySaveStream writer(&content);
            const std::int32_t version = size > 1 ? data[1] : SAVE_STREAM_VERSION;
            std::size_t length = 0;
            if (writer.beginWrite(version)) {
                writePlan(writer, size > 2 ? data + 2 : data + size, size > 2 ? size - 2 : 0);
                const std::uint8_t* bytes = writer.finishedBytes(length);
                writeFuzzBytes(path, bytes, length);
            } else {
                writeFuzzBytes(path, nullptr, 0);
            }
        }
        {
            VySaveStream stream(&content);
            if (stream.openRead(path.c_str()))
                scene->serializeBinary(&stream);
            stream.close();
        }
        content.mainScene = content.activeScene = scene;
        scene->buildUpdateOrder();
        for (int tick = 0; tick < 300; tick++) {
            content.interaction.pointerX = float((tick * 37) % 1024);
            content.interaction.pointerY = float((tick * 23) % 768);
            content.interaction.pressEdge = tick % 25 == 0;
            scene->tick();
            scene->draw(1.0f, nullptr, true);
            if (scene == &world.hidden) {
                if (tick % 40 == 39)
                    world.hidden.pickNextItem();
                world.hidden.drawItemList();
            } else if (scene == &world.interactive) {
                world.interactive.stepBar();
                world.interactive.drawItems();
            }
            content.interaction.carriedItem = nullptr;
        }
        content.interaction.pressEdge = false;
        if (content.inventory)
            content.inventory->hoveredItem = nullptr;
        content.mainScene = content.activeScene = nullptr;
        content.gotoTarget = nullptr;
        content.releaseRunningParticles();
    }
    return 0;
}
