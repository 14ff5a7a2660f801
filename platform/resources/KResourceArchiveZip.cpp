#include "platform/resources/KResourceArchiveZip.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <cerrno>
#include <unistd.h>

#include <libdeflate.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include "platform/resources/KResourceFileZip.h"
#include "platform/resources/KResourceNames.h"
#include "platform/resources/KZipCrypto.h"
#include "platform/system/KSystem.h"

// The file functions handed to the zip library: a C stream opened by UTF-8 name of any length
// (a save's zip lies where its writer put it, however deep), read by the archive's windowed
// reader. The archive is the opaque pointer, so the open function can note the file's length
// for the size checks.
struct KResourceArchiveZipIo {
    static voidpf ZCALLBACK open(voidpf opaque, const void* filename, int mode) {
        // Packs are only ever read.
        if (!filename || !opaque || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
            return nullptr;
        FILE* stream = openAnyFileUtf8(static_cast<const char*>(filename), "rb");
        if (stream) {
            auto* archive = static_cast<KResourceArchiveZip*>(opaque);
            archive->m_stream = stream;
            archive->m_position = 0;
            archive->m_fileLength = 0;
            if (fseeko(stream, 0, SEEK_END) == 0)
                archive->m_fileLength = ftello(stream);
            archive->forgetWindows();
        }
        return stream;
    }
    static uLong ZCALLBACK read(voidpf opaque, voidpf, void* buffer, uLong size) {
        return static_cast<uLong>(static_cast<KResourceArchiveZip*>(opaque)->readPack(buffer, size));
    }
    static uLong ZCALLBACK write(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T ZCALLBACK tell(voidpf opaque, voidpf) {
        return static_cast<KResourceArchiveZip*>(opaque)->m_position;
    }
    static long ZCALLBACK seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
        auto* archive = static_cast<KResourceArchiveZip*>(opaque);
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            base = archive->m_position;
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            base = static_cast<std::uint64_t>(archive->m_fileLength);
        if (offset > static_cast<ZPOS64_T>(LLONG_MAX) - base)
            return -1;
        archive->m_position = base + offset;
        return 0;
    }
    static int ZCALLBACK close(voidpf opaque, voidpf stream) {
        auto* archive = static_cast<KResourceArchiveZip*>(opaque);
        if (archive->m_stream == stream)
            archive->m_stream = nullptr;
        archive->forgetWindows();
        return std::fclose(static_cast<FILE*>(stream));
    }
    static int ZCALLBACK error(voidpf, voidpf) {
        return 0;  // read failures show as short reads
    }
};

namespace {

// Deflate cannot shrink data more than about 1032:1; anything claiming more is damaged,
// and is never allowed to size an allocation.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;

std::int64_t dosTimeToUnix(std::uint32_t dosDate) {
    std::uint32_t time = dosDate & 0xFFFFu;
    std::uint32_t date = dosDate >> 16;
    std::tm local{};
    local.tm_sec = static_cast<int>((time & 0x1F) * 2);
    local.tm_min = static_cast<int>((time >> 5) & 0x3F);
    local.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    local.tm_mday = static_cast<int>(date & 0x1F);
    local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    local.tm_year = static_cast<int>(80 + ((date >> 9) & 0x7F));
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

// Reads up to size bytes at offset, stopping early only at the end of the file. -1 on an
// error.
std::int64_t readAt(int descriptor, unsigned char* out, size_t size, std::uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t count = pread(descriptor, out + done, size - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += static_cast<size_t>(count);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace

KResourceArchiveZip::KResourceArchiveZip() = default;

void KResourceArchiveZip::forgetWindows() {
    m_directoryWindow = Window{};
    m_localWindow = Window{};
}

bool KResourceArchiveZip::ensureScratch(size_t size) {
    if (m_raw && size <= m_rawCapacity)
        return true;
    m_localWindow = Window{};  // it lived in the old scratch
    m_raw.reset(new unsigned char[size ? size : 1]);
    m_rawCapacity = size;
    return true;
}

size_t KResourceArchiveZip::readPack(void* buffer, size_t size) {
    if (!m_stream || size == 0)
        return 0;
    int descriptor = fileno(m_stream);
    Window& window = m_readingLocalHeader ? m_localWindow : m_directoryWindow;
    bool covered = m_position >= window.start && m_position - window.start < window.length &&
                   window.length - (m_position - window.start) >= size;
    if (!covered) {
        if (m_readingLocalHeader) {
            size_t want = size > m_localReadAhead ? size : m_localReadAhead;
            ensureScratch(want);
            window.data = m_raw.get();
            window.start = m_position;
            std::int64_t got = readAt(descriptor, window.data, want, m_position);
            window.length = got < 0 ? 0 : static_cast<size_t>(got);
        } else if (size > DIRECTORY_WINDOW_BYTES) {
            std::int64_t got = readAt(descriptor, static_cast<unsigned char*>(buffer), size, m_position);
            if (got <= 0)
                return 0;
            m_position += static_cast<std::uint64_t>(got);
            return static_cast<size_t>(got);
        } else {
            if (!m_directoryBuffer)
                m_directoryBuffer.reset(new unsigned char[DIRECTORY_WINDOW_BYTES]);
            window.data = m_directoryBuffer.get();
            window.start = m_position;
            std::int64_t got = readAt(descriptor, window.data, DIRECTORY_WINDOW_BYTES, m_position);
            window.length = got < 0 ? 0 : static_cast<size_t>(got);
        }
    }
    if (m_position < window.start || m_position - window.start >= window.length)
        return 0;
    size_t offset = static_cast<size_t>(m_position - window.start);
    size_t count = window.length - offset < size ? window.length - offset : size;
    std::memcpy(buffer, window.data + offset, count);
    m_position += count;
    return count;
}

KResourceArchiveZip::~KResourceArchiveZip() {
    close();
}

void KResourceArchiveZip::close() {
    if (m_zip)
        unzClose(static_cast<unzFile>(m_zip));
    m_zip = nullptr;
    if (m_inflater)
        libdeflate_free_decompressor(m_inflater);
    m_inflater = nullptr;
    m_raw.reset();
    m_rawCapacity = 0;
    m_directoryBuffer.reset();
    forgetWindows();
    m_entries.clear();
    m_index.clear();
    m_password[0] = 0;
    m_fileLength = 0;
    m_damaged = false;
}

int KResourceArchiveZip::open(const char* path, int, const char* password) {
    close();
    if (!path)
        return K_RESOURCE_BAD_ARCHIVE;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = KResourceArchiveZipIo::open;
    functions.zread_file = KResourceArchiveZipIo::read;
    functions.zwrite_file = KResourceArchiveZipIo::write;
    functions.ztell64_file = KResourceArchiveZipIo::tell;
    functions.zseek64_file = KResourceArchiveZipIo::seek;
    functions.zclose_file = KResourceArchiveZipIo::close;
    functions.zerror_file = KResourceArchiveZipIo::error;
    functions.opaque = this;
    unzFile zip = unzOpen2_64(path, &functions);
    if (!zip)
        return K_RESOURCE_BAD_ARCHIVE;
    m_zip = zip;
    std::snprintf(m_path, sizeof(m_path), "%s", path);
    if (password)
        std::snprintf(m_password, sizeof(m_password), "%s", password);

    // Room for every entry at once: the list is never regrown and copied while it fills.
    // The count comes from the pack, so it is bounded by what the file can hold (a directory
    // record takes at least 46 bytes).
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) == UNZ_OK) {
        std::uint64_t count = global.number_entry;
        std::uint64_t fits = static_cast<std::uint64_t>(m_fileLength) / 46;
        m_entries.reserve(static_cast<size_t>(count < fits ? count : fits));
        m_index.reserve(m_entries.capacity());
    }
    int result = unzGoToFirstFile(zip);
    while (result == UNZ_OK) {
        Entry entry{};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, entry.name, sizeof(entry.name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            result = UNZ_ERRNO;
            break;
        }
        entry.name[sizeof(entry.name) - 1] = 0;
        entry.nameLength = static_cast<int>(std::strlen(entry.name));
        entry.isFolder = entry.nameLength > 0 && entry.name[entry.nameLength - 1] == '/';
        entry.compressedSize = info.compressed_size;
        entry.uncompressedSize = info.uncompressed_size;
        entry.compressionMethod = static_cast<std::uint32_t>(info.compression_method);
        entry.crc = static_cast<std::uint32_t>(info.crc);
        entry.dosDate = static_cast<std::uint32_t>(info.dosDate);
        entry.flag = static_cast<std::uint32_t>(info.flag);
        entry.externalAttributes = static_cast<std::uint32_t>(info.external_fa);
        unz64_file_pos position{};
        if (unzGetFilePos64(zip, &position) != UNZ_OK) {
            result = UNZ_ERRNO;
            break;
        }
        entry.directoryPosition = position.pos_in_zip_directory;
        entry.fileNumber = position.num_of_file;
        m_index.emplace(foldNameCase(entry.name), static_cast<int>(m_entries.size()));
        m_entries.push_back(entry);
        result = unzGoToNextFile(zip);
    }
    if (result != UNZ_END_OF_LIST_OF_FILE)
        m_damaged = true;
    return K_RESOURCE_OK;
}

// Names match when they have the same length and are equal ignoring letter case; the first
// entry of a name wins. A name is a folder's exactly when it ends with '/', so skipping
// folders never skips to a later entry of the same name.
KResourceArchiveZip::Entry* KResourceArchiveZip::findEntry(const char* name, bool filesOnly) {
    if (!m_zip || !name)
        return nullptr;
    auto found = m_index.find(foldNameCase(name));
    if (found == m_index.end())
        return nullptr;
    Entry& entry = m_entries[static_cast<size_t>(found->second)];
    if (filesOnly && entry.isFolder)
        return nullptr;
    return &entry;
}

unsigned char* KResourceArchiveZip::readEntry(Entry& entry) {
    // Sizes come from the pack: check them before they size anything.
    bool encrypted = (entry.flag & 1) != 0;
    std::uint64_t dataSize = entry.compressedSize;
    bool plausible = entry.uncompressedSize < static_cast<std::uint64_t>(INT32_MAX) &&
                     dataSize <= static_cast<std::uint64_t>(m_fileLength);
    if (plausible && encrypted)
        plausible = dataSize >= static_cast<std::uint64_t>(KZipCrypto::HEADER_SIZE);
    if (plausible) {
        std::uint64_t payload = encrypted ? dataSize - KZipCrypto::HEADER_SIZE : dataSize;
        if (entry.compressionMethod == 0)
            plausible = payload == entry.uncompressedSize;
        else if (entry.compressionMethod == Z_DEFLATED)
            plausible = entry.uncompressedSize <= payload * MAX_DEFLATE_RATIO + 1024;
        else
            plausible = false;
    }
    if (!plausible) {
        logMessage("Resource: damaged entry '%s' in archive '%s', ERROR", entry.name, m_path);
        return nullptr;
    }
    if (encrypted && !m_password[0]) {
        logMessage("Resource: entry '%s' in archive '%s' cannot be decrypted, ERROR", entry.name, m_path);
        return nullptr;
    }

    std::uint32_t size = static_cast<std::uint32_t>(entry.uncompressedSize);
    // Filled whole or freed, so only the terminator needs setting.
    auto* out = new unsigned char[static_cast<size_t>(size) + 1];
    out[size] = 0;

    if (encrypted || entry.compressionMethod == Z_DEFLATED) {
        bool wrongKey = false;
        bool read = decodeEntry(entry, out, wrongKey);
        // The scratch follows the largest entry read; a rare big one is not kept.
        if (m_rawCapacity > KEPT_SCRATCH_BYTES) {
            m_raw.reset();
            m_rawCapacity = 0;
            m_localWindow = Window{};
        }
        if (!read) {
            // A wrong password shows in the header's check byte; anything else is damage.
            if (wrongKey)
                logMessage("Resource: entry '%s' in archive '%s' cannot be decrypted, ERROR", entry.name, m_path);
            else
                logMessage("Resource: damaged entry '%s' in archive '%s', ERROR", entry.name, m_path);
            delete[] out;
            return nullptr;
        }
        return out;
    }

    unzFile zip = static_cast<unzFile>(m_zip);
    unz64_file_pos position{entry.directoryPosition, entry.fileNumber};
    if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        logMessage("Resource: damaged entry '%s' in archive '%s', ERROR", entry.name, m_path);
        delete[] out;
        return nullptr;
    }
    std::uint32_t total = 0;
    bool failed = false;
    while (total < size) {
        int count = unzReadCurrentFile(zip, out + total, size - total);
        if (count <= 0) {
            failed = true;
            break;
        }
        total += static_cast<std::uint32_t>(count);
    }
    // Nothing may remain after the announced size, and the library checks the CRC when
    // the whole entry has been read.
    if (!failed) {
        unsigned char extra;
        if (unzReadCurrentFile(zip, &extra, 1) != 0)
            failed = true;
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        failed = true;
    if (failed || total != size) {
        logMessage("Resource: damaged entry '%s' in archive '%s', ERROR", entry.name, m_path);
        delete[] out;
        return nullptr;
    }
    return out;
}

// The library finds where the entry's data starts (after its local header, which it checks)
// at the entry's first read; the local header is read with the whole entry behind it, in one
// piece, into the scratch buffer. Later reads of the entry read its data alone.
// (Inflating straight from a mapping of the pack was measured slower: the reused scratch stays
// in the caches and the TLB, fresh mapped pages do not.)
unsigned char* KResourceArchiveZip::rawEntry(Entry& entry) {
    std::uint64_t rawSize = entry.compressedSize;
    std::uint64_t fileLength = static_cast<std::uint64_t>(m_fileLength);
    if (entry.dataOffset == 0) {
        unzFile zip = static_cast<unzFile>(m_zip);
        unz64_file_pos position{entry.directoryPosition, entry.fileNumber};
        if (unzGoToFilePos64(zip, &position) != UNZ_OK)
            return nullptr;
        // A local header: 30 bytes, then the name and an extra field that may differ from
        // the directory's; 1,024 bytes of slack cover any usual extra field.
        m_localReadAhead = static_cast<size_t>(30 + entry.nameLength + 1024 + rawSize);
        m_readingLocalHeader = true;
        int method = 0;
        int level = 0;
        int opened = unzOpenCurrentFile3(zip, &method, &level, 1, nullptr);
        m_readingLocalHeader = false;
        if (opened != UNZ_OK)
            return nullptr;
        entry.dataOffset = unzGetCurrentFileZStreamPos64(zip);
        unzCloseCurrentFile(zip);
        std::uint64_t offset = entry.dataOffset;
        const Window& window = m_localWindow;
        if (offset >= window.start && offset - window.start <= window.length &&
            window.length - (offset - window.start) >= rawSize) {
            unsigned char* raw = window.data + (offset - window.start);
            m_localWindow = Window{};  // the caller may decrypt in place
            return raw;
        }
    }
    std::uint64_t offset = entry.dataOffset;
    if (!m_stream || offset > fileLength || rawSize > fileLength - offset)
        return nullptr;
    ensureScratch(static_cast<size_t>(rawSize));
    m_localWindow = Window{};  // overwritten now
    std::int64_t got = readAt(fileno(m_stream), m_raw.get(), static_cast<size_t>(rawSize), offset);
    if (got < 0 || static_cast<std::uint64_t>(got) != rawSize)
        return nullptr;
    return m_raw.get();
}

bool KResourceArchiveZip::decodeEntry(Entry& entry, unsigned char* out, bool& wrongKey) {
    unsigned char* raw = rawEntry(entry);
    if (!raw)
        return false;
    unsigned char* payload = raw;
    size_t payloadSize = static_cast<size_t>(entry.compressedSize);
    if (entry.flag & 1) {
        KZipCrypto crypto(m_password);
        std::uint8_t check = (entry.flag & 8) ? static_cast<std::uint8_t>((entry.dosDate >> 8) & 0xFF)
                                              : static_cast<std::uint8_t>(entry.crc >> 24);
        if (!crypto.decryptHeader(raw, check)) {
            wrongKey = true;
            return false;
        }
        payload = raw + KZipCrypto::HEADER_SIZE;
        payloadSize -= KZipCrypto::HEADER_SIZE;
        crypto.decrypt(payload, payloadSize);
    }
    size_t size = static_cast<size_t>(entry.uncompressedSize);
    if (entry.compressionMethod == 0) {
        std::memcpy(out, payload, size);  // the sizes were checked equal
    } else {
        if (!m_inflater)
            m_inflater = libdeflate_alloc_decompressor();
        if (!m_inflater)
            return false;
        size_t produced = 0;
        if (libdeflate_deflate_decompress(m_inflater, payload, payloadSize, out, size, &produced) !=
                LIBDEFLATE_SUCCESS ||
            produced != size)
            return false;
    }
    return libdeflate_crc32(0, out, size) == entry.crc;
}

bool KResourceArchiveZip::getFileInfo(const char* name, KResourceFileInfo* info) {
    const Entry* entry = findEntry(name, false);
    if (!entry || !info)
        return false;
    info->isFolder = 0;
    info->inArchive = 1;
    info->size = static_cast<std::uint32_t>(entry->uncompressedSize);
    info->modificationTime = dosTimeToUnix(entry->dosDate);
    return true;
}

KResourceFile* KResourceArchiveZip::openFile(const char* name) {
    Entry* entry = findEntry(name, true);
    if (!entry)
        return nullptr;
    unsigned char* data = readEntry(*entry);
    if (!data)
        return nullptr;
    return new KResourceFileZip(data, static_cast<std::uint32_t>(entry->uncompressedSize));
}

bool KResourceArchiveZip::loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) {
    Entry* entry = findEntry(name, true);
    if (!entry)
        return false;
    unsigned char* data = readEntry(*entry);
    if (!data)
        return false;
    return handOverFile(data, static_cast<std::uint32_t>(entry->uncompressedSize), buffer, size);
}

const char* KResourceArchiveZip::getEntryName(int index, bool* isFolder) const {
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return KResourceArchive::getEntryName(index, isFolder);
    if (isFolder)
        *isFolder = m_entries[static_cast<size_t>(index)].isFolder;
    return m_entries[static_cast<size_t>(index)].name;
}
