#include "tools/pack/PackWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/zip.h>
#include <zlib.h>

#include "platform/resources/KZipCrypto.h"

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

// A temporary file beside the target; empty on failure.
std::string makeTemporary(const std::string& target) {
    std::string pattern = target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return std::string(name.data());
}

// Flushes the written temporary to disk and puts it in place of the target.
bool syncAndRename(const std::string& temporary, const std::string& target, std::string& error) {
    // The temporary was made private; the pack gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary.c_str(), 0666 & ~mask);
    int fd = ::open(temporary.c_str(), O_RDONLY);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced || std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot write '" + target + "'";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::int64_t fileTimeToUnix(const fs::file_time_type& time) {
    auto system = std::chrono::time_point_cast<std::chrono::seconds>(
        time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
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

void putOctal(unsigned char* field, int width, std::uint64_t value) {
    std::snprintf(reinterpret_cast<char*>(field), static_cast<size_t>(width), "%0*llo", width - 1,
                  static_cast<unsigned long long>(value));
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
    std::snprintf(reinterpret_cast<char*>(block + 148), 8, "%06o", sum);
    return std::string(reinterpret_cast<char*>(block), 512);
}

std::string padToBlock(size_t size) {
    return std::string((512 - size % 512) % 512, '\0');
}

}  // namespace

bool collectPackItems(const std::string& folder, std::vector<PackItem>& items, std::string& error) {
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = "'" + folder + "' is not a folder";
        return false;
    }
    fs::recursive_directory_iterator it(folder, code), end;
    for (; !code && it != end; it.increment(code)) {
        const fs::directory_entry& entry = *it;
        bool isFolder = entry.is_directory(code);
        if (!isFolder && !entry.is_regular_file(code))
            continue;
        PackItem item;
        item.name = fs::relative(entry.path(), folder, code).generic_string();
        if (isFolder)
            item.name += '/';
        item.isFolder = isFolder;
        item.source = isFolder ? std::string() : entry.path().string();
        item.modificationTime = fileTimeToUnix(entry.last_write_time(code));
        items.push_back(item);
    }
    if (code) {
        error = "cannot read '" + folder + "': " + code.message();
        return false;
    }
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
    return true;
}

bool writeZipPack(const std::string& pack, const std::vector<PackItem>& items, const std::string& password,
                  std::string& error) {
    std::string temporary = makeTemporary(pack);
    if (temporary.empty()) {
        error = "cannot write '" + pack + "'";
        return false;
    }
    zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        error = "cannot write '" + pack + "'";
        std::remove(temporary.c_str());
        return false;
    }
    bool ok = true;
    for (const PackItem& item : items) {
        if (item.name.size() > 259) {
            error = "name too long for a pack: '" + item.name + "'";
            ok = false;
            break;
        }
        zip_fileinfo info = zipInfoFor(item);
        if (item.isFolder) {
            ok = zipOpenNewFileInZip64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) ==
                     ZIP_OK &&
                 zipCloseFileInZip(zip) == ZIP_OK;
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
                ok = zipOpenNewFileInZip64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           9, 0) == ZIP_OK &&
                     zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
                     zipCloseFileInZip(zip) == ZIP_OK;
            } else {
                // The zip library writes the encrypted data as given, flagged as encrypted.
                std::string deflated;
                ok = rawDeflate(data, deflated);
                std::string raw = ok ? encryptEntry(deflated, crc, password) : std::string();
                ok = ok &&
                     zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                             Z_DEFLATED, 9, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1,
                                             0) == ZIP_OK &&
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
    if (!ok) {
        std::remove(temporary.c_str());
        return false;
    }
    return syncAndRename(temporary, pack, error);
}

bool writeTarPack(const std::string& pack, const std::vector<PackItem>& items, std::string& error) {
    std::string temporary = makeTemporary(pack);
    FILE* out = temporary.empty() ? nullptr : std::fopen(temporary.c_str(), "wb");
    if (!out) {
        error = "cannot write '" + pack + "'";
        if (!temporary.empty())
            std::remove(temporary.c_str());
        return false;
    }
    bool ok = true;
    auto put = [&](const std::string& bytes) {
        if (ok && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            ok = false;
    };
    for (const PackItem& item : items) {
        if (item.name.size() > 255) {
            error = "name too long for a pack: '" + item.name + "'";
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
    if (std::fflush(out) != 0)
        ok = false;
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        if (error.empty())
            error = "cannot write '" + pack + "'";
        std::remove(temporary.c_str());
        return false;
    }
    return syncAndRename(temporary, pack, error);
}
