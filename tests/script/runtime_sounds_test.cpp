/*
 * Checks how a script context holds and lets go of the sounds its commands use. The fixture lends
 * the harness engine its own resource manager, and two sounds from it are written straight into
 * parsed command slots. One test preloads the whole block tree and releases it; another turns
 * runtime loading on, where preloading takes nothing and sounds are registered one at a time.
 * Reference counts, release marks and the context's list show who holds what.
 */
#include <gtest/gtest.h>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"

namespace {

class RuntimeSoundsTest : public ::testing::Test {
protected:
    RuntimeSoundsTest() : manager(settings()) {
        harness.engine()->resourceManager = &manager;
        door = manager.getSound("data/sounds/door", false);
        bell = manager.getSound("data/sounds/bell", false);
    }
    // Members die in reverse order, manager before harness, so the engine's pointer is cleared
    // first; otherwise it would dangle during the harness teardown.
    ~RuntimeSoundsTest() override { harness.engine()->resourceManager = nullptr; }
    static VyResourceSettings settings() {
        VyResourceSettings s;
        s.useGameWindow = false;
        return s;
    }
    // "sound" commands whose first slots hold the sounds, one of them inside a block, as the
    // binder leaves them.
    void parseSoundCommands() {
        harness.parse("sound door\nafter 1 {\n sound bell\n}");
        auto& top = harness.context()->topLevelBlock;
        top.commands[0]->parameters[0].setPointer(vtSound, door);
        // Slot 0 of "after" is the delay 1 and slot 1 its block, which the cast relies on.
        auto* inner = static_cast<VyScriptBlock*>(top.commands[1]->parameters[1].payload.pointer);
        inner->commands[0]->parameters[0].setPointer(vtSound, bell);
    }
    void setRuntimeLoadingVariable(float value) {
        harness.context()->findOrCreateVariable(harness.intern("#runtime_loading"))->value->setNumber(value);
    }

    ScriptHarness harness;
    VyResourceManager manager;
    VySound* door;
    VySound* bell;
};

TEST_F(RuntimeSoundsTest, ActivationTakesEverySoundOfTheScriptAndDeactivationDropsThem) {
    parseSoundCommands();
    VyScriptContext* context = harness.context();
    EXPECT_FALSE(context->isRuntimeSoundLoadingOn());
    context->topLevelBlock.preloadSounds(context);
    // The count of 2 proves the walk goes into nested blocks: door is at the top level, bell
    // inside "after".
    ASSERT_EQ(context->runtimeSounds.count(), 2);
    EXPECT_EQ(door->referenceCount, 1);
    EXPECT_EQ(bell->referenceCount, 1);
    EXPECT_EQ(door->releaseMark, 0);
    context->releaseRuntimeSounds();
    EXPECT_EQ(context->runtimeSounds.count(), 0);
    EXPECT_EQ(door->referenceCount, 0);
    EXPECT_EQ(bell->referenceCount, 0);
}

TEST_F(RuntimeSoundsTest, WithRuntimeLoadingSoundsAreTakenOnlyWhenPlayedAndMarked) {
    struct Case {
        bool setting;
        float variable;
    };
    // Either switch alone is enough: first the manager's setting with the variable at 0, then the
    // variable at 1 with the setting off.
    for (const Case& c : {Case{true, 0.0f}, Case{false, 1.0f}}) {
        manager.settings().runtimeSoundLoading = c.setting;
        setRuntimeLoadingVariable(c.variable);
        VyScriptContext* context = harness.context();
        ASSERT_TRUE(context->isRuntimeSoundLoadingOn());
        context->topLevelBlock.preloadSounds(context);
        EXPECT_EQ(context->runtimeSounds.count(), 0);

        context->registerRuntimeSound(door);
        context->registerRuntimeSound(door);  // marked and in use: nothing more
        EXPECT_EQ(door->referenceCount, 1);
        EXPECT_EQ(door->releaseMark, 1);
        EXPECT_EQ(context->runtimeSounds.count(), 1);

        context->releaseRuntimeSound(bell);  // not in the list: nothing
        EXPECT_EQ(bell->referenceCount, 0);
        context->registerRuntimeSound(bell);
        context->releaseRuntimeSound(bell);
        EXPECT_EQ(bell->referenceCount, 0);
        // Bell's release takes the list from 2 back to 1, leaving door held.
        EXPECT_EQ(context->runtimeSounds.count(), 1);

        context->releaseRuntimeSounds();
        EXPECT_EQ(door->referenceCount, 0);
        EXPECT_EQ(door->releaseMark, 0);
        EXPECT_EQ(context->runtimeSounds.count(), 0);
        // Both passes share the fixture's bell, so its mark is cleared by hand to start the second
        // pass like the first.
        bell->releaseMark = 0;
    }
}

TEST_F(RuntimeSoundsTest, SoundValuesNameTheirResource) {
    EValue value;
    value.setPointer(vtSound, door);
    EXPECT_EQ(harness.text(&value), "s'data/sounds/door");
}

}  // namespace
