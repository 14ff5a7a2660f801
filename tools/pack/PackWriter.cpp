#include "tools/pack/PackWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <minizip/zip.h>
#include <zlib.h>

#include "platform/resources/KZipCrypto.h"
#include "platform/system/KSafeFile.h"

namespace fs = std::filesystem;

namespace {

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    std::ostringstream text;
    text << stream.rdbuf();
    if (stream.bad())
        return false;
    out = text.str();
    return true;
}

bool commitPack(KSafeFileWriter& writer, const std::string& pack, std::string& error) {
    if (writer.commit())
        return true;
    error = "cannot write '" + pack + "': " + std::strerror(writer.error());
    return false;
}

std::int64_t fileTimeToUnix(const fs::file_time_type& time) {
    auto system = std::chrono::time_point_cast<std::chrono::seconds>(time - fs::file_time_type::clock::now() +
                                                                     std::chrono::system_clock::now());
    return static_cast<std::int64_t>(system.time_since_epoch().count());
}

zip_fileinfo zipInfoFor(const PackItem& item) {
    zip_fileinfo info{};
    std::time_t when = static_cast<std::time_t>(item.modificationTime);
    std::tm local{};
    localtime_r(&when, &local);
    if (local.tm_year < 80) {  // DOS dates start in 1980
        local = std::tm{};
        local.tm_year = 80;
        local.tm_mday = 1;
    }
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = item.isFolder ? (040755u << 16) | 0x10u : (0100644u << 16);
    return info;
}

bool rawDeflate(const std::string& data, std::string& out) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&stream, data.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

// The 12-byte header and the deflated data, encrypted with the password.
std::string encryptEntry(const std::string& deflated, std::uint32_t crc, const std::string& password) {
    static std::random_device device;
    std::string out(KZipCrypto::HEADER_SIZE, '\0');
    for (int i = 0; i < KZipCrypto::HEADER_SIZE - 2; i++)
        out[static_cast<size_t>(i)] = static_cast<char>(device() & 0xFF);
    out[10] = static_cast<char>((crc >> 16) & 0xFF);
    out[11] = static_cast<char>((crc >> 24) & 0xFF);
    out += deflated;
    KZipCrypto crypto(password.c_str());
    crypto.encrypt(reinterpret_cast<unsigned char*>(out.data()), out.size());
    return out;
}

// Writes a value as width - 1 octal digits and a NUL. A value too large for the field is written
// as the largest the field holds, never cut to its low digits (sizes are checked before; only a
// modification time past the year 2242 is that large).
void putOctal(unsigned char* field, int width, std::uint64_t value) {
    const int digits = width - 1;
    const std::uint64_t largest = (std::uint64_t{1} << (3 * digits)) - 1;
    if (value > largest)
        value = largest;
    for (int i = digits - 1; i >= 0; i--) {
        field[i] = static_cast<unsigned char>('0' + (value & 7));
        value >>= 3;
    }
    field[digits] = 0;
}

// One GNU-format header block.
std::string tarHeader(const std::string& name, std::uint64_t size, std::int64_t time, char type, unsigned mode) {
    unsigned char block[512] = {};
    std::memcpy(block, name.data(), std::min<size_t>(name.size(), 100));
    putOctal(block + 100, 8, mode);
    putOctal(block + 108, 8, 0);
    putOctal(block + 116, 8, 0);
    putOctal(block + 124, 12, size);
    putOctal(block + 136, 12, time > 0 ? static_cast<std::uint64_t>(time) : 0);
    block[156] = static_cast<unsigned char>(type);
    std::memcpy(block + 257, "ustar  ", 8);
    std::memset(block + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char b : block)
        sum += b;
    putOctal(block + 148, 7, sum);  // six digits and a NUL; the eighth byte stays a space
    return std::string(reinterpret_cast<char*>(block), 512);
}

// General purpose flag bit 11: the entry's name is UTF-8. Names of plain ASCII are the same in
// every encoding and stay unmarked; any other name is marked so that zip tools do not read it
// in the old DOS code page.
constexpr uLong ZIP_FLAG_UTF8_NAME = 0x800;

