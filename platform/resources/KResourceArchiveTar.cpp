#include "platform/resources/KResourceArchiveTar.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/resources/KResource.h"
#include "platform/resources/KResourceFileTar.h"
#include "platform/resources/KResourceNames.h"
#include "platform/system/KSystem.h"

namespace {

constexpr int BLOCK = 512;

// A numeric header field: octal text (leading blanks, ended by a blank or zero byte), or
// GNU's base-256 form when the first byte has its top bit set (all ones: negative).
std::int64_t readNumber(const unsigned char* field, int length) {
    if (field[0] & 0x80) {
        if (field[0] == 0xFF)
            return -1;
        std::uint64_t value = field[0] & 0x7F;
        for (int i = 1; i < length; i++) {
            if (value > (static_cast<std::uint64_t>(INT64_MAX) >> 8))
                return INT64_MAX;
            value = (value << 8) | field[i];
        }
        return static_cast<std::int64_t>(value);
    }
    int i = 0;
    while (i < length && field[i] == ' ')
        i++;
    std::int64_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; i++) {
        if (value > (INT64_MAX >> 3))
            return INT64_MAX;
        value = value * 8 + (field[i] - '0');
    }
    return value;
}

bool isEmptyBlock(const unsigned char* block) {
    for (int i = 0; i < BLOCK; i++)
        if (block[i])
            return false;
    return true;
}

// Copies a header text field that may fill its whole width without a terminator.
void copyField(char* out, const unsigned char* field, int width) {
    int n = 0;
    while (n < width && field[n])
        n++;
    std::memcpy(out, field, static_cast<size_t>(n));
    out[n] = 0;
}

}  // namespace

KResourceArchiveTar::KResourceArchiveTar() = default;

KResourceArchiveTar::~KResourceArchiveTar() {
    close();
}

void KResourceArchiveTar::close() {
    m_stream.reset();
    m_damaged = false;
    m_entries.clear();
    m_index.clear();
    m_fileIndex.clear();
}

int KResourceArchiveTar::open(const char* path, int, const char*) {
    close();
    if (!path)
        return K_RESOURCE_NOT_FOUND;
    FILE* file = openFileUtf8(path, "rb");
    if (!file)
        return K_RESOURCE_NOT_FOUND;
    // A folder opens as a stream here, but is no archive.
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return K_RESOURCE_NOT_FOUND;
    }
    m_stream.reset(file, [](FILE* f) { std::fclose(f); });

    std::int64_t fileLength = 0;
    if (fseeko(file, 0, SEEK_END) == 0)
        fileLength = ftello(file);
    if (fileLength < 0)
        fileLength = 0;

    unsigned char header[BLOCK];
    char longName[260];
    bool haveLongName = false;
    int emptyBlocks = 0;
    std::int64_t offset = 0;
    while (offset < fileLength && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0) {
        if (std::fread(header, 1, BLOCK, file) != BLOCK)
            break;
        if (isEmptyBlock(header)) {
            if (++emptyBlocks == 2)
                break;
            offset += BLOCK;
            continue;
        }
        emptyBlocks = 0;

        char name[101];
        copyField(name, header, 100);
        std::int64_t size = readNumber(header + 124, 12);
        std::int64_t modificationTime = readNumber(header + 136, 12);
        unsigned char type = header[156];
        bool longNameFollows = false;

        // Sizes and offsets are checked against the file before they are used: the data
        // must lie inside the file and be reachable with the 32-bit offsets of an entry.
        std::int64_t dataOffset = offset + BLOCK;
        if (size < 0 || size > fileLength - dataOffset || dataOffset > INT_MAX || size > INT_MAX) {
            logMessage("Resource: archive '%s' seems to be invalid, WARNING", path);
            m_damaged = true;
            break;
        }

        if (std::strcmp(name, "././@LongLink") == 0) {
            int wanted = size < 259 ? static_cast<int>(size) : 259;
            if (std::fread(longName, 1, static_cast<size_t>(wanted), file) == static_cast<size_t>(wanted)) {
                longName[wanted] = 0;
                longNameFollows = true;
            }
        } else if (type == 0 || type == '0' || type == '5') {
            Entry entry{};
            std::string full;
            if (haveLongName) {
                full = longName;
            } else {
                if (std::memcmp(header + 257, "ustar", 6) == 0 && header[345]) {
                    char prefix[156];
                    copyField(prefix, header + 345, 155);
                    full = prefix;
                    full += '/';
                }
                full += name;
            }
            std::snprintf(entry.name, sizeof(entry.name), "%s", full.c_str());
            entry.isFolder = type == '5';
            entry.dataOffset = entry.isFolder ? 0 : static_cast<int>(dataOffset);
            entry.size = entry.isFolder ? 0 : static_cast<int>(size);
            entry.modificationTime = modificationTime;
            std::string key = foldNameCase(entry.name);
            if (!entry.isFolder)
                m_fileIndex.emplace(key, static_cast<int>(m_entries.size()));
            m_index.emplace(key, static_cast<int>(m_entries.size()));
            m_entries.push_back(entry);
        } else {
            logMessage("Resource: archive '%s' skips '%s' of type %d", path, haveLongName ? longName : name,
                       static_cast<int>(type));
        }
        haveLongName = longNameFollows;
        offset = dataOffset + ((size + BLOCK - 1) / BLOCK) * BLOCK;
    }

    int count = static_cast<int>(m_entries.size());
    logMessage("Resource: added archive '%s' with %d %s", path, count, count == 1 ? "entry" : "entries");
    return K_RESOURCE_OK;
}

