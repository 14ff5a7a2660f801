// Profile lists read into the ten slots of a fixture content. The first byte chooses the form:
// bit 0 set, XML: the rest is the text of the list's "global.sav"; else binary, bit 1 choosing
// between the rest as the file's bytes and a plan of well-formed records of the version in the
// next byte; bit 2 also leaves a copy of the same list as its backup. A profile's save lies
// beside the list. Whatever the list holds, the read ends in a list, a backup or cleared slots,
// and no file of the folder is ever removed (checked after each read). The slots read are then
// written as the list, read into fresh slots and written, twice: the last two lists the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzRoundTrip.h"
#include "fuzz/FuzzSavePlan.h"
#include "fuzz/FuzzSaveWorld.h"
#include "source/save/ZipData.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/save/profiles/VySaveFiles.h"

namespace {

// The list's body as the game writes it, in its form (the binary bytes after the header), written
// as the list of the folder.
std::string writeList(FuzzSaveWorld& world, VyProfileList& list, const std::string& folder, bool xml) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder + "/profiles", ignored);
    if (xml) {
        VySaveArchive archive(&world.content);
        archive.writing = 1;
        archive.reading = 0;
        pugi::xml_document document;
        archive.currentNode = document;
        list.serializeXml(&archive);
        const std::string text = VySaveArchive::printDocument(document);
        if (!ZipData((folder + "/profiles/global.sav").c_str(), text.c_str(), nullptr).writeFile(false))
            __builtin_trap();
        return text;
    }
    VySaveStream writer(&world.content);
    if (!writer.beginWrite() || !list.serializeBinary(&writer))
        __builtin_trap();
    std::size_t length = 0;
    const std::uint8_t* bytes = writer.finishedBytes(length);
    writeFuzzBytes(folder + "/profiles.sav", bytes, length);
    return std::string(reinterpret_cast<const char*>(bytes) + FUZZ_STREAM_HEADER_BYTES,
                       length - FUZZ_STREAM_HEADER_BYTES);
}

// The list the folder holds read into a fresh world's slots, which must read it, and written
// into the folder again.
std::string reloadList(const std::string& folder, bool xml) {
    FuzzSaveWorld world;
    VyProfileList list(&world.content);
    list.configure(folder, xml);
    list.bindNames(world.scene.scriptContext);
    if (!list.read())
        __builtin_trap();
    return writeList(world, list, folder, xml);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzSaveWorld::useScratchStateFolder();
    if (size == 0)
        return 0;
    FuzzSaveWorld world;
    const std::string folder = freshFuzzFolder("lists");
    writeFuzzScratch("lists/profile_Ann_se.sav", data, size > 8 ? 8 : size);
    VyProfileList list(&world.content);
    const bool xml = data[0] & 1;
    list.configure(folder, xml);
    list.bindNames(world.scene.scriptContext);
    if (xml) {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        std::filesystem::create_directories(folder + "/profiles");
        ZipData((folder + "/profiles/global.sav").c_str(), text.c_str(), nullptr).writeFile();
    } else if (data[0] & 2) {
        writeFuzzScratch("lists/profiles.sav", data + 1, size - 1);
    } else {
        VySaveStream writer(&world.content);
        const std::int32_t version = size > 1 ? data[1] : SAVE_STREAM_VERSION;
        if (writer.beginWrite(version)) {
            writeFuzzSavePlan(writer, size > 2 ? data + 2 : data + size, size > 2 ? size - 2 : 0);
            writer.openWrite((folder + "/profiles.sav").c_str());
            writer.close();
        }
    }
    if (!xml && (data[0] & 4))
        std::filesystem::copy_file(folder + "/profiles.sav", folder + "/profiles.bak",
                                   std::filesystem::copy_options::overwrite_existing);
    const int before = countFuzzFiles(folder);
    list.read();
    if (countFuzzFiles(folder) < before || !VySaveFiles::exists(folder + "/profile_Ann_se.sav"))
        std::abort();
    for (int i = 1; i <= VyProfileList::SLOT_COUNT; i++)
        list.slot(i)->nameText();
    // The game writes the list it read, and a list read and written again comes out the same.
    const std::string round = fuzzScratchFolder() + "/round_trip";
    writeList(world, list, round, xml);
    const std::string second = reloadList(round, xml);
    if (reloadList(round, xml) != second)
        __builtin_trap();
    return 0;
}
