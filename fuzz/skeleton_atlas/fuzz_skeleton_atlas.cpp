// The skeletal runtime's text atlas: the input read as an atlas file through the file hook,
// each page's picture "made" by the page hook, then every region's coordinates used.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/skeleton/Atlas.h"

namespace {

const std::uint8_t* gData = nullptr;
size_t gSize = 0;

char* readInput(const char* path, int* length) {
    if (std::strcmp(path, "fuzz/in.atlas") != 0)
        return nullptr;
    char* buffer = static_cast<char*>(std::malloc(gSize + 1));
    if (!buffer)
        return nullptr;
    if (gSize)
        std::memcpy(buffer, gData, gSize);
    *length = static_cast<int>(gSize);
    return buffer;
}

int gPagesMade = 0;
void makePage(skeleton::AtlasPage& page, const char* path) {
    if (page.width <= 0 || page.height <= 0 || std::strlen(path) < page.name.size())
        std::abort();
    page.rendererObject = &gPagesMade;
    ++gPagesMade;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    gData = data;
    gSize = size;
    skeleton::setReadFileHook(readInput);
    skeleton::setPageTextureHook(makePage);
    std::string error;
    auto atlas = skeleton::Atlas::readFile("fuzz/in.atlas", &error);
    if (!atlas) {
        if (error.empty())
            std::abort();  // every refusal says why
        return 0;
    }
    for (const auto& page : atlas->pages())
        if (page->rendererObject != &gPagesMade)
            std::abort();
    for (const skeleton::AtlasRegion& region : atlas->regions()) {
        if (!region.page || !std::isfinite(region.u) || !std::isfinite(region.v2))
            std::abort();
        if (atlas->findRegion(region.name) == nullptr)
            std::abort();
    }
    return 0;
}
