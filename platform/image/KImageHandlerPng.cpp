/*
 * Reads and writes PNG pictures through libpng, first turning CgBI files into ordinary PNG
 * streams. decode tries rewriteCgbiPng, then lets libpng pull bytes through pngRead, either
 * straight into pixel words or into a row block converted afterwards. encode splits words into
 * rows and collects the output through pngWrite. The callbacks reach the handler's buffer and
 * position fields through the pointer given to libpng, so one handler can serve only one call at a
 * time. Errors leave libpng by longjmp from pngError to the setjmp in decode or encode, which
 * frees what the call holds.
 */
#include "platform/image/KImageHandlerPng.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/image/KImageBytes.h"
#include "platform/system/KSystem.h"

using namespace kimage;

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG numbers are big-endian: the bytes 00 00 01 02 give 258. The caller must have checked that
// four bytes are there.
uint32_t readBigU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void appendBigU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
// Writes a whole chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, hence the remembered start of the type.
void appendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    appendBigU32(out, uint32_t(length));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (length)
        out.insert(out.end(), data, data + length);
    const uLong crc = crc32(0, out.data() + typeAt, uInt(length + 4));
    appendBigU32(out, uint32_t(crc));
}

// Bytes of filtered image data that a PNG of this header holds (all interlace passes).
uint64_t filteredDataSize(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced) {
    int channels = 1;
    switch (colourType) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: channels = 1; break;
    }
    // Counted in bits because pixels of less than 8 bits share bytes: a palette picture of 4 bits
    // per pixel has 1 channel and 4 bits here.
    const uint64_t bitsPerPixel = uint64_t(channels) * uint64_t(bitDepth);
    auto rowsOf = [&](uint64_t w, uint64_t h) -> uint64_t {
        // An interlace pass without pixels has no rows at all, so not even filter bytes are
        // counted for it.
        if (w == 0 || h == 0)
            return 0;
        // Each row is one filter byte plus its pixels rounded up to whole bytes. Ten 1-bit pixels
        // need (10 + 7) / 8 = 2 bytes, so 3 with the filter byte.
        return h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    if (!interlaced)
        return rowsOf(width, height);
    // Adam7 interlacing: the first column and row of each of the seven passes, and the distance to
    // the next pixel in it.
    static const int startX[7] = {0, 4, 0, 2, 0, 1, 0};
    static const int startY[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int stepX[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int pass = 0; pass < 7; pass++) {
        // Rounds up the number of columns the pass touches. The comparison comes first because the
        // subtraction is unsigned and would wrap: with width 5, pass 1 starts at column 4 and has
        // (5 - 4 + 7) / 8 = 1 column; with width 4 it has none.
        const uint64_t w = width > uint32_t(startX[pass]) ? (width - startX[pass] + stepX[pass] - 1) / stepX[pass] : 0;
        const uint64_t h =
            height > uint32_t(startY[pass]) ? (height - startY[pass] + stepY[pass] - 1) / stepY[pass] : 0;
        total += rowsOf(w, h);
    }
    return total;
}

// libpng requires that its error handler does not return. The jump lands in the setjmp block of
// decode or encode and runs no C++ destructors on the way, so those methods keep what must be
// freed behind raw pointers.
void pngError(png_structp png, png_const_charp message) {
    logMessage("PNG: library error: %s", message);
    longjmp(png_jmpbuf(png), 1);
}

// The library's warnings go where the codecs' notes go, in the library's own words.
void pngWarning(png_structp, png_const_charp message) {
    writeImageNote("libpng warning: %s\n", message);
}

void pngRead(png_structp png, png_bytep out, size_t length) {
    auto* handler = static_cast<KImageHandlerPng*>(png_get_io_ptr(png));
    // libpng needs every byte it asks for: running out is damaged data, not a short read.
    if (handler->inputSize - handler->inputConsumed < length)
        png_error(png, "read beyond the end of the data");
    std::memcpy(out, handler->inputData + handler->inputConsumed, length);
    handler->inputConsumed += length;
}

// Appends to the buffer that encode allocated. outputWritten never exceeds outputCapacity, which
// keeps the subtraction in the check from wrapping.
void pngWrite(png_structp png, png_bytep in, size_t length) {
    auto* handler = static_cast<KImageHandlerPng*>(png_get_io_ptr(png));
    // A file that does not fit would be cut short: fail rather than hand back a damaged one.
    if (handler->outputCapacity - handler->outputWritten < length)
        png_error(png, "encoded picture does not fit its buffer");
    std::memcpy(handler->outputBuffer + handler->outputWritten, in, length);
    handler->outputWritten += length;
}

// Output goes to memory, so there is nothing to flush. An empty function is still passed, because
// libpng would otherwise install its default, which treats the io pointer as a FILE.
void pngFlush(png_structp) {}

}  // namespace

