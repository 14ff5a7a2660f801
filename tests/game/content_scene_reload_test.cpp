// Every kind of scene, left and entered again: with every scene but the current one unloaded at
// a change, a scene's unload gives back what its load made, so each return finds the scene with
// one set of its elements and the resource table no bigger than after the first return.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EProcessLocks.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "tests/support/EngineHarness.h"

namespace {

struct ReloadCase {
    const char* scene;  // full name in the quiet harbour
    const char* away;   // a scene of another tree to leave to
};

class SceneReloadTest : public EngineTest, public ::testing::WithParamInterface<ReloadCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("data/game.cfg", std::string("startup=") + GetParam().away +
                                       "\nscenes.paths.inventory=inventory/\nlazy_load=1\nsingle_scene=1\n");
    }

    // Goes to a scene and lets its fades end and a few ticks run.
    bool go(VyScene* target) {
        content->gotoScene(target, nullptr);
        runUntil([&] { return content->mainScene == target && content->transitionState == 0; }, 3000);
        runTicks(5);
        return content->mainScene == target;
    }

    static int resources() {
        VyResourceManager* manager = getResourceManager();
        if (!manager)
            return -1;
        KSysLockAutoRelease guard(&resourceLock);
        return manager->resourceCount();
    }

    VyContent* content = nullptr;
};

}  // namespace

TEST_P(SceneReloadTest, EachReturnFindsOneSetOfElementsAndNoMoreResources) {
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    content = runUntilContentSettles();
    ASSERT_NE(content, nullptr);
    VyScene* scene = content->findScene(GetParam().scene);
    VyScene* away = content->findScene(GetParam().away);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(away, nullptr);
    ASSERT_TRUE(scene->lazy);
    ASSERT_TRUE(go(scene));
    const int elements = scene->updateOrder.count();
    EXPECT_GT(elements, 0);
    int firstReturn = -1;
    for (int round = 0; round < 3; round++) {
        ASSERT_TRUE(go(away));
        EXPECT_FALSE(scene->loaded);
        ASSERT_TRUE(go(scene));
        EXPECT_EQ(scene->updateOrder.count(), elements) << "round " << round;
        if (round == 0)
            firstReturn = resources();
        else
            EXPECT_LE(resources(), firstReturn) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(SceneKinds, SceneReloadTest,
                         ::testing::Values(ReloadCase{"quay", "lighthouse"}, ReloadCase{"quay_ho_attic", "lighthouse"},
                                           ReloadCase{"quay_iho_workshop", "lighthouse"},
                                           ReloadCase{"quay_mho_desk", "lighthouse"},
                                           ReloadCase{"quay_zz_chest", "lighthouse"}, ReloadCase{"zuma", "quay"},
                                           ReloadCase{"match3_cogs", "quay"}, ReloadCase{"bubbleshooter", "quay"},
                                           ReloadCase{"mg_tiles", "quay"}),
                         [](const ::testing::TestParamInfo<ReloadCase>& info) {
                             return std::string(info.param.scene);
                         });
