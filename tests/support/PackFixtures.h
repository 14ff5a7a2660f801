// Builders of small zip and tar packs for tests, written byte by byte so that tests can
// also make damaged ones.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

struct ZipItem {
    std::string name;
    std::string data;
    bool deflate = false;
    std::string password;         // empty: not encrypted
    bool dataDescriptor = false;  // sizes after the data; the check byte is the time's
    size_t localExtraBytes = 0;   // an extra field of this size in the local header only
    bool utf8Name = false;        // general purpose flag bit 11: the name is UTF-8
};

// The modification time of tar items unless they give another (2021-06-15 13:45:30 UTC).
constexpr std::uint64_t TAR_TIME = 1623764730;

struct TarItem {
    std::string name;
    std::string data;
    char type = '0';
    bool gnuLongName = false;  // a "././@LongLink" header carries the whole name
    bool ustarPrefix = false;  // split the name into the ustar prefix and name fields
    std::uint64_t time = TAR_TIME;
};

// The DOS time and date written into every zip item (2021-06-15 13:45:30).
constexpr std::uint16_t ZIP_DOS_TIME = (13 << 11) | (45 << 5) | (30 / 2);
constexpr std::uint16_t ZIP_DOS_DATE = ((2021 - 1980) << 9) | (6 << 5) | 15;

Bytes makeZip(const std::vector<ZipItem>& items);
Bytes makeTar(const std::vector<TarItem>& items, bool endBlocks = true);
// One 512-byte tar header (checksum filled in).
Bytes tarHeader(const std::string& name, std::uint64_t size, char type, const std::string& prefix = "",
                bool ustar = true, std::uint64_t time = TAR_TIME);

void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
// Every file below a folder: its name relative to the folder ('/' separators) -> its content.
std::map<std::string, std::string> fileTree(const std::string& root);

}  // namespace fixtures