// Names are equal ignoring letter case (entry names have at most 255 characters); the first
// entry of a name wins (the first file, when folders are skipped).
const KResourceArchiveTar::Entry* KResourceArchiveTar::findEntry(const char* name, bool filesOnly) const {
    if (!m_stream || !name)
        return nullptr;
    const auto& index = filesOnly ? m_fileIndex : m_index;
    auto found = index.find(foldNameCase(name));
    return found == index.end() ? nullptr : &m_entries[static_cast<size_t>(found->second)];
}

bool KResourceArchiveTar::getFileInfo(const char* name, KResourceFileInfo* info) {
    const Entry* entry = findEntry(name, false);
    if (!entry || !info)
        return false;
    info->isFolder = entry->isFolder ? 1 : 0;
    info->inArchive = 1;
    info->size = static_cast<std::uint32_t>(entry->size);
    info->modificationTime = entry->modificationTime;
    return true;
}

KResourceFile* KResourceArchiveTar::openFile(const char* name) {
    const Entry* entry = findEntry(name, true);
    if (!entry)
        return nullptr;
    return new KResourceFileTar(m_stream, entry->dataOffset, entry->size);
}

bool KResourceArchiveTar::loadFile(const char* name, unsigned char** buffer, std::uint32_t* size) {
    const Entry* entry = findEntry(name, true);
    if (!entry)
        return false;
    KSysLockAutoRelease guard(getResourceLock());
    if (fseeko(m_stream.get(), entry->dataOffset, SEEK_SET) != 0)
        return false;
    auto* data = new unsigned char[static_cast<size_t>(entry->size) + 1];
    if (std::fread(data, 1, static_cast<size_t>(entry->size), m_stream.get()) != static_cast<size_t>(entry->size)) {
        delete[] data;
        return false;
    }
    data[entry->size] = 0;
    return handOverFile(data, static_cast<std::uint32_t>(entry->size), buffer, size);
}

const char* KResourceArchiveTar::getEntryName(int index, bool* isFolder) const {
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return KResourceArchive::getEntryName(index, isFolder);
    if (isFolder)
        *isFolder = m_entries[static_cast<size_t>(index)].isFolder;
    return m_entries[static_cast<size_t>(index)].name;
}
