// Binary saves: the reader of the record format. Random bytes seldom pass the records' checks,
// so an input is one of two forms, chosen by its first byte:
// - odd: the rest is the file, read as it is;
// - even: the rest is a plan that a writer turns into well-formed records (ints, bytes, texts,
//   times, and the names and record letters of the fixture scene) of a stream of the version in
//   the plan's first byte, so that the reader meets valid records with arbitrary contents in
//   arbitrary order.
// The reader then reads, by the second bit of the first byte, either the game state's tagged
// records ("S", a scene's name and its records: its elements, variables, tasks, signals and
// groups, for the untangle scene "mg_untangle" its strings, for the hidden-object scenes
// "ho_fuzz" and "iho_fuzz" their games; "I", an item's name and its state, for items of every
// kind) or a task's saved state and values, arrays and references until an item fails, into the
// save fixture's world (FuzzSaveWorld), its heap held within the reader's bound for the file's
// size. What was read is then saved as a game state, loaded into a fresh world and saved, twice:
// the last two saves must be the same (FuzzRoundTrip.h).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/FuzzRoundTrip.h"
#include "fuzz/FuzzSaveWorld.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"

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
            // A small number: the kinds, counts, states and presence bytes readers ask for.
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
            std::int64_t value = 0;
            take(&value, 8);
            stream.serializeTime(value);
            break;
        }
        default: {
            // A record letter of the scene part, or a name the fixture knows.
            static const char* const words[] = {
                "fuzz",          "a",         "b",       "t",        "crop_a",     "#v",         "!s",      "key",
                "lens",          "rope",      "lantern", "gem",      "iho_gem_01", "iho_gem_02", "ho_fuzz", "ho_cup",
                "picked_ho_cup", "ho_rope|a", "ho_rope", "iho_fuzz", "gear",       "iho_gear_01"};
            constexpr int WORDS = sizeof(words) / sizeof(words[0]);
            static const char letters[] = "SERVTPAGXIHOL";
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

// Tagged records as a game state holds them: "S", the scene's name, then the scene's records;
// "I", an item's name, then the item's state (an unknown name reads into a stand-in item).
void readScenePart(VySaveStream& stream, FuzzSaveWorld& world) {
    VyScene& scene = world.scene;
    VyInventory* inventory = world.content.inventory;
    for (int part = 0; part < 8; part++) {
        std::uint8_t tag = 0;
        EInternedString name = nullptr;
        if (!stream.serializeByte(tag) || (tag != 'S' && tag != 'I') || !stream.serializeString(name))
            return;
        if (tag == 'I') {
            VyInventoryItem* item = inventory && name ? inventory->findItem(name) : nullptr;
            if (item) {
                if (!item->serializeBinary(&stream))
                    return;
            } else {
                VyInventoryItem standIn(name);
                if (!standIn.serializeBinary(&stream))
                    return;
            }
            continue;
        }
        VyScene* target = nullptr;
        for (VyScene* candidate : {&scene, static_cast<VyScene*>(&world.untangle), static_cast<VyScene*>(&world.hidden),
                                   static_cast<VyScene*>(&world.interactive)})
            if (name == candidate->fullName)
                target = candidate;
        if (!target || !target->serializeBinary(&stream))
            return;
    }
}

void readBody(VySaveStream& stream, VyScriptTask* task) {
    if (!task->serializeBinary(&stream))
        return;
    EValue value;
    EArray<EValue*> array(10);
    for (int item = 0; item < 200; item++) {
        bool ok = false;
        switch (item % 4) {
        case 0: ok = stream.serializeValue(value); break;
        case 1: ok = stream.serializeArray(array); break;
        case 2: {
            ESceneElement* element = nullptr;
            VyScriptSignal* signal = nullptr;
            ok = stream.serializeElementRef(element) && stream.serializeSignalRef(signal);
            break;
        }
        default: {
            EInternedString text = nullptr;
            ok = stream.serializeString(text);
            break;
        }
        }
        if (!ok)
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzSaveWorld::useScratchStateFolder();
    if (size == 0)
        return 0;
    {
        FuzzSaveWorld world;
        VyContent& content = world.content;
        VyScriptTask* task = world.task;
        std::string path;
        if (data[0] & 1) {
            path = writeFuzzScratch("input.sav", data + 1, size - 1);
        } else {
            path = fuzzScratchFolder() + "/planned.sav";
            VySaveStream writer(&content);
            const std::int32_t version = size > 1 ? data[1] : SAVE_STREAM_VERSION;
            if (writer.beginWrite(version)) {
                writePlan(writer, data + 2 < data + size ? data + 2 : data + size, size > 2 ? size - 2 : 0);
                std::size_t length = 0;
                const std::uint8_t* bytes = writer.finishedBytes(length);
                writeFuzzBytes(path, bytes, length);
            }
        }
        {
            std::error_code ignored;
            const FuzzReadMemoryBound bound(std::filesystem::file_size(path, ignored));
            VySaveStream stream(&content);
            if (stream.openRead(path.c_str())) {
                if (data[0] & 2)
                    readScenePart(stream, world);
                else
                    readBody(stream, task);
            }
            stream.close();
        }
        // Whatever was read, the game saves it again, and that save reads back as written.
        checkFuzzBinaryRoundTrip(world);
        content.gotoTarget = nullptr;
    }
    return 0;
}
