// The scene camera, groups, the tick's depth sort, the draw list and the pointer pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "tests/SceneObjects/SceneTestSupport.h"

namespace {

std::vector<std::string> drawLog;

// An element that writes its name and its draw's no-overlay flag when drawn.
class LoggedElement : public ESceneElement {
public:
    void draw(float, bool, bool noOverlay) override { drawLog.push_back(std::string(name) + (noOverlay ? "" : "+")); }
};

struct StopHook : VyScene::DrawHook {
    bool run(VyScene*, int) override {
        runs++;
        return false;
    }
    int runs = 0;
};

// A pre-draw hook that lets the draw go on and keeps the view it was drawn under.
struct ViewHook : VyScene::DrawHook {
    bool run(VyScene*, int) override {
        seen = sceneViewRecord;
        return true;
    }
    decltype(sceneViewRecord) seen{};
};

// The hidden-object events the scene kind would get.
std::vector<std::pair<ESceneElement*, EHiddenObjectEvent>> hiddenObjectEvents;
class HiddenObjectScene : public VyScene {
public:
    using VyScene::VyScene;
    void hiddenObjectEvent(ESceneElement* element, EHiddenObjectEvent event) override {
        hiddenObjectEvents.emplace_back(element, event);
    }
};

// A marking-pass command: the element it names takes clicks and has the use mark, as an
// element with an "on_use" handler.
ESceneElement* useMarked = nullptr;
void markForUse(VyScriptContext*, VyScriptCommand*) {
    if (useMarked)
        useMarked->markClick = useMarked->markUse = true;
}

}  // namespace

// ---- Camera ----------------------------------------------------------------------------------

TEST_F(SceneTest, CameraElementsAreMadeWhenMissing) {
    VyScene* scene = registerScene("hall");
    addElement(scene, "BACKGROUND", 512, 384, 1024, 768);
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    ESceneElement* camera = scene->findElementByText("CAMERA");
    ESceneElement* ignore = scene->findElementByText("CAMERA_IGNORE");
    ASSERT_TRUE(camera && ignore);
    EXPECT_FLOAT_EQ(camera->baseWidth, 1024.0f);
    EXPECT_FLOAT_EQ(camera->baseHeight, 768.0f);
    EXPECT_FLOAT_EQ(camera->xValue.payload.number, 512.0f);
    EXPECT_EQ(ignore->parent, camera);
    EXPECT_TRUE(ignore->cameraIgnoreMark);
    EXPECT_EQ(scene->updateOrder[0], ignore);
    EXPECT_LT(scene->updateOrder.indexOf(camera), 0);
    VyScriptVariable* bound = scene->scriptContext->findOrCreateVariable("$CAMERA");
    EXPECT_EQ(bound->value->payload.pointer, camera);
    // A centred camera maps the screen onto the scene unchanged.
    EVector2 point = scene->camera->mapPointToScene({100.0f, 700.0f});
    EXPECT_NEAR(point.x, 100.0f, 1e-3);
    EXPECT_NEAR(point.y, 700.0f, 1e-3);
    // CAMERA_IGNORE is placed by its corner on the screen's top-left corner and follows the
    // pan, so that what hangs under it keeps its place on the screen.
    EXPECT_FLOAT_EQ(ignore->transform.pivotX.payload.number, 0.0f);
    EXPECT_FLOAT_EQ(ignore->transform.pivotY.payload.number, 0.0f);
    for (float pan : {0.0f, 100.0f}) {
        scene->camera->cameraX->setNumber(pan);
        scene->refreshAll();
        EXPECT_NEAR(ignore->transform.absX.payload.number, pan, 1e-3);
        EXPECT_NEAR(ignore->transform.absY.payload.number, 0.0f, 1e-3);
    }
}

TEST_F(SceneTest, CameraPanAndZoomRoundTrip) {
    VyScene* scene = registerScene("hall");
    scene->setUpAfterLoad();
    VySceneCamera* camera = scene->camera;
    struct Case {
        float panX, panY, cameraScale, zoom;
    } cases[] = {{100, 0, 1, 1}, {0, -40, 1, 1}, {100, 50, 2, 1}, {-30, 20, 1, 1.5f}, {10, 10, 0.5f, 2}};
    for (const Case& c : cases) {
        scene->unloadContent();
        scene->setUpAfterLoad();
        camera = scene->camera;
        camera->cameraX->setNumber(c.panX);
        camera->cameraY->setNumber(c.panY);
        camera->cameraScale->setNumber(c.cameraScale);
        camera->zoom = c.zoom;
        scene->refreshAll();
        float k = c.zoom * c.cameraScale;
        // "#CAMERA_X" pans by X / (zoom x scale) scene units: the screen centre shows that point.
        EVector2 centre = camera->mapPointToScene({512.0f, 384.0f});
        EXPECT_NEAR(centre.x, 512.0f + c.panX / k, 1e-3) << c.panX;
        EXPECT_NEAR(centre.y, 384.0f + c.panY / k, 1e-3) << c.panY;
        // A scene point drawn through the view lands where mapPointToScene takes it back from.
        for (EVector2 scenePoint : {EVector2{0, 0}, EVector2{300, 200}, EVector2{1000, 700}}) {
            float screenX = 512.0f + camera->viewX + camera->viewZoom * (scenePoint.x - 512.0f);
            float screenY = 384.0f + camera->viewY + camera->viewZoom * (scenePoint.y - 384.0f);
            EVector2 back = camera->mapPointToScene({screenX, screenY});
            EXPECT_NEAR(back.x, scenePoint.x, 1e-2);
            EXPECT_NEAR(back.y, scenePoint.y, 1e-2);
        }
        EXPECT_NEAR(camera->viewZoom, k, 1e-5);
    }
}

