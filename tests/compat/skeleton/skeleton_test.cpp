// The skeletal runtime on the hand-written bird fixture (tests/fixtures/skeleton/bird): the
// JSON reader, bone world transforms, world vertices of regions, meshes and skinned meshes,
// every timeline kind, and hostile skeleton files refused with a reason. The expected numbers
// are worked out by hand from the bone and key values of bird.json.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/SkeletonJson.h"

namespace {

using namespace skeleton;

// Reads a three-bone skeleton from disk, poses it and compares the results with numbers worked out
// by hand. The atlas and skeleton data are loaded once and shared by the suite, while each test
// gets a Skeleton of its own over them, so a test that edits the data must put it back. A pose
// flows in one direction: setup values, then an animation's changes to bones and slots, then
// updateWorldTransform for the bone matrices, and last the attachments, which turn those into
// vertices. A second group of tests feeds JSON text straight to the reader and looks at the reason
// it gives for refusing.
const std::string kBird = std::string(VY_FIXTURES_DIR) + "/skeleton/bird/bird";

// The static pointers own the shared data between SetUpTestSuite and TearDownTestSuite. Everything
// a pose changes lives in skeleton_, which is rebuilt for each test.
class SkeletonBirdTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() takes the atlas out of its unique_ptr, so TearDownTestSuite has to delete it.
        // The same goes for data_ below.
        atlas_ = Atlas::readFile(kBird + ".atlas", &error).release();
        ASSERT_NE(atlas_, nullptr) << error;
        SkeletonJson json(*atlas_);
        data_ = json.readSkeletonDataFile(kBird + ".json").release();
        ASSERT_NE(data_, nullptr) << json.error();
    }
    static void TearDownTestSuite() {
        // The data goes first because its attachments point at regions inside the atlas.
        delete data_;
        delete atlas_;
        data_ = nullptr;
        atlas_ = nullptr;
    }
    void SetUp() override {
        // Stops here if the shared load failed, before data_ is dereferenced.
        ASSERT_NE(data_, nullptr);
        skeleton_ = std::make_unique<Skeleton>(*data_);
    }

    // Applies `name` once at `time` from the setup pose (no events) and updates the world.
    void poseAt(const char* name, float time) {
        // Starting from the setup pose makes the result independent of earlier calls, so a test
        // may jump back in time, as from 2 s to 0.5 s.
        skeleton_->setToSetupPose();
        // The same time is passed as the previous and the current one, without looping. The
        // animation's name has to exist, since the lookup result is used directly.
        data_->findAnimation(name)->apply(*skeleton_, time, time, false, nullptr);
        skeleton_->updateWorldTransform();
    }
    // This and slot() dereference the lookup result, so the name must be one from the fixture.
    Bone& bone(const char* name) { return *skeleton_->findBone(name); }
    Slot& slot(const char* name) { return *skeleton_->findSlot(name); }

    static Atlas* atlas_;
    static SkeletonData* data_;
    std::unique_ptr<Skeleton> skeleton_;
};

Atlas* SkeletonBirdTest::atlas_ = nullptr;
SkeletonData* SkeletonBirdTest::data_ = nullptr;

// Compares as many values as are expected, so a buffer may be larger than the result: the skinned
// mesh fills 6 of its 8 floats.
void expectPoints(const float* actual, const std::vector<float>& expected, const char* what) {
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " [" << i << "]";
}

TEST_F(SkeletonBirdTest, ReadsBonesSlotsSkinsEventsAndAnimationsInFileOrder) {
    ASSERT_EQ(data_->bones.size(), 3u);
    EXPECT_EQ(data_->bones[2].name, "wing");
    // The parent is an index into the bone list; 1 is body, the bone with scale x 2.
    EXPECT_EQ(data_->bones[2].parent, 1);
    EXPECT_FLOAT_EQ(data_->bones[1].scaleX, 2);
    ASSERT_EQ(data_->slots.size(), 3u);
    // Colours are read as bytes and divided by 255, so 128 becomes about 0.502.
    EXPECT_NEAR(data_->slots[1].color.g, 128 / 255.0, 1e-6);
    EXPECT_NEAR(data_->slots[1].color.a, 192 / 255.0, 1e-6);
    ASSERT_EQ(data_->skins.size(), 1u);
    EXPECT_EQ(data_->defaultSkin, data_->skins[0].get());
    // A skin looks attachments up by slot index and name; slot 2 is the tail.
    EXPECT_EQ(data_->defaultSkin->getAttachment(2, "fan")->type(), AttachmentType::BoundingBox);
    ASSERT_EQ(data_->events.size(), 1u);
    EXPECT_EQ(data_->events[0].stringValue, "loud");
    // "soar" comes first in the file although "idle" sorts before it.
    ASSERT_EQ(data_->animations.size(), 2u);
    EXPECT_EQ(data_->animations[0]->name(), "soar");
    EXPECT_FLOAT_EQ(data_->animations[0]->duration(), 3);
    EXPECT_FLOAT_EQ(data_->animations[1]->duration(), 1);

    // The setup attachments are shown.
    EXPECT_EQ(slot("body").attachment()->type(), AttachmentType::Region);
    EXPECT_EQ(slot("wing").attachment()->type(), AttachmentType::Mesh);
    EXPECT_EQ(slot("tail").attachment()->type(), AttachmentType::SkinnedMesh);
    EXPECT_EQ(static_cast<const RegionAttachment*>(slot("body").attachment())->region, atlas_->findRegion("body"));
}

