// Sprite sheets and frame animations: the frame table of a sheet, highlight companions, the
// ".anim" reader and the frame position of an animation, and the texture references both take.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyConfiguration.h"
#include "tests/SceneObjects/PictureFixture.h"

namespace {

std::array<float, 4> rectAt(VyRenderable& image, int time) {
    std::array<float, 4> r{};
    image.frameRect(time, &r[0], &r[1], &r[2], &r[3]);
    return r;
}

std::vector<std::string> frameNames(const VyAnimatedImage::Animation* animation) {
    std::vector<std::string> names;
    for (VyTexture* frame : animation->frames)
        names.push_back(frame->name);
    return names;
}

}  // namespace

TEST_F(PictureTest, SheetFramesFollowRateDelayAndFirstFrame) {
    VySceneImage sheet;
    sheet.setTexture(picture("sheet.png").c_str());
    ASSERT_NE(sheet.texture, nullptr);
    sheet.acquireTextures();
    ASSERT_NE(sheet.texture->picture, nullptr);  // 64 x 32 recording picture
    struct Case {
        int columns, rows, first;
        float rate;
        int delay, time, frame;
    } cases[] = {
        {4, 2, 0, 8, 0, 0, 0},
        {4, 2, 0, 8, 0, 25, 2},
        {4, 2, 0, 8, 0, 100, 0},
        {4, 2, 0, 8, 0, -25, 6},
        {4, 2, 0, 8, 50, 0, 0},
        {4, 2, 0, 8, 50, 62, 0},
        {4, 2, 0, 8, 50, 63, 1},
        {4, 2, 0, 8, 50, 150, 0},
        {4, 2, 0, 8, 50, 149, 7},
        {2, 2, 0, 0, 0, 500, 0},
        {2, 2, 1, 0, 0, 500, 1},
        {2, 2, 3, 4, 0, 50, 1},
        {4, 2, 0, 8, -1, 60, 0},
        {2, 2, -1, 0, 0, 0, 3},
        // A rate so high that the cells take no tick: a cycle of no tick shows the first frame.
        {4, 2, 0, 1e9f, 0, 37, 0},
    };
    for (const Case& c : cases) {
        sheet.columns = std::int8_t(c.columns);
        sheet.rows = std::int8_t(c.rows);
        sheet.firstFrame = std::int8_t(c.first);
        sheet.frameRate = c.rate;
        sheet.delay = std::int16_t(c.delay);
        const float cw = 64.0f / float(c.columns), ch = 32.0f / float(c.rows);
        const float x0 = float(c.frame % c.columns) * cw, y0 = float(c.frame / c.columns) * ch;
        const std::array<float, 4> expected = {x0, y0, x0 + cw, y0 + ch};
        EXPECT_EQ(rectAt(sheet, c.time), expected) << c.columns << "x" << c.rows << " first " << c.first << " rate "
                                                   << c.rate << " delay " << c.delay << " t " << c.time;
    }
    // One cell: the whole texture, whatever the time.
    sheet.columns = 1;
    sheet.rows = 1;
    EXPECT_EQ(rectAt(sheet, 77), (std::array<float, 4>{0, 0, 64, 32}));
    sheet.releaseTextures();
    EXPECT_EQ(sheet.texture->referenceCount, 0);
    EXPECT_EQ(sheet.texture->picture, nullptr);
}

TEST_F(PictureTest, SheetCyclePosition) {
    VySceneImage sheet;
    sheet.columns = 4;
    sheet.rows = 2;
    sheet.frameRate = 8;
    int position = -1;
    EXPECT_TRUE(sheet.frameAt(130, &position));
    EXPECT_EQ(position, 30);
    EXPECT_TRUE(sheet.frameAt(-130, &position));  // the remainder's sign goes
    EXPECT_EQ(position, 30);
    sheet.delay = 50;
    EXPECT_TRUE(sheet.frameAt(170, &position));
    EXPECT_EQ(position, 20);
    sheet.frameRate = 1e9f;  // cells of no tick and no delay: a cycle of 0 ticks
    sheet.delay = 0;
    EXPECT_TRUE(sheet.frameAt(170, &position));
    EXPECT_EQ(position, 0);
    // Not animated: no rate, a negative delay, or a single cell.
    struct Case {
        int columns;
        float rate;
        int delay;
    } still[] = {{4, 0, 0}, {4, 8, -1}, {1, 8, 0}};
    for (const Case& c : still) {
        sheet.columns = std::int8_t(c.columns);
        sheet.rows = 1;
        sheet.frameRate = c.rate;
        sheet.delay = std::int16_t(c.delay);
        position = -1;
        EXPECT_FALSE(sheet.frameAt(33, &position)) << c.columns << " " << c.rate << " " << c.delay;
        EXPECT_EQ(position, 0);
    }
}

