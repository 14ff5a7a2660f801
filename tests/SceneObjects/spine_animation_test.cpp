// Skeletal animations of elements on the bird fixture skeleton: calls kept until loading and
// replayed in order, the per-instance slot turn, hidden parent slots, carried elements across a
// draw-order change, the fade-in, and the regions and meshes sent to the page picture.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compat/skeleton/AnimationState.h"
#include "compat/skeleton/Skeleton.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/services/VySpineAtlasResource.h"
#include "tests/SceneObjects/PictureFixture.h"

namespace {

// A page picture that records the quads and triangles drawn with it.
class DrawnPage : public fixtures::RecordingGraphic {
public:
    struct Quad {
        std::array<float, 8> source, destination;
        std::array<float, 4> colour;
    };
    std::vector<Quad> quads;
    std::vector<std::vector<float>> triangleLists;
    int lastAlphaMode = -1;

    void setAlphaMode(int mode) override { lastAlphaMode = mode; }
    void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                           float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4,
                           float dy4) override {
        quads.push_back(
            {{sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4}, {dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4}, blitColor});
    }
    void drawTriangles(const float* vertices, int vertexCount, int) override {
        triangleLists.emplace_back(vertices, vertices + vertexCount * 4);
    }
};

std::string fixtureText(const char* name) {
    std::ifstream in(std::string(VY_FIXTURES_DIR) + "/skeleton/bird/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SpineAnimationTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        setTexturePictureFactory([]() -> KGraphic* {
            auto* page = new DrawnPage;
            page->pictureWidth = 64;
            page->pictureHeight = 64;
            return page;
        });
        writeText("spine/bird/bird.atlas", fixtureText("bird.atlas"));
        writeText("spine/bird/bird.json", fixtureText("bird.json"));
        picture("spine/bird/bird.png");
        atlasPath = folder + "/spine/bird/bird.atlas";
        jsonPath = folder + "/spine/bird/bird.json";
    }
    std::unique_ptr<SpineAnimation> make() {
        return std::make_unique<SpineAnimation>(atlasPath.c_str(), jsonPath.c_str(), "harbour");
    }
    // A loaded animation with its page textures, placed at (100, 200).
    std::unique_ptr<SpineAnimation> loaded() {
        auto animation = make();
        EXPECT_TRUE(animation->load());
        animation->acquireTextures();
        animation->x = 100.0f;
        animation->y = 200.0f;
        return animation;
    }
    DrawnPage* page() {
        VyTexture* texture = manager->getTexture((folder + "/spine/bird/bird.png").c_str());
        return texture ? static_cast<DrawnPage*>(texture->picture) : nullptr;
    }

    std::string atlasPath, jsonPath;
};

TEST_F(SpineAnimationTest, CallsBeforeLoadingReplayInOrderOnceTexturesAreHeld) {
    auto animation = make();
    EXPECT_TRUE(animation->setAnimation("idle", true, -1.0f));
    EXPECT_TRUE(animation->setSlotVisible("tail", false));
    EXPECT_TRUE(animation->setSlotVisible("tail", true));
    EXPECT_TRUE(animation->setSlotVisible("wing", false));
    ASSERT_EQ(animation->pending.size(), 4u);

    ASSERT_TRUE(animation->load());
    EXPECT_EQ(animation->currentAnimation->name(), "soar");  // the first animation after loading
    animation->update(0.01f);                                // textures not held yet: kept
    EXPECT_EQ(animation->pending.size(), 4u);
    animation->acquireTextures();
    animation->update(0.01f);
    EXPECT_TRUE(animation->pending.empty());
    EXPECT_EQ(animation->currentAnimation->name(), "idle");
    EXPECT_TRUE(animation->loopCallbackOn);
    // In order: the tail hidden, then shown again; the wing hidden.
    EXPECT_FALSE(animation->isSlotHidden(animation->skeleton->findSlotIndex("tail")));
    EXPECT_TRUE(animation->isSlotHidden(animation->skeleton->findSlotIndex("wing")));
    // Unknown names after loading fail.
    EXPECT_FALSE(animation->setAnimation("dive", false, -1.0f));
    EXPECT_FALSE(animation->setSkin("winter"));
    EXPECT_FALSE(animation->setSlotVisible("beak", false));
}

