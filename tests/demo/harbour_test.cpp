// The demo's first location, the harbour: after the splash the game goes to it, its things are
// there as the scene file places them, and clicks through the window start their effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/elements/EAnimateTexture.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"
#include "tests/support/ValueMarks.h"

namespace {

class HarbourTest : public DemoGameTest {
protected:
    VyScene* harbour(VyContent* content) { return content ? content->findScene("harbour") : nullptr; }
};

}  // namespace

TEST_F(HarbourTest, AfterTheSplashTheHarbourIsTheActiveSceneWithItsThings) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* scene = harbour(content);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(content->mainScene, scene);
    EXPECT_EQ(content->activeScene, scene);
    EXPECT_TRUE(scene->active);

    struct Thing {
        const char* name;
        float x, y, z;
    };
    const Thing things[] = {
        {"sky", 640, 384, 100},      {"moon", 298, 130, 95},        {"cloud", 688, 160, 94},
        {"sea", 640, 618, 90},       {"lighthouse", 958, 300, 80},  {"beam", 798, 169, 79},
        {"boat_blue", 728, 505, 70}, {"boat_red", 458, 495, 60},    {"quay", 640, 668, 50},
        {"crate_big", 298, 620, 30}, {"crate_small", 318, 518, 29}, {"post", 1028, 560, 20},
        {"glow", 1028, 442, 19},
    };
    for (const Thing& thing : things) {
        ESceneElement* element = scene->findElementByText(thing.name);
        ASSERT_NE(element, nullptr) << thing.name;
        EXPECT_NE(element->picture, nullptr) << thing.name;
        EXPECT_FLOAT_EQ(numberOrMark(element->xValue), thing.x) << thing.name;
        EXPECT_FLOAT_EQ(numberOrMark(element->yValue), thing.y) << thing.name;
        EXPECT_FLOAT_EQ(numberOrMark(element->zValue), thing.z) << thing.name;
    }
    // The beam and the glow wait unseen until the lighthouse and the lantern light them.
    EXPECT_FLOAT_EQ(numberOrMark(scene->findElementByText("beam")->aValue), 0.0f);
    EXPECT_FLOAT_EQ(numberOrMark(scene->findElementByText("glow")->aValue), 0.0f);
}

TEST_F(HarbourTest, AClickOnTheLanternPostRunsItsHandler) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* scene = harbour(content);
    ASSERT_NE(scene, nullptr);
    VyScriptVariable* lit = scene->scriptContext->findVariable(internString("#lamp_lit"));
    ASSERT_NE(lit, nullptr);
    EXPECT_FLOAT_EQ(numberOrMark(*lit->value), 0.0f);
    clickScene(1028.0f, 560.0f);
    runFrames(3);
    EXPECT_FLOAT_EQ(numberOrMark(*lit->value), 1.0f);
}

namespace {

// The warm light of the lit lantern: bright, and red well above blue (the fog bank drifting
// across the dark lantern is a pale, cool grey).
bool warmLight(std::uint32_t pixel) {
    return CapturedFrame::channel(pixel, 0) > 220 &&
           CapturedFrame::channel(pixel, 0) > CapturedFrame::channel(pixel, 2) + 20;
}

}  // namespace

TEST_F(HarbourTest, ClicksMoveTheBoatAndLightTheLantern) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* scene = harbour(content);
    ASSERT_NE(scene, nullptr);
    ESceneElement* boat = scene->findElementByText("boat_red");
    ESceneElement* glow = scene->findElementByText("glow");
    ASSERT_TRUE(boat && glow);
    const CapturedFrame before = nextFrame();
    ASSERT_FALSE(before.empty());

    // The red boat sails out on a curve to (598, 480), behind the blue boat, and bobs there.
    clickScene(420.0f, 545.0f);
    runFrames(2);
    ASSERT_EQ(boat->effects.count(), 1);
    runTicks(100);
    const float midX = numberOrMark(boat->xValue);
    EXPECT_GT(midX, 470.0f);
    EXPECT_LT(midX, 598.0f);
    EXPECT_FLOAT_EQ(numberOrMark(boat->zValue), 75.0f);
    runTicks(160);
    EXPECT_FLOAT_EQ(numberOrMark(boat->xValue), 598.0f);
    EXPECT_FLOAT_EQ(numberOrMark(boat->yValue), 480.0f);
    // The move is gone; its finish block set the boat bobbing.
    EXPECT_EQ(boat->effects.count(), 1);

    // The lantern lights: the glow ghosts in to full alpha, then breathes through a shine.
    clickScene(1028.0f, 560.0f);
    runFrames(2);
    ASSERT_EQ(glow->effects.count(), 1);
    EXPECT_TRUE(glow->visible);
    runTicks(80);
    VyScriptVariable* lit = scene->scriptContext->findVariable(internString("#lamp_lit"));
    ASSERT_NE(lit, nullptr);
    EXPECT_FLOAT_EQ(numberOrMark(*lit->value), 1.0f);
    ASSERT_EQ(glow->effects.count(), 1);
    const CapturedFrame after = nextFrame();
    ASSERT_FALSE(after.empty());
    // Beside the lantern the dusk is lit; where the boat was moored the sea shows through.
    EXPECT_GT(CapturedFrame::brightness(sceneAt(after, 990.0f, 442.0f)),
              CapturedFrame::brightness(sceneAt(before, 990.0f, 442.0f)) + 60);
    EXPECT_NE(sceneAt(after, 420.0f, 545.0f), sceneAt(before, 420.0f, 545.0f));
    EXPECT_EQ(sceneAt(after, 200.0f, 60.0f), sceneAt(before, 200.0f, 60.0f));
}

