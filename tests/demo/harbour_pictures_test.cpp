// The harbour's pictures that change, as a player meets them: the mooring rope hangs between
// its bollards, the lit lighthouse's beam cuts its shape from the fog bank, the lighthouse's
// reflection shows in the water, the salt on the lantern's glass wipes away under the pointer,
// and the logbook's page turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "compat/win32/Win32Window.h"
#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/pictures/VyCustomImage.h"
#include "source/SceneObjects/pictures/VyDrawableImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"

namespace {

class HarbourPictures : public DemoGameTest {
protected:
    VyScene* bootToHarbourScene() {
        content = bootToHarbour();
        return content ? content->findScene("harbour") : nullptr;
    }
    template <class Kind>
    static Kind* effectOn(ESceneElement* element) {
        for (VyEffect* effect : element->effects)
            if (auto* kind = dynamic_cast<Kind*>(effect); kind && !effect->removed)
                return kind;
        return nullptr;
    }
};

}  // namespace

TEST_F(HarbourPictures, TheRopeTheFogTheReflectionTheSaltAndTheLogbook) {
    VyScene* scene = bootToHarbourScene();
    ASSERT_NE(scene, nullptr);
    runTicks(30);

    // The rope hangs between the bollards, sagging below them.
    ESceneElement* rope = scene->findElementByText("mooring_rope");
    ASSERT_NE(rope, nullptr);
    VyEffectRope* hanging = effectOn<VyEffectRope>(rope);
    ASSERT_NE(hanging, nullptr);
    ASSERT_EQ(hanging->points.count(), 50);
    EXPECT_FLOAT_EQ(hanging->points[0]->x, 568.0f);
    EXPECT_FLOAT_EQ(hanging->points[49]->x, 742.0f);
    EXPECT_GT(hanging->points[25]->y, 600.0f);

    // The fog bank lies whole over the dark lighthouse: no beam shines to cut it (the lit
    // lighthouse's beam does: below).
    ESceneElement* fog = scene->findElementByText("fog_bank");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(effectOn<VyEffectBrushCpu>(fog), nullptr);

    // The reflection's canvas holds the drawn mirror image.
    ESceneElement* reflection = scene->findElementByText("reflection");
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(reflection->picture, nullptr);
    ASSERT_EQ(reflection->picture->kind, RENDERABLE_CUSTOM_IMAGE);
    auto* canvas = static_cast<VyCustomImage*>(reflection->picture);
    EXPECT_FALSE(canvas->pixels.empty());
    EXPECT_EQ(canvas->width, 180);
    // What the canvas shows under itself is the mirrored tower: its middle column holds drawn
    // pixels near the water line and all the way down.
    for (int down : {10, 120, 240}) {
        const int x = int(canvas->sourceX) + 90, y = int(canvas->sourceY) + down;
        ASSERT_TRUE(x >= 0 && x < canvas->pixelsWidth && y >= 0 && y < canvas->pixelsHeight) << down;
        EXPECT_NE(canvas->pixels[std::size_t(y) * std::size_t(canvas->pixelsWidth) + std::size_t(x)] >> 24, 0u) << down;
    }
    // It reads as a reflection, not as a band laid on the water: strongest at the waterline and
    // fading away from it, and fading out toward its sides, so that no edge of the canvas shows
    // (alphas summed down a column over 30 rows, across the ripples).
    const auto alphaDown = [&](int column, int from) {
        int sum = 0;
        for (int down = from; down < from + 30; down++) {
            const int x = int(canvas->sourceX) + column, y = int(canvas->sourceY) + down;
            if (x >= 0 && x < canvas->pixelsWidth && y >= 0 && y < canvas->pixelsHeight)
                sum += int(canvas->pixels[std::size_t(y) * std::size_t(canvas->pixelsWidth) + std::size_t(x)] >> 24);
        }
        return sum;
    };
    EXPECT_LT(alphaDown(8, 0) * 2, alphaDown(90, 0)) << "its left side";
    EXPECT_LT(alphaDown(171, 0) * 2, alphaDown(90, 0)) << "its right side";
    EXPECT_GT(alphaDown(90, 0), alphaDown(90, 110) * 2) << "fading from the waterline";

    // The salt crust lies on the glass of the lantern post's lamp head, no larger: shown and
    // hidden, the frames differ only within the glass pane. The sea, whose ripples move its
    // top edge just below the lamp head from frame to frame, is hidden from both.
    ESceneElement* salt = scene->findElementByText("salt_crust");
    ASSERT_NE(salt, nullptr);
    ESceneElement* sea = scene->findElementByText("sea");
    ASSERT_NE(sea, nullptr);
    {
        pointTo(640.0f, 200.0f);
        runTicks(5);
        sea->visible = false;
        const CapturedFrame crusted = nextFrame();
        salt->visible = false;
        const CapturedFrame clear = nextFrame();
        salt->visible = true;
        sea->visible = true;
        // The pane: 30 pixels wide at its top, 22 at its bottom, 44 high, on the post at x 1028
        // (two pixels of slack all round for the scaling).
        int outside = 0, inside = 0;
        for (float y = 400.0f; y < 490.0f; y += 1.0f) {
            for (float x = 980.0f; x < 1076.0f; x += 1.0f) {
                if (colourDistance(sceneAt(crusted, x, y), sceneAt(clear, x, y)) <= 30)
                    continue;
                const bool inPane = y >= 418.0f && y <= 466.0f && x >= 1011.0f && x <= 1045.0f;
                (inPane ? inside : outside)++;
            }
        }
        EXPECT_GT(inside, 300) << "the crust shows on the glass";
        EXPECT_EQ(outside, 0) << "the crust reaches past the lamp head";
    }

    // The salt wipes away where the player presses on it.
    ASSERT_NE(salt->picture, nullptr);
    ASSERT_EQ(salt->picture->kind, RENDERABLE_DRAWABLE_IMAGE);
    auto* crust = static_cast<VyDrawableImage*>(salt->picture);
    const std::uint32_t full = crust->alphaTotal;
    EXPECT_GT(full, 0u);
    clickScene(1028, 442);
    runTicks(5);
    EXPECT_LT(crust->alphaTotal, full);
    EXPECT_EQ(scene->scriptContext->findOrCreateVariable("#salt_full")->value->payload.number, float(full));

    // The logbook's page turns and the book then shows the sketch.
    clickScene(240, 706);
    runTicks(5);
    ESceneElement* logbook = scene->findElementByText("logbook");
    ASSERT_NE(logbook, nullptr);
    EXPECT_NE(effectOn<VyEffectChangePage>(logbook), nullptr);
    runTicks(300);
    EXPECT_EQ(effectOn<VyEffectChangePage>(logbook), nullptr);
    EXPECT_EQ(logbook->picture, scene->findElementByText("logbook_turned")->picture);
}