TEST_F(SpineAnimationTest, RotatingASlotTurnsThisInstanceOnlyFromItsSetupRotation) {
    auto first = loaded();
    auto second = loaded();
    skeleton::Bone* wing = first->skeleton->findBone("wing");
    const float setup = wing->data().rotation;
    ASSERT_TRUE(first->rotateSlot("wing", 25.0f));
    ASSERT_TRUE(first->rotateSlot("wing", 30.0f));  // not accumulated: setup + the last angle
    EXPECT_FLOAT_EQ(wing->rotation, setup + 30.0f);
    EXPECT_FLOAT_EQ(wing->data().rotation, setup);  // the shared data is untouched
    EXPECT_FLOAT_EQ(second->skeleton->findBone("wing")->rotation, setup);
    EXPECT_FALSE(first->rotateSlot("beak", 1.0f));

    // Kept through animations: "soar" keys the wing at 0 degrees from the setup rotation.
    ASSERT_TRUE(first->setAnimation("soar", false, -1.0f));
    ASSERT_TRUE(second->setAnimation("soar", false, -1.0f));
    first->update(0.01f);
    second->update(0.01f);
    // The same pose on both, the turned one 30 degrees further.
    EXPECT_NEAR(first->skeleton->findBone("wing")->rotation - second->skeleton->findBone("wing")->rotation, 30.0f,
                0.01f);
    first->update(0.5f);
    second->update(0.5f);
    EXPECT_NEAR(first->skeleton->findBone("wing")->rotation - second->skeleton->findBone("wing")->rotation, 30.0f,
                0.01f);
    // A skeleton made later from the same data starts from the original setup.
    auto third = loaded();
    EXPECT_FLOAT_EQ(third->skeleton->findBone("wing")->rotation, setup);
}

TEST_F(SpineAnimationTest, AParentSlotHidesTheSlotsOfItsDescendantBones) {
    auto animation = loaded();
    ASSERT_TRUE(animation->setParentSlotVisible("body", true));
    EXPECT_TRUE(animation->isSlotHidden(animation->skeleton->findSlotIndex("body")));
    EXPECT_TRUE(animation->isSlotHidden(animation->skeleton->findSlotIndex("wing")));   // wing bone under body
    EXPECT_FALSE(animation->isSlotHidden(animation->skeleton->findSlotIndex("tail")));  // on the root
    // Only the tail's skinned mesh is drawn.
    animation->update(0.01f);
    animation->fadingIn = false;
    page()->quads.clear();
    page()->triangleLists.clear();
    animation->draw(1.0f);
    EXPECT_TRUE(page()->quads.empty());
    EXPECT_EQ(page()->triangleLists.size(), 1u);
    // Shown again.
    ASSERT_TRUE(animation->setParentSlotVisible("body", false));
    EXPECT_FALSE(animation->isSlotHidden(animation->skeleton->findSlotIndex("wing")));
}

TEST_F(SpineAnimationTest, ARegionDrawsWithItsColourProductAndPageTexels) {
    auto animation = loaded();
    animation->red = 0.5f;
    animation->alpha = 0.8f;
    animation->update(0.01f);
    animation->draw(1.0f);  // fading in: nothing yet but the fade starts from 0
    animation->fadingIn = false;
    page()->quads.clear();
    animation->draw(0.5f);
    ASSERT_EQ(page()->quads.size(), 1u);  // the body region
    const DrawnPage::Quad& quad = page()->quads[0];
    // The body region lies at (0, 0) .. (32, 16) of the 64 x 64 page.
    float minU = 1e9f, maxU = -1e9f, minV = 1e9f, maxV = -1e9f;
    for (int i = 0; i < 8; i += 2) {
        minU = std::min(minU, quad.source[i]);
        maxU = std::max(maxU, quad.source[i]);
        minV = std::min(minV, quad.source[i + 1]);
        maxV = std::max(maxV, quad.source[i + 1]);
    }
    EXPECT_NEAR(minU, 0.0f, 0.01f);
    EXPECT_NEAR(maxU, 32.0f, 0.01f);
    EXPECT_NEAR(minV, 0.0f, 0.01f);
    EXPECT_NEAR(maxV, 16.0f, 0.01f);
    // The corners are the bone's world corners moved by the animation's position.
    float corners[8];
    skeleton::Slot* body = animation->skeleton->findSlot("body");
    static_cast<const skeleton::RegionAttachment*>(body->attachment())
        ->computeWorldVertices(0.0f, 0.0f, body->bone(), corners);
    for (int i = 0; i < 8; i += 2) {
        EXPECT_NEAR(quad.destination[i], corners[i] + 100.0f, 0.01f);
        EXPECT_NEAR(quad.destination[i + 1], corners[i + 1] + 200.0f, 0.01f);
    }
    // Skeleton x slot x attachment x animation colour, and the drawing alpha.
    EXPECT_FLOAT_EQ(quad.colour[0], 0.5f);
    EXPECT_FLOAT_EQ(quad.colour[1], 1.0f);
    EXPECT_FLOAT_EQ(quad.colour[3], 0.8f * 0.5f);
    EXPECT_EQ(page()->lastAlphaMode, 1);  // blend mode 0
    // The element's scale times the base scale, and its turn, apply at the root: scaled by
    // 2 x 1.5 and turned half round, every corner lies three times as far on the other side.
    const DrawnPage::Quad plain = quad;
    animation->scaleX = animation->scaleY = 2.0f;
    animation->baseScale = 1.5f;
    animation->rotation = 180.0f;
    animation->update(0.01f);
    page()->quads.clear();
    animation->draw(0.5f);
    ASSERT_EQ(page()->quads.size(), 1u);
    for (int i = 0; i < 8; i += 2) {
        EXPECT_NEAR(page()->quads[0].destination[i] - 100.0f, -3.0f * (plain.destination[i] - 100.0f), 0.05f) << i;
        EXPECT_NEAR(page()->quads[0].destination[i + 1] - 200.0f, -3.0f * (plain.destination[i + 1] - 200.0f), 0.05f)
            << i;
    }

    // The wing mesh: one vertex per triangle index, coloured by the slot's colour.
    ASSERT_EQ(page()->triangleLists.size() % 2, 0u);
    EXPECT_EQ(page()->triangleLists[0].size(), 6u * 4u);
}

