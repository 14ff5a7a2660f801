// An element's resources with real pictures: texture references taken and given back, the
// ".hit" mask beside a sheet, animations selected by name or index, the frame position.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/VyStringTable.h"
#include "tests/SceneObjects/PictureFixture.h"

namespace {

using ElementResources = PictureTest;

// A ".hit" file of 16 x 2 pixels: first and last of the top row, the middle eight below.
const std::string HIT_16X2("\x10\0\0\0\x02\0\0\0\x80\x01\x0F\xF0\0", 13);

TEST_F(ElementResources, TexturesAndMaskComeAndGoBackToZero) {
    VySceneImage sheet;
    sheet.setTexture(picture("pics/door.png").c_str());
    writeText("pics/door.hit", HIT_16X2);
    ASSERT_NE(sheet.texture, nullptr);
    ESceneElement element;
    element.picture = &sheet;
    element.acquireResources();
    EXPECT_TRUE(element.resourcesAcquired);
    EXPECT_EQ(sheet.texture->referenceCount, 1);
    EXPECT_NE(sheet.texture->picture, nullptr);
    ASSERT_NE(element.hitMaskBits, nullptr);
    EXPECT_EQ(element.hitMaskWidth, 16);
    EXPECT_EQ(element.hitMaskHeight, 2);
    EXPECT_EQ(element.hitMaskBits[2], 0x0F);
    element.releaseResources();
    EXPECT_FALSE(element.resourcesAcquired);
    EXPECT_EQ(sheet.texture->referenceCount, 0);
    EXPECT_EQ(sheet.texture->picture, nullptr);
    EXPECT_EQ(element.hitMaskBits, nullptr);
    // A second release never goes below 0.
    element.releaseResources();
    EXPECT_EQ(sheet.texture->referenceCount, 0);

    // A picture shown from another element takes nothing of its own.
    ESceneElement owner;
    element.imageElement = &owner;
    element.acquireResources();
    EXPECT_EQ(sheet.texture->referenceCount, 0);
    element.releaseResources();
}

TEST_F(ElementResources, DamagedOrMissingMasksGiveNoMask) {
    VySceneImage sheet;
    sheet.setTexture(picture("pics/crate.png").c_str());
    ESceneElement element;
    element.picture = &sheet;
    element.acquireResources();
    EXPECT_EQ(element.hitMaskBits, nullptr);
    element.releaseResources();
    // Width and height ask for more bits than the file holds.
    writeText("pics/crate.hit", std::string("\x40\0\0\0\x40\0\0\0\xFF\xFF", 10));
    element.acquireResources();
    EXPECT_EQ(element.hitMaskBits, nullptr);
    EXPECT_EQ(logCount("crate.hit is damaged"), 1);
    element.releaseResources();
}

TEST_F(ElementResources, SpriteAnimationsByNameAndIndex) {
    VyAnimatedImage animated;
    animated.folder = internString(folder.c_str());
    animated.readAnimText("Duration=2\nwalk.png\nAnimation=idle\nidle.png\n", "hero.anim");
    ASSERT_EQ(animated.animations.count(), 2);
    ESceneElement element;
    element.picture = &animated;

    // The frame position of the animation, in seconds, at each tick.
    element.frameTime = 250.0f;
    element.tick();
    EXPECT_FLOAT_EQ(element.currentFrameValue.payload.number, 0.5f);

    EValue byName;
    byName.setText(internString("idle"));
    EXPECT_TRUE(element.setSpriteAnimation(&byName));
    EXPECT_EQ(animated.current, animated.animations[1]);
    EXPECT_EQ(element.frameTime, 0.0f);
    EXPECT_EQ(element.currentFrameValue.payload.number, 0.0f);
    EValue byIndex;
    byIndex.setNumber(0.0f);
    EXPECT_TRUE(element.setSpriteAnimation(&byIndex));
    EXPECT_EQ(animated.current, animated.animations[0]);
    for (float bad : {2.0f, -1.0f, 1e30f}) {
        byIndex.setNumber(bad);
        EXPECT_FALSE(element.setSpriteAnimation(&byIndex)) << bad;
        EXPECT_EQ(animated.current, animated.animations[0]);
    }
    byName.setText(internString("run"));
    EXPECT_FALSE(element.setSpriteAnimation(&byName));
    EValue none;
    EXPECT_FALSE(element.setSpriteAnimation(&none));

    // A sheet has no animations to select: nothing changes.
    VySceneImage sheet;
    element.picture = &sheet;
    element.frameTime = 40.0f;
    EXPECT_FALSE(element.setSpriteAnimation(&byIndex));
    EXPECT_EQ(element.frameTime, 40.0f);
}

}  // namespace