uLong nameFlags(const std::string& name) {
    for (unsigned char c : name) {
        if (c >= 0x80)
            return ZIP_FLAG_UTF8_NAME;
    }
    return 0;
}

// "Version made by": Unix (3), zip format 2.0. The attributes carry Unix modes, and zip
// tools read them, and take the names as they stand, only from a Unix entry; from an MS-DOS
// one they turn the names' bytes from the DOS code page even when the UTF-8 flag is set.
constexpr uLong ZIP_MADE_BY_UNIX = (3 << 8) | 20;

// Starts an entry: deflated by the library, or (raw) taking data already deflated and
// encrypted by the caller. zip64 extra fields are never written: the game's packs are small.
bool openZipEntry(zipFile zip, const PackItem& item, const zip_fileinfo& info, int method, bool raw, bool encrypted) {
    return zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   method ? 9 : 0, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   ZIP_MADE_BY_UNIX, nameFlags(item.name) | (encrypted ? 1 : 0), 0) == ZIP_OK;
}

std::string padToBlock(size_t size) {
    return std::string((512 - size % 512) % 512, '\0');
}

}  // namespace

namespace {

struct Walk {
    fs::path root;  // canonical
    std::vector<PackItem>& items;
    std::vector<std::string>& warnings;
    std::string& error;
};

bool inside(const fs::path& path, const fs::path& root) {
    auto rootEnd = std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first;
    return rootEnd == root.end();
}

// Walks one folder on disk; names are the path walked below the root ('/' separators).
// `holding` has the canonical path of every folder on the way down, to find loops.
bool walkFolder(Walk& walk, const fs::path& folder, const std::string& prefix, std::vector<fs::path>& holding) {
    std::error_code code;
    std::vector<fs::directory_entry> children;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        children.push_back(*it);
    if (code) {
        walk.error = "cannot read '" + folder.string() + "': " + code.message();
        return false;
    }
    for (const fs::directory_entry& child : children) {
        const std::string name = prefix + child.path().filename().string();
        fs::file_status own = child.symlink_status(code);
        fs::path real = child.path();
        if (fs::is_symlink(own)) {
            real = fs::canonical(child.path(), code);
            if (code) {
                walk.error = "refusing '" + child.path().string() + "': a link to nothing (" + code.message() + ")";
                return false;
            }
            if (!inside(real, walk.root)) {
                walk.error = "refusing '" + child.path().string() + "': it links to '" + real.string() +
                             "', outside '" + walk.root.string() + "'";
                return false;
            }
        }
        fs::file_status status = fs::status(real, code);
        PackItem item;
        item.modificationTime = fileTimeToUnix(fs::last_write_time(real, code));
        if (fs::is_directory(status)) {
            fs::path canonical = fs::canonical(real, code);
            if (std::find(holding.begin(), holding.end(), canonical) != holding.end()) {
                walk.error = "refusing '" + child.path().string() + "': it links back to '" + canonical.string() +
                             "', a folder that holds it (a loop)";
                return false;
            }
            item.name = name + "/";
            item.isFolder = true;
            walk.items.push_back(item);
            holding.push_back(canonical);
            bool ok = walkFolder(walk, real, item.name, holding);
            holding.pop_back();
            if (!ok)
                return false;
        } else if (fs::is_regular_file(status)) {
            item.name = name;
            item.source = real.string();
            walk.items.push_back(item);
        } else {
            walk.warnings.push_back("skipping '" + child.path().string() + "': not a file or folder");
        }
    }
    return true;
}

}  // namespace

bool collectPackItems(const std::string& folder, std::vector<PackItem>& items, std::vector<std::string>& warnings,
                      std::string& error) {
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = "'" + folder + "' is not a folder";
        return false;
    }
    fs::path root = fs::canonical(folder, code);
    if (code) {
        error = "cannot read '" + folder + "': " + code.message();
        return false;
    }
    Walk walk{root, items, warnings, error};
    std::vector<fs::path> holding{root};
    if (!walkFolder(walk, folder, "", holding))
        return false;
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
    return true;
}

