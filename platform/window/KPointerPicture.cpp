// The built-in pointer: our own 16 x 23 arrow, kept as a drawing and turned into a PNG file
// image (uncompressed deflate blocks) the first time it is asked for.
#include "platform/window/KPointerPicture.h"

#include <cstring>
#include <vector>

#include "platform/graphics/KGraphic.h"
#include "platform/system/KSystem.h"
#include "platform/window/KDeviceClients.h"
#include "platform/window/KInput.h"

namespace {

constexpr int POINTER_WIDTH = 16;
constexpr int POINTER_HEIGHT = 23;

// 'B' black outline, 'W' white body, '.' transparent. The tip is the top-left pixel.
const char* const POINTER_DRAWING[POINTER_HEIGHT] = {
    "B...............",
    "BB..............",
    "BWB.............",
    "BWWB............",
    "BWWWB...........",
    "BWWWWB..........",
    "BWWWWWB.........",
    "BWWWWWWB........",
    "BWWWWWWWB.......",
    "BWWWWWWWWB......",
    "BWWWWWWWWWB.....",
    "BWWWWWWWWWWB....",
    "BWWWWWWWWWWWB...",
    "BWWWWWWBBBBBBB..",
    "BWWWBWWB........",
    "BWWB.BWWB.......",
    "BWB..BWWB.......",
    "BB....BWWB......",
    "B.....BWWB......",
    ".......BWWB.....",
    ".......BWWB.....",
    "........BB......",
    "................",
};

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    putBigEndian(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(out.data() + start, out.size() - start));
}

std::vector<std::uint8_t> buildPointerPng() {
    // Rows of RGBA pixels, each after its filter byte (0: none).
    std::vector<std::uint8_t> raw;
    for (const char* row : POINTER_DRAWING) {
        raw.push_back(0);
        for (int x = 0; x < POINTER_WIDTH; ++x) {
            const char c = row[x];
            const std::uint8_t level = c == 'W' ? 255 : 0;
            const std::uint8_t alpha = c == '.' ? 0 : 255;
            raw.insert(raw.end(), {level, level, level, alpha});
        }
    }
    // One stored deflate block in a zlib stream (the image is far below 65535 bytes).
    std::vector<std::uint8_t> zlib = {0x78, 0x01, 0x01};
    const auto length = std::uint16_t(raw.size());
    zlib.insert(zlib.end(), {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(~length),
                             std::uint8_t(std::uint16_t(~length) >> 8)});
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    putBigEndian(zlib, (b << 16) | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, POINTER_WIDTH);
    putBigEndian(header, POINTER_HEIGHT);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", {});
    return png;
}

}  // namespace

const std::uint8_t* getBuiltInPointerPng(std::size_t* size) {
    static const std::vector<std::uint8_t> png = buildPointerPng();
    if (size) *size = png.size();
    return png.data();
}

KGraphic* makePointerPicture() {
    // Only a picture layer that the new device was attached to can hold it.
    if (!getDeviceClient(KDeviceClientKind::Pictures).attach) return nullptr;
    KGraphic* picture = createGraphic();
    if (!picture) return nullptr;
    picture->setTextureQuality(true);
    std::size_t size = 0;
    const std::uint8_t* png = getBuiltInPointerPng(&size);
    if (!picture->loadPictureFromMemory("pointer.png", png, size, 0)) {
        logMessage("System: the built-in pointer picture could not be made, WARNING");
        delete picture;
        return nullptr;
    }
    return picture;
}

void deletePointerPicture(KGraphic* picture) {
    delete picture;
}
