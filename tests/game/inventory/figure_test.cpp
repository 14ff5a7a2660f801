// Figure nodes: trees built from an element and its children, setters that reach every
// descendant, the scale clamp, the old-over-new width rule, depth order, fades, and the quad's
// corners at a few angles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/game/inventory/VyFigure.h"
#include "tests/game/inventory/InventoryTestSupport.h"

namespace {

class Figure : public InventoryTest {
protected:
    // "body" with the child "arm", whose child is "hand".
    VyFigure* makeTree() {
        VyScene* scene = harness.scene();
        ESceneElement* body = addElement(scene, "body", 100, 100, 40, 20, 5);
        ESceneElement* arm = addElement(scene, "arm", 10, 0, 20, 10, 6);
        ESceneElement* hand = addElement(scene, "hand", 5, 5, 8, 8, 4);
        arm->parent = body;
        hand->parent = arm;
        for (ESceneElement* e : {body, arm, hand})
            e->updateTransform();
        return new VyFigure(scene, body);
    }
};

TEST_F(Figure, BindingBuildsTheTreeAndSettersReachEveryDescendant) {
    std::unique_ptr<VyFigure> body(makeTree());
    // Binding takes the elements' resources; deleting the tree gives them back.
    ESceneElement* handElement = harness.scene()->findElementByText("hand");
    EXPECT_TRUE(handElement->resourcesAcquired);
    ASSERT_EQ(body->children.count(), 1);
    VyFigure* arm = body->children[0];
    ASSERT_EQ(arm->children.count(), 1);
    VyFigure* hand = arm->children[0];
    EXPECT_EQ(arm->parent, body.get());
    EXPECT_EQ(body->width, 40.0f);
    // Children are placed by their own offsets from the figure they were bound under.
    EXPECT_EQ(arm->x, 10.0f);
    EXPECT_EQ(hand->x, 15.0f);
    EXPECT_EQ(arm->depth, 1.0f);

    body->setX(50.0f);
    body->setY(-20.0f);
    body->setAngle(30.0f);
    body->setDepth(2.0f);
    EXPECT_EQ(hand->x, 65.0f);
    EXPECT_EQ(hand->y, -20.0f + 5.0f);
    EXPECT_EQ(hand->angle, 30.0f);
    EXPECT_EQ(arm->depth, 3.0f);
    body->setAnimating(false);
    EXPECT_FALSE(hand->animating);
    body.reset();
    EXPECT_FALSE(handElement->resourcesAcquired);
}

TEST_F(Figure, ScalesClampAtZeroAndWidthsFollowOldOverNew) {
    std::unique_ptr<VyFigure> body(makeTree());
    VyFigure* arm = body->children[0];
    VyFigure* hand = arm->children[0];
    arm->setScaleX(1.5f);
    EXPECT_EQ(hand->scaleX, 1.5f);
    // -2 stores 0; each child loses the old scale (1).
    body->setScaleX(-2.0f);
    EXPECT_EQ(body->scaleX, 0.0f);
    EXPECT_EQ(arm->scaleX, 0.5f);
    EXPECT_EQ(hand->scaleX, 0.5f);
    // A child whose scale would go negative stops at 0, and so does its own child.
    body->setScaleX(1.0f);
    arm->setScaleX(0.25f);
    body->setScaleX(0.0f);
    EXPECT_EQ(arm->scaleX, 0.0f);
    EXPECT_EQ(hand->scaleX, 0.0f);

    VyFigure root(harness.scene());
    auto* child = new VyFigure(harness.scene());
    child->width = 10.0f;
    root.addChild(child);
    root.width = 40.0f;
    root.scaleX = 3.0f;
    root.setWidth(80.0f);
    EXPECT_EQ(root.scaleX, 1.0f);
    EXPECT_EQ(root.width, 80.0f);
    EXPECT_EQ(child->width, 5.0f);
    EXPECT_EQ(child->scaleX, 1.0f);
    root.height = 10.0f;
    child->height = 4.0f;
    child->scaleY = 2.0f;
    root.setHeight(5.0f);
    EXPECT_EQ(child->height, 16.0f);
    EXPECT_EQ(child->scaleY, 1.0f);
}

TEST_F(Figure, SortingIsStableAndFadesAddExactlyTheirSteps) {
    VyFigure root(harness.scene());
    const float depths[] = {3.0f, 1.0f, 3.0f, 0.0f, 1.0f};
    VyFigure* made[5];
    for (int i = 0; i < 5; i++) {
        made[i] = new VyFigure(harness.scene());
        made[i]->depth = depths[i];
        root.addChild(made[i]);
    }
    root.sortChildren();
    const VyFigure* expected[] = {made[3], made[1], made[4], made[0], made[2]};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(root.children[i], expected[i]) << i;

    root.fade(4, 0.5f);
    for (int i = 0; i < 6; i++)
        root.update();
    EXPECT_EQ(root.alpha, 3.0f);
    EXPECT_EQ(root.fadeTicks, 0);
}

TEST_F(Figure, CornersTurnAnticlockwiseAboutThePivot) {
    VyFigure figure(harness.scene());
    figure.width = 20.0f;
    figure.height = 10.0f;
    figure.x = 100.0f;
    figure.y = 50.0f;
    struct Case {
        float angle;
        float quad[8];
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {0.0f, {90, 45, 110, 45, 110, 55, 90, 55}},
        // A quarter turn: the top edge points up the screen.
        {90.0f, {95, 60, 95, 40, 105, 40, 105, 60}},
        {45.0f,
         {100 - 10 * h - 5 * h, 50 - 5 * h + 10 * h, 100 + 10 * h - 5 * h, 50 - 5 * h - 10 * h, 100 + 10 * h + 5 * h,
          50 + 5 * h - 10 * h, 100 - 10 * h + 5 * h, 50 + 5 * h + 10 * h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        figure.angle = c.angle;
        float quad[8];
        figure.corners(quad);
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(quad[i], c.quad[i], 1e-3f) << i;
    }
}

TEST_F(Figure, DrawingOrderVisibilityAndMissingPictures) {
    files({{"data/main/pics/a.png", "x"}});
    VyScene* scene = harness.scene();
    VySceneImage image;
    image.setTexture("data/main/pics/a.png");
    // "body" (z 5) with "sail" behind it (z 7) and "flag" in front (z 3); "pennant" (z 8) lies
    // behind its parent "flag". Each is told by its centre x.
    ESceneElement* body = addElement(scene, "body", 0, 0, 10, 10, 5);
    ESceneElement* sail = addElement(scene, "sail", 20, 0, 10, 10, 7);
    ESceneElement* flag = addElement(scene, "flag", 40, 0, 10, 10, 3);
    ESceneElement* pennant = addElement(scene, "pennant", 5, 0, 10, 10, 8);
    sail->parent = body;
    flag->parent = body;
    pennant->parent = flag;
    for (ESceneElement* e : {body, sail, flag, pennant}) {
        e->picture = &image;
        e->updateTransform();
    }
    VyFigure figure(scene, body);
    figure.setX(100.0f);
    ASSERT_EQ(figure.children.count(), 2);
    VyFigure* flagFigure = figure.children[0];
    ASSERT_EQ(flagFigure->element, flag);
    const std::map<int, std::string> names = {{100, "body"}, {120, "sail"}, {140, "flag"}, {145, "pennant"}};
    auto drawn = [&] {
        batch->quads.clear();
        figure.draw(1.0f);
        std::vector<std::string> order;
        for (const auto& quad : batch->quads) {
            const auto name = names.find(int(std::lround((quad[8] + quad[12]) / 2.0f)));
            order.push_back(name != names.end() ? name->second : "?");
        }
        return order;
    };
    // Children deeper than their parent first, then the parent, then the rest, at every level.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"sail", "body", "pennant", "flag"}));
    // An invisible figure draws neither itself nor any of its children.
    flagFigure->visible = false;
    EXPECT_EQ(drawn(), (std::vector<std::string>{"sail", "body"}));
    figure.visible = false;
    EXPECT_TRUE(drawn().empty());
    figure.visible = true;
    flagFigure->visible = true;
    // A child as deep as its parent draws after it.
    VyFigure* sailFigure = figure.children[1];
    const float sailDepth = sailFigure->depth;
    sailFigure->setDepth(figure.depth);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"body", "pennant", "flag", "sail"}));
    sailFigure->setDepth(sailDepth);
    // Elements without pictures: nothing but their children draw.
    body->picture = nullptr;
    pennant->picture = nullptr;
    EXPECT_EQ(drawn(), (std::vector<std::string>{"sail", "flag"}));
}

}  // namespace