TEST_F(SceneTest, CameraShakeFormula) {
    VyScene* scene = registerScene("hall");
    scene->setUpAfterLoad();
    content()->cameraBounce.yAmplitude = 10.0f;
    content()->cameraBounce.yDecay = 2.0f;
    content()->cameraBounce.yFrequency = 1.0f;
    scene->camera->cameraY->setNumber(3.0f);
    scene->camera->applyShake(0.25f);
    EXPECT_NEAR(scene->camera->shakenY, 3.0f - 10.0f * std::exp(-0.5f), 1e-4);
    // The y bounce is the size of the sine: where the sine is negative it still lifts.
    scene->camera->applyShake(0.75f);
    EXPECT_NEAR(scene->camera->shakenY, 3.0f - 10.0f * std::exp(-1.5f), 1e-4);
    EXPECT_FLOAT_EQ(scene->camera->shakenX, 0.0f);  // no x bounce set
    content()->cameraBounce.xAmplitude = 4.0f;
    content()->cameraBounce.xDecay = 1.0f;
    content()->cameraBounce.xFrequency = 2.0f;
    scene->camera->applyShake(0.1f);
    EXPECT_NEAR(scene->camera->shakenX, 0.0f - std::exp(-0.1f) * 4.0f * std::cos(2.0f * 3.1415927f * 0.2f), 1e-4);
}

// A CAMERA off the screen centre and turned: the screen centre shows the camera's centre, and
// a point to the right of it lies, in the scene, above the camera's centre.
TEST_F(SceneTest, ATurnedCameraMapsTheScreenAboutItsCentre) {
    VyScene* scene = registerScene("hall");
    ESceneElement* element = addElement(scene, "CAMERA", 612, 384, 1024, 768);
    element->angleValue.setNumber(90.0f);
    ESceneElement* after = addElement(scene, "after");
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    // The camera updates the scene's CAMERA itself: it leaves the update order (the last
    // element takes its place), so it is not stepped twice a tick.
    EXPECT_LT(scene->updateOrder.indexOf(element), 0);
    EXPECT_EQ(scene->updateOrder.count(), 2);
    EXPECT_EQ(scene->updateOrder[1], after);
    scene->refreshAll();
    struct Case {
        EVector2 point, expected;
    } cases[] = {{{512, 384}, {612, 384}}, {{522, 384}, {612, 374}}, {{512, 394}, {622, 384}}};
    for (const Case& c : cases) {
        const EVector2 mapped = scene->camera->mapPointToScene(c.point);
        EXPECT_NEAR(mapped.x, c.expected.x, 1e-2) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(mapped.y, c.expected.y, 1e-2) << c.point.x << "," << c.point.y;
    }
    EXPECT_FLOAT_EQ(scene->camera->viewAngle, -90.0f);
}

TEST_F(SceneTest, IgnoreCameraElementsHangUnderCameraIgnore) {
    VyScene* scene = registerScene("hall");
    ESceneElement* panel = addElement(scene, "panel");
    ESceneElement* button = addElement(scene, "button");
    button->parentName = harness.intern("panel");
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    button->ignoreCameraValue.setNumber(1.0f);
    scene->camera->ignoreRequested = true;
    scene->refreshAll();
    EXPECT_EQ(panel->parent, scene->camera->ignoreElement);
    EXPECT_EQ(button->parent, panel);
    EXPECT_FALSE(scene->camera->ignoreRequested);
}

// A CAMERA carried by a rig: an element of the rig that ignores the camera cannot take the rig
// under CAMERA_IGNORE, which hangs under CAMERA: the placement would feed on itself.
TEST_F(SceneTest, ARigThatCarriesTheCameraStaysOutOfCameraIgnore) {
    VyScene* scene = registerScene("hall");
    ESceneElement* rig = addElement(scene, "rig", 512, 384);
    ESceneElement* camera = addElement(scene, "CAMERA", 0, 0, 1024, 768);
    ESceneElement* label = addElement(scene, "label", 10, 10);
    camera->parentName = harness.intern("rig");
    label->parentName = harness.intern("rig");
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    label->ignoreCameraValue.setNumber(1.0f);
    scene->camera->ignoreRequested = true;
    scene->refreshAll();
    EXPECT_EQ(rig->parent, nullptr);
    EXPECT_EQ(label->parent, rig);
    EXPECT_EQ(camera->parent, rig);
}