// body: (10, 5) from the root, rotated 90 degrees, scale x 2; wing: 4 along body's x axis.
TEST_F(SkeletonBirdTest, WorldTransformsOfAChainWithRotationAndScale) {
    // In the plain case a 90 degree turn with scale x 2 gives the matrix (0, -1, 2, 0). The wing
    // sits at (4, 0) in body space, so its world position is (10 + 0 * 4, 5 + 2 * 4) = (10, 13).
    struct Case {
        const char* what;
        bool flipX, flipY, yDown;
        float bodyX, bodyY, wingX, wingY;
        float m00, m01, m10, m11;  // wing's matrix (the same as body's)
    } cases[] = {
        {"y up", false, false, false, 10, 5, 10, 13, 0, -1, 2, 0},
        {"y down", false, false, true, 10, -5, 10, -13, 0, -1, -2, 0},
        {"flip x", true, false, false, -10, 5, -10, 13, 0, 1, 2, 0},
        {"flip y", false, true, false, 10, -5, 10, -13, 0, -1, -2, 0},
        {"flip y with y down", false, true, true, 10, 5, 10, 13, 0, -1, 2, 0},
    };
    for (const Case& c : cases) {
        // Each case sets all three flags, so nothing carries over from the one before. flipX
        // negates world x and the first matrix row. flipY and yDown each negate world y and the
        // second row, so together they cancel out.
        skeleton_->flipX = c.flipX;
        skeleton_->flipY = c.flipY;
        skeleton_->yDown = c.yDown;
        skeleton_->updateWorldTransform();
        const Bone& body = bone("body");
        const Bone& wing = bone("wing");
        EXPECT_NEAR(body.worldX, c.bodyX, 1e-5) << c.what;
        EXPECT_NEAR(body.worldY, c.bodyY, 1e-5) << c.what;
        EXPECT_NEAR(wing.worldX, c.wingX, 1e-5) << c.what;
        EXPECT_NEAR(wing.worldY, c.wingY, 1e-5) << c.what;
        EXPECT_NEAR(wing.m00, c.m00, 1e-5) << c.what;
        EXPECT_NEAR(wing.m01, c.m01, 1e-5) << c.what;
        EXPECT_NEAR(wing.m10, c.m10, 1e-5) << c.what;
        EXPECT_NEAR(wing.m11, c.m11, 1e-5) << c.what;
        // Rotation and scale are the same in all the cases: the flips show in the matrix and the
        // position only.
        EXPECT_FLOAT_EQ(wing.worldRotation, 90);
        EXPECT_FLOAT_EQ(wing.worldScaleX, 2);
    }
}