TEST_F(SpineAnimationTest, AnAttachedElementFollowsItsSlotAcrossADrawOrderChange) {
    auto animation = loaded();
    ESceneElement carried;
    animation->attachElement(&carried, "tail");
    ASSERT_EQ(animation->attachedElements.count(), 1);
    // One on the body, which "soar" moves from its setup place: it follows by that move too.
    ESceneElement riding;
    animation->attachElement(&riding, "body");
    ASSERT_TRUE(animation->setAnimation("soar", false, -1.0f));
    // "soar" moves the tail to the front of the draw order at one second.
    for (int tick = 0; tick < 120; ++tick)
        animation->update(0.01f);
    ASSERT_EQ(animation->skeleton->drawOrder()[0]->data().name, "tail");
    animation->update(0.01f);
    const skeleton::Bone& root = animation->skeleton->findSlot("tail")->bone();
    EXPECT_TRUE(carried.forcedPosition);
    EXPECT_NEAR(carried.forcedX, root.worldX + 100.0f + (root.x - root.data().x), 0.01f);
    EXPECT_NEAR(carried.forcedY, root.worldY + 200.0f + (root.y - root.data().y), 0.01f);
    const skeleton::Bone& body = animation->skeleton->findSlot("body")->bone();
    ASSERT_GT(body.x - body.data().x, 1.0f);
    // (The element took its place before the state moved the bone on by this tick's 0.02.)
    EXPECT_NEAR(riding.forcedX, body.worldX + 100.0f + (body.x - body.data().x), 0.03f);
    EXPECT_NEAR(riding.forcedY, body.worldY + 200.0f + (body.y - body.data().y), 0.03f);
    animation->detachElement(&riding);
    animation->detachElement(&carried);
    EXPECT_EQ(animation->attachedElements.count(), 0);
}

// Setting an animation with a mix other than -1 sets the mix from it to itself; -1 leaves it.
TEST_F(SpineAnimationTest, SettingAnAnimationWithAMixMixesItIntoItself) {
    auto animation = loaded();
    const skeleton::Animation* soar = animation->skeletonData->findAnimation("soar");
    ASSERT_NE(soar, nullptr);
    ASSERT_TRUE(animation->setAnimation("soar", true, 0.25f));
    EXPECT_FLOAT_EQ(animation->animationStateData->getMix(soar, soar), 0.25f);
    ASSERT_TRUE(animation->setAnimation("soar", true, -1.0f));
    EXPECT_FLOAT_EQ(animation->animationStateData->getMix(soar, soar), 0.25f);
    EXPECT_FALSE(animation->setAnimation("dive", true, 0.5f));
}

TEST_F(SpineAnimationTest, FadesInOverAboutThirtyFourTicksAfterItCouldNotBeDrawn) {
    auto animation = make();
    ASSERT_TRUE(animation->load());
    animation->draw(1.0f);  // no textures: the next drawing fades in
    EXPECT_TRUE(animation->fadingIn);
    animation->acquireTextures();
    int ticks = 0;
    while (animation->fadingIn && ticks < 100) {
        animation->update(0.01f);
        ++ticks;
    }
    EXPECT_EQ(ticks, 34);
    EXPECT_FLOAT_EQ(animation->fadeProgress, 1.0f);
}