namespace {

// An emitter element: the figure runs its own emitter from the content's pools, following the
// figure, and a dead one goes back to the free list.
TEST_F(Figure, EmitterElementsRunTheirOwnInstance) {
    VyParticleSystem system;
    system.readText("Q 0 0 1 3\nE 0\nC 1\nL 0.02\n", "data/particles/", nullptr);
    ESceneElement* sparks = addElement(harness.scene(), "sparks", 10, 10, 8, 8);
    sparks->particleSystem = &system;
    sparks->runValue.setNumber(1.0f);
    VyParticlePools& pools = content()->particles;
    const int freeBefore = pools.freeInstanceCount();
    const int madeBefore = pools.madeInstanceCount();
    {
        VyFigure figure(harness.scene(), sparks);
        ASSERT_TRUE(figure.hasParticles);
        ASSERT_NE(figure.particles, nullptr);
        figure.setX(300.0f);
        for (int i = 0; i < 5; i++)
            figure.update();
        EXPECT_EQ(figure.particles->emitterX, 300.0f);
        EXPECT_GT(figure.particles->liveParticleCount(), 0);
    }
    // The figure gave its instance back.
    EXPECT_EQ(pools.freeInstanceCount() - freeBefore, pools.madeInstanceCount() - madeBefore);
}

}  // namespace

