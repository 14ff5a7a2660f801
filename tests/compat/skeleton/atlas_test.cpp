// The skeletal runtime's text atlas: pages and regions read through the two hooks, texture
// coordinates of plain and rotated regions, and hostile files refused with a reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compat/skeleton/Atlas.h"

namespace {

using skeleton::Atlas;
using skeleton::AtlasFilter;
using skeleton::AtlasFormat;
using skeleton::AtlasPage;
using skeleton::AtlasRegion;
using skeleton::AtlasWrap;

// Files the file hook serves, and the pages the page hook saw (path and size at that moment).
std::map<std::string, std::string> gFiles;
// Keeps copies of the path and size as they were when the page hook ran. Looking at the finished
// page afterwards could not show whether the size was already known at that moment.
struct SeenPage {
    std::string path;
    int width, height;
};
std::vector<SeenPage> gSeen;
// Only the address matters: it serves as a recognisable texture pointer, and the value is not
// read.
int gTextureTag = 0;

// Serves a file out of gFiles, or returns null and leaves length untouched when the path is not
// there. The buffer comes from malloc and passes to the caller; nothing here frees it.
char* readFromMap(const char* path, int* length) {
    auto it = gFiles.find(path);
    if (it == gFiles.end())
        return nullptr;
    // The extra byte keeps the request above zero even for an empty file. It is neither written
    // nor counted in length.
    char* buffer = static_cast<char*>(std::malloc(it->second.size() + 1));
    std::memcpy(buffer, it->second.data(), it->second.size());
    *length = static_cast<int>(it->second.size());
    return buffer;
}

// Records the page first, then gives it a renderer object, which the first test finds again on the
// finished page.
void makePage(AtlasPage& page, const char* path) {
    gSeen.push_back({path, page.width, page.height});
    page.rendererObject = &gTextureTag;
}

// The hooks are plain functions without a context argument, so they share their state with the
// tests through the globals above. Both globals are emptied before each test, which lets a test
// count gSeen from zero.
class SkeletonAtlasTest : public testing::Test {
protected:
    void SetUp() override {
        gFiles.clear();
        gSeen.clear();
        skeleton::setReadFileHook(readFromMap);
        skeleton::setPageTextureHook(makePage);
    }
    // The hooks are set through free functions and outlive the fixture, so they are taken out
    // again; otherwise later tests would go on reading from gFiles.
    void TearDown() override {
        skeleton::setReadFileHook(nullptr);
        skeleton::setPageTextureHook(nullptr);
    }
};

// Two pages, the second in a subfolder; "head" and "wing" are packed on their side.
const char kTwoPages[] =
    "\n"
    "first.png\n"
    "size: 64, 32\n"
    "format: RGBA8888\n"
    "filter: Linear, Linear\n"
    "repeat: none\n"
    "head\n"
    "  rotate: true\n"
    "  xy: 2, 4\n"
    "  size: 10, 20\n"
    "  orig: 12, 24\n"
    "  offset: 1, 2\n"
    "  index: -1\n"
    "body\n"
    "  rotate: false\n"
    "  xy: 30, 0\n"
    "  size: 16, 8\n"
    "\n"
    "sub/second.png\r\n"
    "size: 128,256\r\n"
    "format: RGBA4444\r\n"
    "filter: MipMapLinearLinear, Nearest\r\n"
    "repeat: xy\r\n"
    "wing\r\n"
    "  rotate: true\r\n"
    "  xy: 64, 128\r\n"
    "  size: 32, 16\r\n"
    "  split: 1, 2, 3, 4\r\n"
    "  orig: 32, 16\r\n"
    "  offset: 0, 0\r\n"
    "  index: 3\r\n";

// Parses one atlas with both line endings, plain and rotated regions, and full and partial
// attribute lists, then checks the hook's record, the pages and the regions in turn.
TEST_F(SkeletonAtlasTest, TwoPagesWithRotatedRegionsGiveHandComputedCoordinates) {
    gFiles["data/spine/gull/gull.atlas"] = kTwoPages;
    std::string error;
    auto atlas = Atlas::readFile("data/spine/gull/gull.atlas", &error);
    ASSERT_TRUE(atlas) << error;

    // Each page's picture was made once its header was read, beside the atlas, with its size known.
    ASSERT_EQ(gSeen.size(), 2u);
    // The path is the atlas's folder followed by the page's name. A folder inside the name is
    // kept, as the second page shows.
    EXPECT_EQ(gSeen[0].path, "data/spine/gull/first.png");
    EXPECT_EQ(gSeen[0].width, 64);
    EXPECT_EQ(gSeen[0].height, 32);
    EXPECT_EQ(gSeen[1].path, "data/spine/gull/sub/second.png");
    EXPECT_EQ(gSeen[1].width, 128);

    ASSERT_EQ(atlas->pages().size(), 2u);
    const AtlasPage& first = *atlas->pages()[0];
    const AtlasPage& second = *atlas->pages()[1];
    EXPECT_EQ(first.rendererObject, &gTextureTag);
    EXPECT_EQ(first.format, AtlasFormat::RGBA8888);
    EXPECT_EQ(first.minFilter, AtlasFilter::Linear);
    // "repeat: none" clamps both axes, and "repeat: xy" on the second page repeats both.
    EXPECT_EQ(first.uWrap, AtlasWrap::ClampToEdge);
    EXPECT_EQ(first.vWrap, AtlasWrap::ClampToEdge);
    EXPECT_EQ(second.name, "sub/second.png");
    EXPECT_EQ(second.height, 256);
    EXPECT_EQ(second.format, AtlasFormat::RGBA4444);
    EXPECT_EQ(second.minFilter, AtlasFilter::MipMapLinearLinear);
    EXPECT_EQ(second.magFilter, AtlasFilter::Nearest);
    EXPECT_EQ(second.uWrap, AtlasWrap::Repeat);
    EXPECT_EQ(second.vWrap, AtlasWrap::Repeat);

    ASSERT_EQ(atlas->regions().size(), 3u);
    // Where the text has no line for a value, the row holds the default: body has no offset or
    // index line and expects 0, 0 and -1.
    struct Expected {
        const char* name;
        const AtlasPage* page;
        bool rotate;
        int width, height, originalWidth, originalHeight, offsetX, offsetY, index;
        float u, v, u2, v2;
    };
    // head: 10x20 on its side covers 20 across, 10 down from (2, 4) on 64x32.
    // body: 16x8 upright from (30, 0); no orig line, so orig is its size.
    // wing: 32x16 on its side covers 16 across, 32 down from (64, 128) on 128x256.
    const Expected expected[] = {
        {"head", &first, true, 10, 20, 12, 24, 1, 2, -1, 2 / 64.f, 4 / 32.f, 22 / 64.f, 14 / 32.f},
        {"body", &first, false, 16, 8, 16, 8, 0, 0, -1, 30 / 64.f, 0.f, 46 / 64.f, 8 / 32.f},
        {"wing", &second, true, 32, 16, 32, 16, 0, 0, 3, 0.5f, 0.5f, 80 / 128.f, 160 / 256.f},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const AtlasRegion* region = atlas->findRegion(e.name);
        ASSERT_NE(region, nullptr);
        // Compares addresses: a region points at the page object the atlas holds, not at a copy.
        EXPECT_EQ(region->page, e.page);
        EXPECT_EQ(region->rotate, e.rotate);
        // Width and height stay as written even for a rotated region; only the texture coordinates
        // swap them. For head, u2 = (2 + 20) / 64 and v2 = (4 + 10) / 32, though its width is 10
        // and its height 20.
        EXPECT_EQ(region->width, e.width);
        EXPECT_EQ(region->height, e.height);
        EXPECT_EQ(region->originalWidth, e.originalWidth);
        EXPECT_EQ(region->originalHeight, e.originalHeight);
        EXPECT_EQ(region->offsetX, e.offsetX);
        EXPECT_EQ(region->offsetY, e.offsetY);
        EXPECT_EQ(region->index, e.index);
        EXPECT_FLOAT_EQ(region->u, e.u);
        EXPECT_FLOAT_EQ(region->v, e.v);
        EXPECT_FLOAT_EQ(region->u2, e.u2);
        EXPECT_FLOAT_EQ(region->v2, e.v2);
    }
    EXPECT_EQ(atlas->findRegion("tail"), nullptr);
}

TEST_F(SkeletonAtlasTest, AtlasWithoutFolderNamesPagesAlone) {
    // The size line is the only page header given, so format, filter and repeat may be left out.
    // With an 8 wide page and a 4 wide region at 0, u2 is 4 / 8 = 0.5.
    gFiles["gull.atlas"] = "gull.png\nsize: 8, 8\nbeak\n  xy: 0, 0\n  size: 4, 4\n";
    auto atlas = Atlas::readFile("gull.atlas");
    ASSERT_TRUE(atlas);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].path, "gull.png");
    EXPECT_FLOAT_EQ(atlas->regions()[0].u2, 0.5f);
}

