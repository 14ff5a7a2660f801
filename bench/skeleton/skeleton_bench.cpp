// The skeletal runtime's per-tick cost: 100 instances of a 30-bone skeleton with meshes, each
// tick updating and applying every instance's animation state, computing the world transforms
// and the world vertices of every visible attachment. Goal: under 1 ms per tick on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "compat/skeleton/AnimationState.h"
#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/SkeletonJson.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyMaskMapper.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyTexture.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/ScratchFolder.h"

#include <fstream>

// GCC 12 reports a false -Wrestrict inside std::string's operator+ at -O2 (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

using namespace skeleton;

// makeSkeletonJson fixes its attachment kinds by bone index: below 20 a region, 20 to 24 a plain
// mesh, from 25 a skinned mesh. Changing this number therefore changes the number of skinned
// meshes first, and the labels of the benchmarks, which spell the counts out, have to follow.
constexpr int kBones = 30;
constexpr int kInstances = 100;
constexpr int kMaskedEvery = 5;    // every fifth element path instance draws through a mask: 20
// The grid is also written into makeSkeletonJson as columns of v % 4, rows of v / 4 and 3 x 3
// cells, so this value can't change alone.
constexpr int kMeshVertices = 16;  // per mesh: a 4 x 4 grid

// std::to_string writes a float with six decimals and no exponent, so 1/3 becomes 0.333333, which
// JSON reads as a plain number.
std::string number(float value) {
    return std::to_string(value);
}

