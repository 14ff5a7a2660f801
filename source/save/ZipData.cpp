#include "source/save/ZipData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ioapi.h>
#include <utility>
#include <zip.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/save/VySaveTree.h"
#include "source/save/VySaveWriter.h"

namespace {

// The zip is built in memory, so that its bytes reach the disk through the safe writer (and its
// test hook) with one write.
struct MemoryZip {
    std::string bytes;
    std::size_t position = 0;
};

voidpf memoryOpen(voidpf opaque, const void* /*name*/, int /*mode*/) {
    return opaque;
}

uLong memoryRead(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
    auto* zip = static_cast<MemoryZip*>(stream);
    const std::size_t available = zip->position < zip->bytes.size() ? zip->bytes.size() - zip->position : 0;
    const std::size_t count = std::min<std::size_t>(size, available);
    std::memcpy(buffer, zip->bytes.data() + zip->position, count);
    zip->position += count;
    return static_cast<uLong>(count);
}

uLong memoryWrite(voidpf /*opaque*/, voidpf stream, const void* buffer, uLong size) {
    auto* zip = static_cast<MemoryZip*>(stream);
    if (zip->position + size > zip->bytes.size())
        zip->bytes.resize(zip->position + size);
    std::memcpy(zip->bytes.data() + zip->position, buffer, size);
    zip->position += size;
    return size;
}

ZPOS64_T memoryTell(voidpf /*opaque*/, voidpf stream) {
    return static_cast<MemoryZip*>(stream)->position;
}

long memorySeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    auto* zip = static_cast<MemoryZip*>(stream);
    std::size_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR: base = zip->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = zip->bytes.size(); break;
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    default: return -1;
    }
    zip->position = base + static_cast<std::size_t>(offset);
    return 0;
}

int memoryClose(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

int memoryError(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

}  // namespace

ZipData::ZipData(const char* filePath, const char* xmlText, VyScene* ownerScene)
    : path(filePath ? filePath : ""), owner(ownerScene) {
    // A large text lands in memory a written record held, when the writer kept one.
    const std::size_t size = xmlText ? std::strlen(xmlText) : 0;
    text = VySaveWriter::shared().spareText(size);
    text.assign(xmlText ? xmlText : "", size);
}

ZipData::ZipData(std::string filePath, std::shared_ptr<const VySaveTree> savedTree, VyScene* ownerScene)
    : path(std::move(filePath)), tree(std::move(savedTree)), owner(ownerScene) {}

std::string ZipData::contents() const {
    return tree ? tree->print() : text;
}

bool ZipData::buildZip(const std::string& text, std::string* out) {
    MemoryZip memory;
    memory.bytes.reserve(text.size() / 3 + 256);
    zlib_filefunc64_def functions{};
    functions.zopen64_file = memoryOpen;
    functions.zread_file = memoryRead;
    functions.zwrite_file = memoryWrite;
    functions.ztell64_file = memoryTell;
    functions.zseek64_file = memorySeek;
    functions.zclose_file = memoryClose;
    functions.zerror_file = memoryError;
    functions.opaque = &memory;
    zipFile zip = zipOpen2_64("data.zip", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip)
        return false;
    zip_fileinfo info{};
    bool built = zipOpenNewFileInZip(zip, "data.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION) == ZIP_OK;
    built = built && zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK;
    built = zipCloseFileInZip(zip) == ZIP_OK && built;
    built = zipClose(zip, nullptr) == ZIP_OK && built;
    if (built)
        out->swap(memory.bytes);
    return built;
}

bool ZipData::buildZip(std::string* zip) const {
    // A record of text zips it where it is, without a copy.
    const bool built = tree ? buildZip(tree->print(), zip) : buildZip(text, zip);
    if (!built)
        logMessage("Save: could not build the zip of %s", path.c_str());
    return built;
}

bool ZipData::writeFile(bool syncFolder) const {
    std::string zip;
    return buildZip(&zip) && writeZip(zip, syncFolder);
}

bool ZipData::writeZip(const std::string& zip, bool syncFolder) const {
    const std::string fullPath = makeDataPathString(path.c_str());
    KSafeFileWriter target;
    if (target.open(fullPath.c_str()) && target.write(zip.data(), zip.size()) && target.commit(syncFolder))
        return true;
    logMessage("Save: could not write %s (%s); the previous file is kept", fullPath.c_str(),
               std::strerror(target.error()));
    return false;
}
