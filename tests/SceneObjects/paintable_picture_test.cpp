// Paintable pictures without a device: the erase brush (strength and hardness limits, the
// fall-off, edges, totals, colour bytes) and restore; and the pixels they are made from (DXT
// byte order, atlas entries with trims, entries that do not fit their page).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/image/KImage.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/pictures/VyPicturePixels.h"
#include "source/core/services/VyAtlas.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/LogText.h"
#include "tests/support/RecordingGraphic.h"

namespace {

class PaintablePicture : public ElementTest {
protected:
    // A w x h paintable picture of one colour over an element of the same size in units
    // (one texel per unit unless the element is given another size).
    void prepare(std::uint32_t w, std::uint32_t h, std::uint32_t colour, float unitsW = 0, float unitsH = 0) {
        paintable.reset();
        element = harness.addElement("card");
        setPlacement(element, 100, 100, unitsW > 0 ? unitsW : float(w), unitsH > 0 ? unitsH : float(h));
        paintable.graphic = new fixtures::RecordingGraphic;
        paintable.sourceElement = element;
        paintable.width = w;
        paintable.height = h;
        paintable.pixels.assign(std::size_t(w) * h, colour);
        paintable.savedAlpha.assign(std::size_t(w) * h, std::uint8_t(colour >> 24));
        paintable.alphaTotal = (colour >> 24) * w * h;
    }
    int alphaAt(int x, int y) const { return int(paintable.pixels[std::size_t(y) * paintable.width + x] >> 24); }
    std::uint32_t sum() const {
        std::uint32_t total = 0;
        for (std::uint32_t p : paintable.pixels)
            total += p >> 24;
        return total;
    }

