// The skeletal runtime's JSON skeleton reader. What it accepts is used the way the program
// uses it: a skeleton instance is made, every skin set and every attachment placed in the
// world, and every animation played (looping and not, mixed into the next) for a few ticks.
// Then the file goes the whole way an element's skeleton goes: loaded by name with its atlas
// through the resource manager into the element's animation object, every skin and animation
// asked for by name as scripts ask, a slot turned and one hidden, a hundred ticks updated and
// every tenth drawn onto recording pictures.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compat/skeleton/AnimationState.h"
#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/SkeletonJson.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/core/base/VyStringTable.h"

namespace {

using namespace skeleton;

const Atlas& fuzzAtlas() {
    static const std::unique_ptr<Atlas> atlas = [] {
        std::string error;
        auto parsed = Atlas::parse(
            "page.png\nsize: 64, 64\n"
            "r\n  xy: 0, 0\n  size: 8, 8\n"
            "body\n  xy: 0, 8\n  size: 32, 16\n  orig: 36, 20\n  offset: 2, 2\n"
            "wing\n  rotate: true\n  xy: 32, 0\n  size: 16, 32\n",
            "", &error);
        if (!parsed)
            std::abort();
        return parsed;
    }();
    return *atlas;
}

std::vector<float> gOut;

// Every triangle corner has texture coordinates (the drawing code reads them by index).
template <typename Mesh>
void checkTriangles(const Mesh& mesh) {
    for (unsigned short index : mesh.triangles)
        if (static_cast<std::size_t>(index) * 2 + 1 >= mesh.uvs.size())
            std::abort();
}

void placeAttachment(const Skeleton& skeleton, const Slot& slot, const Attachment& attachment) {
    switch (attachment.type()) {
    case AttachmentType::Region:
        gOut.resize(8);
        static_cast<const RegionAttachment&>(attachment)
            .computeWorldVertices(skeleton.x, skeleton.y, slot.bone(), gOut.data());
        break;
    case AttachmentType::BoundingBox: {
        const auto& box = static_cast<const BoundingBoxAttachment&>(attachment);
        gOut.resize(box.vertices.size());
        box.computeWorldVertices(skeleton.x, skeleton.y, slot.bone(), gOut.data());
        break;
    }
    case AttachmentType::Mesh: {
        const auto& mesh = static_cast<const MeshAttachment&>(attachment);
        gOut.resize(mesh.vertices.size());
        mesh.computeWorldVertices(slot, gOut.data());
        checkTriangles(mesh);
        break;
    }
    case AttachmentType::SkinnedMesh: {
        const auto& mesh = static_cast<const SkinnedMeshAttachment&>(attachment);
        gOut.resize(mesh.regionUVs.size());
        mesh.computeWorldVertices(slot, gOut.data());
        checkTriangles(mesh);
        break;
    }
    }
}

void placeAll(Skeleton& skeleton) {
    skeleton.updateWorldTransform();
    for (const Slot* slot : skeleton.drawOrder())
        if (slot->attachment())
            placeAttachment(skeleton, *slot, *slot->attachment());
}

const char ATLAS[] =
    "page.png\nsize: 64, 64\n"
    "r\n  xy: 0, 0\n  size: 8, 8\n"
    "body\n  xy: 0, 8\n  size: 32, 16\n  orig: 36, 20\n  offset: 2, 2\n"
    "wing\n  rotate: true\n  xy: 32, 0\n  size: 16, 32\n";

void useAsAnElementDoes(const std::uint8_t* data, size_t size, const SkeletonData& read) {
    static bool started = [] {
        setStateFolder(fuzzScratchFolder().c_str());
        createFallbackArchive();
        startFuzzDrawing();
        writeFuzzScratch("page.png", reinterpret_cast<const std::uint8_t*>("x"), 1);
        writeFuzzScratch("s.atlas", reinterpret_cast<const std::uint8_t*>(ATLAS), sizeof ATLAS - 1);
        return true;
    }();
    (void)started;
    const std::string jsonPath = writeFuzzScratch("s.json", data, size);
    const std::string atlasPath = fuzzScratchFolder() + "/s.atlas";
    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        FuzzEngine drawing;
        SpineAnimation animation(atlasPath.c_str(), jsonPath.c_str(), "fuzz");
        if (animation.load()) {
            animation.acquireTextures();
            for (const auto& skin : read.skins)
                animation.setSkin(skin->name().c_str());
            if (!read.slots.empty()) {
                animation.rotateSlot(read.slots.front().name.c_str(), 45.0f);
                animation.setSlotVisible(read.slots.back().name.c_str(), false);
            }
            bool loop = true;
            for (int tick = 0; tick < 100; tick++) {
                if (tick % 20 == 0 && !read.animations.empty()) {
                    const auto& chosen = read.animations[std::size_t(tick / 20) % read.animations.size()];
                    animation.setAnimation(chosen->name().c_str(), loop, 0.05f);
                    loop = !loop;
                }
                animation.update(0.01f);
                if (tick % 10 == 0)
                    animation.draw(1.0f);
            }
            animation.releaseTextures();
        }
    }
    setStringTable(previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    SkeletonJson json(fuzzAtlas());
    auto skeletonData = json.readSkeletonData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!skeletonData) {
        if (json.error().empty())
            std::abort();  // every refusal says why
        return 0;
    }
    Skeleton skeleton(*skeletonData);
    skeleton.yDown = size % 2 == 0;
    skeleton.flipX = size % 3 == 0;
    for (const auto& skin : skeletonData->skins) {
        skeleton.setSkin(skin.get());
        skeleton.setSlotsToSetupPose();
        skeleton.updateWorldTransform();
        for (const auto& [slotIndex, attachment] : skin->entries())
            placeAttachment(skeleton, skeleton.slots()[static_cast<std::size_t>(slotIndex)], *attachment);
    }
    AnimationStateData mixes(*skeletonData);
    mixes.defaultMix = 0.05f;
    AnimationState state(mixes);
    int callbacks = 0;
    state.listener = [&](AnimationState&, int, EventType type, const Event* event, int) {
        if (type == EventType::Event && (!event || !event->data))
            std::abort();
        ++callbacks;
    };
    const float deltas[] = {0, 0.01f, 0.5f, 0, 3.0f, 0.01f};
    bool loop = false;
    for (const auto& animation : skeletonData->animations) {
        state.setAnimation(0, animation.get(), loop);
        loop = !loop;
        for (float delta : deltas) {
            state.update(delta);
            state.apply(skeleton);
            placeAll(skeleton);
        }
    }
    state.clearTracks();
    useAsAnElementDoes(data, size, *skeletonData);
    return 0;
}