bool writeZipPack(const std::string& pack, const std::vector<PackItem>& items, const std::string& password,
                  std::string& error) {
    // The zip library writes the temporary by its name.
    KSafeFileWriter writer;
    if (!writer.open(pack.c_str())) {
        error = "cannot write '" + pack + "': " + std::strerror(writer.error());
        return false;
    }
    zipFile zip = zipOpen64(writer.temporaryPath().c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        error = "cannot write '" + pack + "': " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (const PackItem& item : items) {
        if (item.name.size() > MAX_ZIP_NAME) {
            error = "name too long for the game's packs (at most 259 characters): '" + item.name + "'";
            ok = false;
            break;
        }
        zip_fileinfo info = zipInfoFor(item);
        if (item.isFolder) {
            ok = openZipEntry(zip, item, info, 0, false, false) && zipCloseFileInZip(zip) == ZIP_OK;
        } else {
            std::string data;
            if (!readWhole(item.source, data)) {
                error = "cannot read '" + item.source + "'";
                ok = false;
                break;
            }
            if (data.size() >= 0x7FFFFFFFu) {
                error = "file too large for a pack: '" + item.source + "'";
                ok = false;
                break;
            }
            std::uint32_t crc = static_cast<std::uint32_t>(
                crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
            if (password.empty()) {
                ok = openZipEntry(zip, item, info, Z_DEFLATED, false, false) &&
                     zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
                     zipCloseFileInZip(zip) == ZIP_OK;
            } else {
                // The zip library writes the encrypted data as given, flagged as encrypted.
                std::string deflated;
                ok = rawDeflate(data, deflated);
                std::string raw = ok ? encryptEntry(deflated, crc, password) : std::string();
                ok = ok && openZipEntry(zip, item, info, Z_DEFLATED, true, true) &&
                     zipWriteInFileInZip(zip, raw.data(), static_cast<unsigned>(raw.size())) == ZIP_OK &&
                     zipCloseFileInZipRaw64(zip, data.size(), crc) == ZIP_OK;
            }
        }
        if (!ok) {
            if (error.empty())
                error = "cannot write '" + item.name + "' into '" + pack + "'";
            break;
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        error = "cannot write '" + pack + "'";
        ok = false;
    }
    if (!ok)
        return false;
    return commitPack(writer, pack, error);
}

bool writeTarPack(const std::string& pack, const std::vector<PackItem>& items, std::string& error) {
    KSafeFileWriter writer;
    if (!writer.open(pack.c_str())) {
        error = "cannot write '" + pack + "': " + std::strerror(writer.error());
        return false;
    }
    bool ok = true;
    auto put = [&](const std::string& bytes) {
        if (ok && !writer.write(bytes.data(), bytes.size())) {
            error = "cannot write '" + pack + "': " + std::strerror(writer.error());
            ok = false;
        }
    };
    for (const PackItem& item : items) {
        if (item.name.size() > MAX_TAR_NAME) {
            error = "name too long for the game's packs (at most 255 characters): '" + item.name + "'";
            ok = false;
            break;
        }
        std::string data;
        if (!item.isFolder && !readWhole(item.source, data)) {
            error = "cannot read '" + item.source + "'";
            ok = false;
            break;
        }
        if (data.size() >= 0x7FFFFFFFu) {
            error = "file too large for a pack: '" + item.source + "'";
            ok = false;
            break;
        }
        if (item.name.size() > 100) {
            put(tarHeader("././@LongLink", item.name.size() + 1, 0, 'L', 0644));
            put(item.name);
            put(std::string(1, '\0'));
            put(padToBlock(item.name.size() + 1));
        }
        put(tarHeader(item.name.substr(0, 100), data.size(), item.modificationTime, item.isFolder ? '5' : '0',
                      item.isFolder ? 0755 : 0644));
        put(data);
        put(padToBlock(data.size()));
    }
    put(std::string(1024, '\0'));
    if (!ok)
        return false;
    return commitPack(writer, pack, error);
}