TEST_F(SkeletonBirdTest, WorldVerticesOfRegionMeshAndSkinnedMesh) {
    skeleton_->updateWorldTransform();
    float out[8];

    // Region 36x20 whose picture is 32x16, 2 pixels in from the bottom-left: corners at
    // (-16, -8) .. (16, 8) in body space, then (x, y) -> (10 - y, 5 + 2x).
    const auto& region = *static_cast<const RegionAttachment*>(slot("body").attachment());
    // The corners come out as bottom-left, top-left, top-right, bottom-right. The first is (-16,
    // -8), which lands at (10 + 8, 5 - 32) = (18, -27).
    region.computeWorldVertices(skeleton_->x, skeleton_->y, bone("body"), out);
    expectPoints(out, {18, -27, 2, -27, 2, 37, 18, 37}, "region corners");
    expectPoints(region.uvs, {0, 0.25f, 0, 0, 0.5f, 0, 0.5f, 0.25f}, "region uvs");

    // Mesh on wing (origin (10, 13), same matrix): (x, y) -> (10 - y, 13 + 2x). Its region
    // lies on its side at (32, 0) covering 32x16 of the 64x64 page.
    const auto& mesh = *static_cast<const MeshAttachment*>(slot("wing").attachment());
    mesh.computeWorldVertices(slot("wing"), out);
    expectPoints(out, {10, 13, 10, 33, 6, 33, 6, 13}, "mesh vertices");
    expectPoints(mesh.uvs.data(), {1, 0.25f, 1, 0, 0.5f, 0, 0.5f, 0.25f}, "mesh uvs");

    // Skinned: v0 = body (2, 0) -> (10, 9); v1 = half body (0, 0) -> (10, 5) and half wing
    // (0, 2) -> (8, 13), so (9, 9); v2 = root (3, 4).
    const auto& skinned = *static_cast<const SkinnedMeshAttachment*>(slot("tail").attachment());
    skinned.computeWorldVertices(slot("tail"), out);
    expectPoints(out, {10, 9, 9, 9, 3, 4}, "skinned vertices");

    // The skeleton's own position moves everything.
    skeleton_->x = 100;
    skeleton_->y = -50;
    // The world transforms are not updated after the move, so the position must be added while the
    // vertices are computed: (10, 9) becomes (10 + 100, 9 - 50) = (110, -41).
    skinned.computeWorldVertices(slot("tail"), out);
    expectPoints(out, {110, -41, 109, -41, 103, -46}, "moved skinned vertices");
}

// wing rotate keys: 0 at 0 (linear), 40 at 1 (stepped), 60 at 2 (Bezier with x = t, y = t^3),
// 100 at 3.
TEST_F(SkeletonBirdTest, RotateTimelineAtAndBetweenKeysForEachCurve) {
    struct Case {
        float time, rotation;
    } cases[] = {{0, 0}, {0.5f, 20}, {1, 40}, {1.5f, 40}, {1.999f, 40}, {2, 60}, {2.5f, 65}, {3, 100}, {10, 100}};
    // Linear: half way from 0 to 40 is 20. Stepped: 40 holds up to 1.999 and jumps to 60 at 2.
    // Bezier: half way in time gives 0.5^3 = 0.125 of the way, so 60 + 40 * 0.125 = 65. After the
    // last key the value stays at 100.
    for (const Case& c : cases) {
        poseAt("soar", c.time);
        EXPECT_NEAR(bone("wing").rotation, c.rotation, 1e-3) << "at " << c.time;
    }
    // A setup rotation is added: the timeline's values are relative.
    data_->bones[2].rotation = 30;
    // poseAt goes back to the setup pose and so picks up the 30 just set; the timeline adds 20 to
    // it.
    poseAt("soar", 0.5f);
    // Put back because the other tests share data_. The bone already holds its computed rotation,
    // so the check below still sees 50.
    data_->bones[2].rotation = 0;
    EXPECT_NEAR(bone("wing").rotation, 50, 1e-3);
}