// A tree of 30 bones (each bone's parent is the one at half its index), one slot per bone:
// 20 regions, 5 meshes and 5 skinned meshes (each vertex on its bone and its parent).
// Two animations: "walk" keys every bone's rotation (Bezier), translation and scale and
// deforms the plain meshes; "wave" rotates every bone stepped. They mix over 0.2 s.
std::string makeSkeletonJson() {
    // One pass over the bones fills all six fragments, and the return statement nests them. They
    // refer to each other by name only: bone "b7" carries slot "s7", which shows attachment "a7".
    std::string bones, slots, skin, walk, wave, deform;
    for (int i = 0; i < kBones; ++i) {
        const std::string name = "b" + std::to_string(i);
        bones += (i ? "," : "") + std::string("{\"name\":\"") + name + "\"";
        // Bone 0 is the root and gets no parent. For the others (i - 1) / 2 is always a lower
        // index, so a parent is listed before its children: bones 1 and 2 hang on 0, bone 29 on
        // 14.
        if (i)
            bones += ",\"parent\":\"b" + std::to_string((i - 1) / 2) +
                     "\",\"x\":12,\"y\":3,\"rotation\":" + number(static_cast<float>(i * 7 % 40)) + ",\"length\":12";
        bones += "}";
        slots += (i ? "," : "") + std::string("{\"name\":\"s") + std::to_string(i) + "\",\"bone\":\"" + name +
                 "\",\"attachment\":\"a" + std::to_string(i) + "\"}";
        std::string attachment;
        if (i < 20) {
            attachment = "{\"path\":\"r\",\"width\":20,\"height\":10,\"rotation\":15}";
        } else {
            std::string uvs, vertices, triangles;
            for (int v = 0; v < kMeshVertices; ++v) {
                // v % 4 is the column and the integer division v / 4 the row, each scaled to 0..1.
                // Vertex 6 is column 2, row 1, so u is 0.667 and w 0.333.
                const float u = static_cast<float>(v % 4) / 3, w = static_cast<float>(v / 4) / 3;
                uvs += (v ? "," : "") + number(u) + "," + number(w);
                // A plain mesh lists x and y per vertex. A skinned one lists the number of bones,
                // then bone index, x, y and weight for each: vertex 0 of bone 25 reads 2, 25, 0,
                // 0, 0.7, 12, 0, 12, 0.3. The two weights must add up to 1.
                if (i < 25)
                    vertices += (v ? "," : "") + number(u * 20) + "," + number(w * 10);
                else
                    vertices += std::string(v ? "," : "") + "2," + std::to_string(i) + "," + number(u * 20) + "," +
                                number(w * 10) + ",0.7," + std::to_string((i - 1) / 2) + "," + number(u * 20) + "," +
                                number(w * 10 + 12) + ",0.3";
            }
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) {
                    // The cell's first corner. Each cell gives two triangles that share a
                    // diagonal: row 1, column 2 has a = 6 and gives 6, 7, 10 and 7, 11, 10. The
                    // nine cells make 18 triangles, 54 indices.
                    const int a = row * 4 + col;
                    triangles += (triangles.empty() ? "" : ",") + std::to_string(a) + "," + std::to_string(a + 1) +
                                 "," + std::to_string(a + 4) + "," + std::to_string(a + 1) + "," +
                                 std::to_string(a + 5) + "," + std::to_string(a + 4);
                }
            attachment = std::string("{\"type\":\"") + (i < 25 ? "mesh" : "skinnedmesh") +
                         "\",\"path\":\"r\",\"uvs\":[" + uvs + "],\"vertices\":[" + vertices + "],\"triangles\":[" +
                         triangles + "]}";
            if (i < 25) {
                std::string offsets;
                // Two offsets per vertex, 32 in all, cycling through 0, 1, 2 so that the vertices
                // move by different amounts.
                for (int v = 0; v < kMeshVertices * 2; ++v)
                    offsets += (v ? "," : "") + number(static_cast<float>(v % 3));
                // The comma depends on deform being empty, not on i, because the first mesh comes
                // at i = 20. Only the key at 0.5 s carries offsets.
                deform += std::string(deform.empty() ? "" : ",") + "\"s" + std::to_string(i) + "\":{\"a" +
                          std::to_string(i) + "\":[{\"time\":0},{\"time\":0.5,\"vertices\":[" + offsets +
                          "],\"curve\":[0.25,0,0.75,1]},{\"time\":1}]}";
            }
        }
        // The attachment's key must be the name its slot gives in "attachment", or the slot would
        // have nothing to show.
        skin += (i ? "," : "") + std::string("\"s") + std::to_string(i) + "\":{\"a" + std::to_string(i) +
                "\":" + attachment + "}";
        // The keys at 0 and 1 s hold the same values, so the looped animation doesn't jump where
        // it starts again.
        walk += (i ? "," : "") + std::string("\"") + name +
                "\":{\"rotate\":[{\"time\":0,\"angle\":0,\"curve\":[0.25,0,0.75,1]},{\"time\":0.5,\"angle\":30,"
                "\"curve\":[0.25,0,0.75,1]},{\"time\":1,\"angle\":0}],"
                "\"translate\":[{\"time\":0,\"x\":0,\"y\":0},{\"time\":0.5,\"x\":3,\"y\":-2},{\"time\":1,\"x\":0,"
                "\"y\":0}],\"scale\":[{\"time\":0,\"x\":1,\"y\":1},{\"time\":0.5,\"x\":1.1,\"y\":0.9},{\"time\":1,"
                "\"x\":1,\"y\":1}]}";
        // This one lasts 0.8 s against the 1 s of "walk", and also ends on the angle it begins
        // with.
        wave += (i ? "," : "") + std::string("\"") + name +
                "\":{\"rotate\":[{\"time\":0,\"angle\":-10,\"curve\":\"stepped\"},{\"time\":0.4,\"angle\":10},"
                "{\"time\":0.8,\"angle\":-10}]}";
    }
    return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"skins\":{\"default\":{" + skin +
           "}},\"animations\":{\"walk\":{\"bones\":{" + walk + "},\"ffd\":{\"default\":{" + deform +
           "}}},\"wave\":{\"bones\":{" + wave + "}}}}";
}

// A skeleton and the state that poses it. Both are built from data and mixes that the benchmarks
// declare before their vector of instances, so these outlive every instance.
struct Instance {
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationState> state;
};

// Computes the world vertices of each attachment in draw order and keeps none of them: every
// attachment writes from the start of the same buffer, over the one before. The caller must size
// it for the largest, here 32 floats for a mesh; a region needs 8.
void placeAttachments(const Skeleton& skeleton, std::vector<float>& out) {
    float* o = out.data();
    for (const Slot* slot : skeleton.drawOrder()) {
        const Attachment* attachment = slot->attachment();
        if (!attachment)
            continue;
        // The type tag decides the cast, so a new attachment type needs its own case here. A
        // bounding box has nothing to draw and writes nothing.
        switch (attachment->type()) {
        case AttachmentType::Region:
            static_cast<const RegionAttachment*>(attachment)
                ->computeWorldVertices(skeleton.x, skeleton.y, slot->bone(), o);
            break;
        case AttachmentType::Mesh:
            static_cast<const MeshAttachment*>(attachment)->computeWorldVertices(*slot, o);
            break;
        case AttachmentType::SkinnedMesh:
            static_cast<const SkinnedMeshAttachment*>(attachment)->computeWorldVertices(*slot, o);
            break;
        case AttachmentType::BoundingBox: break;
        }
    }
}