// A way into the boathouse and back out: leaving gave back the harbour's pictures, with their
// effects and the drawn reflection; back on the quay the rope hangs and the water mirrors the
// tower. Meanwhile the lantern was lit up in the lantern room: the harbour now shows the
// lighthouse lit, the light turning behind its lantern glass and its beam cutting its shape from
// the fog.
TEST_F(HarbourPictures, TheLastingPicturesAreBackAfterAVisitToTheBoathouse) {
    VyScene* harbour = bootToHarbourScene();
    ASSERT_NE(harbour, nullptr);
    VyScene* boathouse = content->findScene("harbour_ho_boathouse");
    ASSERT_NE(boathouse, nullptr);
    ESceneElement* light = harbour->findElementByText("lamp_light");
    ASSERT_NE(light, nullptr);
    runTicks(30);
    EXPECT_TRUE(light->effects.isEmpty()) << "the dark lighthouse's light turns";
    content->rootScene->scriptContext->findOrCreateVariable(internString("##lantern_lit"))->value->setNumber(1.0f);
    for (VyScene* next : {boathouse, harbour}) {
        content->gotoScene(next, nullptr);
        ASSERT_TRUE(waitFor([&] { return content->mainScene == next && content->transitionState == 0; }, 600));
        runTicks(30);
    }
    ESceneElement* rope = harbour->findElementByText("mooring_rope");
    ASSERT_NE(rope, nullptr);
    EXPECT_NE(effectOn<VyEffectRope>(rope), nullptr);
    EXPECT_TRUE(light->visible);
    EXPECT_FALSE(light->effects.isEmpty());
    ESceneElement* reflection = harbour->findElementByText("reflection");
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(reflection->picture, nullptr);
    ASSERT_EQ(reflection->picture->kind, RENDERABLE_CUSTOM_IMAGE);
    auto* canvas = static_cast<VyCustomImage*>(reflection->picture);
    const int x = int(canvas->sourceX) + 90, y = int(canvas->sourceY) + 120;
    ASSERT_TRUE(x >= 0 && x < canvas->pixelsWidth && y >= 0 && y < canvas->pixelsHeight);
    EXPECT_NE(canvas->pixels[std::size_t(y) * std::size_t(canvas->pixelsWidth) + std::size_t(x)] >> 24, 0u);

    // The beam cuts the fog.
    ESceneElement* fog = harbour->findElementByText("fog_bank");
    ASSERT_NE(fog, nullptr);
    VyEffectBrushCpu* cut = effectOn<VyEffectBrushCpu>(fog);
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut->workingPixels, cut->elementPixels);
    // The fog fades out inside its picture: along the picture's edges it is clear, so no edge of
    // the picture shows against the sky.
    ASSERT_EQ(cut->elementPixels.size(), std::size_t(cut->elementWidth) * std::size_t(cut->elementHeight));
    std::uint32_t edgeAlpha = 0, innerAlpha = 0;
    for (int row = 0; row < cut->elementHeight; row++) {
        for (int column = 0; column < cut->elementWidth; column++) {
            const std::uint32_t alpha =
                cut->elementPixels[std::size_t(row) * std::size_t(cut->elementWidth) + std::size_t(column)] >> 24;
            const bool edge =
                column == 0 || row == 0 || column == cut->elementWidth - 1 || row == cut->elementHeight - 1;
            (edge ? edgeAlpha : innerAlpha) = std::max(edge ? edgeAlpha : innerAlpha, alpha);
        }
    }
    EXPECT_LE(edgeAlpha, 2u);
    EXPECT_GT(innerAlpha, 100u);
}