TEST_F(HarbourTest, TheSeaRipplesTheLightTurnsBehindGlassAndThingsCrumbleBurstAndSink) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* scene = harbour(content);
    ASSERT_NE(scene, nullptr);
    // The sea: a 10 x 4 warp shaded by rows, drawn through its shimmer program.
    ESceneElement* sea = scene->findElementByText("sea");
    ASSERT_NE(sea, nullptr);
    EXPECT_EQ(sea->meshColumns, 10);
    EXPECT_EQ(sea->meshRows, 4);
    EXPECT_EQ(sea->meshShadingMode, 3);
    ASSERT_NE(sea->shader, nullptr);
    // The turning light shows only through the lantern glass; the boathouse's inside only
    // through its window.
    ESceneElement* light = scene->findElementByText("lamp_light");
    ESceneElement* glass = scene->findElementByText("mask_lamp");
    ASSERT_TRUE(light && glass);
    EXPECT_EQ(light->maskElement, glass);
    EXPECT_TRUE(glass->maskSource);
    ESceneElement* inside = scene->findElementByText("boathouse_inside");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->cropElement, scene->findElementByText("crop_boathouse"));

    // The lighthouse has gone dark: no light turns behind its glass, no beam shines out (the
    // fog bank drifts across it, uncut), until the lantern is lit up in the lantern room.
    const CapturedFrame dark = nextFrame();
    ASSERT_FALSE(dark.empty());
    EXPECT_FALSE(light->visible);
    EXPECT_TRUE(light->effects.isEmpty());
    ESceneElement* fog = scene->findElementByText("fog_bank");
    ASSERT_NE(fog, nullptr);
    EXPECT_TRUE(fog->effects.isEmpty());
    for (float x : {958.0f, 900.0f, 800.0f})
        EXPECT_FALSE(warmLight(sceneAt(dark, x, 169.0f))) << x << ": " << std::hex << sceneAt(dark, x, 169.0f);
    // Lit (what the harbour does on arrival once the lantern room says so), the light turns.
    content->rootScene->scriptContext->findOrCreateVariable(internString("##lantern_lit"))->value->setNumber(1.0f);
    scene->scriptContext->findOrCreateFunction(internString("show_lighthouse"))->call(true, nullptr);
    runTicks(160);
    EXPECT_TRUE(light->visible);
    EXPECT_FALSE(light->effects.isEmpty());
    EXPECT_FALSE(fog->effects.isEmpty()) << "the beam cuts its shape from the fog";

    const CapturedFrame first = nextFrame();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(warmLight(sceneAt(first, 958.0f, 169.0f))) << std::hex << sceneAt(first, 958.0f, 169.0f);
    // Lit inside the glass; the light's beams reach no further than the glass: hiding the light
    // darkens the glass and leaves the sky beside it as it was (the sky behind has drifting
    // clouds of its own, so the light is judged by what it adds; the great beam, whose source
    // lies on the glass too, is left out of both).
    ESceneElement* beam = scene->findElementByText("beam");
    ASSERT_NE(beam, nullptr);
    beam->visible = false;
    const CapturedFrame turning = nextFrame();
    light->visible = false;
    const CapturedFrame unlit = nextFrame();
    light->visible = true;
    beam->visible = true;
    ASSERT_FALSE(turning.empty() || unlit.empty());
    EXPECT_GT(CapturedFrame::brightness(sceneAt(turning, 958.0f, 169.0f)), 150);
    EXPECT_GT(CapturedFrame::brightness(sceneAt(turning, 958.0f, 169.0f)) -
                  CapturedFrame::brightness(sceneAt(unlit, 958.0f, 169.0f)),
              40);
    EXPECT_LT(std::abs(CapturedFrame::brightness(sceneAt(turning, 995.0f, 169.0f)) -
                       CapturedFrame::brightness(sceneAt(unlit, 995.0f, 169.0f))),
              12);
    // The inside shows in the window, not beside it on the wall.
    EXPECT_GT(CapturedFrame::brightness(sceneAt(first, 200.0f, 505.0f)), 150);
    EXPECT_LT(CapturedFrame::brightness(sceneAt(first, 150.0f, 560.0f)), 150);
    // The sea (between the horizon and the quay) moves by itself from frame to frame.
    runTicks(50);
    const CapturedFrame later = nextFrame();
    int changed = 0;
    for (float x = 150.0f; x < 1150.0f; x += 10.0f)
        for (float y : {480.0f, 520.0f, 550.0f})
            changed += sceneAt(first, x, y) != sceneAt(later, x, y) ? 1 : 0;
    EXPECT_GT(changed, 10);

    // The seaweed crumbles away, the rotten crate bursts, the bottle sinks; each is gone after.
    struct Thing {
        const char* name;
        float x, y;
        std::int32_t kind;
    };
    for (const Thing& thing :
         {Thing{"seaweed", 560, 612, 4}, Thing{"rotten_crate", 860, 628, 3}, Thing{"bottle", 640, 548, 10}}) {
        ESceneElement* element = scene->findElementByText(thing.name);
        ASSERT_NE(element, nullptr) << thing.name;
        EXPECT_TRUE(element->visible) << thing.name;
        clickScene(thing.x, thing.y);
        runFrames(2);
        ASSERT_NE(element->currentEffect, nullptr) << thing.name;
        EXPECT_EQ(element->currentEffect->kind, thing.kind) << thing.name;
        runTicks(200);
        EXPECT_FALSE(element->visible) << thing.name;
    }
}