namespace {

// An element that records the alpha of every quad its figures draw.
class AlphaRecordingElement : public ESceneElement {
public:
    void drawQuad(VyRenderable*, float alpha, const float[8], const float[4]) override { alphas.push_back(alpha); }
    std::vector<float> alphas;
};

// A picture that records the frame times it is asked for.
class FrameRecordingImage : public VySceneImage {
public:
    void frameRect(int time, float* x0, float* y0, float* x1, float* y1) override {
        times.push_back(time);
        VySceneImage::frameRect(time, x0, y0, x1, y1);
    }
    std::vector<int> times;
};

// A figure steps its own frame clock by the bound element's frame rule, and draws with its own
// alpha times the caller's; a child takes the caller's alpha, not its parent's.
TEST_F(Figure, FramesFollowTheElementsRuleAndAlphaIsNotInherited) {
    struct Case {
        const char* what;
        int from, to;
        float start;
        std::vector<float> times;  // frameTime after each update
        int stopsAfter;            // the update that clears the element's running flag (0: none)
    };
    const Case cases[] = {
        {"backwards, stops at the end", 5, 2, 6.0f, {5, 4, 3, 2, 2}, 4},
        {"forwards from a negative start, stops at the end", -1, 3, 0.0f, {1, 2, 3, 3}, 3},
        {"forwards from a start of 0 or more: stopped at once, the clock goes on", 0, 3, 0.0f, {1, 2, 3, 4, 5}, 1},
    };
    VyScene* scene = harness.scene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ESceneElement* element = addElement(scene, c.what, 0, 0, 10, 10);
        element->frameFrom = c.from;
        element->frameTo = c.to;
        element->frameSpeed = 1.0f;
        VyFigure figure(scene, element);
        figure.frameTime = c.start;
        for (std::size_t i = 0; i < c.times.size(); i++) {
            element->isAnimating = true;
            figure.update();
            EXPECT_EQ(figure.frameTime, c.times[i]) << "update " << i + 1;
            EXPECT_EQ(element->isAnimating, int(i) + 1 < c.stopsAfter) << "update " << i + 1;
        }
        figure.setAnimating(false);
        figure.update();
        EXPECT_EQ(figure.frameTime, c.times.back()) << "a figure that does not animate keeps its frame";
    }

