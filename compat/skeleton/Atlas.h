// Our skeletal-animation runtime: the text atlas.
//
// An atlas file lists pages (one picture each) and the regions packed on them:
//
//   page.png                 a page: its file name, then its header lines
//   size: 256, 128
//   format: RGBA8888
//   filter: Linear, Linear
//   repeat: none
//   head                     a region: its name, then its own lines
//     rotate: true
//     xy: 2, 2
//     size: 30, 40           the region's size before rotation
//     orig: 32, 44
//     offset: 1, 2
//     index: -1
//
// A blank line ends a page; the next non-blank line names the next page. A region's "size" is
// its unrotated size; a rotated region covers size swapped (height across, width down) on its page.
//
// The program adapts the atlas in two places (its hooks): every whole file is read through the
// file hook, and every page's picture is made by the page hook once the page's header is read.
// Every reader is bounded: a hostile file gives an error text, never a crash.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skeleton {

// Reads a whole file: a buffer from malloc holding the file's bytes (freed by the runtime with
// free) and its size in *length; null when the file cannot be read.
using ReadFileHook = char* (*)(const char* path, int* length);

struct AtlasPage;
// Makes the picture of a page; `path` is the page's file beside the atlas. The hook sets the
// page's rendererObject; the runtime never frees it.
using PageTextureHook = void (*)(AtlasPage& page, const char* path);

// Installs the hooks; null restores the default (a plain file read; no page pictures).
void setReadFileHook(ReadFileHook hook);
void setPageTextureHook(PageTextureHook hook);
// Reads a whole file through the file hook into `out`; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& out);

enum class AtlasFormat { Alpha, Intensity, LuminanceAlpha, RGB565, RGBA4444, RGB888, RGBA8888 };
enum class AtlasFilter {
    Nearest,
    Linear,
    MipMap,
    MipMapNearestNearest,
    MipMapLinearNearest,
    MipMapNearestLinear,
    MipMapLinearLinear
};
enum class AtlasWrap { ClampToEdge, Repeat };

struct AtlasPage {
    std::string name;
    int width = 0;
    int height = 0;
    AtlasFormat format = AtlasFormat::RGBA8888;
    AtlasFilter minFilter = AtlasFilter::Nearest;
    AtlasFilter magFilter = AtlasFilter::Nearest;
    AtlasWrap uWrap = AtlasWrap::ClampToEdge;
    AtlasWrap vWrap = AtlasWrap::ClampToEdge;
    void* rendererObject = nullptr;
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0;           // top-left corner on the page, in pixels
    int width = 0, height = 0;  // unrotated size
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0;
    int index = -1;
    bool rotate = false;
    // Texture coordinates of the covered rectangle's corners: (u, v) top-left, (u2, v2)
    // bottom-right, in page units.
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

class Atlas {
public:
    // Reads the atlas file through the file hook; null with the reason in `error` on failure.
    static std::unique_ptr<Atlas> readFile(const std::string& path, std::string* error = nullptr);
    // Parses atlas text; page pictures are looked up in `folder` ("" for none).
    static std::unique_ptr<Atlas> parse(std::string_view text, const std::string& folder, std::string* error = nullptr);

    const std::vector<std::unique_ptr<AtlasPage>>& pages() const { return pages_; }
    const std::vector<AtlasRegion>& regions() const { return regions_; }
    // The first region of that name, or null.
    const AtlasRegion* findRegion(std::string_view name) const;

    // Bounds on what one atlas may hold.
    static constexpr std::size_t kMaxFileSize = 16u << 20;
    static constexpr std::size_t kMaxPages = 1024;
    static constexpr std::size_t kMaxRegions = 65536;
    static constexpr int kMaxCoordinate = 1 << 20;

private:
    std::vector<std::unique_ptr<AtlasPage>> pages_;
    std::vector<AtlasRegion> regions_;
};

}  // namespace skeleton