TEST_F(HarbourTest, TheHarbourIsAliveTheSeaSparklesTheBoatsRockAndTheCratePuffsDust) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* scene = harbour(content);
    ASSERT_NE(scene, nullptr);
    // The sea sparkles from the start.
    ESceneElement* sparkle = scene->findElementByText("sea_sparkle");
    ASSERT_NE(sparkle, nullptr);
    ASSERT_NE(sparkle->particleInstance, nullptr);
    runTicks(50);
    EXPECT_GT(sparkle->particleInstance->particles.count(), 10);
    // The boats rock; the far clouds and the sea's highlights scroll.
    ESceneElement* blue = scene->findElementByText("boat_blue");
    ESceneElement* red = scene->findElementByText("boat_red");
    ASSERT_TRUE(blue && red && blue->wiggler && red->wiggler);
    const float blueAngle = numberOrMark(blue->angleValue);
    const float redAngle = numberOrMark(red->angleValue);
    ESceneElement* glints = scene->findElementByText("sea_glints");
    ASSERT_TRUE(glints && glints->animateTexture);
    const float glintsTime = glints->frameTime;
    runTicks(30);
    EXPECT_NE(numberOrMark(blue->angleValue), blueAngle);
    EXPECT_NE(numberOrMark(red->angleValue), redAngle);
    EXPECT_GT(glints->frameTime, glintsTime);
    // The big crate puffs dust: a free-standing emitter that dies and goes back.
    clickScene(298.0f, 620.0f);
    runFrames(3);
    ASSERT_EQ(content->particles.running.count(), 1);
    EXPECT_GT(content->particles.running[0]->particles.count(), 0);
    runTicks(200);
    EXPECT_TRUE(content->particles.running.isEmpty());
}

TEST_F(HarbourTest, TheOpeningIsRememberedInTheJourneyStoreForTheNextRun) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* scene = harbour(content);
    ASSERT_NE(scene, nullptr);
    // The first run: the opening had not been seen; the journey now says it has.
    VyScriptVariable* seen = content->rootScene->scriptContext->findVariable(internString("##opening_seen"));
    ASSERT_NE(seen, nullptr);
    EXPECT_NE(numberOrMark(*seen->value), 1.0f);
    requestClose();
    runToEnd(600);
    std::ifstream in(stateFolder("LanternKeeper") + "/journey_store.xml");
    const std::string store{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(store.find("<opening_seen data=\"1|1\""), std::string::npos) << store;
}
