// The fixture scene "skeleton_yard" of the quiet_harbour game: two ".spine" elements made by
// the scene loader from "data/spine/patch", the second masked by the "mask_window" group, run
// and drawn in the game's window (Direct3D 9, kind 3) the way the content runs a scene. The
// skeleton loads when the scene takes its resources, a call its script made before that plays
// once the pages are held, and both draw their region and mesh with the slots' colours, the
// masked one only where the mask picture is opaque.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "compat/d3d9/D3D9.h"
#include "compat/skeleton/SkeletonData.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/elements/VyMaskMapper.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpineAtlasResource.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "tests/support/SceneDrawTest.h"

namespace {

class SkeletonYard : public SceneDrawTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        ASSERT_NE(boot(), nullptr);
        buildSinCosTables();
        runFrames(2);
        getStringTable()->addBuiltInNames();
        registerScriptCommands();
        makeDrawingEngine();
        resetElementDrawState();
        VyMaskMapper::instance().reset();

        content = std::make_unique<VyContent>();
        content->contentReady = true;
        content->lazyLoad = true;
        scene = content->registerScene("skeleton_yard", nullptr, "skeleton_yard", SCENE_FLAG_GAMEPLAY);
        ASSERT_NE(scene, nullptr);
        scene->loadTree();
    }
    void TearDown() override {
        onFrameDrawn(nullptr);
        if (scene && scene->active)
            scene->deactivate();
        content.reset();
        engine.reset();
        manager.reset();
        resetElementDrawState();
        VyMaskMapper::instance().reset();
    }

    ESceneElement* element(const char* name) { return scene->findElementByText(name); }

    // Logic ticks with the scene's scripts, as the content runs them.
    void play(int count) {
        VyScriptContext* context = scene->scriptContext;
        for (int i = 0; i < count; i++) {
            scene->refreshAll();
            context->tickDelayedClosures();
            context->tickSignals();
            context->tickWaitingClosures();
            context->run();
            context->clearFiredSignals();
            scene->tick();
        }
        scene->refreshAll();
    }
    CapturedFrame drawFrame() {
        CapturedFrame frame;
        onFrameDrawn([&] {
            window()->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            scene->drawDefault(1.0f);
            engine->endBatch();
            frame = captureFrame();
        });
        runFrames(1);
        onFrameDrawn(nullptr);
        return frame;
    }
    static void expectColour(const CapturedFrame& frame, int x, int y, int r, int g, int b, const char* what) {
        ASSERT_FALSE(frame.empty());
        const std::uint32_t p = frame.at(x, y);
        EXPECT_NEAR(CapturedFrame::channel(p, 0), r, 4) << what << ": red at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 1), g, 4) << what << ": green at " << x << "," << y;
        EXPECT_NEAR(CapturedFrame::channel(p, 2), b, 4) << what << ": blue at " << x << "," << y;
    }
    VyTexture* page() { return manager->getTexture("data/spine/patch/patch.tga"); }

    std::unique_ptr<VyContent> content;
    VyScene* scene = nullptr;
};

}  // namespace

TEST_F(SkeletonYard, SpineElementsLoadWithTheSceneAndPlayWhatTheScriptAskedBefore) {
    ESceneElement* patch = element("patch_02");
    ESceneElement* second = element("patch_01");
    ASSERT_TRUE(patch && second && element("mask_window"));
    // Made by the loader from the elements' names less their indexes, not loaded yet.
    for (ESceneElement* e : {patch, second}) {
        ASSERT_NE(e->skeleton, nullptr) << e->name;
        EXPECT_EQ(e->skeleton->getAtlasPath(), "data/spine/patch/patch.atlas");
        EXPECT_EQ(e->skeleton->getJsonPath(), "data/spine/patch/patch.json");
        EXPECT_EQ(e->skeleton->sceneName, "skeleton_yard");
        EXPECT_FALSE(e->skeletonLoaded);
    }
    EXPECT_EQ(second->maskElement, element("mask_window"));
    // The init block's "sp_animate" waits for the skeleton.
    ASSERT_EQ(patch->skeleton->pending.size(), 1u);

    content->activeScene = scene;
    scene->activate();
    ASSERT_TRUE(patch->skeletonLoaded);
    ASSERT_TRUE(patch->skeleton->texturesAcquired);
    EXPECT_EQ(patch->skeleton->resource, second->skeleton->resource);  // one shared skeleton
    EXPECT_EQ(patch->skeleton->resource->referenceCount, 2);
    EXPECT_EQ(page()->referenceCount, 2);
    play(2);
    EXPECT_TRUE(patch->skeleton->pending.empty());
    ASSERT_NE(patch->skeleton->currentAnimation, nullptr);
    EXPECT_EQ(patch->skeleton->currentAnimation->name(), "glow");
    EXPECT_EQ(second->skeleton->currentAnimation->name(), "still");
    // Placed at the elements' centres.
    EXPECT_FLOAT_EQ(patch->skeleton->x, 300.0f);
    EXPECT_FLOAT_EQ(second->skeleton->y, 200.0f);

    // Leaving gives the pages back; the skeletons stay loaded with their shared resource.
    scene->deactivate();
    EXPECT_EQ(page()->referenceCount, 0);
    EXPECT_TRUE(patch->skeletonLoaded);
    EXPECT_EQ(patch->skeleton->resource->referenceCount, 2);
}

TEST_F(SkeletonYard, RegionsAndMeshesDrawWithTheirColoursAndThroughTheMask) {
    content->activeScene = scene;
    scene->activate();
    play(40);
    const CapturedFrame frame = drawFrame();
    // The plain patch: its region (x 236..300) green from "glow", its mesh (300..364) blue.
    expectColour(frame, 268, 180, 0, 255, 0, "plain region");
    expectColour(frame, 268, 220, 0, 255, 0, "plain region");
    expectColour(frame, 332, 180, 0, 0, 255, "plain mesh");
    expectColour(frame, 332, 220, 0, 0, 255, "plain mesh");
    expectColour(frame, 200, 200, 0, 0, 0, "left of the plain patch");
    // The masked patch: red region (536..600) and blue mesh (600..664) only in the mask's
    // opaque top half (y 168..200); the mask itself is not drawn.
    expectColour(frame, 568, 180, 255, 0, 0, "masked region, opaque half");
    expectColour(frame, 632, 180, 0, 0, 255, "masked mesh, opaque half");
    expectColour(frame, 568, 220, 0, 0, 0, "masked region, clear half");
    expectColour(frame, 632, 220, 0, 0, 0, "masked mesh, clear half");

    // Hiding the masked region's slot leaves only its mesh.
    ASSERT_TRUE(element("patch_01")->skeleton->setSlotVisible("square", false));
    const CapturedFrame after = drawFrame();
    expectColour(after, 568, 180, 0, 0, 0, "hidden masked region");
    expectColour(after, 632, 180, 0, 0, 255, "masked mesh");
}