TEST_F(SkeletonBirdTest, TranslateColorDrawOrderAttachmentAndDeformTimelines) {
    poseAt("soar", 1.5f);
    // translate (0, 0) -> (6, -3) over 3 s, added to the setup (10, 5).
    EXPECT_NEAR(bone("body").x, 13, 1e-5);
    // 1.5 s is half of the 3 s, so the offset is (3, -1.5).
    EXPECT_NEAR(bone("body").y, 3.5, 1e-5);
    // color ffffffff -> ff000080 over 2 s.
    const Color& color = slot("body").color;
    EXPECT_NEAR(color.r, 1, 1e-5);
    EXPECT_NEAR(color.g, 0.25, 1e-5);
    EXPECT_NEAR(color.b, 0.25, 1e-5);
    EXPECT_NEAR(color.a, 1 - (1 - 128 / 255.0) * 0.75, 1e-5);
    // From 1 s the tail is drawn first; the others keep their order.
    const auto& order = skeleton_->drawOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->data().name, "tail");
    EXPECT_EQ(order[1]->data().name, "body");
    EXPECT_EQ(order[2]->data().name, "wing");
    EXPECT_NE(slot("tail").attachment(), nullptr);

    // At 2 s the slot shows nothing, although it still did at 1.5 s.
    poseAt("soar", 2);
    EXPECT_EQ(slot("tail").attachment(), nullptr);
    poseAt("soar", 0.5f);
    // Before the key at 1 s the setup order applies again, since poseAt reset it.
    EXPECT_EQ(skeleton_->drawOrder()[0]->data().name, "body");

    // Deform: vertex 1 moves from x 10 to 12 over the first second; at 0.5 it is at 11.
    const std::vector<float>& deformed = slot("wing").attachmentVertices;
    ASSERT_EQ(deformed.size(), 8u);
    // The vertices are stored as x, y pairs, so index 2 is the x of vertex 1 and index 4 the x of
    // vertex 2, which does not move.
    EXPECT_NEAR(deformed[2], 11, 1e-5);
    EXPECT_NEAR(deformed[4], 10, 1e-5);
    // Resets the bones but not the slots, so the deform survives while the bone matrices go back
    // to those of the vertex test. Vertex 1 at (11, 0) then lands at (10, 13 + 2 * 11) = (10, 35).
    skeleton_->setBonesToSetupPose();
    skeleton_->updateWorldTransform();
    float out[8];
    static_cast<const MeshAttachment*>(slot("wing").attachment())->computeWorldVertices(slot("wing"), out);
    expectPoints(out, {10, 13, 10, 35, 6, 33, 6, 13}, "deformed mesh");
    // Setting another attachment drops the deform.
    slot("wing").setAttachment(slot("wing").attachment());
    // The attachment set above is the one already shown, so even setting the same one again clears
    // the deform.
    EXPECT_TRUE(slot("wing").attachmentVertices.empty());
}

TEST_F(SkeletonBirdTest, SkinAndAttachmentChanges) {
    EXPECT_TRUE(skeleton_->setSkin("default"));
    // Unknown skins, slots and attachments are reported by a false return.
    EXPECT_FALSE(skeleton_->setSkin("winter"));
    EXPECT_TRUE(skeleton_->setAttachment("tail", "fan"));
    EXPECT_EQ(slot("tail").attachment()->type(), AttachmentType::BoundingBox);
    EXPECT_FALSE(skeleton_->setAttachment("tail", "nothing"));
    EXPECT_FALSE(skeleton_->setAttachment("nothing", "fan"));
    EXPECT_TRUE(skeleton_->setAttachment("tail", ""));
    EXPECT_EQ(slot("tail").attachment(), nullptr);
    // Brings back the attachment named in the setup pose, after the slot had been emptied.
    skeleton_->setSlotsToSetupPose();
    EXPECT_EQ(slot("tail").attachment()->name(), "tail");
}