TEST_F(SceneTest, QuadVisibilityEdges) {
    VyScene* scene = registerScene("hall");
    scene->setUpAfterLoad();
    VySceneCamera* camera = scene->camera;
    EXPECT_FLOAT_EQ(camera->visibleMinX, 0.0f);
    EXPECT_FLOAT_EQ(camera->visibleMaxX, 1024.0f);
    auto quad = [](float x0, float y0, float x1, float y1) {
        return std::vector<EVector2>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    };
    struct Case {
        std::vector<EVector2> corners;
        bool visible;
    } cases[] = {
        {quad(-50, 10, 0, 60), true},  // right edge on the left edge
        {quad(-50, 10, -0.5f, 60), false}, {quad(1024, 10, 1100, 60), true},   {quad(1024.5f, 10, 1100, 60), false},
        {quad(10, -90, 60, -1), false},    {quad(-10, -10, 2000, 2000), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera->isQuadVisible(c.corners.data()), c.visible) << c.corners[0].x << "," << c.corners[0].y;
}

// A CAMERA placed by its corner (pivots 0) shows what a centred one shows: the pointer
// mapping measures the view from the middle of the camera's rectangle.
TEST_F(SceneTest, ACameraPlacedByItsCornerShowsWhatACentredOneShows) {
    VyScene* centred = registerScene("hall");
    VyScene* cornered = registerScene("yard");
    ESceneElement* corner = addElement(cornered, "CAMERA", 0, 0, 1024, 768);
    corner->transform.pivotX.setNumber(0.0f);
    corner->transform.pivotY.setNumber(0.0f);
    for (VyScene* scene : {centred, cornered}) {
        scene->buildUpdateOrder();
        scene->setUpAfterLoad();
    }
    for (EVector2 pan : {EVector2{0, 0}, EVector2{100, -40}}) {
        for (VyScene* scene : {centred, cornered}) {
            scene->camera->cameraX->setNumber(pan.x);
            scene->camera->cameraY->setNumber(pan.y);
            scene->refreshAll();
        }
        for (EVector2 point : {EVector2{512, 384}, EVector2{100, 700}}) {
            const EVector2 expected{point.x + pan.x, point.y + pan.y};
            for (VyScene* scene : {centred, cornered}) {
                const EVector2 mapped = scene->camera->mapPointToScene(point);
                EXPECT_NEAR(mapped.x, expected.x, 1e-3) << scene->localName << " " << pan.x;
                EXPECT_NEAR(mapped.y, expected.y, 1e-3) << scene->localName << " " << pan.y;
            }
        }
    }
}

// "camera.force_old_logic" = 1: the scene keeps the CAMERA element of its file (none is made),
// and the view and the pointer mapping follow the old formulas.
TEST_F(SceneTest, TheOldCameraLogicViewAndPointerMapping) {
    harness.mountFiles({{"data/game.cfg", "camera.force_old_logic=1\n"}});
    VyResourceManager manager;
    harness.engine()->resourceManager = &manager;
    VyScene* bare = registerScene("hall");
    bare->setUpAfterLoad();
    VySceneCamera* camera = bare->camera;
    ASSERT_TRUE(camera->oldLogic);
    EXPECT_EQ(camera->cameraElement, nullptr);
    EXPECT_EQ(bare->findElementByText("CAMERA"), nullptr);
    EXPECT_EQ(bare->findElementByText("CAMERA_IGNORE"), nullptr);
    EXPECT_FLOAT_EQ(camera->cameraScale->payload.number, 1.0f);

    // Without a CAMERA element: the pan, shake and zoom about the centre.
    camera->cameraX->setNumber(100.0f);
    camera->cameraY->setNumber(-40.0f);
    camera->zoom = 2.0f;
    camera->centreX = 600.0f;
    camera->centreY = 400.0f;
    camera->shakenX = 3.0f;
    camera->shakenY = 4.0f;
    camera->update();
    EXPECT_FLOAT_EQ(camera->viewX, 512.0f - 600.0f + (0.0f - 100.0f + 3.0f) * 2.0f);
    EXPECT_FLOAT_EQ(camera->viewY, (0.0f + 40.0f + 4.0f) * 2.0f + (384.0f - 400.0f));
    EXPECT_FLOAT_EQ(camera->viewZoom, 2.0f);
    EXPECT_FLOAT_EQ(camera->viewAngle, 0.0f);
    EVector2 mapped = camera->mapPointToScene({612.0f, 484.0f});
    EXPECT_NEAR(mapped.x, (600.0f - 512.0f) / 2.0f + 512.0f + 100.0f / 2.0f, 1e-3);
    EXPECT_NEAR(mapped.y, (400.0f - 384.0f) / 2.0f + 384.0f + 100.0f / 2.0f, 1e-3);
    // "#CAMERA_SCALE" that is not a number counts as 0.
    camera->cameraScale->setText(harness.intern("wide"));
    camera->update();
    EXPECT_FLOAT_EQ(camera->viewZoom, 0.0f);

    // A visible CAMERA element: its centre, scale and angle lead the view.
    VyScene* scene = registerScene("yard");
    ESceneElement* element = addElement(scene, "CAMERA");
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    camera = scene->camera;
    ASSERT_EQ(camera->cameraElement, element);
    EXPECT_EQ(scene->findElementByText("CAMERA_IGNORE"), nullptr);
    element->cxValue.setNumber(612.0f);
    element->cyValue.setNumber(334.0f);
    element->transform.scaleX.setNumber(2.0f);
    element->angleValue.setNumber(30.0f);
    camera->update();
    EXPECT_FLOAT_EQ(camera->viewX, -50.0f);
    EXPECT_FLOAT_EQ(camera->viewY, 25.0f);
    EXPECT_FLOAT_EQ(camera->viewZoom, 0.5f);
    EXPECT_FLOAT_EQ(camera->viewAngle, 30.0f);
    // The screen centre maps to the camera's centre; a turned camera turns the mapping.
    struct Case {
        float angle;
        EVector2 point, expected;
    } cases[] = {{0.0f, {512, 384}, {612, 334}}, {0.0f, {522, 394}, {632, 354}}, {90.0f, {512, 384}, {562, 484}}};
    for (const Case& c : cases) {
        element->angleValue.setNumber(c.angle);
        mapped = camera->mapPointToScene(c.point);
        EXPECT_NEAR(mapped.x, c.expected.x, 1e-2) << c.angle << " " << c.point.x;
        EXPECT_NEAR(mapped.y, c.expected.y, 1e-2) << c.angle << " " << c.point.y;
    }
    // A hidden CAMERA element leads nothing.
    element->visible = false;
    camera->update();
    EXPECT_FLOAT_EQ(camera->viewX, 0.0f);
    EXPECT_FLOAT_EQ(camera->viewZoom, 1.0f);
    mapped = camera->mapPointToScene({522, 394});
    EXPECT_NEAR(mapped.x, 522.0f, 1e-3);
    for (VyScene* loaded : {bare, scene})
        loaded->unloadContent();
    harness.engine()->resourceManager = nullptr;
}

// ---- Groups ----------------------------------------------------------------------------------

TEST_F(SceneTest, CropAndMaskGroups) {
    VyScene* scene = registerScene("hall");
    ESceneElement* window = addElement(scene, "crop_window");
    ESceneElement* plant = addElement(scene, "plant");
    ESceneElement* cat = addElement(scene, "cat");
    ESceneElement* shadow = addElement(scene, "mask_shadow");
    addElement(scene, "cropper");
    ESceneElement* dog = addElement(scene, "dog");
    auto group = [&](const char* name, std::vector<ESceneElement*> members) {
        ESceneGroup* g = scene->groupPool.produce();
        g->init(scene, harness.intern(name));
        for (ESceneElement* member : members)
            g->members.append(member);
        scene->groups.append(g);
        return g;
    };
    group("crop_window", {plant});
    group("crop_nothing", {cat});  // no element of that name
    group("mask_shadow", {cat});   // its element has no picture
    group("cropper", {dog});       // the prefix is "crop_"
    scene->setUpAfterLoad();
    EXPECT_EQ(plant->cropElement, window);
    EXPECT_EQ(cat->cropElement, nullptr);
    EXPECT_EQ(cat->maskElement, nullptr);
    EXPECT_FALSE(shadow->maskSource);
    EXPECT_EQ(dog->cropElement, nullptr);
    EXPECT_NE(scene->findGroupByText("crop_window"), nullptr);
}

// ---- Tick and draw ---------------------------------------------------------------------------

TEST_F(SceneTest, DepthSortIsStableAndDrawKeysTruncate) {
    VyScene* scene = registerScene("hall");
    LoggedElement elements[6];
    const char* names[] = {"far", "mid_a", "near", "mid_b", "neg", "low"};
    float depths[] = {5.0f, 2.9f, -3.0f, 2.1f, -0.5f, 0.4f};
    for (int i = 0; i < 6; i++) {
        elements[i].init(scene, names[i]);
        elements[i].zValue.setNumber(depths[i]);
        scene->elementList().append(&elements[i]);
    }
    scene->buildUpdateOrder();
    scene->tick();
    // Ascending by depth, nearest first.
    EXPECT_EQ(scene->elementList()[0], &elements[2]);
    EXPECT_EQ(scene->elementList()[5], &elements[0]);
    // Equal depths keep their order across ticks.
    // mid_b (2.1) comes before mid_a (2.9); at an equal depth it stays before it.
    property(elements[3], "z")->setNumber(2.9f);
    scene->tick();
    scene->tick();
    EXPECT_LT(scene->elementList().indexOf(&elements[3]), scene->elementList().indexOf(&elements[1]));

    drawLog.clear();
    property(elements[3], "z")->setNumber(2.1f);
    scene->tick();
    scene->draw(1.0f, nullptr, false);
    // Keys: far 5, mid_a 2, mid_b 2, low 0, neg 0, near -3; largest first, equal keys in the
    // order gathered from the last list member to the first (the later one is drawn first).
    // A key of 0 asks for the highlight overlay.
    EXPECT_EQ(drawLog, (std::vector<std::string>{"far", "mid_a", "mid_b", "low+", "neg+", "near"}));

    // A group draws only its members.
    ESceneGroup front(scene, harness.intern("front"));
    front.members.append(&elements[2]);
    drawLog.clear();
    scene->draw(1.0f, &front, false);
    EXPECT_EQ(drawLog, (std::vector<std::string>{"near"}));
    scene->elementList().removeAll();
    scene->updateOrder.removeAll();
    front.members.removeAll();
}

// An element whose drawing draws another scene (the HUD's inventory background draws the items
// of the inventory scene): the inner draw has a draw list of its own, and the outer draw goes on
// with the rest of its list afterwards.
class SceneDrawingElement : public ESceneElement {
public:
    void draw(float alpha, bool, bool) override {
        drawLog.push_back(name);
        inner->draw(alpha, nullptr, false);
    }
    VyScene* inner = nullptr;
};

TEST_F(SceneTest, AnElementThatDrawsAnotherSceneLeavesTheRestOfTheDrawAsItWas) {
    VyScene* hud = registerScene("hud");
    VyScene* inventory = registerScene("inventory_scene");
    LoggedElement back, front;
    SceneDrawingElement bar;
    bar.inner = inventory;
    back.init(hud, "back");
    bar.init(hud, "bar");
    front.init(hud, "front");
    back.zValue.setNumber(3.0f);
    bar.zValue.setNumber(2.0f);
    front.zValue.setNumber(1.0f);
    for (ESceneElement* element :
         {static_cast<ESceneElement*>(&front), static_cast<ESceneElement*>(&bar), static_cast<ESceneElement*>(&back)})
        hud->elementList().append(element);
    // More items than the outer list holds, so that the inner list needs more room.
    LoggedElement items[40];
    std::vector<std::string> expected{"back", "bar"};
    for (int i = 0; i < 40; i++) {
        const std::string name = "item_" + std::to_string(i);
        items[i].init(inventory, name.c_str());
        items[i].zValue.setNumber(float(40 - i));
        inventory->elementList().append(&items[i]);
        expected.push_back(name);
    }
    expected.push_back("front");
    for (VyScene* scene : {hud, inventory}) {
        scene->buildUpdateOrder();
        scene->tick();
    }

    drawLog.clear();
    hud->draw(1.0f, nullptr, false);
    EXPECT_EQ(drawLog, expected);
    for (VyScene* scene : {hud, inventory}) {
        scene->elementList().removeAll();
        scene->updateOrder.removeAll();
    }
}

// Each tick counts; only changed elements refresh, except on the first tick after a load or
// after something asked for a full refresh; "#e_parallax_enabled", when a number, decides the
// parallax flag.
TEST_F(SceneTest, TickRefreshesEverythingOnItsFirstTickAndFollowsTheParallaxSwitch) {
    VyScene* scene = registerScene("hall");
    ESceneElement* boat = addElement(scene, "boat", 100, 100, 10, 10);
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    const std::uint32_t ticks = scene->tickCount;
    auto absX = [boat]() { return boat->transform.absX.payload.number; };
    ASSERT_FLOAT_EQ(absX(), 100.0f);
    // A value written past the element's getter marks nothing: an ordinary tick leaves it.
    boat->xValue.setNumber(300.0f);
    scene->tick();
    EXPECT_FLOAT_EQ(absX(), 100.0f);
    EXPECT_EQ(scene->tickCount, ticks + 1);
    scene->firstTick = true;
    scene->tick();
    EXPECT_FLOAT_EQ(absX(), 300.0f);
    EXPECT_FALSE(scene->firstTick);

    struct Case {
        bool number;
        float value;
        bool before, after;
    } cases[] = {
        {true, 1.0f, false, true}, {true, 0.5f, true, false}, {false, 1.0f, true, true}, {false, 1.0f, false, false}};
    for (const Case& c : cases) {
        VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable("#e_parallax_enabled");
        if (c.number)
            variable->value->setNumber(c.value);
        else
            variable->value->setText(harness.intern("on"));
        scene->parallax = c.before;
        scene->tick();
        EXPECT_EQ(scene->parallax, c.after) << c.number << " " << c.value << " " << c.before;
    }
}

TEST_F(SceneTest, StoppedDrawLeavesNoCameraView) {
    VyScene* scene = registerScene("hall");
    LoggedElement element;
    element.init(scene, "lamp");
    scene->elementList().append(&element);
    scene->setUpAfterLoad();
    scene->camera->cameraX->setNumber(100.0f);
    scene->refreshAll();

    // The scene is drawn under the camera's view, its y turned over (the window's y runs the
    // other way); the view is taken back after the draw.
    scene->camera->cameraY->setNumber(300.0f);
    scene->refreshAll();
    ASSERT_NE(scene->camera->viewY, 0.0f);
    auto* viewHook = new ViewHook;
    scene->preDrawHooks = viewHook;
    drawLog.clear();
    scene->drawDefault(1.0f);
    EXPECT_EQ(drawLog.size(), 1u);
    EXPECT_FLOAT_EQ(viewHook->seen.x, scene->camera->viewX);
    EXPECT_FLOAT_EQ(viewHook->seen.y, -scene->camera->viewY);
    EXPECT_FLOAT_EQ(viewHook->seen.zoom, scene->camera->viewZoom);
    EXPECT_FLOAT_EQ(sceneViewRecord.x, 0.0f);
    EXPECT_FLOAT_EQ(sceneViewRecord.y, 0.0f);
    EXPECT_FLOAT_EQ(sceneViewRecord.zoom, 1.0f);
    scene->preDrawHooks = nullptr;
    delete viewHook;

    auto* hook = new StopHook;
    scene->preDrawHooks = hook;
    sceneViewRecord = {};
    drawLog.clear();
    scene->drawDefault(1.0f);
    EXPECT_EQ(hook->runs, 1);
    EXPECT_TRUE(drawLog.empty());
    // The camera view was set for the scene and is taken back although the hook stopped it.
    EXPECT_FLOAT_EQ(sceneViewRecord.x, 0.0f);
    EXPECT_FLOAT_EQ(sceneViewRecord.y, 0.0f);
    EXPECT_FLOAT_EQ(sceneViewRecord.zoom, 1.0f);
    scene->elementList().remove(&element);
}

// ---- Pointer pass ----------------------------------------------------------------------------

TEST_F(SceneTest, HitWalkPrioritiesAndDummyClick) {
    auto [scene, wall, door, lens, far] = makeHall();

    auto point = [&](float x, float y, bool press) {
        VyContent* c = content();
        c->interaction.hoveredElement = c->interaction.clickedElement = c->interaction.lookTarget =
            c->interaction.pickTarget = nullptr;
        c->interaction.useTarget = c->interaction.gotoElement = c->interaction.moveTarget = c->interaction.dropTarget =
            c->interaction.slideTarget = nullptr;
        c->interaction.pressedLook = c->interaction.pressedPick = c->interaction.pressedMove = nullptr;
        c->interaction.pointerX = x;
        c->interaction.pointerY = y;
        c->interaction.pressEdge = press;
        return scene;
    };
    // No marks: nothing is taken, and a press calls "on_dummy_click" once it is defined.
    EXPECT_FALSE(point(200, 200, true)->handlePointer());
    EXPECT_EQ(probeRuns, 0);
    VyScriptFunction* dummy = scene->scriptContext->dummyClickFunction;
    dummy->definition = scene->scriptContext->newCommand(findScriptCommand(harness.intern("fun")));
    dummy->definition->parameters[dummy->definition->parameterCount() - 1].setPointer(vtBlock, probeBlock(scene));
    EXPECT_FALSE(point(200, 200, true)->handlePointer());
    EXPECT_EQ(probeRuns, 1);
    EXPECT_FALSE(point(200, 200, false)->handlePointer());
    EXPECT_EQ(probeRuns, 1);

    // Click marks are set by the marking pass; "always clickable" elements keep theirs.
    door->alwaysClickable = true;
    EXPECT_TRUE(point(200, 200, true)->handlePointer());
    EXPECT_EQ(content()->interaction.clickedElement, door);
    EXPECT_EQ(content()->interaction.hoveredElement, door);
    lens->alwaysClickable = true;
    EXPECT_TRUE(point(200, 200, false)->handlePointer());
    EXPECT_EQ(content()->interaction.hoveredElement, lens);
    EXPECT_EQ(content()->interaction.clickedElement, nullptr);
    // An invisible element is passed over unless it is pro-active.
    lens->visible = false;
    EXPECT_TRUE(point(200, 200, true)->handlePointer());
    EXPECT_EQ(content()->interaction.clickedElement, door);
    lens->proActiveValue.setNumber(1.0f);
    EXPECT_TRUE(point(200, 200, true)->handlePointer());
    EXPECT_EQ(content()->interaction.clickedElement, lens);

    // Use targets of an item with count 0: hovered and use target; the pressed twin on a press.
    lens->alwaysClickable = door->alwaysClickable = false;
    VyInventoryItem item(harness.intern("key"));
    item.count.setNumber(0.0f);
    item.targetElements.append(wall);
    content()->inventoryItems.append(&item);
    content()->interaction.pressedUse = nullptr;
    EXPECT_TRUE(point(200, 200, true)->handlePointer());
    EXPECT_EQ(content()->interaction.useTarget, wall);
    EXPECT_EQ(content()->interaction.pressedUse, wall);
    EXPECT_TRUE(wall->markUseTarget);
    EXPECT_FALSE(wall->markUseTargetOfPicked);
    // Once the item is picked its targets are also targets of the picked item; an item still
    // held (count 1) marks nothing.
    static_cast<VyInventoryItemBase&>(item).picked.setNumber(1.0f);
    point(200, 200, false)->handlePointer();
    EXPECT_TRUE(wall->markUseTarget && wall->markUseTargetOfPicked);
    item.count.setNumber(1.0f);
    point(200, 200, false)->handlePointer();
    EXPECT_FALSE(wall->markUseTarget || wall->markUseTargetOfPicked);
    content()->inventoryItems.remove(&item);

    // Outside the screen nothing is hit; "far" is hit only where it is.
    far->alwaysClickable = true;
    EXPECT_FALSE(point(-5, 700, false)->handlePointer());
    EXPECT_TRUE(point(900, 700, false)->handlePointer());
    EXPECT_EQ(content()->interaction.hoveredElement, far);
}

// An element under the pointer without a click mark is taken by its first mark in the order
// look, pick, use target, slide, goto, move or rotate, which fills that slot (and, on a press,
// its pressed twin); an element with none of them is passed over for the one behind it. A slide
// target alone does not count as taking the pointer.
TEST_F(SceneTest, TheFirstMarkInItsOrderDecidesWhatTheHitElementIs) {
    auto [scene, wall, door, lens, far] = makeHall();
    enum : unsigned { LOOK = 1, PICK = 2, USE_TARGET = 4, SLIDE = 8, GOTO = 16, MOVE = 32, ROTATE = 64 };
    unsigned lensMarks = 0;
    unsigned doorMarks = 0;
    auto mark = [](ESceneElement* element, unsigned marks) {
        element->markLook = marks & LOOK;
        element->markPick = marks & PICK;
        element->markUseTarget = marks & USE_TARGET;
        element->markSlide = marks & SLIDE;
        element->markGoto = marks & GOTO;
        element->markMove = marks & MOVE;
        element->markRotate = marks & ROTATE;
    };
    // The marking pass of the scene's script marks the two elements.
    probeAction = [&]() {
        mark(lens, lensMarks);
        mark(door, doorMarks);
    };
    scene->scriptContext->topLevelBlock.commands.append(scene->scriptContext->newCommand(&probeTable[0]));
    VyInteractionState& input = content()->interaction;
    auto slots = [&]() {
        std::string out;
        const std::pair<const char*, ESceneElement*> named[] = {
            {"hovered", input.hoveredElement}, {"look", input.lookTarget},           {"pick", input.pickTarget},
            {"use", input.useTarget},          {"slide", input.slideTarget},         {"goto", input.gotoElement},
            {"move", input.moveTarget},        {"pressedLook", input.pressedLook},   {"pressedPick", input.pressedPick},
            {"pressedUse", input.pressedUse},  {"pressedSlide", input.pressedSlide}, {"pressedGoto", input.pressedGoto},
            {"pressedMove", input.pressedMove}};
        for (const auto& [slot, element] : named) {
            if (element)
                out += std::string(out.empty() ? "" : " ") + slot + ":" + element->name;
        }
        return out;
    };
    struct Case {
        unsigned lens, door;
        bool press;
        const char* slots;
    } cases[] = {
        {LOOK | PICK, 0, true, "look:lens pressedLook:lens"},
        {LOOK | PICK, 0, false, "look:lens"},
        {PICK | USE_TARGET, 0, true, "pick:lens pressedPick:lens"},
        {USE_TARGET | SLIDE, 0, true, "hovered:lens use:lens pressedUse:lens"},
        {SLIDE | GOTO, 0, true, "slide:lens pressedSlide:lens"},
        {GOTO | MOVE, 0, true, "hovered:lens goto:lens pressedGoto:lens"},
        {MOVE | ROTATE, 0, false, "hovered:lens move:lens"},
        {ROTATE, 0, true, "hovered:lens move:lens pressedMove:lens"},
        {0, SLIDE, true, "slide:door pressedSlide:door"},
        {GOTO, LOOK, true, "hovered:lens goto:lens pressedGoto:lens"},
    };
    for (const Case& c : cases) {
        input.hoveredElement = input.lookTarget = input.pickTarget = input.useTarget = input.slideTarget =
            input.gotoElement = input.moveTarget = nullptr;
        input.pressedLook = input.pressedPick = input.pressedUse = input.pressedSlide = input.pressedGoto =
            input.pressedMove = nullptr;
        lensMarks = c.lens;
        doorMarks = c.door;
        input.pointerX = 210.0f;
        input.pointerY = 190.0f;
        input.pressEdge = c.press;
        const bool slideOnly = std::string(c.slots).rfind("slide:", 0) == 0;
        EXPECT_EQ(scene->handlePointer(), !slideOnly) << c.slots;
        EXPECT_EQ(slots(), c.slots);
    }
    // A press on a movable element starts its drag where the pointer is in the scene, with
    // the element's offset from there.
    EXPECT_FLOAT_EQ(input.dragOrigin.x, 210.0f);
    EXPECT_FLOAT_EQ(input.dragOrigin.y, 190.0f);
    lensMarks = MOVE;
    doorMarks = 0;
    input.pressedMove = nullptr;
    input.pointerX = 220.0f;
    input.pointerY = 180.0f;
    scene->handlePointer();
    EXPECT_EQ(input.pressedMove, lens);
    EXPECT_FLOAT_EQ(input.dragOrigin.x, 220.0f);
    EXPECT_FLOAT_EQ(input.dragOffset.x, 200.0f - 220.0f);
    EXPECT_FLOAT_EQ(input.dragOffset.y, 200.0f - 180.0f);
    input.pressEdge = false;
    input.pressedMove = nullptr;
}

// The hit walk gives the hover sound to the nearest element under the pointer that has one,
// going on past the element that took the input to find it.
TEST_F(SceneTest, HoverSoundGoesToTheNearestHitElementThatHasOne) {
    auto [scene, wall, door, lens, far] = makeHall();
    VySound creak, chime;
    wall->hoverSound = &creak;
    far->hoverSound = &creak;
    lens->hoverSound = &chime;
    lens->visible = false;
    door->alwaysClickable = true;

    auto hover = [&](float x, float y) {
        // The content sets every hover target back to 0 before its input step.
        for (ESceneElement* element : {wall, door, lens, far})
            element->stopHoverSound();
        content()->interaction.hoveredElement = content()->interaction.clickedElement = nullptr;
        content()->interaction.pointerX = x;
        content()->interaction.pointerY = y;
        content()->interaction.pressEdge = true;
        return scene->handlePointer();
    };
    // The door takes the click; the hidden lens is passed over; the wall behind gets the sound.
    EXPECT_TRUE(hover(200, 200));
    EXPECT_EQ(content()->interaction.clickedElement, door);
    EXPECT_EQ(wall->hoverTargetLevel, 1.0f);
    EXPECT_EQ(creak.hoverOwner, wall);
    EXPECT_EQ(lens->hoverTargetLevel, 0.0f);
    EXPECT_EQ(chime.hoverOwner, nullptr);
    // Only the nearest element with a sound gets it: the door now, not the wall behind it.
    door->hoverSound = &chime;
    EXPECT_TRUE(hover(200, 200));
    EXPECT_EQ(door->hoverTargetLevel, 1.0f);
    EXPECT_EQ(chime.hoverOwner, door);
    EXPECT_EQ(wall->hoverTargetLevel, 0.0f);
    // A shared sound follows the element it is hovered on; nothing under the pointer, no sound.
    EXPECT_FALSE(hover(900, 700));
    EXPECT_EQ(far->hoverTargetLevel, 1.0f);
    EXPECT_EQ(creak.hoverOwner, far);
    EXPECT_FALSE(hover(700, 100));
    for (ESceneElement* element : {wall, door, lens, far})
        EXPECT_EQ(element->hoverTargetLevel, 0.0f) << element->name;
    for (ESceneElement* element : {wall, door, lens, far})
        element->hoverSound = nullptr;
}

TEST_F(SceneTest, HiddenObjectItemsAndUseMarkedElementsUnderTheClick) {
    VyScene* scene = adoptScene<HiddenObjectScene>("ho_attic");
    scene->isHiddenObject = true;
    ESceneElement* coin = addElement(scene, "coin", 200, 200, 50, 50);
    ESceneElement* vase = addElement(scene, "vase", 600, 200, 50, 50);
    ESceneElement* shelf = addElement(scene, "shelf", 600, 500, 100, 100);
    ESceneElement* lamp = addElement(scene, "lamp", 900, 200, 50, 50);
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    VySceneHOItem coinObject, vaseObject;
    coinObject.shown = vaseObject.shown = true;
    for (auto [element, object] : {std::pair{coin, &coinObject}, std::pair{vase, &vaseObject}}) {
        element->hoInfo = scene->hoInfoPool.produce();
        element->hoInfo->reset(element);
        element->hoInfo->object = object;
    }
    vase->hoInfo->target = shelf;
    hiddenObjectEvents.clear();
    VyContent* c = content();
    c->activeScene = scene;
    auto point = [&](float x, float y, bool press) {
        c->interaction.hoveredElement = c->interaction.clickedElement = c->interaction.lookTarget =
            c->interaction.pickTarget = nullptr;
        c->interaction.useTarget = c->interaction.gotoElement = c->interaction.moveTarget = c->interaction.dropTarget =
            c->interaction.slideTarget = nullptr;
        c->interaction.pressedDrop = nullptr;
        c->interaction.pointerX = x;
        c->interaction.pointerY = y;
        c->interaction.pressEdge = press;
        return scene->handlePointer();
    };

    // A listed item takes clicks without any handler: hovering makes it the pick target.
    EXPECT_TRUE(point(200, 200, false));
    EXPECT_TRUE(coin->markClick);
    EXPECT_EQ(c->interaction.pickTarget, coin);
    EXPECT_EQ(c->interaction.hoveredElement, coin);
    EXPECT_EQ(c->interaction.clickedElement, nullptr);
    // Not listed: no click mark, passed over.
    coinObject.shown = false;
    EXPECT_FALSE(point(200, 200, true));
    EXPECT_FALSE(coin->markClick);
    EXPECT_EQ(coin->hoInfo->found, 0);
    coinObject.shown = true;
    // Outside a hidden-object scene a listed element is only clicked.
    scene->isHiddenObject = false;
    EXPECT_TRUE(point(200, 200, true));
    EXPECT_EQ(c->interaction.clickedElement, coin);
    EXPECT_EQ(c->interaction.pickTarget, nullptr);
    EXPECT_EQ(coin->hoInfo->found, 0);
    scene->isHiddenObject = true;
    // A press on an item without a use target finds it (and forgives the over-clicks).
    c->interaction.overClickCount = 3;
    EXPECT_TRUE(point(200, 200, true));
    EXPECT_EQ(c->interaction.clickedElement, coin);
    EXPECT_EQ(coin->hoInfo->found, 1);
    EXPECT_EQ(c->interaction.overClickCount, 0);
    EXPECT_EQ(c->interaction.carriedElement, nullptr);

    // An item with a use target goes onto the pointer ...
    hiddenObjectEvents.clear();
    EXPECT_TRUE(point(600, 200, true));
    EXPECT_EQ(c->interaction.carriedElement, vase);
    ASSERT_EQ(hiddenObjectEvents.size(), 1u);
    EXPECT_EQ(hiddenObjectEvents[0], std::make_pair(vase, HO_EVENT_PICK));
    // ... and can only be dropped on its visible target in the active scene.
    EXPECT_TRUE(point(600, 500, false));
    EXPECT_EQ(c->interaction.dropTarget, shelf);
    EXPECT_EQ(c->interaction.hoveredElement, nullptr) << "the drop takes the input before the hit walk";
    EXPECT_FALSE(point(100, 600, false));
    EXPECT_EQ(c->interaction.dropTarget, nullptr);
    shelf->visible = false;
    EXPECT_FALSE(point(600, 500, false));
    EXPECT_EQ(c->interaction.dropTarget, nullptr);
    VyScene* other = registerScene("hall");
    c->activeScene = other;
    EXPECT_FALSE(point(600, 500, false));
    EXPECT_EQ(c->interaction.dropTarget, nullptr);
    c->activeScene = scene;
    EXPECT_EQ(c->interaction.carriedElement, vase);
    EXPECT_EQ(hiddenObjectEvents.size(), 1u);
    // A press anywhere else in its scene puts the item back: the scene gets the drop event.
    EXPECT_TRUE(point(600, 500, true));
    EXPECT_EQ(c->interaction.pressedDrop, nullptr);
    EXPECT_EQ(c->interaction.carriedElement, nullptr);
    ASSERT_EQ(hiddenObjectEvents.size(), 2u);
    EXPECT_EQ(hiddenObjectEvents[1], std::make_pair(vase, HO_EVENT_DROP));
    shelf->visible = true;
    EXPECT_TRUE(point(600, 200, true));
    EXPECT_EQ(c->interaction.carriedElement, vase);
    // A press on the target ends the carrying there: the scene gets the use event.
    EXPECT_TRUE(point(600, 500, true));
    EXPECT_EQ(c->interaction.pressedDrop, shelf);
    EXPECT_EQ(c->interaction.carriedElement, nullptr);
    EXPECT_TRUE(c->interaction.useFlag);
    EXPECT_FALSE(vase->visible);
    ASSERT_EQ(hiddenObjectEvents.size(), 4u);
    EXPECT_EQ(hiddenObjectEvents[2], std::make_pair(vase, HO_EVENT_PICK));
    EXPECT_EQ(hiddenObjectEvents[3], std::make_pair(vase, HO_EVENT_USE));

    // An element with the use mark is taken onto the pointer by a press, not by hovering.
    VyScriptCommandDescription rows[2] = {
        {SCRIPT_COMMAND_ORDINARY, harness.intern("scene_test_mark_use"), "", &markForUse, 0},
        {SCRIPT_COMMAND_ORDINARY, "", "", nullptr, 0}};
    scriptCommandTables().append(rows);
    scene->scriptContext->topLevelBlock.commands.append(scene->scriptContext->newCommand(&rows[0]));
    useMarked = lamp;
    c->interaction.hoverTimer = 5.0f;
    EXPECT_TRUE(point(900, 200, false));
    EXPECT_EQ(c->interaction.hoveredElement, lamp);
    EXPECT_EQ(c->interaction.carriedElement, nullptr);
    c->interaction.pickingTarget = shelf;
    EXPECT_TRUE(point(900, 200, true));
    EXPECT_EQ(c->interaction.clickedElement, lamp);
    EXPECT_EQ(c->interaction.carriedElement, lamp);
    EXPECT_EQ(c->interaction.pickingTarget, nullptr);
    EXPECT_EQ(c->interaction.hoverTimer, 0.0f);
    // Carried, it finds its drop places among the content's drop targets.
    c->interaction.dropTargets.append(shelf);
    EXPECT_TRUE(point(600, 500, true));
    EXPECT_EQ(c->interaction.dropTarget, shelf);
    EXPECT_EQ(c->interaction.pressedDrop, shelf);
    c->interaction.dropTargets.removeAll();
    useMarked = nullptr;
    scriptCommandTables().remove(rows);
    c->interaction.carriedElement = nullptr;
}

TEST_F(SceneTest, HitTestFollowsThePannedCamera) {
    VyScene* scene = registerScene("hall");
    ESceneElement* chest = addElement(scene, "chest", 700, 384, 100, 100);
    chest->alwaysClickable = true;
    scene->buildUpdateOrder();
    scene->setUpAfterLoad();
    content()->interaction.pointerX = 700;
    content()->interaction.pointerY = 384;
    EXPECT_TRUE(scene->handlePointer());
    EXPECT_EQ(content()->interaction.hoveredElement, chest);
    // Panned right by 200 scene units: the chest is now under the screen x 500.
    scene->camera->cameraX->setNumber(200.0f);
    scene->refreshAll();
    content()->interaction.hoveredElement = nullptr;
    EXPECT_FALSE(scene->handlePointer());
    content()->interaction.pointerX = 500;
    EXPECT_TRUE(scene->handlePointer());
    EXPECT_EQ(content()->interaction.hoveredElement, chest);
    EXPECT_NEAR(scene->mappedPointer.x, 700.0f, 1e-3);
}