    ESceneElement* element = nullptr;
    VyDrawableImage paintable;
};

TEST_F(PaintablePicture, StrengthAndHardnessOutsideTheirRangesActAsTheirLimits) {
    struct Case {
        float strength, hardness;
        int centre, inside;  // alpha left at the centre and 3 texels from it (radius 4)
    };
    const Case cases[] = {
        {300.0f, 1.0f, 0, 0},      // strength above 255 erases with 255
        {-1.0f, 1.0f, 0, 0},       // and below 0 too
        {100.0f, 2.0f, 155, 155},  // hardness above 1 is 1: the whole disc loses the strength
        {100.0f, 0.0f, 155, 255 - int(100.0f / 4.0f * (4.0f - 3.0f))},  // falls off to the rim
    };
    for (const Case& c : cases) {
        prepare(32, 32, 0xFF336699u);
        paintable.erase(16, 16, 4, c.strength, c.hardness);
        EXPECT_EQ(alphaAt(16, 16), c.centre) << c.strength << " " << c.hardness;
        EXPECT_EQ(alphaAt(19, 16), c.inside) << c.strength << " " << c.hardness;
        EXPECT_EQ(alphaAt(21, 16), 255) << "outside the radius";
        EXPECT_EQ(paintable.alphaTotal, sum());
        EXPECT_TRUE(paintable.dirty);
    }
}

TEST_F(PaintablePicture, AtHardnessOneTheRimLosesTheWholeStrength) {
    prepare(32, 32, 0xFF000000u);
    paintable.erase(16, 16, 4, 200, 1.0f);
    // Distance exactly the radius: the rim itself, not a 0 / 0. (The steps run from -r to the
    // last one below r, so the rims reached are the left and the top ones.)
    EXPECT_EQ(alphaAt(12, 16), 55);
    EXPECT_EQ(alphaAt(16, 12), 55);
    EXPECT_EQ(alphaAt(19, 19), 255) << "beyond the radius";
}

TEST_F(PaintablePicture, ABrushOffThePictureChangesOnlyTheTexelsInside) {
    prepare(16, 16, 0xFF00FF00u);
    paintable.erase(-2, -2, 5, 255, 1.0f);
    EXPECT_EQ(alphaAt(0, 0), 0);
    EXPECT_EQ(alphaAt(2, 0), 0);
    EXPECT_EQ(alphaAt(3, 3), 255);
    EXPECT_EQ(paintable.alphaTotal, sum());
    // Wholly outside, and a radius past any picture: nothing breaks, nothing outside is written.
    prepare(16, 16, 0xFF00FF00u);
    paintable.erase(-100, 40, 10, 255, 1.0f);
    EXPECT_EQ(paintable.alphaTotal, 255u * 256u);
    EXPECT_FALSE(paintable.dirty);
    paintable.erase(8, 8, 1e6f, 255, 1.0f);
    EXPECT_EQ(paintable.alphaTotal, 0u);
}

TEST_F(PaintablePicture, ErasingTwiceNeverGoesBelowZeroAndTheTotalFallsByWhatWasRemoved) {
    prepare(20, 20, 0xC0A0B0C0u);
    const std::uint32_t before = paintable.alphaTotal;
    paintable.erase(10, 10, 3, 150, 1.0f);
    const std::uint32_t once = paintable.alphaTotal;
    EXPECT_EQ(before - once, before - sum());
    paintable.erase(10, 10, 3, 150, 1.0f);
    EXPECT_EQ(alphaAt(10, 10), 0);
    EXPECT_EQ(paintable.alphaTotal, sum());
    for (std::uint32_t p : paintable.pixels)
        EXPECT_EQ(p & 0x00FFFFFFu, 0x00A0B0C0u) << "colour bytes are never changed";
    paintable.restore();
    EXPECT_EQ(paintable.alphaTotal, before);
    EXPECT_EQ(sum(), before);
    EXPECT_EQ(paintable.pixels[0], 0xC0A0B0C0u);
}

TEST_F(PaintablePicture, PositionsAndRadiusAreElementUnits) {
    // 40 texels over 20 units: two texels a unit each way.
    prepare(40, 40, 0xFF000000u, 20, 20);
    paintable.erase(5, 5, 2, 255, 1.0f);
    EXPECT_EQ(alphaAt(10, 10), 0);
    EXPECT_EQ(alphaAt(13, 10), 0);
    EXPECT_EQ(alphaAt(15, 10), 255);
    // An element without a size reaches no texel.
    prepare(8, 8, 0xFF000000u, 1, 1);
    element->transform.width.setNumber(0.0f);
    paintable.erase(1, 1, 1, 255, 1.0f);
    EXPECT_EQ(paintable.alphaTotal, 255u * 64u);
}

TEST_F(PaintablePicture, DrawsTheWholePictureIntoTheElementsUpright) {
    prepare(40, 20, 0xFF000000u, 80, 30);
    paintable.widthF = 40;
    paintable.heightF = 20;
    // Turned and off-centre pivot: neither applies to a paintable picture.
    element->angleValue.setNumber(30.0f);
    element->transform.pivotX.setNumber(0.0f);
    element->rValue.setNumber(0.5f);
    element->alphaValue.setNumber(0.8f);
    element->updateTransform();
    paintable.draw(element, 0.5f, nullptr, nullptr);
    auto* graphic = static_cast<fixtures::RecordingGraphic*>(paintable.graphic);
    ASSERT_EQ(graphic->stretched.size(), 1u);
    const std::array<float, 8> expected = {0, 0, 40, 20, 60, 85, 140, 115};
    EXPECT_EQ(graphic->stretched[0], expected);
    EXPECT_FLOAT_EQ(graphic->blitColor[0], 0.5f);
    EXPECT_FLOAT_EQ(graphic->blitColor[3], 0.4f);
}

// ---- Pixels of pictures ------------------------------------------------------------------------

// One block of each kind: colour 0 pure red (5:6:5 0xF800) or pure blue (0x001F), all indices 0.
std::vector<std::uint32_t> dxtBlock(bool dxt5, std::uint16_t colour565, std::uint8_t alpha) {
    std::vector<std::uint8_t> bytes;
    if (dxt5) {
        const std::uint8_t alphaBlock[8] = {alpha, alpha, 0, 0, 0, 0, 0, 0};
        bytes.insert(bytes.end(), alphaBlock, alphaBlock + 8);
    }
    const std::uint8_t colourBlock[8] = {
        std::uint8_t(colour565 & 0xFF), std::uint8_t(colour565 >> 8), 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), colourBlock, colourBlock + 8);
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

TEST(PicturePixels, DxtBlocksBecomePixelsWithBlueInTheLowByte) {
    struct Case {
        bool dxt5;
        std::uint16_t colour;
        std::uint8_t alpha;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {false, 0xF800, 0, 0xFFFF0000u},
        {false, 0x001F, 0, 0xFF0000FFu},
        {true, 0xF800, 0x80, 0x80FF0000u},
        {true, 0x001F, 0x40, 0x400000FFu},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> block = dxtBlock(c.dxt5, c.colour, c.alpha);
        KImage image;
        image.kind = c.dxt5 ? K_IMAGE_KIND_DXT5 : K_IMAGE_KIND_DXT1;
        image.trueColour = false;
        image.width = 4;
        image.height = 4;
        image.pixels = block.data();
        VyPixelPicture out;
        ASSERT_TRUE(imagePixels(image, &out));
        image.pixels = nullptr;
        ASSERT_EQ(out.pixels.size(), 16u);
        EXPECT_EQ(out.pixels[0], c.expected) << std::hex << c.colour;
        EXPECT_EQ(out.pixels[15], c.expected);
    }
}

// A page whose pixel at (x, y) is x + 1000 y.
struct Page {
    Page(std::uint32_t w, std::uint32_t h) : words(std::size_t(w) * h) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                words[std::size_t(y) * w + x] = x + 1000 * y;
        image.width = w;
        image.height = h;
        image.pixels = words.data();
    }
    ~Page() { image.pixels = nullptr; }
    std::vector<std::uint32_t> words;
    KImage image;
};