TEST_F(SpineAnimationTest, TheDestructorGivesBackTheResourceAndThePages) {
    VySpineAtlasResource* resource = nullptr;
    {
        auto animation = loaded();
        resource = animation->resource;
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->referenceCount, 1);
        VyTexture* texture = manager->getTexture((folder + "/spine/bird/bird.png").c_str());
        EXPECT_EQ(texture->referenceCount, 1);
    }
    EXPECT_EQ(resource->referenceCount, 0);
    EXPECT_EQ(manager->getTexture((folder + "/spine/bird/bird.png").c_str())->referenceCount, 0);
}

}  // namespace

namespace {

// A skeleton of one bone whose two slots show meshes of the given float counts (one triangle
// each).
std::string meshSkeleton(int smallFloats, int largeFloats) {
    auto mesh = [](int floats) {
        std::string numbers;
        for (int i = 0; i < floats; ++i)
            numbers += (i ? "," : "") + std::to_string(i % 7);
        return std::string(R"({"type": "mesh", "path": "body", "uvs": [)") + numbers + R"(], "vertices": [)" + numbers +
               R"(], "triangles": [0, 1, 2], "hull": 3, "width": 4, "height": 4})";
    };
    return std::string(R"({"bones": [{"name": "root"}], "slots": [)") +
           R"({"name": "small", "bone": "root", "attachment": "small"},)" +
           R"({"name": "large", "bone": "root", "attachment": "large"}],)" +
           R"("skins": {"default": {"small": {"small": )" + mesh(smallFloats) + R"(}, "large": {"large": )" +
           mesh(largeFloats) + R"(}}}, "animations": {"still": {}}})";
}

TEST_F(SpineAnimationTest, MeshesOfAThousandFloatsOrMoreAreSkipped) {
    writeText("spine/bird/bird.json", meshSkeleton(998, 1000));
    auto animation = loaded();
    animation->update(0.01f);
    animation->fadingIn = false;
    page()->triangleLists.clear();
    animation->draw(1.0f);
    ASSERT_EQ(page()->triangleLists.size(), 1u);  // only the small one
    EXPECT_EQ(page()->triangleLists[0].size(), 3u * 4u);
    animation->setSlotVisible("small", false);
    page()->triangleLists.clear();
    animation->draw(1.0f);
    EXPECT_TRUE(page()->triangleLists.empty());
}

// A skeleton of a chain of bones, root > arm > hand > finger, a slot on each (no attachments).
std::string chainSkeleton() {
    return R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}, {"name": "hand", "parent": "arm"},)"
           R"( {"name": "finger", "parent": "hand"}],)"
           R"( "slots": [{"name": "arm", "bone": "arm"}, {"name": "hand", "bone": "hand"},)"
           R"( {"name": "finger", "bone": "finger"}, {"name": "stand", "bone": "root"}],)"
           R"( "skins": {"default": {}}, "animations": {"still": {}}})";
}

TEST_F(SpineAnimationTest, AParentSlotHidesTheSlotsOfEveryBoneBelowItsBone) {
    writeText("spine/bird/bird.json", chainSkeleton());
    auto animation = loaded();
    ASSERT_TRUE(animation->setParentSlotVisible("arm", true));
    for (const char* name : {"arm", "hand", "finger"})
        EXPECT_TRUE(animation->isSlotHidden(animation->skeleton->findSlotIndex(name))) << name;
    EXPECT_FALSE(animation->isSlotHidden(animation->skeleton->findSlotIndex("stand")));
}

// Blend mode 0 draws with alpha, 1 plain, 2 additive; other modes leave the picture's mode.
TEST_F(SpineAnimationTest, BlendModesChooseThePicturesAlphaMode) {
    auto animation = make();
    const struct { int blendMode, alphaMode; } rows[] = {{0, 1}, {1, 0}, {2, 3}, {3, -1}};
    for (const auto& row : rows) {
        DrawnPage picture;
        animation->setBlendMode(row.blendMode);
        animation->applyBlendMode(&picture);
        EXPECT_EQ(picture.lastAlphaMode, row.alphaMode) << row.blendMode;
    }
}

// A skeleton whose one skin is not the default: loading puts it on, so its attachment shows.
TEST_F(SpineAnimationTest, LoadingPutsOnTheFirstSkin) {
    writeText("spine/bird/bird.json",
              R"({"bones": [{"name": "root"}], "slots": [{"name": "stand", "bone": "root", "attachment": "mark"}],)"
              R"( "skins": {"summer": {"stand": {"mark": {"path": "body", "width": 4, "height": 4}}}},)"
              R"( "animations": {"still": {}}})");
    auto animation = loaded();
    ASSERT_NE(animation->skeleton->skin(), nullptr);
    EXPECT_NE(animation->skeleton->findSlot("stand")->attachment(), nullptr);
}

}  // namespace
