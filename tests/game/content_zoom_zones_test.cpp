// Zoom zones: the camera and alpha step of an opening mini-scene, so that it grows out of its
// source point.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A 1024 x 768 screen at the origin, put back afterwards.
class ZoomZones : public ::testing::Test {
protected:
    void SetUp() override {
        saved = {screenWidth, screenHeight, screenHalfWidth, screenHalfHeight, screenOffsetX, screenOffsetY};
        savedPortrait = screenPortrait;
        screenWidth = 1024.0f;
        screenHeight = 768.0f;
        screenHalfWidth = 512.0f;
        screenHalfHeight = 384.0f;
        screenOffsetX = screenOffsetY = 0.0f;
        screenPortrait = false;
    }
    void TearDown() override {
        screenWidth = saved[0];
        screenHeight = saved[1];
        screenHalfWidth = saved[2];
        screenHalfHeight = saved[3];
        screenOffsetX = saved[4];
        screenOffsetY = saved[5];
        screenPortrait = savedPortrait;
        for (EMiniSceneInfo* record : records) {
            harness.content()->bottomLayer.remove(record);
            delete record;
        }
        for (VyScene* scene : harness.content()->scenes) {
            delete scene->camera;
            scene->camera = nullptr;
        }
    }

    VyScene* sceneWithCamera(const char* name) {
        VyScene* scene = harness.addScene(name);
        scene->camera = new VySceneCamera(scene);
        return scene;
    }
    void setNumber(VyScene* scene, const char* name, float number) {
        scene->scriptContext->findOrCreateVariable(name)->value->setNumber(number);
    }
    // A record of the bottom layer, opening, that reaches progress p at its next step.
    EMiniSceneInfo* opening(VyScene* scene, ESceneElement* source, float p) {
        auto* record = new EMiniSceneInfo;
        record->scene = scene;
        record->sourceElement = source;
        record->length = 1000;
        record->elapsed = int(std::lround(p * 1000.0f)) - 1;
        harness.content()->bottomLayer.append(record);
        records.push_back(record);
        return record;
    }
    ESceneElement* source(float cx, float cy) {
        ESceneElement* element = harness.addElement("spot");
        element->cxValue.setNumber(cx);
        element->cyValue.setNumber(cy);
        return element;
    }

    ScriptHarness harness;
    std::vector<EMiniSceneInfo*> records;
    std::array<float, 6> saved{};
    bool savedPortrait = false;
};

}  // namespace