TEST_F(PictureTest, HighlightCompanionNames) {
    char buffer[260];
    struct Case {
        const char* name;
        const char* highlight;
    } cases[] = {{"a/b.png", "a/b_h.png"}, {"a.b/c", "a_h.b/c"}, {"plain", "plain"}, {"x.y.tga", "x.y_h.tga"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(makeHighlightName(c.name, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, c.highlight);
    }
    const std::string longName(255, 'a');
    EXPECT_FALSE(makeHighlightName((longName + ".png").c_str(), buffer, sizeof buffer));
}

TEST_F(PictureTest, HoverListDecidesWhichSheetsGetAHighlight) {
    const std::string b = picture("a/b.png"), c = picture("a/c.png");
    VySceneImage first, second;
    // Without a list (and with an empty one) every picture gets its companion.
    first.setTexture(b.c_str());
    ASSERT_NE(first.highlightTexture, nullptr);
    EXPECT_EQ(std::string(first.highlightTexture->name), folder + "/a/b_h.png");

    VyConfiguration hover;
    engine->hoverList = &hover;
    first.setTexture(b.c_str());
    EXPECT_NE(first.highlightTexture, nullptr);

    hover.addValue(c.c_str())->setText("1");
    hover.addValue(b.c_str())->setText("0");
    first.setTexture(b.c_str());
    second.setTexture(c.c_str());
    EXPECT_EQ(first.highlightTexture, nullptr);
    ASSERT_NE(second.highlightTexture, nullptr);
    EXPECT_EQ(std::string(second.highlightTexture->name), folder + "/a/c_h.png");
    engine->hoverList = nullptr;

    // setTexture clears the sheet settings.
    second.columns = 3;
    second.frameRate = 5;
    second.blendMode = 2;
    second.setTexture(c.c_str());
    EXPECT_EQ(second.columns, 0);
    EXPECT_EQ(second.frameRate, 0.0f);
    EXPECT_EQ(second.blendMode, 0);
}

TEST_F(PictureTest, AnimFileExample) {
    writeText("scenes/hall/hall.anim",
              "Duration=2\ntorch_xx.png=1:12\r\nAnimation=idle\nLoops=0\nidle.png=x3\nwave.png");
    VyAnimatedImage image;
    image.loadAnimFile((folder + "/scenes/hall").c_str(), "hall.anim");
    ASSERT_EQ(image.animations.count(), 2);
    EXPECT_EQ(image.current, image.animations[0]);
    const VyAnimatedImage::Animation* torch = image.animations[0];
    EXPECT_STREQ(torch->name, "default");
    EXPECT_EQ(torch->duration, 2.0f);
    EXPECT_TRUE(torch->loop);
    std::vector<std::string> expected;
    for (int i = 1; i <= 12; ++i)
        expected.push_back(folder + "/scenes/hall/torch_" + (i < 10 ? "0" : "") + std::to_string(i) + ".png");
    EXPECT_EQ(frameNames(torch), expected);

    const VyAnimatedImage::Animation* idle = image.animations[1];
    EXPECT_STREQ(idle->name, "idle");
    EXPECT_EQ(idle->duration, 1.0f);
    EXPECT_FALSE(idle->loop);
    const std::string hall = folder + "/scenes/hall/";
    EXPECT_EQ(frameNames(idle),
              (std::vector<std::string>{hall + "idle.png", hall + "idle.png", hall + "idle.png", hall + "wave.png"}));
    // The same texture three times is one resource.
    EXPECT_EQ(idle->frames[0], idle->frames[2]);
    EXPECT_EQ(std::string(image.file), "hall.anim");
}

TEST_F(PictureTest, AnimFileLineRules) {
    writeText("f/rules.anim",
              "Animation=idle\nframe_xx.png=8:11\nframe_xx.png=5\nframe.png=2:4\nDuration =3\n"
              "a\\b.png\nrange_xx.png=4:2\nnone.png=x0\nAnimation=idle\nlast.png\nAnimation=default\nback.png\n");
    VyAnimatedImage image;
    clearLogBuffer();
    const std::string path = folder + "/f";
    image.loadAnimFile(path.c_str(), "rules.anim");
    ASSERT_EQ(image.animations.count(), 3);
    EXPECT_TRUE(image.animations[0]->frames.isEmpty());  // "default" holds nothing
    const std::string f = path + "/";
    EXPECT_EQ(frameNames(image.animations[1]),
              (std::vector<std::string>{f + "frame_08.png", f + "frame_09.png", f + "frame_10.png", f + "frame_11.png",
                                        f + "frame_05.png", f + "a/b.png"}));
    EXPECT_EQ(image.animations[1]->duration, 1.0f);
    // "Animation=default" keeps the current animation.
    EXPECT_EQ(frameNames(image.animations[2]), (std::vector<std::string>{f + "last.png", f + "back.png"}));
    // "frame.png=2:4" and "Duration =3" (a frame line: the key holds the blank) are ranges
    // over names without "xx".
    EXPECT_EQ(logCount("ERROR FOR AIMATION DEFINITION IN " + path +
                       "/rules.anim: Texture name must have defined xx substring."),
              2);
    // Two animations of one name: the name selects the first.
    EXPECT_TRUE(image.selectAnimation("idle"));
    EXPECT_EQ(image.current, image.animations[1]);
    EXPECT_FALSE(image.selectAnimation("run"));
    EXPECT_FALSE(image.selectAnimationAt(3));
    EXPECT_FALSE(image.selectAnimationAt(-1));
    EXPECT_EQ(image.current, image.animations[1]);
    EXPECT_TRUE(image.selectAnimationAt(2));
    EXPECT_EQ(image.current, image.animations[2]);
}

TEST_F(PictureTest, AnimFileLimits) {
    // An unreadable file leaves no animation; the picture shows and draws nothing.
    VyAnimatedImage missing;
    missing.loadAnimFile(folder.c_str(), "missing.anim");
    EXPECT_EQ(missing.animations.count(), 0);
    EXPECT_EQ(missing.current, nullptr);
    EXPECT_EQ(missing.currentTexture(), nullptr);
    int position = 5;
    EXPECT_FALSE(missing.frameAt(10, &position));

    // Huge counts and ranges stop at the frame limit; long names are refused, not cut.
    const std::string longName(300, 'n');
    writeText("big.anim", "a.png=x2000000000\nb_xx.png=0:2000000000\n" + longName + "=x2\nAnimation=" + longName);
    VyAnimatedImage big;
    clearLogBuffer();
    big.loadAnimFile(folder.c_str(), "big.anim");
    ASSERT_EQ(big.animations.count(), 2);
    EXPECT_EQ(big.animations[0]->frames.count(), VyAnimatedImage::MAX_FRAMES);
    EXPECT_EQ(logCount("Animation has more than"), 1);
    EXPECT_TRUE(logHas("Animation frame name too long"));
    EXPECT_EQ(std::string(big.animations[1]->name), longName.substr(0, 99));
}

TEST_F(PictureTest, AnimationFramesFollowTime) {
    writeText("walk.anim", "Loops=0\nw_xx.png=1:4");
    for (int i = 1; i <= 4; ++i)
        picture("w_0" + std::to_string(i) + ".png");
    VyAnimatedImage image;
    image.loadAnimFile(folder.c_str(), "walk.anim");
    image.acquireTextures();
    VyAnimatedImage::Animation* walk = image.current;
    ASSERT_EQ(walk->frames.count(), 4);
    struct Case {
        int time, frame;
    } cases[] = {{0, 0}, {24, 0}, {25, 1}, {49, 1}, {50, 2}, {-30, 1}, {74, 2}, {75, 3}};
    for (const Case& c : cases) {
        walk->finished = false;
        EXPECT_EQ(rectAt(image, c.time), (std::array<float, 4>{0, 0, 64, 32})) << c.time;
        EXPECT_EQ(walk->frameIndex, c.frame) << c.time;
        EXPECT_EQ(image.currentTexture(), walk->frames[c.frame]);
    }
    // Not looping: from the last frame on it stays, whatever the time does, until selected.
    rectAt(image, 10);
    EXPECT_EQ(walk->frameIndex, 3);
    EXPECT_TRUE(walk->finished);
    int position = 0;
    EXPECT_TRUE(image.frameAt(130, &position));
    EXPECT_EQ(position, 30);
    ASSERT_TRUE(image.selectAnimation("default"));
    EXPECT_FALSE(walk->finished);
    rectAt(image, 10);
    EXPECT_EQ(walk->frameIndex, 0);
    // Looping: the last frame is passed through.
    walk->loop = true;
    rectAt(image, 80);
    rectAt(image, 10);
    EXPECT_EQ(walk->frameIndex, 0);
    // A pass that rounds to no tick shows the first frame.
    walk->duration = 0.001f;
    rectAt(image, 57);
    EXPECT_EQ(walk->frameIndex, 0);
    EXPECT_TRUE(image.frameAt(57, &position));
    EXPECT_EQ(position, 0);
    // A negative duration ("Duration=-1") shows the first frame too, never an index before it.
    walk->duration = -1.0f;
    rectAt(image, 57);
    EXPECT_EQ(walk->frameIndex, 0);
    EXPECT_EQ(image.currentTexture(), walk->frames[0]);
    image.releaseTextures();
    for (VyTexture* frame : walk->frames)
        EXPECT_EQ(frame->referenceCount, 0);
}

TEST_F(PictureTest, AnimationWithoutFramesReportsOnce) {
    writeText("empty.anim", "Animation=idle\nidle.png");
    VyAnimatedImage image;
    image.loadAnimFile(folder.c_str(), "empty.anim");
    clearLogBuffer();
    for (int draw = 0; draw < 5; ++draw) {
        rectAt(image, draw * 10);
        EXPECT_EQ(image.currentTexture(), nullptr);
        EXPECT_EQ(image.currentGraphic(), nullptr);
    }
    EXPECT_EQ(logCount("Error i anim file: empty.anim"), 1);
    // Selecting again may say it again, once.
    ASSERT_TRUE(image.selectAnimationAt(0));
    image.currentTexture();
    image.currentTexture();
    EXPECT_EQ(logCount("Error i anim file: empty.anim"), 2);
    ASSERT_TRUE(image.selectAnimation("idle"));
    EXPECT_NE(image.currentTexture(), nullptr);
}

TEST_F(PictureTest, FrameTexturesAreTakenAndNamedOnce) {
    writeText("two.anim", "a.png=x2\nb.png\nAnimation=other\nb.png");
    picture("a.png");
    picture("b.png");
    VyAnimatedImage image;
    image.loadAnimFile(folder.c_str(), "two.anim");
    // An atlas frame whose atlas has no entry falls back to the picture file of its name.
    VyAtlasTexture* atlasFrame = manager->getAtlasTexture((folder + "/a.png").c_str());
    image.animations[1]->frames.append(atlasFrame);

    EArray<const char*> names(10);
    image.collectTextures(&names);
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(std::string(names[0]), folder + "/a.png");
    EXPECT_EQ(std::string(names[1]), folder + "/b.png");
    names.removeAll();

    image.acquireTextures();
    VyTexture* a = image.animations[0]->frames[0];
    VyTexture* b = image.animations[0]->frames[2];
    EXPECT_EQ(a->referenceCount, 3);  // twice in the first animation, once as the atlas fallback
    EXPECT_EQ(b->referenceCount, 2);
    EXPECT_EQ(image.animations[1]->frames[1], a);
    EXPECT_EQ(atlasFrame->referenceCount, 0);
    ASSERT_NE(a->picture, nullptr);
    image.releaseTextures();
    EXPECT_EQ(a->referenceCount, 0);
    EXPECT_EQ(b->referenceCount, 0);
    EXPECT_EQ(a->picture, nullptr);

    VySceneImage sheet;
    sheet.setTexture(picture("s.png").c_str());
    sheet.collectTextures(&names);
    ASSERT_EQ(names.count(), 2);  // the sheet and its "_h" companion
    EXPECT_EQ(std::string(names[1]), folder + "/s_h.png");
    sheet.acquireTextures();
    EXPECT_EQ(sheet.texture->referenceCount, 1);
    EXPECT_EQ(sheet.highlightTexture->referenceCount, 1);
    EXPECT_EQ(sheet.highlightTexture->picture, nullptr);  // no such file: referenced, empty
    sheet.releaseTextures();
    EXPECT_EQ(sheet.texture->referenceCount, 0);
    EXPECT_EQ(sheet.highlightTexture->referenceCount, 0);
}
