// Cost of the engine's PNG and JPEG decoders against libpng's and libjpeg's simplest decode of
// the same 1024 x 768 files, in the same run. The engine should cost at most 10% more.
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "platform/image/KImage.h"

namespace {

// Encodes one generated picture once per format with the engine, then times repeated in-memory
// decodes of those bytes by the engine and by the reference libraries. The engine pair shares one
// loop, while each library has its own. Both decoders of a format read the same cached vector, so
// their times differ only by the decoding and buffer handling inside the loop.
constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;

// A photograph-like picture: smooth shapes, fine texture and varying alpha.
std::vector<uint32_t> makePicture() {
    std::vector<uint32_t> words(size_t(kWidth) * kHeight);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the noise runs from -8 to 7, and one value is
            // shared by all four channels of a pixel.
            const int noise = int(seed >> 28) - 8;
            // Clamping keeps a channel within its byte before the shifts: alpha can reach 255 + 7
            // = 262, which would otherwise spill out of its eight bits.
            auto channel = [&](double v) { return uint32_t(std::clamp(int(v) + noise, 0, 255)); };
            const double r = 128 + 100 * std::sin(x * 0.013) * std::cos(y * 0.021);
            const double g = 128 + 90 * std::sin((x + y) * 0.008);
            const double b = 128 + 110 * std::cos(std::hypot(x - 500.0, y - 380.0) * 0.02);
            const double a = 200 + 55 * std::sin(x * 0.005 + y * 0.003);
            words[size_t(y) * kWidth + x] = channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
    return words;
}

std::vector<uint8_t> encodeWithEngine(int format, bool alpha) {
    static std::vector<uint32_t> picture = makePicture();
    KImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.hasAlpha = alpha;
    // The pixels are borrowed from the static vector, so the pointer is cleared again before the
    // image is destroyed.
    image.pixels = picture.data();
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!image.encode(&data, &size, format, KPixelLayout::ARGB))
        std::abort();
    image.pixels = nullptr;
    // The encoded bytes are copied out first, because the buffer is freed here with delete[].
    std::vector<uint8_t> out(data, data + size);
    delete[] data;
    return out;
}

const std::vector<uint8_t>& pngFile() {
    static const std::vector<uint8_t> file = encodeWithEngine(K_IMAGE_FORMAT_PNG, true);
    return file;
}
const std::vector<uint8_t>& jpegFile() {
    static const std::vector<uint8_t> file = encodeWithEngine(K_IMAGE_FORMAT_JPG, false);
    return file;
}

void engineDecode(benchmark::State& state, int format, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        KImage image;
        if (!image.decode(format, file.data(), file.size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        image.releasePixels();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_EnginePng(benchmark::State& state) {
    // The file is encoded while the arguments are evaluated, before the timed loop starts.
    engineDecode(state, K_IMAGE_FORMAT_PNG, pngFile());
}
void BM_EngineJpeg(benchmark::State& state) {
    engineDecode(state, K_IMAGE_FORMAT_JPG, jpegFile());
}

// libpng's simplified reading interface: straight to 8-bit RGBA.
void BM_LibpngSimplest(benchmark::State& state) {
    const std::vector<uint8_t>& file = pngFile();
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
            state.SkipWithError("libpng failed");
        // Set after the header is read, since that call fills in the file's own format; the size
        // below then comes to 1024 * 768 * 4 = 3,145,728 bytes.
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// libjpeg's own memory source, RGB scanlines into one buffer.
void BM_LibjpegSimplest(benchmark::State& state) {
    const std::vector<uint8_t>& file = jpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // The error manager has to be in place before the decompressor is created, as creation can
        // already report errors.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // The output dimensions are valid only after the start call; with three components a row
        // takes 3,072 bytes.
        const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
        std::vector<uint8_t> pixels(stride * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Each read advances output_scanline, which both places the next row and ends the
            // loop.
            JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Counted at four bytes a pixel, though RGB fills three, so the rate compares directly with
    // the engine's.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

}  // namespace

BENCHMARK(BM_EnginePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSimplest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegSimplest)->Unit(benchmark::kMillisecond);