TEST_F(ZoomZones, TheBounceCurveOvershootsAndSettles) {
    VyContent* content = harness.content();
    VyScene* zone = sceneWithCamera("zz_box");
    zone->isZoomZone = true;
    content->readZoomZoneBounce();
    content->zoomZoneBounce = true;
    EMiniSceneInfo* record = opening(zone, nullptr, 0.5f);
    content->stepMiniSceneTransition(record);
    EXPECT_FLOAT_EQ(record->progress, 0.5f);
    EXPECT_NEAR(zone->camera->zoom, 0.617f, 0.001f);
    // The peak: about 1.095 near p = 0.88, back to 1 at the end.
    float peak = 0.0f;
    float peakAt = 0.0f;
    for (int i = 700; i < 1000; i++) {
        record->state = EMiniSceneInfo::OPENING;
        record->elapsed = i - 1;
        content->stepMiniSceneTransition(record);
        if (zone->camera->zoom > peak) {
            peak = zone->camera->zoom;
            peakAt = record->progress;
        }
    }
    EXPECT_NEAR(peak, 1.095f, 0.002f);
    EXPECT_NEAR(peakAt, 0.88f, 0.01f);
    record->elapsed = 999;
    content->stepMiniSceneTransition(record);
    EXPECT_EQ(record->state, EMiniSceneInfo::OPEN);
    EXPECT_NEAR(zone->camera->zoom, 1.0f, 1e-4f);
    // Without the bounce, the zoom grows straight from "#zoom_scale".
    content->zoomZoneBounce = false;
    setNumber(zone, "#zoom_scale", 0.5f);
    EMiniSceneInfo* plain = opening(zone, nullptr, 0.5f);
    content->stepMiniSceneTransition(plain);
    EXPECT_FLOAT_EQ(zone->camera->zoom, 0.75f);
    // "#e_zz_zoom_enabled" other than 1 leaves the zoom as the scene set it; the alpha still
    // follows.
    for (float enabled : {0.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(enabled);
        setNumber(zone, "#e_zz_zoom_enabled", enabled);
        zone->camera->zoom = 0.3f;
        EMiniSceneInfo* fixed = opening(zone, nullptr, 0.25f);
        content->stepMiniSceneTransition(fixed);
        EXPECT_FLOAT_EQ(zone->camera->zoom, 0.3f);
        EXPECT_FLOAT_EQ(fixed->alpha, 0.25f);
    }
}

TEST_F(ZoomZones, OnlyTheOlderBottomSceneMovesTheMainCamera) {
    VyContent* content = harness.content();
    VyScene* main = sceneWithCamera("room");
    content->mainScene = main;
    VyScene* first = sceneWithCamera("zz_first");
    VyScene* second = sceneWithCamera("zz_second");
    setNumber(first, "#e_zz_camera_scale", 1.5f);
    EMiniSceneInfo* older = opening(first, source(300.0f, 200.0f), 0.5f);
    content->stepMiniSceneTransition(older);
    EXPECT_FLOAT_EQ(main->camera->zoom, 1.25f);
    EXPECT_FLOAT_EQ(main->camera->centreX, (300.0f - 512.0f) * 0.5f + 512.0f);
    EXPECT_FLOAT_EQ(main->camera->centreY, (200.0f - 384.0f) * 0.5f + 384.0f);
    EMiniSceneInfo* newer = opening(second, source(900.0f, 700.0f), 0.5f);
    content->stepMiniSceneTransition(newer);
    EXPECT_FLOAT_EQ(main->camera->centreX, 406.0f);
    EXPECT_FLOAT_EQ(main->camera->zoom, 1.25f);
    // A lean of 0 or less zooms the main camera but leaves it where it is.
    for (float lean : {0.0f, -1.0f}) {
        SCOPED_TRACE(lean);
        setNumber(first, "#e_zz_camera_zoom", lean);
        main->camera->centreX = 100.0f;
        main->camera->centreY = 90.0f;
        main->camera->zoom = 1.0f;
        older->state = EMiniSceneInfo::OPENING;
        older->elapsed = 499;
        content->stepMiniSceneTransition(older);
        EXPECT_FLOAT_EQ(main->camera->zoom, 1.25f);
        EXPECT_FLOAT_EQ(main->camera->centreX, 100.0f);
        EXPECT_FLOAT_EQ(main->camera->centreY, 90.0f);
    }
    // A scene of the top layer never moves the main camera.
    VyScene* upperScene = sceneWithCamera("zz_upper");
    setNumber(upperScene, "#e_zz_camera_scale", 3.0f);
    EMiniSceneInfo* upper = opening(upperScene, source(900.0f, 700.0f), 0.5f);
    content->bottomLayer.remove(upper);
    content->topLayer.append(upper);
    content->stepMiniSceneTransition(upper);
    content->topLayer.remove(upper);
    EXPECT_FLOAT_EQ(main->camera->zoom, 1.25f);
    EXPECT_FLOAT_EQ(main->camera->centreX, 100.0f);
    EXPECT_FLOAT_EQ(main->camera->centreY, 90.0f);
}

TEST_F(ZoomZones, EachCameraPathGrowsOutOfTheSourcePoint) {
    VyContent* content = harness.content();
    VyScene* zone = sceneWithCamera("zz_box");
    ESceneElement* spot = source(1000.0f, 700.0f);
    struct Case {
        int mode;
        float p;
        float x, y;
    };
    // Mirror of the source point: (1024 - 1000, 768 - 700) = (24, 68), toward the centre.
    const Case cases[] = {
        {0, 0.5f, 512.0f, 384.0f},
        {1, 0.0f, 24.0f, 68.0f},
        {1, 0.5f, 268.0f, 226.0f},
        {2, 0.5f, 24.0f - 7.0f, 68.0f},
        // The window (400 x 300) kept on the screen below the bar's margin (310) from 24, 68.
        {3, 0.0f, 24.0f, 68.0f},
        {3, 1.0f, 200.0f, 460.0f},
    };
    ENamedValue* offset = spot->findCustomProperty("scene_offset_x", true);
    offset->value.setNumber(7.0f);
    ESceneElement* window = harness.addElement("WINDOW_ZONE", zone);
    window->transform.width.setNumber(400.0f);
    window->transform.height.setNumber(300.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " p " << c.p);
        setNumber(zone, "#scene_transition", float(c.mode));
        setNumber(zone, "#zoom_scale", 1.0f);
        EMiniSceneInfo* record = opening(zone, spot, c.p == 0.0f ? 0.001f : c.p);
        content->stepMiniSceneTransition(record);
        EXPECT_NEAR(zone->camera->centreX, c.x, 0.5f);
        EXPECT_NEAR(zone->camera->centreY, c.y, 0.5f);
        content->bottomLayer.remove(record);
    }
    // A scene that asks for no inventory bar may come down to its window's half height.
    setNumber(zone, "#scene_transition", 3.0f);
    setNumber(zone, "#no_inventory", 1.0f);
    EMiniSceneInfo* low = opening(zone, spot, 1.0f);
    content->stepMiniSceneTransition(low);
    EXPECT_NEAR(zone->camera->centreX, 200.0f, 0.5f);
    EXPECT_NEAR(zone->camera->centreY, 150.0f, 0.5f);
    content->bottomLayer.remove(low);
    // A source at 0 on an axis has no point there: that axis starts at the centre.
    setNumber(zone, "#scene_transition", 1.0f);
    ESceneElement* corner = source(0.0f, 0.0f);
    EMiniSceneInfo* fromCorner = opening(zone, corner, 0.5f);
    content->stepMiniSceneTransition(fromCorner);
    EXPECT_FLOAT_EQ(zone->camera->centreX, 512.0f);
    EXPECT_FLOAT_EQ(zone->camera->centreY, 384.0f);
    content->bottomLayer.remove(fromCorner);
    // Mode 4 in portrait leaves y where it is.
    screenPortrait = true;
    setNumber(zone, "#scene_transition", 4.0f);
    zone->camera->centreY = 123.0f;
    EMiniSceneInfo* record = opening(zone, spot, 0.5f);
    content->stepMiniSceneTransition(record);
    EXPECT_NEAR(zone->camera->centreX, 268.0f, 0.5f);
    EXPECT_FLOAT_EQ(zone->camera->centreY, 123.0f);
    // "#zoom_alpha" 1: opaque from the first tick.
    setNumber(zone, "#zoom_alpha", 1.0f);
    EMiniSceneInfo* opaque = opening(zone, spot, 0.01f);
    content->stepMiniSceneTransition(opaque);
    EXPECT_FLOAT_EQ(opaque->alpha, 1.0f);
}