    FrameRecordingImage image;
    image.setTexture("data/main/pics/a.png");
    AlphaRecordingElement parentElement, childElement;
    for (AlphaRecordingElement* e : {&parentElement, &childElement}) {
        e->init(scene, e == &parentElement ? "lamp" : "glow");
        e->baseWidth = e->baseHeight = 10;
        e->zValue.setNumber(e == &parentElement ? 5.0f : 1.0f);
        e->picture = &image;
        e->updateTransform();
        scene->elementList().append(e);
    }
    childElement.parent = &parentElement;
    {
        VyFigure figure(scene, &parentElement);
        ASSERT_EQ(figure.children.count(), 1);
        figure.alpha = 0.5f;
        // The frame drawn is the clock rounded, halves away from zero (the child's clock is 0).
        figure.frameTime = 2.5f;
        figure.draw(0.8f);
        EXPECT_EQ(parentElement.alphas, std::vector<float>{0.4f});
        EXPECT_EQ(childElement.alphas, std::vector<float>{0.8f});
        EXPECT_EQ(image.times, (std::vector<int>{3, 0}));
    }
    scene->elementList().remove(&parentElement);
    scene->elementList().remove(&childElement);
}

// A figure's quad is culled as an element's is: against the view in the view-based camera mode,
// where "ignore_camera" keeps it, and by the camera's own visible rectangle otherwise.
TEST_F(Figure, QuadsAreCulledByTheScenesCameraInBothModes) {
    VyScene* scene = harness.scene();
    const float savedScreen[3] = {screenWidth, screenHeight, wideScreenWidth};
    screenWidth = wideScreenWidth = 1024.0f;
    screenHeight = 768.0f;
    VySceneCamera* before = scene->camera;
    scene->camera = new VySceneCamera(scene);
    VySceneCamera* camera = scene->camera;
    files({{"data/main/pics/a.png", "x"}});
    VySceneImage image;
    image.setTexture("data/main/pics/a.png");
    ESceneElement* ball = addElement(scene, "ball", 0, 0, 10, 10);
    ball->picture = &image;
    ball->updateTransform();
    VyFigure figure(scene, ball);
    struct Case {
        const char* what;
        bool viewBased;
        float x;
        bool ignoreCamera;
        bool drawn;
    };
    // The view-based mode leaves the visible rectangle empty; its view starts 200 units right.
    const Case cases[] = {
        {"view-based, in the view", true, 300, false, true},
        {"view-based, left of the view", true, 100, false, false},
        {"view-based, left of the view, ignoring the camera", true, 100, true, true},
        {"visible rectangle, inside", false, 100, false, true},
        {"visible rectangle, outside, ignoring the camera: the rectangle decides alone", false, -500, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera->oldLogic = c.viewBased;
        camera->viewX = c.viewBased ? -200.0f : 0.0f;
        camera->viewY = 0.0f;
        camera->zoom = 1.0f;
        camera->visibleMinX = camera->visibleMinY = 0.0f;
        camera->visibleMaxX = c.viewBased ? 0.0f : 1024.0f;
        camera->visibleMaxY = c.viewBased ? 0.0f : 768.0f;
        ball->ignoreCameraValue.setNumber(c.ignoreCamera ? 1.0f : 0.0f);
        figure.setX(c.x);
        figure.setY(100.0f);
        batch->quads.clear();
        figure.draw(1.0f);
        EXPECT_EQ(batch->quads.size(), c.drawn ? 1u : 0u);
    }
    delete scene->camera;
    scene->camera = before;
    screenWidth = savedScreen[0];
    screenHeight = savedScreen[1];
    wideScreenWidth = savedScreen[2];
}

}  // namespace

namespace {

// Any number of figures show the same element (the balls of one colour): one going leaves the
// picture to the others, and the last one gives the element's resources back.
TEST_F(Figure, FiguresOfOneElementShareItsPictureUntilTheLastGoes) {
    files({{"data/main/pics/a.png", "x"}});
    VyScene* scene = harness.scene();
    ESceneElement* ball = addElement(scene, "ball", 0, 0, 10, 10, 5);
    VySceneImage* image = VySceneImage::produceFrom(&scene->imagePool);
    image->setTexture("data/main/pics/a.png");
    ball->picture = image;
    ball->updateTransform();
    auto* first = new VyFigure(scene, ball);
    auto* second = new VyFigure(scene, ball);
    delete first;
    EXPECT_TRUE(ball->resourcesAcquired);
    batch->quads.clear();
    second->draw(1.0f);
    EXPECT_EQ(batch->quads.size(), 1u) << "the other figure still draws the ball";
    if (VySpriteBatch* sprites = getSpriteBatch())
        sprites->endBatch();
    delete second;
    EXPECT_FALSE(ball->resourcesAcquired);
    EXPECT_EQ(image->texture->picture, nullptr) << "the last figure gave the picture back";
}

}  // namespace