// Works in two walks over the chunks: the first gathers the header fields and all the image data,
// the second copies the chunks with the image data replaced. On success the caller owns *out and
// must delete[] it; on false, *out is left alone.
bool rewriteCgbiPng(const uint8_t* data, size_t size, uint8_t** out, size_t* outSize) {
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;

    // Find the CgBI chunk ahead of the image data, and the header.
    bool cgbi = false;
    bool headerSeen = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
    std::vector<uint8_t> compressed;
    size_t position = 8;
    // A chunk takes at least 12 bytes: 4 of length, 4 of type and 4 of CRC. Position never passes
    // size, so the subtractions here cannot wrap, and a chunk whose length runs past the end stops
    // the walk.
    while (size - position >= 12) {
        const uint32_t length = readBigU32(data + position);
        const uint8_t* type = data + position + 4;
        if (length > size - position - 12)
            break;
        const uint8_t* body = data + position + 8;
        if (std::memcmp(type, "CgBI", 4) == 0 && compressed.empty())
            cgbi = true;
        else if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            headerSeen = true;
            width = readBigU32(body);
            height = readBigU32(body + 4);
            bitDepth = body[8];
            colourType = body[9];
            interlaced = body[12] != 0;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // Image data with no CgBI chunk before it marks an ordinary PNG, which is turned away
            // here before any data is copied or inflated.
            if (!cgbi)
                return false;
            // The deflate stream may be split anywhere between IDAT chunks, so the pieces are
            // joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0)
            break;
        position += size_t(length) + 12;
    }
    if (!cgbi || !headerSeen || !isImageSizeAllowed(width, height))
        return false;

    // The image data is a raw deflate stream: inflate it whole (never more than the header's
    // pictures need) and store it again as a zlib stream of stored blocks.
    const uint64_t expected = filteredDataSize(width, height, bitDepth, colourType, interlaced);
    // The cap also keeps the inflated size within the 32-bit count that adler32 takes below.
    if (expected == 0 || expected > (uint64_t(1) << 31))
        return false;
    // Inflated in steps, so memory follows the data there is rather than the header's claim.
    std::vector<uint8_t> raw;
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data, with no zlib header or checksum;
    // 15 stands for the largest window, 32 KB.
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = compressed.data();
    stream.avail_in = uInt(compressed.size());
    uint8_t chunk[65536];
    int status = Z_OK;
    while (status == Z_OK && raw.size() < expected) {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof(chunk) - stream.avail_out;
        raw.insert(raw.end(), chunk, chunk + produced);
        if (produced == 0 && status == Z_OK)
            break;
    }
    inflateEnd(&stream);
    // A stream that stops early is accepted with the bytes it gave, while damaged deflate data is
    // refused.
    if (status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR)
        return false;
    // The last step can overshoot by up to almost one chunk, because the loop compares sizes only
    // between calls to inflate.
    if (raw.size() > expected)
        raw.resize(size_t(expected));

    std::vector<uint8_t> wrapped;
    // Five bytes of header for each full block, and 16 more that cover the last block's header,
    // the 2-byte zlib header and the 4-byte checksum.
    wrapped.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    // The two zlib header bytes: deflate with a 32 KB window, the second byte chosen so that
    // 0x7801 is a multiple of 31, as zlib checks.
    wrapped.push_back(0x78);
    wrapped.push_back(0x01);
    size_t done = 0;
    // A stored block holds at most 65535 bytes and begins with a last-block flag, its length and
    // the length's complement, low byte first. 70000 bytes become blocks of 65535 and 4465, the
    // second starting 01 71 11 8E EE. Testing at the bottom of the loop gives empty data its one
    // final block too.
    do {
        const size_t part = raw.size() - done > 65535 ? 65535 : raw.size() - done;
        const bool last = done + part == raw.size();
        wrapped.push_back(last ? 1 : 0);
        wrapped.push_back(uint8_t(part));
        wrapped.push_back(uint8_t(part >> 8));
        wrapped.push_back(uint8_t(~part));
        wrapped.push_back(uint8_t(~part >> 8));
        wrapped.insert(wrapped.end(), raw.begin() + long(done), raw.begin() + long(done + part));
        done += part;
    } while (done < raw.size());
    // The zlib stream ends with the Adler-32 of the uncompressed bytes, high byte first, unlike
    // the block lengths.
    appendBigU32(wrapped, uint32_t(adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()))));

    // The same chunks without CgBI, the image data in one chunk where the first one stood.
    std::vector<uint8_t> result(data, data + 8);
    bool idatWritten = false;
    position = 8;
    while (size - position >= 12) {
        const uint32_t length = readBigU32(data + position);
        if (length > size - position - 12)
            break;
        const uint8_t* type = data + position + 4;
        const size_t chunkSize = size_t(length) + 12;
        // The joined data replaces the first IDAT and later ones are dropped, since their bytes
        // are already in it. Other chunks are copied with their CRC as they stand.
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!idatWritten)
                appendChunk(result, "IDAT", wrapped.data(), wrapped.size());
            idatWritten = true;
        } else if (std::memcmp(type, "CgBI", 4) != 0) {
            result.insert(result.end(), data + position, data + position + chunkSize);
        }
        position += chunkSize;
        // Stops after copying IEND, so bytes behind the end of the picture are not carried over.
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }

    *out = new uint8_t[result.size()];
    std::memcpy(*out, result.data(), result.size());
    *outSize = result.size();
    return true;
}