TEST(SkeletonJsonTest, HostileFilesAreRefusedWithAReason) {
    std::string error;
    // Holds a single region, "r", which the mesh cases name as their path so that they get past
    // the region lookup.
    auto atlas = Atlas::parse("page.png\nsize: 8, 8\nr\n  xy: 0, 0\n  size: 4, 4\n", "", &error);
    ASSERT_NE(atlas, nullptr) << error;
    // Fragments without outer braces; each case wraps them and adds its own faulty part.
    const std::string bone = R"("bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}])";
    // Three vertices, so six numbers. The deform case writes three numbers from offset 4, which
    // reaches 7 and does not fit.
    const std::string mesh = R"("skins": {"default": {"s": {"m": {"type": "mesh", "path": "r",
        "uvs": [0, 0, 1, 0, 0, 1], "vertices": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}}}})";
    // The reason is a part of the message, not all of it. A skinned vertex lists its bone count,
    // then bone index, x, y and weight for each: [1, 5, 0, 0, 1] names bone 5 where only bone 0
    // exists, and [3, 0, 0, 0, 1] promises three bones but describes one. 1e30 parses as a number
    // and is then out of range, while 1e999 already fails in the parser. With one slot, a draw
    // order offset of 1 has nowhere to go.
    struct Case {
        std::string json, reason;
    } cases[] = {
        {"{", "parse error"},
        {"[]", "the skeleton file is not an object"},
        {std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
        {R"({"bones": {"name": "a"}})", "'bones' is not a list"},
        {R"({"bones": [{"name": "a", "parent": "x"}]})", "Parent bone not found: x"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "Slot bone not found: b"},
        {R"({"bones": [{"name": "a", "x": "ten"}]})", "'x' is not a number"},
        {R"({"bones": [{"name": "a", "x": 1e30}]})", "'x' is out of range"},
        {R"({"bones": [{"name": "a", "x": 1e999}]})", "number overflow"},
        {"{" + bone + R"(, "skins": {"default": {"s": {"nope": {}}}}})", "Region not found in atlas: nope"},
        {"{" + bone + R"(, "skins": {"default": {"s": {"p": {"type": "path"}}}}})", "Unknown attachment type: path"},
        {"{" + bone + R"(, "skins": {"default": {"s": {"m": {"type": "mesh", "path": "r",
            "uvs": [0, 0, 1, 0], "vertices": [0, 0, 1, 0], "triangles": [0, 1, 2]}}}}})",
         "a triangle names a vertex the mesh does not have"},
        {"{" + bone + R"(, "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "path": "r",
            "uvs": [0, 0], "vertices": [1, 5, 0, 0, 1], "triangles": []}}}}})",
         "names a bone the skeleton does not have"},
        {"{" + bone + R"(, "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "path": "r",
            "uvs": [0, 0], "vertices": [3, 0, 0, 0, 1], "triangles": []}}}}})",
         "has a bad vertex list"},
        {"{" + bone + R"(, "animations": {"a": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
         "keys out of order"},
        {"{" + bone + R"(, "animations": {"a": {"bones": {"a": {"shear": []}}}}})",
         "Invalid timeline type for a bone: shear"},
        {"{" + bone + R"(, "animations": {"a": {"bones": {"a": {"rotate": [{"curve": [0.5]}]}}}}})",
         "a Bezier curve needs four numbers"},
        {"{" + bone + R"(, "animations": {"a": {"events": [{"name": "boom"}]}}})", "Event not found: boom"},
        {"{" + bone + R"(, "animations": {"a": {"drawOrder": [{"offsets": [{"slot": "s", "offset": 1}]}]}}})",
         "moves a slot out of place"},
        {"{" + bone + "," + mesh + R"(, "animations": {"a": {"ffd": {"default": {"s": {"m": [
            {"offset": 4, "vertices": [1, 2, 3]}]}}}}}})",
         "does not fit the mesh"},
        {"{" + bone + "," + mesh + R"(, "animations": {"a": {"ffd": {"other": {}}}}})", "Skin not found: other"},
    };
    for (const Case& c : cases) {
        // A new reader for each case, so the error cannot be one left from the case before.
        SkeletonJson json(*atlas);
        EXPECT_EQ(json.readSkeletonData(c.json), nullptr) << c.json;
        EXPECT_NE(json.error().find(c.reason), std::string::npos) << c.json << "\n  gave: " << json.error();
    }
    // The two bases are readable on their own.
    SkeletonJson json(*atlas);
    // Shows that the refusals above come from the parts added to the fragments and not from the
    // fragments themselves.
    EXPECT_NE(json.readSkeletonData("{" + bone + "," + mesh + "}"), nullptr) << json.error();
}

TEST(SkeletonJsonTest, UnreadableFileAndScale) {
    std::string error;
    // A page without regions is enough here, since neither skeleton below has attachments.
    auto atlas = Atlas::parse("page.png\nsize: 8, 8\n", "", &error);
    ASSERT_NE(atlas, nullptr) << error;
    SkeletonJson json(*atlas);
    EXPECT_EQ(json.readSkeletonDataFile("no/such/file.json"), nullptr);
    EXPECT_EQ(json.error(), "Unable to read skeleton file: no/such/file.json");

    // Set after the failed read and before the next one, so the same reader goes on to halve
    // positions and lengths: 8 becomes 4, -4 becomes -2 and 6 becomes 3.
    json.scale = 0.5f;
    auto data = json.readSkeletonData(R"({"bones": [{"name": "a", "x": 8, "y": -4, "length": 6, "rotation": 30}],
        "animations": {"m": {"bones": {"a": {"translate": [{"x": 2}]}}}}})");
    ASSERT_NE(data, nullptr) << json.error();
    EXPECT_FLOAT_EQ(data->bones[0].x, 4);
    EXPECT_FLOAT_EQ(data->bones[0].y, -2);
    EXPECT_FLOAT_EQ(data->bones[0].length, 3);
    EXPECT_FLOAT_EQ(data->bones[0].rotation, 30);  // angles are not scaled
    Skeleton instance(*data);
    // Translate keys are scaled too: the key's 2 becomes 1 and is added to the setup x of 4,
    // giving 5. This is the bone's local x, so no world update is needed.
    data->animations[0]->apply(instance, 0, 0, false, nullptr);
    EXPECT_FLOAT_EQ(instance.bones()[0].x, 5);
}

}  // namespace
