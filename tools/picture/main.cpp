// picture decode INPUT OUTPUT.png   any picture the engine reads -> PNG
// picture encode INPUT.png OUTPUT.EXT   PNG -> BMP, JPG, TGA, PNG or PVR (from the extension)
// picture encode INPUT.png OUTPUT.cur   PNG -> a hardware cursor, its hotspot the picture's centre
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/KImage.h"
#include "platform/image/KImageDxt.h"
#include "platform/system/KSystem.h"
#include "platform/system/KSafeFile.h"
#include "tools/picture/PictureFacts.h"

namespace {

const char* const USAGE =
    "usage: picture decode INPUT OUTPUT.png\n"
    "       picture encode INPUT.png OUTPUT.EXT\n"
    "decode reads .bmp .jpg .tga .png .gif .dds .pvr .bid and writes PNG;\n"
    "encode reads PNG and writes .bmp .jpg .tga .png or .pvr, chosen by OUTPUT's extension,\n"
    "or .cur: a cursor holding the picture (at most 256 pixels on a side) whose hotspot is its\n"
    "centre, where the game centres its drawn pointers. PVR is written as PVRTC at 4 bits a\n"
    "pixel (lossy; sides that are powers of two).\n"
    "Refused: empty files, pictures larger than the engine reads (16384 pixels on a side,\n"
    "8192 x 8192 pixels in all) and damaged ones. A JPEG or GIF cut short is completed as the\n"
    "engine does (grey below the cut, or the GIF's background) and written, but reported, with\n"
    "exit status 1.\n"
    "Exit status: 0 on success, 1 on a refused, incomplete or unwritable picture, 2 on a\n"
    "usage error.\n";

constexpr const char* READ_EXTENSIONS = ".bmp .jpg .tga .png .gif .dds .pvr .bid";
constexpr const char* WRITTEN_EXTENSIONS = ".bmp .jpg .tga .png .pvr";

const char* formatName(int format) {
    static const char* const names[] = {"BMP", "JPEG", "TGA", "PNG", "GIF", "DDS", "PVR", "BID"};
    return format >= 0 && format < int(std::size(names)) ? names[format] : "known";
}

// Why the last codec call failed, in the codec's own words: the first line it logged since
// the log was cleared (the time stamp left off). Empty when it logged nothing.
std::string codecReason() {
    int used = 0;
    const char* log = getLogBuffer(&used);
    std::string line(log, size_t(used));
    line = line.substr(0, line.find('\n'));
    // "hh:mm:ss: " in front of every line.
    return line.size() > 10 ? line.substr(10) : std::string();
}

// The whole file, or false with errno set.
bool readWholeFile(const char* path, std::vector<uint8_t>& out) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Whether the codec's lines since the log was cleared hold the text.
bool codecLogged(const char* text) {
    int used = 0;
    const char* log = getLogBuffer(&used);
    return std::string(log, size_t(used)).find(text) != std::string::npos;
}

// Decodes the file; `complete` tells whether all of it was there (a JPEG or GIF cut short is
// still decoded, as the engine does).
bool decodeFile(const char* path, int format, KImage& image, bool* complete) {
    std::vector<uint8_t> data;
    if (!readWholeFile(path, data)) {
        std::fprintf(stderr, "picture: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    if (data.empty()) {
        std::fprintf(stderr, "picture: %s is empty\n", path);
        return false;
    }
    uint64_t width = 0;
    uint64_t height = 0;
    if (statedPictureSize(format, data.data(), data.size(), &width, &height) && width > 0 && height > 0 &&
        !isImageSizeAllowed(width, height)) {
        std::fprintf(stderr,
                     "picture: %s is too large: %llu x %llu pixels (the engine reads at most %u on a side and "
                     "%llu pixels in all)\n",
                     path, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                     K_IMAGE_MAX_SIDE, static_cast<unsigned long long>(K_IMAGE_MAX_PIXELS));
        return false;
    }
    clearLogBuffer();
    if (!image.decode(format, data.data(), data.size())) {
        std::string reason = codecReason();
        if (reason.empty())
            reason = std::string("not a ") + formatName(format) + " picture the engine reads";
        std::fprintf(stderr, "picture: cannot decode %s: %s\n", path, reason.c_str());
        return false;
    }
    if (format == K_IMAGE_FORMAT_JPG)
        *complete = jpegReachesItsEnd(data.data(), data.size());
    else if (format == K_IMAGE_FORMAT_GIF)
        *complete = !codecLogged("GIF: image data ended before the last pixel");
    else
        *complete = true;
    return true;
}

bool encodeFile(KImage& image, int format, const char* path) {
    uint8_t* data = nullptr;
    size_t size = 0;
    clearLogBuffer();
    if (!image.encode(&data, &size, format, KPixelLayout::ARGB)) {
        const std::string reason = codecReason();
        std::fprintf(stderr, "picture: cannot encode %s%s%s\n", path, reason.empty() ? "" : ": ", reason.c_str());
        return false;
    }
    const bool written = writeFileSafely(path, data, size);
    delete[] data;
    if (!written)
        std::fprintf(stderr, "picture: cannot write %s: %s\n", path, std::strerror(errno));
    return written;
}

// The cursor container: a directory of one image of type 2 (a cursor) whose entry carries the
// hotspot, the image itself a PNG. Little-endian fields.
bool writeCursorFile(KImage& image, const char* path) {
    const int width = image.width;
    const int height = image.height;
    if (width < 1 || height < 1 || width > 256 || height > 256) {
        std::fprintf(stderr, "picture: %s: a cursor is at most 256 pixels on a side (%d x %d)\n", path, width, height);
        return false;
    }
    uint8_t* png = nullptr;
    size_t pngSize = 0;
    clearLogBuffer();
    if (!image.encode(&png, &pngSize, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB)) {
        std::fprintf(stderr, "picture: cannot encode %s: %s\n", path, codecReason().c_str());
        return false;
    }
    std::vector<uint8_t> file;
    auto put16 = [&file](unsigned value) {
        file.push_back(uint8_t(value & 0xFF));
        file.push_back(uint8_t((value >> 8) & 0xFF));
    };
    auto put32 = [&put16](size_t value) {
        put16(unsigned(value & 0xFFFF));
        put16(unsigned((value >> 16) & 0xFFFF));
    };
    put16(0);
    put16(2);
    put16(1);
    file.push_back(uint8_t(width == 256 ? 0 : width));
    file.push_back(uint8_t(height == 256 ? 0 : height));
    file.push_back(0);
    file.push_back(0);
    put16(unsigned(width / 2));
    put16(unsigned(height / 2));
    put32(pngSize);
    put32(6 + 16);
    file.insert(file.end(), png, png + pngSize);
    delete[] png;
    const bool written = writeFileSafely(path, file.data(), file.size());
    if (!written)
        std::fprintf(stderr, "picture: cannot write %s: %s\n", path, std::strerror(errno));
    return written;
}

bool endsWith(const char* text, const char* tail) {
    const size_t length = std::strlen(text);
    const size_t tailLength = std::strlen(tail);
    return length >= tailLength && strcasecmp(text + length - tailLength, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }
    if (argc != 4 || (std::strcmp(argv[1], "decode") != 0 && std::strcmp(argv[1], "encode") != 0)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Every failure is told in one line of our own, with the codec's logged reason in it; the
    // notes the picture libraries print themselves would only repeat it, or say nothing of use.
    setImageNoteStream(nullptr);
    const bool decoding = std::strcmp(argv[1], "decode") == 0;
    const char* input = argv[2];
    const char* output = argv[3];

    const int inputFormat = KImage::formatFromExtension(input);
    const bool cursor = !decoding && endsWith(output, ".cur");
    const int outputFormat = cursor ? K_IMAGE_FORMAT_PNG : KImage::formatFromExtension(output);
    if (decoding ? inputFormat < 0 : inputFormat != K_IMAGE_FORMAT_PNG) {
        if (decoding)
            std::fprintf(stderr, "picture: %s: not a picture format the engine reads (%s)\n", input, READ_EXTENSIONS);
        else
            std::fprintf(stderr, "picture: %s: encode takes a .png picture\n", input);
        return 2;
    }
    const bool encodable = outputFormat == K_IMAGE_FORMAT_BMP || outputFormat == K_IMAGE_FORMAT_JPG ||
                           outputFormat == K_IMAGE_FORMAT_TGA || outputFormat == K_IMAGE_FORMAT_PNG ||
                           outputFormat == K_IMAGE_FORMAT_PVR;
    if (decoding ? outputFormat != K_IMAGE_FORMAT_PNG : !encodable) {
        if (decoding)
            std::fprintf(stderr, "picture: %s: decode writes a .png picture\n", output);
        else
            std::fprintf(stderr, "picture: %s: not a picture format the engine writes (%s)\n", output,
                         WRITTEN_EXTENSIONS);
        return 2;
    }

    KImage image;
    bool complete = true;
    if (!decodeFile(input, inputFormat, image, &complete))
        return 1;
    clearLogBuffer();
    if (!image.trueColour && !expandCompressedImage(&image)) {
        std::fprintf(stderr, "picture: cannot expand the compressed blocks of %s: %s\n", input, codecReason().c_str());
        image.releasePixels();
        return 1;
    }
    const bool ok = cursor ? writeCursorFile(image, output) : encodeFile(image, outputFormat, output);
    image.releasePixels();
    if (ok && !complete) {
        std::fprintf(stderr,
                     "picture: %s is incomplete (the file is cut short): %s was written with the missing "
                     "part in %s, as the engine shows it\n",
                     input, output, inputFormat == K_IMAGE_FORMAT_GIF ? "the background colour" : "grey");
        return 1;
    }
    return ok ? 0 : 1;
}