TEST_F(SkeletonAtlasTest, UnreadableFileNamesThePath) {
    std::string error;
    EXPECT_FALSE(Atlas::readFile("missing/gull.atlas", &error));
    EXPECT_EQ(error, "Unable to read atlas file: missing/gull.atlas");
}

// Feeds in one broken text per case and compares the whole message, including the line number,
// which counts from 1.
TEST_F(SkeletonAtlasTest, HostileFilesAreRefusedWithTheLine) {
    const std::string page = "p.png\nsize: 16, 16\n";
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"no size line", "p.png\nformat: RGBA8888\nr\n  xy: 0, 0\n", "page without a size line at line 3"},
        {"empty page at the end", "p.png\n", "page without a size line at line 1"},
        {"zero page size", "p.png\nsize: 0, 16\n", "page size not positive at line 2"},
        {"page size not a number", "p.png\nsize: 16, x\n", "bad number at line 2"},
        {"unknown format", "p.png\nsize: 16, 16\nformat: RGB999\n", "unknown page format at line 3"},
        {"one filter", "p.png\nsize: 16, 16\nfilter: Linear\n", "bad page filter at line 3"},
        {"bad repeat", "p.png\nsize: 16, 16\nrepeat: z\n", "bad page repeat at line 3"},
        {"bad rotate", page + "r\n  rotate: 45\n", "bad rotate value at line 4"},
        {"huge coordinate", page + "r\n  xy: 99999999999, 0\n", "bad number at line 4"},
        {"coordinate past the bound", page + "r\n  xy: 1048577, 0\n", "bad number at line 4"},
        {"trailing junk", page + "r\n  xy: 1x, 0\n", "bad number at line 4"},
        {"missing value", page + "r\n  size: 4\n", "wrong number of values at line 4"},
        {"too many values", page + "r\n  split: 1, 2, 3, 4, 5\n", "wrong number of values at line 4"},
        {"NUL in a page name", std::string("p\0.png\nsize: 16, 16\n", 20), "NUL byte at line 1"},
        {"negative size", page + "r\n  size: -4, 4\n", "negative region size at line 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh string for each case, so a message left by the previous one cannot satisfy the
        // check.
        std::string error;
        auto atlas = Atlas::parse(c.text, "", &error);
        EXPECT_FALSE(atlas);
        EXPECT_EQ(error, std::string("Error reading atlas: ") + c.reason);
    }
}

// Both loops run up to and including the limit, which gives one entry too many. The blank line
// ends a page so that the next name opens another, while a bare name line is enough for a region.
TEST_F(SkeletonAtlasTest, PageAndRegionCountsAreBounded) {
    std::string pages;
    for (size_t i = 0; i <= Atlas::kMaxPages; ++i)
        pages += "p.png\nsize: 1, 1\n\n";
    std::string error;
    EXPECT_FALSE(Atlas::parse(pages, "", &error));
    // Searches for the phrase only, since the line number in the message would change with the
    // limit.
    EXPECT_NE(error.find("too many pages"), std::string::npos);

    std::string regions = "p.png\nsize: 1, 1\n";
    for (size_t i = 0; i <= Atlas::kMaxRegions; ++i)
        regions += "r\n";
    EXPECT_FALSE(Atlas::parse(regions, "", &error));
    EXPECT_NE(error.find("too many regions"), std::string::npos);
}

}  // namespace
