// Reading every entry of a data pack of 3,000 files (about 50 MB) through loadResourceFile,
// beside the same read done with minizip directly (a walk of the directory, each entry
// inflated into a buffer of its own). The layer reads each deflated entry raw in one piece
// and inflates it with libdeflate; the goal is at most half of the direct minizip time,
// in the same run. Also: the same pack encrypted with a password (and the decryption alone
// over the same bytes, to show its share of that read), and a tar pack.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "platform/resources/KResource.h"
#include "platform/resources/KZipCrypto.h"

namespace {

constexpr int FILE_COUNT = 3000;

struct Pack {
    std::string folder;
    std::string zipPath;
    std::string encryptedPath;
    std::string tarPath;
    std::vector<std::string> names;
    size_t totalBytes = 0;
    size_t encryptedBytes = 0;  // the raw (encrypted, deflated) bytes of the locked pack
};

// Game-like data: text-ish runs with noise, so deflate has real work (about 3:1).
std::string makeContent(int index, std::uint32_t& seed) {
    size_t length = 2000 + static_cast<size_t>((index * 7919) % 31000);
    std::string data(length, ' ');
    for (size_t i = 0; i < length; i++) {
        seed = seed * 1103515245u + 12345u;
        std::uint32_t r = seed >> 16;
        data[i] = (r % 4 == 0) ? static_cast<char>(r >> 3) : "lantern harbour keeper "[i % 23];
    }
    return data;
}

void putOctal(char* field, int width, unsigned long long value) {
    std::snprintf(field, static_cast<size_t>(width), "%0*llo", width - 1, value);
}

char scratchFolder[64] = "/tmp/vy_bench_packs_XXXXXX";

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder, ignored);
}

const Pack& pack() {
    static Pack made = [] {
        Pack p;
        if (!mkdtemp(scratchFolder))
            std::abort();
        std::atexit(removeScratch);
        p.folder = scratchFolder;
        p.zipPath = p.folder + "/data.pak";
        p.encryptedPath = p.folder + "/locked.pak";
        p.tarPath = p.folder + "/data.tar";
        zipFile zip = zipOpen64(p.zipPath.c_str(), APPEND_STATUS_CREATE);
        zipFile locked = zipOpen64(p.encryptedPath.c_str(), APPEND_STATUS_CREATE);
        FILE* tar = std::fopen(p.tarPath.c_str(), "wb");
        std::uint32_t seed = 12345;
        for (int i = 0; i < FILE_COUNT; i++) {
            char name[64];
            std::snprintf(name, sizeof(name), "data/scenes/s%02d/element_%04d.dat", i % 40, i);
            std::string data = makeContent(i, seed);
            p.names.push_back(name);
            p.totalBytes += data.size();
            zip_fileinfo info{};
            zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
            zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
            zipCloseFileInZip(zip);

            // Encrypted: deflated raw, then the 12-byte header and the data encrypted.
            uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
            std::string deflated(compressBound(data.size()), '\0');
            z_stream stream{};
            deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            stream.next_in = reinterpret_cast<Bytef*>(data.data());
            stream.avail_in = static_cast<uInt>(data.size());
            stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
            stream.avail_out = static_cast<uInt>(deflated.size());
            deflate(&stream, Z_FINISH);
            deflated.resize(stream.total_out);
            deflateEnd(&stream);
            std::string raw(12, 'r');
            raw[10] = static_cast<char>(crc >> 16);
            raw[11] = static_cast<char>(crc >> 24);
            raw += deflated;
            KZipCrypto crypto("bench");
            crypto.encrypt(reinterpret_cast<unsigned char*>(raw.data()), raw.size());
            p.encryptedBytes += raw.size();
            zipOpenNewFileInZip4_64(locked, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1, -MAX_WBITS,
                                    8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1, 0);
            zipWriteInFileInZip(locked, raw.data(), static_cast<unsigned>(raw.size()));
            zipCloseFileInZipRaw64(locked, data.size(), crc);

            char header[512] = {};
            std::memcpy(header, name, std::strlen(name));
            putOctal(header + 100, 8, 0644);
            putOctal(header + 124, 12, data.size());
            putOctal(header + 136, 12, 0);
            header[156] = '0';
            std::memcpy(header + 257, "ustar", 6);
            std::fwrite(header, 1, 512, tar);
            std::fwrite(data.data(), 1, data.size(), tar);
            static const char zeros[512] = {};
            std::fwrite(zeros, 1, (512 - data.size() % 512) % 512, tar);
        }
        static const char end[1024] = {};
        std::fwrite(end, 1, sizeof(end), tar);
        std::fclose(tar);
        zipClose(zip, nullptr);
        zipClose(locked, nullptr);
        return p;
    }();
    return made;
}

