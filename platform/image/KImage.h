// The picture in main memory: a size, two flags and one owned block of pixel data, with the
// dispatch from a format number to the codec that decodes or encodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Format numbers, the same for decoding and encoding.
enum KImageFormat : int {
    K_IMAGE_FORMAT_BMP = 0,
    K_IMAGE_FORMAT_JPG = 1,
    K_IMAGE_FORMAT_TGA = 2,
    K_IMAGE_FORMAT_PNG = 3,
    K_IMAGE_FORMAT_GIF = 4,
    K_IMAGE_FORMAT_DDS = 5,
    K_IMAGE_FORMAT_PVR = 6,
    K_IMAGE_FORMAT_BID = 7,
};

// Kinds of pixel data.
enum KImageKind : int {
    K_IMAGE_KIND_PLAIN = 1,  // 32-bit pixels
    K_IMAGE_KIND_DXT1 = 2,
    K_IMAGE_KIND_DXT5 = 3,
};

// Where the colour channels of the 32-bit pixel words given to an encoder lie. Decoders always
// produce KPixelLayout::ARGB. The window's back-buffer grab delivers KPixelLayout::ABGR.
enum class KPixelLayout {
    ARGB,  // alpha bits 24-31, red 16-23, green 8-15, blue 0-7 (bytes in memory: B, G, R, A)
    ABGR,  // alpha bits 24-31, blue 16-23, green 8-15, red 0-7 (bytes in memory: R, G, B, A)
};

// Largest picture any decoder accepts: each side, and the whole pixel count. Data that declares
// more is refused before anything is allocated for it.
constexpr uint32_t K_IMAGE_MAX_SIDE = 16384;
constexpr uint64_t K_IMAGE_MAX_PIXELS = uint64_t(8192) * 8192;

// A place a decoder may write a true-colour picture's rows into instead of a block of its own
// (a picture's texture, so that the pixels are written once). Asked once the picture's size and
// alpha flag are known, it gives the first row and the step in bytes from one row to the next,
// or false to leave the decoder to its own block. Rows take the 32-bit pixel words a block
// would hold. Decoders that cannot write rows in place never ask.
class KImageRowTarget {
public:
    virtual ~KImageRowTarget() = default;
    virtual bool openRows(uint32_t width, uint32_t height, bool hasAlpha, uint8_t** firstRow, size_t* pitch) = 0;
    // The decoder is done with the rows; complete is false when it failed part way.
    virtual void closeRows(bool complete) = 0;
};

class KImage {
public:
    int kind = K_IMAGE_KIND_PLAIN;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    bool trueColour = true;
    // True colour: width x height words, rows from the top; compressed: the DXT blocks.
    // Allocated with new[]; holders call releasePixels.
    uint32_t* pixels = nullptr;
    // Where the next decode may write its rows (not owned; none: into pixels). After a decode
    // that did so, pixels stays none and rowsInTarget is set.
    KImageRowTarget* rowTarget = nullptr;
    bool rowsInTarget = false;

    // Format number from the file name's extension, -1 when none matches.
    static int formatFromExtension(const char* fileName);

    // Decodes a file image of the given format. On failure the image is unchanged.
    bool decode(int format, const uint8_t* data, size_t size);
    // Encodes the pixels (laid out as `layout` says) into a new[] block the caller frees,
    // at quality 94.
    bool encode(uint8_t** outData, size_t* outSize, int format, KPixelLayout layout);
    // Resamples true-colour pixels in place.
    void resize(uint32_t newWidth, uint32_t newHeight);
    // Frees the pixel block.
    void releasePixels();
};

// Where the codecs' own notes go: the messages of the JPEG memory source and destination, and
// the warnings the PNG and JPEG libraries print about the data they read. Standard error by
// default; a program that reports each failure in its own words sets none (the notes are
// dropped) or another stream. Failures themselves always go to the log.
void setImageNoteStream(FILE* stream);

// True when a picture of this size is within the decoders' limits.
bool isImageSizeAllowed(uint64_t width, uint64_t height);

// Bytes of DXT block data a picture of this size needs (DXT5 with alpha, DXT1 without).
uint64_t compressedImageSize(uint64_t width, uint64_t height, bool dxt5);

// Swaps red and blue in every word: converts between the two pixel layouts.
void swapRedBlue(uint32_t* pixels, size_t count);
