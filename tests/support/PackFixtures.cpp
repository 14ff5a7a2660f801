/*
 * Builds zip and tar archives in memory, field by field, and holds the small file helpers that put
 * them on disk and read results back. A zip is made in one pass over the items, which writes the
 * local entries to the output while the central directory grows in a second buffer that is
 * appended at the end. A tar is a run of 512-byte headers, each followed by its data padded to a
 * full block. Both builders write fixed or given times, so the same items give the same headers.
 */
#include "tests/support/PackFixtures.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include <zlib.h>

#include "platform/resources/KZipCrypto.h"

namespace fixtures {

namespace {

// Low byte first, as zip needs: 0x1234 is written as 34 12. Bits above the sixteenth are dropped.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Negative window bits make zlib leave out its own header and trailer, since zip method 8 stores
// the bare deflate stream.
Bytes rawDeflate(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer is sized for the worst case, so the single Z_FINISH call below can complete
    // without a loop.
    Bytes out(deflateBound(&stream, data.size()) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

Bytes makeZip(const std::vector<ZipItem>& items) {
    Bytes out;
    Bytes directory;
    for (const ZipItem& item : items) {
        // The checksum is of the plain data, taken before compression and encryption.
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size())));
        Bytes payload = item.deflate ? rawDeflate(item.data) : Bytes(item.data.begin(), item.data.end());
        std::uint32_t flag = 0;
        if (!item.password.empty()) {
            flag |= 1;
            // Traditional zip encryption puts 12 bytes before the data, and a reader tests the
            // password against the last one. That byte is normally the top byte of the CRC. With a
            // data descriptor the CRC is not in the local header, so the high byte of the DOS time
            // (0x6D here) takes its place.
            Bytes header = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0, 0};
            std::uint8_t check = item.dataDescriptor ? static_cast<std::uint8_t>(ZIP_DOS_TIME >> 8)
                                                     : static_cast<std::uint8_t>(crc >> 24);
            header[10] = static_cast<std::uint8_t>(crc >> 16);
            header[11] = check;
            header.insert(header.end(), payload.begin(), payload.end());
            KZipCrypto crypto(item.password.c_str());
            // Header and data are encrypted in one run, the header first. The stored size
            // therefore grows by 12: 5 plain bytes become a payload of 17.
            crypto.encrypt(header.data(), header.size());
            payload = header;
        }
        if (item.dataDescriptor)
            flag |= 8;
        if (item.utf8Name)
            flag |= 0x800;
        std::uint32_t method = item.deflate ? 8 : 0;
        // Taken before the local header is written, because the directory entry has to point at
        // that header's first byte.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flag);
        put16(out, method);
        put16(out, ZIP_DOS_TIME);
        put16(out, ZIP_DOS_DATE);
        // With a descriptor the local header holds zeros here, and the real values follow the
        // payload and also stand in the directory.
        put32(out, item.dataDescriptor ? 0 : crc);
        put32(out, item.dataDescriptor ? 0 : static_cast<std::uint32_t>(payload.size()));
        put32(out, item.dataDescriptor ? 0 : static_cast<std::uint32_t>(item.data.size()));
        put16(out, static_cast<std::uint32_t>(item.name.size()));
        put16(out, static_cast<std::uint32_t>(item.localExtraBytes));
        out.insert(out.end(), item.name.begin(), item.name.end());
        // An unknown extra block (id 0xCAFE) filling the size asked for.
        if (item.localExtraBytes >= 4) {
            // The block's id and length take 4 of the bytes asked for: with localExtraBytes 10,
            // the length field says 6 and six filler bytes follow.
            put16(out, 0xCAFE);
            put16(out, static_cast<std::uint32_t>(item.localExtraBytes - 4));
            out.insert(out.end(), item.localExtraBytes - 4, 0x5A);
        }
        out.insert(out.end(), payload.begin(), payload.end());
        if (item.dataDescriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(payload.size()));
            put32(out, static_cast<std::uint32_t>(item.data.size()));
        }
        // The directory entry repeats the flag and method of the local header but carries the real
        // CRC and sizes in either case.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, flag);
        put16(directory, method);
        put16(directory, ZIP_DOS_TIME);
        put16(directory, ZIP_DOS_DATE);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(payload.size()));
        put32(directory, static_cast<std::uint32_t>(item.data.size()));
        put16(directory, static_cast<std::uint32_t>(item.name.size()));
        // The extra length is zero here even when the local header has an extra field, so a reader
        // must use the local header's own lengths to find the data.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), item.name.begin(), item.name.end());
    }
    // The directory starts where the last entry ended, so its offset is taken before it is
    // appended.
    std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(items.size()));
    put16(out, static_cast<std::uint32_t>(items.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Fills a zeroed block field by field at the fixed tar offsets. The checksum has to come last,
// because it covers every other field.
Bytes tarHeader(const std::string& name, std::uint64_t size, char type, const std::string& prefix, bool ustar,
                std::uint64_t time) {
    Bytes block(512, 0);
    // A name of 100 bytes fills the field with no terminator, and a longer one is cut.
    std::memcpy(block.data(), name.data(), std::min<size_t>(name.size(), 100));
    std::snprintf(reinterpret_cast<char*>(block.data() + 100), 8, "%07o", 0644);
    std::snprintf(reinterpret_cast<char*>(block.data() + 108), 8, "%07o", 1000);
    std::snprintf(reinterpret_cast<char*>(block.data() + 116), 8, "%07o", 1000);
    // Eleven octal digits and a terminator: a size of 1000 becomes 00000001750.
    std::snprintf(reinterpret_cast<char*>(block.data() + 124), 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(reinterpret_cast<char*>(block.data() + 136), 12, "%011llo", static_cast<unsigned long long>(time));
    block[156] = static_cast<std::uint8_t>(type);
    if (ustar) {
        std::memcpy(block.data() + 257, "ustar", 6);
        std::memcpy(block.data() + 263, "00", 2);
        std::memcpy(block.data() + 345, prefix.data(), std::min<size_t>(prefix.size(), 155));
    } else {
        // The GNU magic fills the magic and version fields together, and the prefix argument is
        // not used in this form.
        std::memcpy(block.data() + 257, "ustar  ", 8);
    }
    // The sum is defined with the checksum field itself read as eight spaces, so they must be in
    // place before the bytes are added.
    std::memset(block.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (std::uint8_t b : block)
        sum += b;
    // Six digits and a terminator take seven bytes, and the eighth keeps its space.
    std::snprintf(reinterpret_cast<char*>(block.data() + 148), 8, "%06o", sum);
    return block;
}

Bytes makeTar(const std::vector<TarItem>& items, bool endBlocks) {
    Bytes out;
    // Rounds the output up to a whole block: 700 bytes grow to 1024, while 1024 stay as they are.
    // Empty data therefore adds no block.
    auto pad = [&out]() {
        while (out.size() % 512)
            out.push_back(0);
    };
    for (const TarItem& item : items) {
        std::string name = item.name;
        std::string prefix;
        if (item.gnuLongName) {
            // The long name travels as the data of an entry of type L, with its terminating zero
            // counted in the size.
            Bytes longHeader = tarHeader("././@LongLink", item.name.size() + 1, 'L', "", false);
            out.insert(out.end(), longHeader.begin(), longHeader.end());
            out.insert(out.end(), item.name.begin(), item.name.end());
            out.push_back(0);
            pad();
            // The item's own header still carries the first 100 bytes of the name, for readers
            // that ignore the long-name entry.
            name = item.name.substr(0, 100);
        } else if (item.ustarPrefix) {
            // The split is at the last slash, which is stored in neither field: "a/b/c.txt" gives
            // the prefix "a/b" and the name "c.txt".
            size_t slash = item.name.rfind('/');
            prefix = item.name.substr(0, slash);
            name = item.name.substr(slash + 1);
        }
        Bytes header = tarHeader(name, item.data.size(), item.type, prefix, !item.gnuLongName, item.time);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), item.data.begin(), item.data.end());
        pad();
    }
    // Two zero blocks mark the end of a tar; without them the archive just stops after its last
    // item.
    if (endBlocks)
        out.insert(out.end(), 1024, 0);
    return out;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Folders get no entry of their own, so an empty one does not show. The map sorts by name, which
// makes two trees comparable whatever order the disk lists them in.
std::map<std::string, std::string> fileTree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).generic_string()] = readFile(entry.path().string());
    return files;
}

}  // namespace fixtures