// One pass of the direct read: minizip walks the directory and inflates each entry into a
// buffer of its own. Returns the bytes read.
size_t readDirectMinizip(const Pack& p) {
    unzFile zip = unzOpen64(p.zipPath.c_str());
    size_t total = 0;
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[260];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        auto* buffer = new unsigned char[info.uncompressed_size + 1];
        unzOpenCurrentFile(zip);
        int read = unzReadCurrentFile(zip, buffer, static_cast<unsigned>(info.uncompressed_size));
        unzCloseCurrentFile(zip);
        buffer[info.uncompressed_size] = 0;
        total += static_cast<size_t>(read);
        delete[] buffer;
    }
    unzClose(zip);
    return total;
}

// One pass through the layer over the mounted pack. Returns the bytes read, 0 on a failure.
size_t readMountedLayer(const Pack& p) {
    size_t total = 0;
    for (const std::string& name : p.names) {
        unsigned char* buffer = nullptr;
        std::uint32_t size = 0;
        if (!loadResourceFile(name.c_str(), &buffer, &size))
            return 0;
        total += size;
        delete[] buffer;
    }
    return total;
}

// Every entry through the layer, the pack mounted once: after the first pass each entry's
// data is found without the library's help.
void readThroughLayer(benchmark::State& state, const std::string& path, const char* password) {
    const Pack& p = pack();
    removeResourceArchives();
    if (addResourceArchive(path.c_str(), password) != K_RESOURCE_OK) {
        state.SkipWithError("mount failed");
        return;
    }
    for (auto _ : state) {
        size_t total = readMountedLayer(p);
        if (total != p.totalBytes) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.totalBytes));
    removeResourceArchives();
}

void BM_LoadResourceFile_Zip(benchmark::State& state) {
    readThroughLayer(state, pack().zipPath, nullptr);
}

void BM_LoadResourceFile_ZipWithPassword(benchmark::State& state) {
    readThroughLayer(state, pack().encryptedPath, "bench");
}

void BM_LoadResourceFile_Tar(benchmark::State& state) {
    readThroughLayer(state, pack().tarPath, nullptr);
}

void BM_DirectMinizip(benchmark::State& state) {
    const Pack& p = pack();
    for (auto _ : state)
        benchmark::DoNotOptimize(readDirectMinizip(p));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.totalBytes));
}

// The goal's measure: each iteration times one direct pass and one pass through the layer
// (the pack mounted anew, so every entry is read for the first time), back to back, so both
// see the same machine load. Counters: the two times and their ratio.
void BM_LayerAgainstDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Pack& p = pack();
    double directSeconds = 0;
    double layerSeconds = 0;
    double mountSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(readDirectMinizip(p));
        Clock::time_point middle = Clock::now();
        removeResourceArchives();
        bool mounted = addResourceArchive(p.zipPath.c_str(), nullptr) == K_RESOURCE_OK;
        Clock::time_point afterMount = Clock::now();
        if (!mounted || readMountedLayer(p) != p.totalBytes) {
            state.SkipWithError("layer read failed");
            return;
        }
        Clock::time_point end = Clock::now();
        directSeconds += std::chrono::duration<double>(middle - start).count();
        layerSeconds += std::chrono::duration<double>(end - middle).count();
        mountSeconds += std::chrono::duration<double>(afterMount - middle).count();
    }
    removeResourceArchives();
    double passes = static_cast<double>(state.iterations());
    state.counters["direct_ms"] = directSeconds * 1000 / passes;
    state.counters["layer_ms"] = layerSeconds * 1000 / passes;
    state.counters["of_which_mount_ms"] = mountSeconds * 1000 / passes;
    state.counters["layer_over_direct"] = layerSeconds / directSeconds;
}

// The decryption alone, over as many bytes as the encrypted pack holds, in pieces the size of
// an average entry: its time beside BM_LoadResourceFile_ZipWithPassword is its share.
void BM_ZipDecryptPackBytes(benchmark::State& state) {
    const Pack& p = pack();
    const size_t piece = p.encryptedBytes / FILE_COUNT;
    std::vector<unsigned char> data(piece, 0x5A);
    for (auto _ : state) {
        for (int i = 0; i < FILE_COUNT; i++) {
            KZipCrypto crypto("bench");
            crypto.decrypt(data.data(), data.size());
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * piece * FILE_COUNT));
}

}  // namespace

BENCHMARK(BM_DirectMinizip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerAgainstDirect)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LoadResourceFile_Zip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadResourceFile_ZipWithPassword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadResourceFile_Tar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipDecryptPackBytes)->Unit(benchmark::kMillisecond);
