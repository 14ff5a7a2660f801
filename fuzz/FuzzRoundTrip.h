// What a game that has read a save does next: it saves again, and what it saves reads back. The
// harnesses save the world they read into, load that save into a fresh world and save again,
// twice: a file the game wrote must read back whole, and a save loaded and saved again must come
// out the same (the first load may settle what the hostile input left, as a load does: the
// variables a load sets, the "_NN" aliases it links again). A failed write, a save that does
// not read back or two saves that differ stop the run with a trap libFuzzer reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/FuzzSaveWorld.h"
#include "fuzz/FuzzScratchFile.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/ZipData.h"
#include "tests/support/AllocationMeter.h"

// A save stream's header is two copies of a random number and the version: five bytes a record.
constexpr std::size_t FUZZ_STREAM_HEADER_BYTES = 15;

// Writes the world's binary game state to the path; its bytes after the header go to body.
// False when the write failed.
inline bool writeFuzzBinaryGameState(FuzzSaveWorld& world, const std::string& path, std::string* body) {
    VySaveStream writer(&world.content);
    if (!writer.beginWrite())
        return false;
    const bool written = world.content.serializeGameStateBinary(&writer);
    std::size_t size = 0;
    const std::uint8_t* bytes = writer.finishedBytes(size);
    if (!bytes || size < FUZZ_STREAM_HEADER_BYTES)
        return false;
    body->assign(reinterpret_cast<const char*>(bytes) + FUZZ_STREAM_HEADER_BYTES, size - FUZZ_STREAM_HEADER_BYTES);
    // Written as it is, without the safe writer's syncs (the file is read right away).
    writeFuzzBytes(path, bytes, size);
    return written;
}

// Loads the binary game state at the path into a fresh world, which must read it whole, and
// saves that world to the path again; its bytes after the header go to body.
inline void reloadFuzzBinaryGameState(const std::string& path, std::string* body) {
    FuzzSaveWorld world;
    VySaveStream reader(&world.content);
    if (!reader.openRead(path.c_str()) || !world.content.serializeGameStateBinary(&reader) ||
        reader.remainingBytes() != 0)
        __builtin_trap();
    reader.close();
    if (!writeFuzzBinaryGameState(world, path, body))
        __builtin_trap();
    world.content.gotoTarget = nullptr;
    world.content.zoomZoneToReopen = nullptr;
    world.content.zoomZoneElement = nullptr;
}

// The world's binary game state saved, loaded and saved twice: the last two saves the same.
inline void checkFuzzBinaryRoundTrip(FuzzSaveWorld& world) {
    const std::string path = fuzzScratchFolder() + "/round_trip.sav";
    std::string first;
    if (!writeFuzzBinaryGameState(world, path, &first))
        __builtin_trap();
    std::string second;
    reloadFuzzBinaryGameState(path, &second);
    std::string third;
    reloadFuzzBinaryGameState(path, &third);
    if (second != third)
        __builtin_trap();
}

// The world's XML game state written into the folder as a save writes it (every scene marked
// changed, so that each saved scene writes its document): the texts by file name.
inline std::map<std::string, std::string> writeFuzzXmlGameState(FuzzSaveWorld& world, const std::string& folder) {
    VySaveArchive archive(&world.content);
    if (!archive.beginWrite(folder.c_str()))
        __builtin_trap();
    for (VyScene* scene : world.content.scenes)
        scene->modified = true;
    world.content.serializeGameStateXml(&archive);
    std::map<std::string, std::string> texts;
    texts["global.sav"] = archive.globalTree().print();
    for (VyScene* scene : world.content.scenes) {
        const VySaveTree* tree = archive.sceneTree(scene->fullName);
        if (tree && !tree->empty())
            texts[std::string(scene->fullName) + ".sav"] = tree->print();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    for (const auto& [name, text] : texts) {
        if (!ZipData((folder + "/" + name).c_str(), text.c_str(), nullptr).writeFile(false))
            __builtin_trap();
    }
    return texts;
}

// The XML save in the folder loaded into a fresh world and saved into the same folder again.
inline std::map<std::string, std::string> reloadFuzzXmlGameState(const std::string& folder) {
    FuzzSaveWorld world;
    world.content.xmlSaveMode = true;
    if (!world.content.loadGame(folder.c_str(), false))
        __builtin_trap();
    std::map<std::string, std::string> texts = writeFuzzXmlGameState(world, folder);
    world.content.gotoTarget = nullptr;
    world.content.zoomZoneToReopen = nullptr;
    world.content.zoomZoneElement = nullptr;
    return texts;
}

// The world's XML game state saved, loaded and saved twice: the last two saves the same.
inline void checkFuzzXmlRoundTrip(FuzzSaveWorld& world) {
    const std::string folder = fuzzScratchFolder() + "/round_trip";
    writeFuzzXmlGameState(world, folder);
    const std::map<std::string, std::string> second = reloadFuzzXmlGameState(folder);
    if (reloadFuzzXmlGameState(folder) != second)
        __builtin_trap();
}

// Watches the heap while a binary save is read: it must stay within the reader's bound for a
// file of that many bytes, however the file's arrays nest.
class FuzzReadMemoryBound {
public:
    explicit FuzzReadMemoryBound(std::size_t fileBytes) : m_fileBytes(fileBytes) { allocationMeter::start(); }
    ~FuzzReadMemoryBound() {
        allocationMeter::stop();
        if (allocationMeter::available() &&
            allocationMeter::peak() > SAVE_READ_MEMORY_MULTIPLE * m_fileBytes + SAVE_READ_MEMORY_FIXED)
            __builtin_trap();
    }
    FuzzReadMemoryBound(const FuzzReadMemoryBound&) = delete;
    FuzzReadMemoryBound& operator=(const FuzzReadMemoryBound&) = delete;

private:
    std::size_t m_fileBytes;
};
