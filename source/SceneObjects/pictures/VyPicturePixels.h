// Pixels of a picture resource read back into main memory, for the pictures that change them
// on the CPU (paintable pictures, the brush effect). A picture file is decoded again into a
// temporary picture; an atlas entry's kept rectangle is cut out of its page; DXT blocks are
// decompressed. The result is always 32-bit pixels in the texture layout (alpha bits 24-31,
// red 16-23, green 8-15, blue 0-7), rows from the top.
#pragma once

#include <cstdint>
#include <vector>

class KImage;
class VyTexture;
struct VyAtlasTextureInfo;

// A picture in main memory.
struct VyPixelPicture {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// The whole image as 32-bit pixels: plain pixels copied, DXT1 (kind 2) and DXT5 (kind 3)
// blocks decompressed with red and blue swapped into place. False (out emptied) for an image
// without pixels or of any other kind.
bool imagePixels(const KImage& image, VyPixelPicture* out);

// The kept rectangle of an atlas entry (its untrimmed size less its four trims) copied from the
// page image at the entry's position. An entry whose rectangle is empty or does not lie wholly
// inside the page gives false, a log line and an empty picture.
bool atlasEntryPixels(const KImage& page, const VyAtlasTextureInfo& entry, VyPixelPicture* out);

// The pixels of a picture by name and resource kind: an atlas picture (kind 6) through the
// engine's atlas entry of the name (else the entry the loaded texture holds, when given) and
// its page file, a plain picture (kind 1) through the file of the name. False for other kinds,
// for a name without an entry and for a file that cannot be decoded.
bool readPicturePixels(const char* name, int resourceKind, VyTexture* texture, VyPixelPicture* out);
// The same for a texture resource, by its name and kind.
bool readTexturePixels(VyTexture* texture, VyPixelPicture* out);
