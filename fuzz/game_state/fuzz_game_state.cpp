// Game states loaded through the content's own load into a fixture content (a scene "fuzz" with
// elements, a group and a task, and an item of every kind). The first byte chooses the form:
// bit 0 set, XML: the rest, split at its first zero byte, is the text of "global.sav" and of the
// scene's document "fuzz.sav" (bits 1 and 2 writing them into the folder's new generation or
// its backup, the folder missing); else binary, bit 1 choosing between the rest as the file's bytes
// and a plan of well-formed records ('I', 'K', 'M', 'S' and the rest) of the version in the next
// byte, bit 2 leaving a backup beside it. A failed binary load puts the save aside and its
// backup in place; no file is ever removed (checked after each load). A game state that loads is
// saved again in its form, loaded into a fresh world and saved, twice: the last two saves must be
// the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/FuzzRoundTrip.h"
#include "fuzz/FuzzSavePlan.h"
#include "fuzz/FuzzSaveWorld.h"
#include "source/save/ZipData.h"
#include "source/save/profiles/VySaveFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzSaveWorld::useScratchStateFolder();
    if (size == 0)
        return 0;
    FuzzSaveWorld world;
    VyContent& content = world.content;
    const std::string folder = freshFuzzFolder("states");
    const bool xml = data[0] & 1;
    content.xmlSaveMode = xml;
    std::string path;
    if (xml) {
        path = folder + "/profile_Ann_se";
        // Bits 1 and 2 leave the files where a crash between generations leaves them: in the
        // complete new generation, or in the backup, the folder itself missing.
        const std::string written = path + ((data[0] & 2) ? ".new" : (data[0] & 4) ? ".bak" : "");
        std::filesystem::create_directories(written);
        const char* rest = reinterpret_cast<const char*>(data + 1);
        const size_t restSize = size - 1;
        const void* zero = std::memchr(rest, 0, restSize);
        const size_t split = zero ? static_cast<const char*>(zero) - rest : restSize;
        const std::string global(rest, split);
        const std::string scene = split < restSize ? std::string(rest + split + 1, restSize - split - 1) : "";
        ZipData((written + "/global.sav").c_str(), global.c_str(), nullptr).writeFile();
        ZipData((written + "/fuzz.sav").c_str(), scene.c_str(), nullptr).writeFile();
    } else {
        path = folder + "/profile_Ann_se.sav";
        if (data[0] & 2) {
            writeFuzzScratch("states/profile_Ann_se.sav", data + 1, size - 1);
        } else {
            VySaveStream writer(&content);
            const std::int32_t version = size > 1 ? data[1] : SAVE_STREAM_VERSION;
            if (writer.beginWrite(version)) {
                writeFuzzSavePlan(writer, size > 2 ? data + 2 : data + size, size > 2 ? size - 2 : 0);
                std::size_t length = 0;
                const std::uint8_t* bytes = writer.finishedBytes(length);
                writeFuzzBytes(path, bytes, length);
            }
        }
        if ((data[0] & 4) && VySaveFiles::exists(path))
            std::filesystem::copy_file(path, folder + "/profile_Ann_se.bak",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    const int before = countFuzzFiles(folder);
    bool loaded = false;
    if (xml) {
        loaded = content.loadGame(path.c_str(), true);
    } else {
        // A binary load's heap stays within the reader's bound for the file's size.
        std::error_code ignored;
        const std::uintmax_t bytes = std::filesystem::file_size(path, ignored);
        const FuzzReadMemoryBound bound(bytes == std::uintmax_t(-1) ? 0 : bytes);
        loaded = content.loadGame(path.c_str(), true);
    }
    if (countFuzzFiles(folder) < before)
        std::abort();
    // A folder missing between generations has its name back after the load.
    if (xml && !std::filesystem::is_directory(path))
        std::abort();
    // A failed binary load leaves a readable place for the backup or nothing, never a gap
    // where a backup existed.
    if (!xml && !loaded && (data[0] & 4) && !VySaveFiles::exists(path))
        std::abort();
    // The game saves what it loaded, in its own form, and that save reads back and saves again
    // the same.
    if (loaded) {
        if (xml)
            checkFuzzXmlRoundTrip(world);
        else
            checkFuzzBinaryRoundTrip(world);
    }
    content.gotoTarget = nullptr;
    content.zoomZoneToReopen = nullptr;
    content.zoomZoneElement = nullptr;
    return 0;
}