// The rippling sea's edges wave in and out with its mesh; however far they come in, the sky's
// sunset glow behind the water never shows at the edge of a wide screen, which shows the whole
// width of the harbour. Nor does the ripple's shading stand in the water as a dark band: right of
// the lighthouse, where the water lies open to the screen's edge, no stretch of it is much
// darker than the rest (its columns were once shaded towards a dark blue, and a dark band with
// a hard edge stood there).
TEST_F(HarbourPictures, TheSeaReachesBothEdgesOfTheScreenAsItRipples) {
    writeState("options.cfg", "fullscreen=1\n", "LanternKeeper");
    compat::win32::setDesktopSize(1920, 1080);
    VyScene* scene = bootToHarbourScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(screenWidth, 1280) << "the whole width shows";
    const float left = screenOffsetX + 0.5f, right = screenOffsetX + screenWidth - 1.5f;
    auto isGlow = [](std::uint32_t pixel) {
        return CapturedFrame::channel(pixel, 0) > 180 && CapturedFrame::channel(pixel, 2) < 140;
    };
    auto brightness = [](std::uint32_t pixel) {
        return CapturedFrame::channel(pixel, 0) + CapturedFrame::channel(pixel, 1) + CapturedFrame::channel(pixel, 2);
    };
    int glowing = 0, darkestBand = 0;
    // The edges' wave runs its whole course in about two seconds.
    for (int sample = 0; sample < 40; sample++) {
        const CapturedFrame frame = nextFrame();
        ASSERT_FALSE(frame.empty());
        for (float y : {490.0f, 530.0f, 570.0f})
            for (float x : {left, right})
                glowing += isGlow(sceneAt(frame, x, y)) ? 1 : 0;
        // The open water right of the lighthouse, column by column: the darkest against the
        // middle one (the sea's sparkles and glints only ever brighten a column).
        std::vector<int> columns;
        for (float x = 1050.0f; x < 1270.0f; x += 2.0f) {
            int sum = 0;
            for (float y = 505.0f; y < 550.0f; y += 3.0f)
                sum += brightness(sceneAt(frame, x, y));
            columns.push_back(sum / 15);
        }
        std::sort(columns.begin(), columns.end());
        darkestBand = std::max(darkestBand, columns[columns.size() / 2] - columns.front());
        runTicks(6);
    }
    EXPECT_EQ(glowing, 0) << "the sunset behind the sea shows at the screen's edge";
    EXPECT_LT(darkestBand, 30) << "a dark band stands in the water right of the lighthouse";
}
