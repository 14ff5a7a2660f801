// Frame pictures of the clip tool (tools/clipgen): the input as a PNG file, read as the tool
// reads its frames and, when it is a frame the tool takes, laid into the Y'CbCr planes the
// encoder is given. A picture read is never past the sizes the game's clip player shows, and
// every luma sample lies in the studio range. The encoding itself is FFmpeg's. The input's chunk
// checksums are set right before it is written, so that mutations reach the picture data
// rather than stopping at a checksum.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz/FuzzScratchFile.h"
#include "tools/clipgen/ClipPictures.h"

namespace {

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Every whole chunk after the 8-byte signature gets the checksum of its type and data.
void setChunkChecksums(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian(&png[at]);
        if (length > png.size() - at - 12)
            break;
        const std::uint32_t sum = std::uint32_t(crc32(0, &png[at + 4], uInt(length) + 4));
        for (int i = 0; i < 4; i++)
            png[at + 8 + length + std::size_t(i)] = std::uint8_t(sum >> (24 - 8 * i));
        at += std::size_t(length) + 12;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> png(data, data + size);
    setChunkChecksums(png);
    const std::string path = writeFuzzScratch("frame.png", png.data(), png.size());
    ClipPicture picture;
    std::string problem;
    if (!readClipPicture(path.c_str(), picture, problem)) {
        if (problem.empty())
            __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (picture.width < 1 || picture.height < 1 || picture.width > CLIP_MAX_SIDE || picture.height > CLIP_MAX_SIDE ||
        std::int64_t(picture.width) * picture.height > CLIP_MAX_PIXELS ||
        picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
        __builtin_trap();
    if (!clipFrameProblem(picture, picture).empty())
        return 0;
    // Rows padded as an encoder's frame buffer pads them.
    const int strides[3] = {picture.width + 32, picture.width / 2 + 32, picture.width / 2 + 32};
    std::vector<std::uint8_t> luma(std::size_t(strides[0]) * std::size_t(picture.height));
    std::vector<std::uint8_t> blue(std::size_t(strides[1]) * std::size_t(picture.height / 2));
    std::vector<std::uint8_t> red(std::size_t(strides[2]) * std::size_t(picture.height / 2));
    std::uint8_t* const planes[3] = {luma.data(), blue.data(), red.data()};
    fillClipFrame(picture, planes, strides);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            const std::uint8_t sample = luma[std::size_t(y) * std::size_t(strides[0]) + std::size_t(x)];
            if (sample < 16 || sample > 235)
                __builtin_trap();
        }
    return 0;
}
