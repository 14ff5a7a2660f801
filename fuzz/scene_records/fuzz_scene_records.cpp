// A scene's saved records alone, in either form, read into the save fixture's scripted scene
// "fuzz" (FuzzSaveWorld: elements, a group, tasks, an action, a function, variables with
// numbered aliases) as a load reads them. The first byte chooses the form of the rest: odd,
// XML: the text of a document whose first node is read as the scene's node; even, binary: bit 1
// choosing between the rest as the file's bytes (after the header a load has read) and a plan of
// well-formed records (FuzzSavePlan.h) of the version in the next byte. The scene is then saved
// in the same form, loaded into a fresh world's scene and saved, twice: the last two saves must
// be the same, and what the game wrote must read back whole.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/FuzzRoundTrip.h"
#include "fuzz/FuzzSavePlan.h"
#include "fuzz/FuzzSaveWorld.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"

namespace {

// The scene's records as the game writes them (the binary bytes after the header), written to
// the path.
std::string writeBinaryScene(FuzzSaveWorld& world, const std::string& path) {
    VySaveStream writer(&world.content);
    if (!writer.beginWrite() || !world.scene.serializeBinary(&writer))
        __builtin_trap();
    std::size_t length = 0;
    const std::uint8_t* bytes = writer.finishedBytes(length);
    writeFuzzBytes(path, bytes, length);
    return std::string(reinterpret_cast<const char*>(bytes) + FUZZ_STREAM_HEADER_BYTES,
                       length - FUZZ_STREAM_HEADER_BYTES);
}

// Reads the scene's records from the stream: the tag 'S' and the name a game state puts before
// them, then the records.
bool readBinaryScene(FuzzSaveWorld& world, VySaveStream& stream) {
    std::uint8_t tag = 0;
    EInternedString name = nullptr;
    return stream.serializeByte(tag) && tag == 'S' && stream.serializeString(name) &&
           world.scene.serializeBinary(&stream);
}

std::string reloadBinaryScene(const std::string& path) {
    FuzzSaveWorld world;
    VySaveStream reader(&world.content);
    if (!reader.openRead(path.c_str()) || !readBinaryScene(world, reader) || reader.remainingBytes() != 0)
        __builtin_trap();
    reader.close();
    return writeBinaryScene(world, path);
}

// The scene's node as the game writes it.
std::string writeXmlScene(FuzzSaveWorld& world) {
    VySaveArchive archive(&world.content);
    archive.writing = 1;
    archive.reading = 0;
    pugi::xml_document document;
    archive.currentNode = document;
    archive.serializeScene(world.scene);
    return VySaveArchive::printDocument(document);
}

void readXmlScene(FuzzSaveWorld& world, VySaveArchive& archive) {
    archive.reading = 1;
    archive.currentNode = archive.globalDocument.first_child();
    if (archive.currentNode)
        archive.serializeScene(world.scene);
}

std::string reloadXmlScene(const std::string& text) {
    FuzzSaveWorld world;
    VySaveArchive archive(&world.content);
    if (!VySaveArchive::parseDocument(&archive.globalDocument, text.data(), text.size()))
        __builtin_trap();
    readXmlScene(world, archive);
    return writeXmlScene(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzSaveWorld::useScratchStateFolder();
    if (size == 0)
        return 0;
    FuzzSaveWorld world;
    if (data[0] & 1) {
        VySaveArchive archive(&world.content);
        if (VySaveArchive::parseDocument(&archive.globalDocument, data + 1, size - 1))
            readXmlScene(world, archive);
        const std::string second = reloadXmlScene(writeXmlScene(world));
        if (reloadXmlScene(second) != second)
            __builtin_trap();
        return 0;
    }
    const std::string path = fuzzScratchFolder() + "/scene.sav";
    if (data[0] & 2) {
        writeFuzzBytes(path, data + 1, size - 1);
    } else {
        VySaveStream writer(&world.content);
        const std::int32_t version = size > 1 ? data[1] : SAVE_STREAM_VERSION;
        if (writer.beginWrite(version)) {
            std::uint8_t tag = 'S';
            EInternedString name = world.scene.fullName;
            writer.serializeByte(tag);
            writer.serializeString(name);
            writeFuzzSavePlan(writer, size > 2 ? data + 2 : data + size, size > 2 ? size - 2 : 0);
            std::size_t length = 0;
            const std::uint8_t* bytes = writer.finishedBytes(length);
            writeFuzzBytes(path, bytes, length);
        }
    }
    {
        std::error_code ignored;
        const std::uintmax_t bytes = std::filesystem::file_size(path, ignored);
        const FuzzReadMemoryBound bound(bytes == std::uintmax_t(-1) ? 0 : bytes);
        VySaveStream reader(&world.content);
        if (reader.openRead(path.c_str()))
            readBinaryScene(world, reader);
        reader.close();
    }
    writeBinaryScene(world, path);
    const std::string second = reloadBinaryScene(path);
    if (reloadBinaryScene(path) != second)
        __builtin_trap();
    return 0;
}