TEST_F(ZoomZones, APlusSceneGrowsOutOfItsItemsPlace) {
    VyContent* content = harness.content();
    VyInventory inventory(content);
    auto* lantern = new VyInventoryItem(&inventory, "lantern");
    inventory.addItem(lantern);
    VyScene* closeUp = sceneWithCamera("lantern");
    closeUp->isPlus = true;
    ESceneElement* spot = source(1000.0f, 700.0f);
    EMiniSceneInfo record;
    record.scene = closeUp;
    record.sourceElement = spot;
    float x = 0.0f;
    float y = 0.0f;
    // On the bar or not (used up while its close-up was open, say): the item's place as the
    // bar last laid it out, not the element that opened the scene.
    lantern->left = 140.0f;
    lantern->top = 690.0f;
    for (bool onBar : {true, false}) {
        SCOPED_TRACE(onBar);
        if (onBar)
            inventory.bar.append(lantern);
        else
            inventory.bar.remove(lantern);
        ASSERT_TRUE(content->miniSceneSourcePoint(&record, 1.0f, &x, &y));
        EXPECT_FLOAT_EQ(x, 140.0f);
        EXPECT_FLOAT_EQ(y, 690.0f);
    }
    // A plus scene without an item of its name: the element that opened it.
    VyScene* cellar = sceneWithCamera("cellar");
    cellar->isPlus = true;
    record.scene = cellar;
    ASSERT_TRUE(content->miniSceneSourcePoint(&record, 1.0f, &x, &y));
    EXPECT_FLOAT_EQ(x, 1000.0f);
    EXPECT_FLOAT_EQ(y, 700.0f);
    // Nothing at all: no point of its own.
    record.scene = closeUp;
    record.sourceElement = nullptr;
    closeUp->isPlus = false;
    EXPECT_FALSE(content->miniSceneSourcePoint(&record, 1.0f, &x, &y));
}

TEST(ZoomZoneSettings, TheBounceComesFromTheGameConfigurationAndOnlyAtOne) {
    struct Case {
        const char* gameCfg;
        bool bounce;
        float t1, t5;
    };
    const Case cases[] = {
        {"", false, -0.3f, -1.3475f},
        {"scenes.zoom_zones.bounce=1\nscenes.zoom_zones.bounce.t1=0.5\nscenes.zoom_zones.bounce.t5=-2\n", true, 0.5f,
         -2.0f},
        {"scenes.zoom_zones.bounce=2\n", false, -0.3f, -1.3475f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameCfg);
        ScriptHarness harness;
        harness.mountFiles({{"data/game.cfg", c.gameCfg}});
        VyContent* content = harness.content();
        content->readZoomZoneBounce();
        EXPECT_EQ(content->zoomZoneBounce, c.bounce);
        EXPECT_FLOAT_EQ(content->zoomZoneBounceCurve[0], c.t1);
        EXPECT_FLOAT_EQ(content->zoomZoneBounceCurve[4], c.t5);
    }
}
