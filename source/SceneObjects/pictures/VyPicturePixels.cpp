/*
 * Turns picture resources into 32-bit pixel arrays in memory, with alpha in the top byte, then
 * red, green and blue. readTexturePixels forwards to readPicturePixels, which picks the file to
 * decode by resource kind. A plain picture is converted whole by imagePixels, while an atlas entry
 * has its page decoded and its rectangle cut out by atlasEntryPixels. The output is emptied before
 * any work, so a false result leaves no pixels and a size of 0.
 */
#include "source/SceneObjects/pictures/VyPicturePixels.h"

#include <squish.h>

#include <memory>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/image/KImage.h"
#include "platform/system/KSystem.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyResource.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyTexture.h"

namespace {

// Decodes a picture file at a data path into an image that keeps its pixels; false when the
// file cannot be read or decoded.
bool decodeFile(const char* path, std::unique_ptr<KGraphic>* holder, KImage** image) {
    if (!path || !*path)
        return false;
    // The image handed back is reached through this graphic, so the caller keeps the holder alive
    // for as long as it reads the pixels.
    holder->reset(createGraphic());
    if (!*holder)
        return false;
    (*holder)->setTextureQuality(true);
    char absolute[1024];
    makeDataPath(path, absolute);
    if (!(*holder)->loadPicture(absolute, K_PICTURE_LOAD_DECODE_ONLY))
        return false;
    *image = (*holder)->getImage();
    // A load that reports success may still have left no pixels, and the callers dereference the
    // image without a further check.
    return *image && (*image)->pixels;
}

}  // namespace

bool imagePixels(const KImage& image, VyPixelPicture* out) {
    out->pixels.clear();
    out->width = out->height = 0;
    if (!image.pixels || image.width == 0 || image.height == 0 || !isImageSizeAllowed(image.width, image.height))
        return false;
    // Widened before multiplying, so the product is formed in size_t and not in the narrower type
    // of the sizes.
    const std::size_t count = std::size_t(image.width) * image.height;
    if (image.trueColour && image.kind == K_IMAGE_KIND_PLAIN) {
        out->pixels.assign(image.pixels, image.pixels + count);
    } else if (image.kind == K_IMAGE_KIND_DXT1 || image.kind == K_IMAGE_KIND_DXT5) {
        // squish gives red, green, blue, alpha bytes; the texture layout wants blue first.
        out->pixels.resize(count);
        auto* bytes = reinterpret_cast<squish::u8*>(out->pixels.data());
        squish::DecompressImage(bytes, int(image.width), int(image.height), image.pixels,
                                image.kind == K_IMAGE_KIND_DXT1 ? squish::kDxt1 : squish::kDxt5);
        // Repacked in place: all four bytes of a pixel are read before it is overwritten. Red
        // 0x10, green 0x20, blue 0x30 and alpha 0xFF become 0xFF102030.
        for (std::uint32_t& pixel : out->pixels) {
            const squish::u8* p = reinterpret_cast<const squish::u8*>(&pixel);
            pixel = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        }
    } else {
        return false;
    }
    out->width = int(image.width);
    out->height = int(image.height);
    return true;
}

bool atlasEntryPixels(const KImage& page, const VyAtlasTextureInfo& entry, VyPixelPicture* out) {
    out->pixels.clear();
    out->width = out->height = 0;
    // Worked out in 64 bits: entries come from description files and may hold anything.
    const std::int64_t width = std::int64_t(entry.width) - entry.left - entry.right;
    const std::int64_t height = std::int64_t(entry.height) - entry.top - entry.bottom;
    // The position is where the trimmed rectangle starts on the page, so the trims reduce the size
    // but do not shift it. A width of 64 with trims 4 and 6 leaves 54: at x 970 it ends exactly at
    // 1024 and fits a page that wide, at 971 it does not.
    const bool fits = width > 0 && height > 0 && entry.x >= 0 && entry.y >= 0 &&
                      std::int64_t(entry.x) + width <= std::int64_t(page.width) &&
                      std::int64_t(entry.y) + height <= std::int64_t(page.height);
    if (!fits) {
        logMessage("Atlas entry \"%s\" (%d x %d less its trims, at %d, %d) does not fit its %u x %u page",
                   entry.name ? entry.name : "", entry.width, entry.height, entry.x, entry.y, page.width, page.height);
        return false;
    }
    // The whole page is unpacked even for a small entry, because imagePixels knows no rectangles.
    VyPixelPicture whole;
    if (!imagePixels(page, &whole))
        return false;
    out->width = int(width);
    out->height = int(height);
    out->pixels.resize(std::size_t(width) * std::size_t(height));
    for (std::int64_t row = 0; row < height; ++row) {
        // Rows are stepped by the page's width here and by the entry's own width in the output. On
        // a page 1024 wide, row 2 of an entry at (5, 10) starts at 12 x 1024 + 5 = 12293. The fit
        // check above keeps this copy inside the page.
        const std::uint32_t* from = &whole.pixels[std::size_t(entry.y + row) * std::size_t(whole.width) + entry.x];
        std::copy(from, from + width, &out->pixels[std::size_t(row) * std::size_t(width)]);
    }
    return true;
}

bool readPicturePixels(const char* name, int resourceKind, VyTexture* texture, VyPixelPicture* out) {
    out->pixels.clear();
    out->width = out->height = 0;
    if (!name)
        return false;
    std::unique_ptr<KGraphic> holder;
    KImage* image = nullptr;
    if (resourceKind == RESOURCE_KIND_ATLAS_TEXTURE) {
        VyAtlasList* atlases = getAtlasList();
        VyAtlasTextureInfo* entry = atlases ? atlases->findAtlasTextureInfo(name) : nullptr;
        // The atlas list is asked by name first; the texture's own entry is only the fallback, and
        // its kind is checked because the cast itself checks nothing.
        if (!entry && texture && texture->kind == RESOURCE_KIND_ATLAS_TEXTURE)
            entry = static_cast<VyAtlasTexture*>(texture)->entry;
        VyTexture* page = entry && entry->atlas ? entry->atlas->getPage(entry->page) : nullptr;
        if (!page || !decodeFile(page->path, &holder, &image))
            return false;
        // The entry is tested against the size of the page as decoded, not against a size recorded
        // elsewhere.
        return atlasEntryPixels(*image, *entry, out);
    }
    if (resourceKind == RESOURCE_KIND_TEXTURE) {
        // Without a texture path the name itself serves as the data path.
        if (!decodeFile(texture && texture->path ? texture->path : name, &holder, &image))
            return false;
        return imagePixels(*image, out);
    }
    return false;
}

bool readTexturePixels(VyTexture* texture, VyPixelPicture* out) {
    if (!texture) {
        // readPicturePixels, which normally empties the output, is not reached for a null texture,
        // so it is done here.
        out->pixels.clear();
        out->width = out->height = 0;
        return false;
    }
    return readPicturePixels(texture->name, texture->kind, texture, out);
}