// The image is filled in only at the very end, so a failed decode leaves its fields as they were.
// The rewritten buffer exists only for CgBI input and must outlive the reading, as inputData
// points into it; otherwise the pointer stays null and deleting it does nothing.
bool KImageHandlerPng::decode(const uint8_t* data, size_t size, KImage* image) {
    uint8_t* rewritten = nullptr;
    size_t rewrittenSize = 0;
    const bool cgbi = rewriteCgbiPng(data, size, &rewritten, &rewrittenSize);
    inputData = cgbi ? rewritten : data;
    inputSize = cgbi ? rewrittenSize : size;
    inputConsumed = 0;

    png_structp readStruct = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, pngError, pngWarning);
    if (!readStruct) {
        // The "k_" names in these texts are quoted as they stand, whatever the library calls them.
        logMessage("PNG: k_png_create_read_struct failed to initialize for decoding");
        delete[] rewritten;
        return false;
    }
    png_infop infoStruct = png_create_info_struct(readStruct);
    if (!infoStruct) {
        logMessage("PNG: k_png_create_info_struct failed to initialize for decoding");
        png_destroy_read_struct(&readStruct, nullptr, nullptr);
        delete[] rewritten;
        return false;
    }
    png = readStruct;
    info = infoStruct;

    // Blocks the error path frees; members, so they keep their values across the jump.
    struct Blocks {
        uint32_t* pixels = nullptr;
        png_bytep* rows = nullptr;
        png_bytep rowBlock = nullptr;
        KImageRowTarget* target = nullptr;
    };
    // Jumping over an object with a working destructor is undefined in C++, so a member such as a
    // vector must not be added here.
    static_assert(std::is_trivially_destructible_v<Blocks>);
    Blocks* volatile blocks = new Blocks;

    // setjmp returns 0 at first; a later png_error comes back here with 1. Whatever has been
    // allocated by then is freed, and null members are harmless to delete. A row target that was
    // opened is told that its rows are not valid.
    if (setjmp(png_jmpbuf(readStruct))) {
        if (blocks->target)
            blocks->target->closeRows(false);
        delete[] blocks->pixels;
        delete[] blocks->rows;
        delete[] blocks->rowBlock;
        delete blocks;
        png_destroy_read_struct(&readStruct, &infoStruct, nullptr);
        png = info = nullptr;
        delete[] rewritten;
        return false;
    }

    // Set before the header is read, so that libpng itself refuses larger sides.
    png_set_user_limits(readStruct, K_IMAGE_MAX_SIDE, K_IMAGE_MAX_SIDE);
    png_set_read_fn(readStruct, this, pngRead);
    png_read_info(readStruct, infoStruct);

    const png_uint_32 width = png_get_image_width(readStruct, infoStruct);
    const png_uint_32 height = png_get_image_height(readStruct, infoStruct);
    if (!isImageSizeAllowed(width, height))
        png_error(readStruct, "picture too large");
    const int colourType = png_get_color_type(readStruct, infoStruct);
    const int bitDepth = png_get_bit_depth(readStruct, infoStruct);

    // From here to png_read_update_info the conversions are only requested. Together they bring
    // the depth to 8 bits and turn palette and plain grey pictures into RGB.
    if (bitDepth == 16)
        png_set_scale_16(readStruct);
    if (bitDepth < 8)
        png_set_packing(readStruct);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(readStruct);
    if (colourType == PNG_COLOR_TYPE_GRAY) {
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(readStruct);
        png_set_gray_to_rgb(readStruct);
    }
    // A tRNS chunk gives transparency to pictures whose colour type has no alpha, so it has to be
    // looked up separately and counted in hasAlpha.
    const bool transparencyChunk = png_get_valid(readStruct, infoStruct, PNG_INFO_tRNS) != 0;
    if (transparencyChunk)
        png_set_tRNS_to_alpha(readStruct);
    // An ordinary picture is read straight into its pixel words: the library puts each pixel's
    // bytes in the words' memory order (blue, green, red, alpha on a little-endian machine) and
    // gives an opaque alpha to pictures without one. A CgBI picture, or a big-endian machine,
    // goes through a row block and a conversion instead.
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparencyChunk;
    const bool direct = !cgbi && std::endian::native == std::endian::little;
    if (direct) {
        png_set_bgr(readStruct);
        if (!hasAlpha)
            png_set_filler(readStruct, 0xFF, PNG_FILLER_AFTER);
    }
    // Has to be requested before png_read_update_info. png_read_image then goes through the passes
    // by itself, which is why it needs pointers to all rows at once.
    png_set_interlace_handling(readStruct);
    // After this call the getters describe the converted rows, not the file: a 1-bit or 16-bit
    // picture now reports a depth of 8.
    png_read_update_info(readStruct, infoStruct);

    const int depth = png_get_bit_depth(readStruct, infoStruct);
    if (depth != 8) {
        logMessage("PNG: unsupported bit depth (%d)", depth);
        png_error(readStruct, "unsupported bit depth");
    }
    const size_t rowBytes = png_get_rowbytes(readStruct, infoStruct);
    blocks->rows = new png_bytep[height];
    // The library's rows: the pixel words themselves (a row never holds more than 4 bytes a
    // pixel at this depth), in the image's target when it takes them, or a block of their own.
    uint8_t* targetRows = nullptr;
    size_t targetPitch = 0;
    // Only a direct read can fill the target, since the conversion below writes to the pixel
    // array. A target that opens but supplies no rows is closed again, and the picture goes to its
    // own array.
    if (direct && image->rowTarget && image->rowTarget->openRows(width, height, hasAlpha, &targetRows, &targetPitch)) {
        if (targetRows)
            blocks->target = image->rowTarget;
        else
            image->rowTarget->closeRows(false);
    }
    if (!blocks->target)
        blocks->pixels = new uint32_t[size_t(width) * height];
    if (!direct)
        blocks->rowBlock = new png_byte[rowBytes * height];
    for (png_uint_32 y = 0; y < height; y++)
        blocks->rows[y] = blocks->target ? targetRows + size_t(y) * targetPitch
                          : direct       ? reinterpret_cast<png_bytep>(blocks->pixels + size_t(y) * width)
                                         : blocks->rowBlock + size_t(y) * rowBytes;
    png_read_image(readStruct, blocks->rows);

    // The channels the picture has (the filler of an opaque picture read straight is not one).
    const int channels = png_get_channels(readStruct, infoStruct) - (direct && !hasAlpha ? 1 : 0);
    if (channels != 3 && channels != 4) {
        logMessage("PNG: unsupported number of channels (%d)", channels);
        png_error(readStruct, "unsupported number of channels");
    }

    uint32_t* pixels = blocks->pixels;
    for (png_uint_32 y = 0; y < height && !direct; y++) {
        const png_byte* s = blocks->rows[y];
        uint32_t* t = pixels + size_t(y) * width;
        if (channels == 3) {
            for (png_uint_32 x = 0; x < width; x++, s += 3)
                t[x] = cgbi ? makePixel(s[2], s[1], s[0], 255) : makePixel(s[0], s[1], s[2], 255);
        } else if (!cgbi) {
            for (png_uint_32 x = 0; x < width; x++, s += 4)
                t[x] = makePixel(s[0], s[1], s[2], s[3]);
        } else {
            // CgBI rows arrive as blue, green, red, alpha. Dividing by alpha undoes the
            // premultiplication: a stored 64 with alpha 128 gives 64 * 255 / 128 = 127. Fully
            // transparent pixels keep their colours, as there is nothing to divide by.
            for (png_uint_32 x = 0; x < width; x++, s += 4) {
                uint32_t b = s[0], g = s[1], r = s[2];
                const uint32_t a = s[3];
                if (a != 0) {
                    // Colours are stored multiplied by alpha.
                    r = (r * 255 / a) & 0xFF;
                    g = (g * 255 / a) & 0xFF;
                    b = (b * 255 / a) & 0xFF;
                }
                t[x] = makePixel(r, g, b, a);
            }
        }
    }

    // Copied out because blocks is deleted before the image is filled in.
    KImageRowTarget* target = blocks->target;
    if (target)
        target->closeRows(true);
    delete[] blocks->rows;
    delete[] blocks->rowBlock;
    delete blocks;
    png_destroy_read_struct(&readStruct, &infoStruct, nullptr);
    png = info = nullptr;
    delete[] rewritten;

    // When the rows went to the target, no array was allocated and image->pixels becomes null;
    // this flag tells the two cases apart.
    image->rowsInTarget = target != nullptr;
    image->width = width;
    image->height = height;
    image->hasAlpha = channels == 4;
    image->trueColour = true;
    image->pixels = pixels;
    return true;
}