void BM_SkeletonTick100Instances(benchmark::State& bench) {
    std::string error;
    // The region's name "r" is the "path" of every attachment in the generated skeleton; the two
    // must stay equal.
    auto atlas = Atlas::parse("page.png\nsize: 64, 64\nr\n  xy: 0, 0\n  size: 20, 10\n", "", &error);
    SkeletonJson json(*atlas);
    auto data = json.readSkeletonData(makeSkeletonJson());
    // The check has to come before the data is dereferenced below. Returning before the timing
    // loop leaves the benchmark reported as skipped, with the reader's message.
    if (!data) {
        bench.SkipWithError(json.error().c_str());
        return;
    }
    // A mix is set for each direction, since the instances switch both from "walk" to "wave" and
    // back.
    AnimationStateData mixes(*data);
    mixes.setMix("walk", "wave", 0.2f);
    mixes.setMix("wave", "walk", 0.2f);
    std::vector<Instance> instances(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        Instance& instance = instances[static_cast<std::size_t>(i)];
        instance.skeleton = std::make_unique<Skeleton>(*data);
        instance.skeleton->yDown = true;
        instance.state = std::make_unique<AnimationState>(mixes);
        instance.state->setAnimation(0, "walk", true);
        // Spread the instances over the cycle.
        instance.state->update(0.01f * static_cast<float>(i));
    }
    // 16 x 2 + 8 = 40 floats, enough for a mesh (32) or a region (8), as each attachment starts
    // again at the front.
    std::vector<float> out(kMeshVertices * 2 + 8);
    int tick = 0;
    for (auto _ : bench) {
        ++tick;
        for (std::size_t i = 0; i < instances.size(); ++i) {
            Instance& instance = instances[i];
            // Every two seconds a tenth of the instances switch animation (mixing).
            if ((tick + static_cast<int>(i) * 20) % 200 == 0)
                instance.state->setAnimation(
                    0, instance.state->getCurrent(0)->animation->name() == "walk" ? "wave" : "walk", true);
            // The order matters: the state advances its time, apply poses the bones,
            // updateWorldTransform carries the pose down the tree, and only then can the vertices
            // be computed from this tick's pose.
            instance.skeleton->update(0.01f);
            instance.state->update(0.01f);
            instance.state->apply(*instance.skeleton);
            instance.skeleton->updateWorldTransform();
            placeAttachments(*instance.skeleton, out);
        }
        // Nothing reads the buffer, so these two calls keep the compiler from dropping the work
        // that fills it.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.SetLabel("100 instances x 30 bones (20 regions, 5 meshes, 5 skinned meshes of 16 vertices)");
}
BENCHMARK(BM_SkeletonTick100Instances)->Unit(benchmark::kMicrosecond);

// The same skeleton through the element path and straight, side by side: 100 instances
// ticked and drawn each iteration, 20 of the element path's through a mask (and, for
// comparison, none). The page picture records nothing (its draws are empty), so the figures
// are the CPU cost of preparing what a device would get. Goal: the element path with 20 masked
// within 1.2 times the direct path's CPU time.
struct SkeletonFiles {
    // Sets up process-wide state for the element path: string table, archives, state folder,
    // picture factory and engine. The string table goes in first and is taken out last, so
    // everything between runs with this one.
    SkeletonFiles() {
        previous = setStringTable(&table);
        removeResourceArchives();
        createFallbackArchive();
        folder = scratch.path();
        setStateFolder(folder.c_str());
        std::ofstream(folder + "/b.atlas") << "b.png\nsize: 64, 64\nr\n  xy: 0, 0\n  size: 20, 10\n";
        std::ofstream(folder + "/b.json") << makeSkeletonJson();
        // The content is no image. The factory set on the next line supplies RecordingGraphic
        // objects as the pictures.
        std::ofstream(folder + "/b.png") << "x";
        setTexturePictureFactory([]() -> KGraphic* { return new fixtures::RecordingGraphic; });
        engine = std::make_unique<VyEngine>();
        // Has to be set before the manager is constructed from these settings; no window is opened
        // here.
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        engine->resourceManager = manager.get();
        buildSinCosTables();
    }
    ~SkeletonFiles() {
        // Cleared first, so the engine never points at a destroyed manager.
        engine->resourceManager = nullptr;
        manager.reset();
        engine.reset();
        setTexturePictureFactory(nullptr);
        removeResourceArchives();
        setStateFolder("");
        // The earlier table must be back before the member table is destroyed, which happens right
        // after this body; otherwise the global setting would point at a dead object.
        setStringTable(previous);
    }
    VyStringTable table;
    VyStringTable* previous = nullptr;
    ScratchFolder scratch;
    std::string folder;
    std::unique_ptr<VyEngine> engine;
    VyResourceSettings settings;
    std::unique_ptr<VyResourceManager> manager;
};

void BM_SkeletonElementPath(benchmark::State& bench) {
    // The number of masked instances, from Arg. Above zero it must not exceed kInstances, or the
    // division in the loop gives 0 and the remainder by it is undefined.
    const int masked = static_cast<int>(bench.range(0));
    // Declared first so that it is destroyed last, after the animations and the mask, on the early
    // return too.
    SkeletonFiles files;
    const std::string atlas = files.folder + "/b.atlas", json = files.folder + "/b.json";
    std::vector<std::unique_ptr<SpineAnimation>> animations;
    for (int i = 0; i < kInstances; ++i) {
        auto animation = std::make_unique<SpineAnimation>(atlas.c_str(), json.c_str(), "bench");
        if (!animation->load()) {
            bench.SkipWithError("the skeleton did not load");
            return;
        }
        animation->acquireTextures();
        animation->setMixByName("walk", "wave", 0.2f);
        animation->setMixByName("wave", "walk", 0.2f);
        animation->setAnimation("walk", true, -1.0f);
        // The instances stand in a row 8 apart, from x = 0 to 792.
        animation->x = static_cast<float>(i * 8);
        animation->y = 300.0f;
        animation->update(0.01f * static_cast<float>(i));
        animation->fadingIn = false;
        animations.push_back(std::move(animation));
    }
    // The mask the masked instances draw through, as an element's mask group gives it: a picture
    // element over the middle of the row.
    VySceneImage maskPicture;
    maskPicture.setTexture((files.folder + "/b.png").c_str());
    maskPicture.acquireTextures();
    ESceneElement mask;
    // The element gets the address of a local, which is declared before it and so outlives it.
    mask.picture = &maskPicture;
    mask.baseWidth = 400.0f;
    mask.baseHeight = 200.0f;
    mask.xValue.setNumber(400.0f);
    mask.yValue.setNumber(300.0f);
    mask.angleValue.setNumber(10.0f);
    // Follows the setters, so that the transform is computed from the values just given.
    mask.updateTransform();
    VyMaskMapper& mapper = VyMaskMapper::instance();
    int tick = 0;
    for (auto _ : bench) {
        ++tick;
        for (std::size_t i = 0; i < animations.size(); ++i) {
            SpineAnimation& animation = *animations[i];
            // Each instance switches once in 200 ticks. The shift of 20 per index makes ten
            // instances switch together on every twentieth tick: at tick 20 those with index 9,
            // 19, up to 99.
            if ((tick + static_cast<int>(i) * 20) % 200 == 0)
                animation.setAnimation(animation.currentAnimation->name() == "walk" ? "wave" : "walk", true, -1.0f);
            animation.update(0.01f);
            // As the element draws it: the mask taken for each masked drawing.
            if (masked > 0 && i % (kInstances / masked) == 0) {
                // With 20 masked the step is 100 / 20 = 5, so instances 0, 5, up to 95 come here.
                // The test for masked > 0 stands first because the division would otherwise be by
                // zero.
                mapper.setMask(&mask);
                animation.maskMapper = &mapper;
            }
            animation.draw(1.0f);
            // Cleared after every draw, so a mask applies to one drawing only and the shared
            // mapper can be set anew for the next.
            animation.maskMapper = nullptr;
        }
        benchmark::ClobberMemory();
    }
    // The mapper is a shared instance that outlives this function, while the mask given to it is a
    // local.
    mapper.reset();
    maskPicture.releaseTextures();
    bench.SetLabel("100 elements' skeletons (" + std::to_string(masked) +
                   " masked): update, attachments, colours, regions and meshes");
}
// The goal's figure is the one with 20 masked; the one without shows what the masks cost.
BENCHMARK(BM_SkeletonElementPath)->Arg(20)->Arg(0)->Unit(benchmark::kMicrosecond);

// The runtime's own update, apply and world vertices, with the same triangles sent straight to
// drawTriangles and the regions to blitArbitraryQuad.
void BM_SkeletonDirectPath(benchmark::State& bench) {
    SkeletonFiles files;
    fixtures::RecordingGraphic picture;
    std::string error;
    auto atlas = Atlas::parse("page.png\nsize: 64, 64\nr\n  xy: 0, 0\n  size: 20, 10\n", "", &error);
    SkeletonJson json(*atlas);
    auto data = json.readSkeletonData(makeSkeletonJson());
    if (!data) {
        bench.SkipWithError(json.error().c_str());
        return;
    }
    AnimationStateData mixes(*data);
    mixes.setMix("walk", "wave", 0.2f);
    mixes.setMix("wave", "walk", 0.2f);
    std::vector<Instance> instances(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        Instance& instance = instances[static_cast<std::size_t>(i)];
        instance.skeleton = std::make_unique<Skeleton>(*data);
        instance.skeleton->yDown = true;
        instance.state = std::make_unique<AnimationState>(mixes);
        instance.state->setAnimation(0, "walk", true);
        // Instance 99 starts 0.99 s in, just inside the one-second "walk".
        instance.state->update(0.01f * static_cast<float>(i));
    }
    std::vector<float> world(kMeshVertices * 2 + 8);
    // Kept outside the loop so that its capacity is reused: once it has held a mesh's 216 floats,
    // resizing no longer allocates.
    std::vector<float> vertices;
    int tick = 0;
    for (auto _ : bench) {
        ++tick;
        for (std::size_t i = 0; i < instances.size(); ++i) {
            Instance& instance = instances[i];
            if ((tick + static_cast<int>(i) * 20) % 200 == 0)
                instance.state->setAnimation(
                    0, instance.state->getCurrent(0)->animation->name() == "walk" ? "wave" : "walk", true);
            instance.skeleton->update(0.01f);
            instance.skeleton->updateWorldTransform();
            instance.state->update(0.01f);
            instance.state->apply(*instance.skeleton);
            for (const Slot* slot : instance.skeleton->drawOrder()) {
                const Attachment* attachment = slot->attachment();
                if (!attachment)
                    continue;
                if (attachment->type() == AttachmentType::Region) {
                    const auto* region = static_cast<const RegionAttachment*>(attachment);
                    region->computeWorldVertices(0, 0, slot->bone(), world.data());
                    const float* w = world.data();
                    const float* uv = region->uvs;
                    // The texture coordinates run from 0 to 1 and the page is 64 x 64, so
                    // multiplying by 64 gives source positions in pixels.
                    picture.blitArbitraryQuad(uv[0] * 64, uv[1] * 64, uv[2] * 64, uv[3] * 64, uv[4] * 64, uv[5] * 64,
                                              uv[6] * 64, uv[7] * 64, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
                    continue;
                }
                // Both mesh classes are reduced to these two borrowed lists, so one loop below
                // builds the triangles for either.
                const std::vector<unsigned short>* triangles = nullptr;
                const std::vector<float>* uvs = nullptr;
                if (attachment->type() == AttachmentType::Mesh) {
                    const auto* mesh = static_cast<const MeshAttachment*>(attachment);
                    mesh->computeWorldVertices(*slot, world.data());
                    triangles = &mesh->triangles;
                    uvs = &mesh->uvs;
                } else if (attachment->type() == AttachmentType::SkinnedMesh) {
                    const auto* mesh = static_cast<const SkinnedMeshAttachment*>(attachment);
                    mesh->computeWorldVertices(*slot, world.data());
                    triangles = &mesh->triangles;
                    uvs = &mesh->uvs;
                } else {
                    continue;
                }
                // Four floats per index: x, y and the two source coordinates. 54 indices take 216.
                vertices.resize(triangles->size() * 4);
                std::size_t out = 0;
                // Writes out the indexed mesh as separate triangles, repeating shared vertices.
                // Index 6 reads elements 12 and 13 of both the positions and the coordinates.
                for (unsigned short index : *triangles) {
                    vertices[out++] = world[index * 2u];
                    vertices[out++] = world[index * 2u + 1];
                    vertices[out++] = (*uvs)[index * 2u] * 64;
                    vertices[out++] = (*uvs)[index * 2u + 1] * 64;
                }
                // The vertex count is the number of indices, 54, not the 16 of the mesh; a third
                // of it, 18, is the triangle count.
                picture.drawTriangles(vertices.data(), static_cast<int>(triangles->size()),
                                      static_cast<int>(triangles->size() / 3));
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    bench.SetLabel("100 runtime skeletons: update, apply, world vertices, the same draws");
}
BENCHMARK(BM_SkeletonDirectPath)->Unit(benchmark::kMicrosecond);

}  // namespace