TEST(PicturePixels, AnAtlasEntryGivesItsKeptRectangleFromItsPagePosition) {
    Page page(64, 64);
    VyAtlasTextureInfo entry;
    entry.x = 10;
    entry.y = 7;
    entry.width = 36;
    entry.height = 48;
    entry.left = 2;
    entry.top = 3;
    entry.right = 4;
    entry.bottom = 5;
    VyPixelPicture out;
    ASSERT_TRUE(atlasEntryPixels(page.image, entry, &out));
    EXPECT_EQ(out.width, 30);
    EXPECT_EQ(out.height, 40);
    EXPECT_EQ(out.pixels[0], 10u + 1000u * 7u);
    EXPECT_EQ(out.pixels[std::size_t(39) * 30 + 29], 39u + 1000u * 46u);
}

TEST(PicturePixels, AnEntryThatDoesNotFitItsPageGivesNothingAndALogLine) {
    Page page(64, 64);
    struct Case {
        int x, y, width, height, left, right;
    };
    const Case cases[] = {
        {40, 0, 36, 10, 0, 0},                   // past the right edge
        {0, 60, 10, 10, 0, 0},                   // past the bottom
        {-1, 0, 10, 10, 0, 0},                   // before the left edge
        {0, 0, 10, 10, 6, 6},                    // trims larger than the picture
        {2147483600, 0, 100, 10, 0, 0},          // an overflowing position
        {0, 0, 2147483647, 10, -2147483647, 0},  // an overflowing size
    };
    for (const Case& c : cases) {
        VyAtlasTextureInfo entry;
        entry.x = c.x;
        entry.y = c.y;
        entry.width = c.width;
        entry.height = c.height;
        entry.left = c.left;
        entry.right = c.right;
        VyPixelPicture out;
        EXPECT_FALSE(atlasEntryPixels(page.image, entry, &out)) << c.x << " " << c.y;
        EXPECT_TRUE(out.pixels.empty());
        EXPECT_EQ(out.width, 0);
    }
    EXPECT_TRUE(logHas("does not fit its 64 x 64 page"));
}

}  // namespace