bool KImageHandlerPng::encode(uint8_t** outData, size_t* outSize, KImage* image, int, KPixelLayout layout) {
    if (!image->pixels || !image->trueColour || image->width == 0 || image->height == 0) {
        logMessage("PNG: cannot encode a picture of %u x %u pixels", image->width, image->height);
        return false;
    }
    png_structp writeStruct = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, pngError, pngWarning);
    if (!writeStruct) {
        logMessage("PNG: k_png_create_write_struct failed to initialize for encoding");
        return false;
    }
    png_infop infoStruct = png_create_info_struct(writeStruct);
    if (!infoStruct) {
        logMessage("PNG: k_png_create_info_struct failed to initialize for encoding");
        png_destroy_write_struct(&writeStruct, nullptr);
        return false;
    }
    png = writeStruct;
    info = infoStruct;

    const size_t w = image->width;
    const size_t h = image->height;
    const bool alpha = image->hasAlpha;
    // Raw rows need at most 4 bytes a pixel plus a filter byte, so 6 leaves room for compression
    // overhead, and 4096 covers the headers of tiny pictures. 100 x 100 pixels give 64096 bytes
    // for at most 40100 of row data.
    outputCapacity = w * h * 6 + 4096;
    outputBuffer = new uint8_t[outputCapacity];
    std::memset(outputBuffer, 0xFF, outputCapacity);
    outputWritten = 0;
    // One row, reused for every line. It is allocated before setjmp so that the error block can
    // free it.
    png_bytep volatile row = new png_byte[w * (alpha ? 4 : 3)];

    if (setjmp(png_jmpbuf(writeStruct))) {
        delete[] row;
        delete[] outputBuffer;
        outputBuffer = nullptr;
        png_destroy_write_struct(&writeStruct, &infoStruct);
        png = info = nullptr;
        return false;
    }

    png_set_write_fn(writeStruct, this, pngWrite, pngFlush);
    png_set_IHDR(writeStruct, infoStruct, image->width, image->height, 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writeStruct, infoStruct);
    for (size_t y = 0; y < h; y++) {
        const uint32_t* s = image->pixels + y * w;
        png_bytep p = row;
        for (size_t x = 0; x < w; x++) {
            const Rgba c = splitPixel(s[x], layout);
            *p++ = c.r;
            *p++ = c.g;
            *p++ = c.b;
            if (alpha)
                *p++ = c.a;
        }
        png_write_row(writeStruct, row);
    }
    png_write_end(writeStruct, infoStruct);
    png_destroy_write_struct(&writeStruct, &infoStruct);
    png = info = nullptr;
    delete[] row;

    *outData = outputBuffer;
    *outSize = outputWritten;
    // The buffer now belongs to the caller, so the handler forgets it. It stays at its full
    // capacity; outSize tells how much of it is the file.
    outputBuffer = nullptr;
    return true;
}
