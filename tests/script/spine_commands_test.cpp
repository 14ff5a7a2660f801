// The skeletal-animation commands on the harness scene with the bird fixture skeleton mounted
// under "data/spine/bird": loading (a block that runs only after a load, and a second load that
// gives back what the first held), "sp_animate" results and messages, the loop flag, the
// per-instance slot turn and the after-animation closure that replaces the one before.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "compat/skeleton/AnimationState.h"
#include "compat/skeleton/Skeleton.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpineAtlasResource.h"
#include "source/core/services/VyTexture.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/SceneObjects/ElementTestSupport.h"
#include "tests/support/RecordingGraphic.h"

namespace {

std::string fixtureText(const char* name) {
    std::ifstream in(std::string(VY_FIXTURES_DIR) + "/skeleton/bird/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SpineCommands : public ElementTest {
protected:
    SpineCommands() {
        setTexturePictureFactory([]() -> KGraphic* { return new fixtures::RecordingGraphic; });
        settings.useGameWindow = false;
        manager = std::make_unique<VyResourceManager>(settings);
        harness.engine()->resourceManager = manager.get();
        harness.mountFiles({{"data/spine/bird/bird.atlas", fixtureText("bird.atlas")},
                            {"data/spine/bird/bird.json", fixtureText("bird.json")},
                            {"data/spine/bird/bird.png", "x"},
                            {"data/pics/perch.png", "x"}});
        gull = harness.addElement("gull");
        other = harness.addElement("other");
    }
    ~SpineCommands() override {
        for (ESceneElement* element : {gull, other}) {
            if (element)
                element->deleteSkeleton();
        }
        harness.scene()->elements.removeAll();
        harness.engine()->resourceManager = nullptr;
        manager.reset();
        setTexturePictureFactory(nullptr);
    }
    void run(const std::string& statements) {
        harness.context()->topLevelBlock.commands.removeAll();
        harness.load("init {\n" + statements + "\n}\n");
    }
    float numberOf(const char* name) {
        EValue* value = harness.variable(name);
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }
    VyTexture* page() { return manager->getTexture("data/spine/bird/bird.png"); }

    VyResourceSettings settings;
    std::unique_ptr<VyResourceManager> manager;
    ESceneElement* gull = nullptr;
    ESceneElement* other = nullptr;
};

TEST_F(SpineCommands, LoadRunsItsBlockOnlyAfterALoadAndALoadOverALoadedElementHoldsNothingTwice) {
    run("set #ran 0\nsp_load $gull bird {\n set #ran 1\n}\nsp_load $other heron {\n set #ran 2\n}");
    EXPECT_EQ(numberOf("#ran"), 1.0f);  // the heron's files are missing: no block
    ASSERT_NE(gull->skeleton, nullptr);
    EXPECT_TRUE(gull->skeletonLoaded);
    EXPECT_TRUE(gull->skeleton->texturesAcquired);
    EXPECT_FALSE(other->skeletonLoaded);
    VySpineAtlasResource* resource = gull->skeleton->resource;
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->referenceCount, 1);
    EXPECT_EQ(page()->referenceCount, 1);

    // Loading again replaces the object: the first one's resource and pages are given back.
    run("sp_load $gull bird");
    EXPECT_EQ(gull->skeleton->resource, resource);
    EXPECT_EQ(resource->referenceCount, 1);
    EXPECT_EQ(page()->referenceCount, 1);

    run("sp_unload $gull");
    EXPECT_EQ(gull->skeleton, nullptr);
    EXPECT_EQ(resource->referenceCount, 0);
    EXPECT_EQ(page()->referenceCount, 0);
}

TEST_F(SpineCommands, LoadOnAnElementThatHoldsItsResourcesTakesOnlyThePages) {
    // The element already holds its picture when the script loads a skeleton onto it.
    VySceneImage perch;
    perch.setTexture("data/pics/perch.png");
    gull->picture = &perch;
    gull->acquireResources();
    VyTexture* picture = manager->getTexture("data/pics/perch.png");
    ASSERT_EQ(picture->referenceCount, 1);
    run("sp_load $gull bird");
    ASSERT_TRUE(gull->skeletonLoaded);
    EXPECT_TRUE(gull->skeleton->texturesAcquired);
    EXPECT_EQ(page()->referenceCount, 1);
    EXPECT_EQ(picture->referenceCount, 1);  // not taken a second time
    // One release gives everything back.
    gull->releaseResources();
    EXPECT_EQ(picture->referenceCount, 0);
    EXPECT_EQ(page()->referenceCount, 0);
    gull->picture = nullptr;
}

TEST_F(SpineCommands, AnimateSetsItsResultAndReportsMissingNames) {
    run("sp_load $gull bird");
    struct Case {
        const char* statement;
        float result;
        const char* message;
    };
    const Case cases[] = {
        {"sp_animate $gull idle 1 -1 #r", 1.0f, ""},
        {"sp_animate $gull dive 1 -1 #r", 0.0f, "Cannot find animation: dive"},
        {"sp_animate $gull #nothing 1 -1 #r", -1.0f, "There is no name"},
    };
    for (const Case& test : cases) {
        harness.clearMessages();
        run(std::string("set #r 7\n") + test.statement);
        EXPECT_EQ(numberOf("#r"), test.result) << test.statement;
        EXPECT_NE(harness.messageText().find(test.message), std::string::npos) << harness.messageText();
    }
    // Only the number 1 loops.
    run("sp_animate $gull soar 2");
    EXPECT_FALSE(gull->skeleton->loopCallbackOn);
    run("sp_animate $gull soar 1");
    EXPECT_TRUE(gull->skeleton->loopCallbackOn);
    // Before loading the call is kept and succeeds.
    other->skeleton = new SpineAnimation("data/spine/bird/bird.atlas", "data/spine/bird/bird.json", "test");
    run("set #r 7\nsp_animate $other idle 0 -1 #r");
    EXPECT_EQ(numberOf("#r"), 1.0f);
    EXPECT_EQ(other->skeleton->pending.size(), 1u);
}

TEST_F(SpineCommands, RotateSlotTurnsFromTheSetupRotationOfThisElementOnly) {
    run("sp_load $gull bird\nsp_load $other bird\nsp_rotate_slot $gull wing 20\nsp_rotate_slot $gull wing 45");
    const skeleton::Bone* wing = gull->skeleton->skeleton->findBone("wing");
    EXPECT_FLOAT_EQ(wing->rotation, wing->data().rotation + 45.0f);
    EXPECT_FLOAT_EQ(other->skeleton->skeleton->findBone("wing")->rotation, wing->data().rotation);
    harness.clearMessages();
    run("sp_rotate_slot $gull beak 5");
    EXPECT_NE(harness.messageText().find("Cannot find slot: beak"), std::string::npos);
}

TEST_F(SpineCommands, ASecondAfterAnimateReplacesTheFirst) {
    run("sp_load $gull bird\nsp_animate $gull soar 0\nsp_after_animate $gull {\n set #done 1\n}\n"
        "sp_after_animate $gull {\n set #done 2\n}");
    ASSERT_EQ(gull->skeleton->afterAnimationClosures.count(), 1);
    // The end of "soar" (3 seconds) makes it due; it runs at the next update, not inside the
    // runtime's callback.
    run("set #done 0");
    for (int tick = 0; tick < 310; ++tick)
        gull->skeleton->update(0.01f);
    EXPECT_EQ(gull->skeleton->afterAnimationClosures.count(), 0);
    EXPECT_EQ(numberOf("#done"), 2.0f);
}

}  // namespace

namespace {

TEST_F(SpineCommands, LoopAndEventFunctionsGetTheLoopCountAndTheEventValue) {
    harness.context()->topLevelBlock.commands.removeAll();
    harness.load(
        "fun on_loop %n {\n set #loops %n\n}\nfun on_squawk %v {\n set #squawk %v\n}\n"
        "init {\n set #loops 0\n set #squawk 0\n sp_load $gull bird\n sp_animate $gull soar 1\n"
        " sp_after_loop $gull &on_loop\n sp_after_event $gull squawk &on_squawk\n}\n");
    for (int tick = 0; tick < 160; ++tick)
        gull->skeleton->update(0.01f);
    EXPECT_EQ(numberOf("#squawk"), 7.5f);  // the key's float value
    EXPECT_EQ(numberOf("#loops"), 0.0f);
    for (int tick = 0; tick < 150; ++tick)
        gull->skeleton->update(0.01f);
    EXPECT_EQ(numberOf("#loops"), 1.0f);
    // An animation that does not loop calls no loop function at its end.
    run("set #loops 0\nsp_animate $gull soar 0\nsp_after_loop $gull &on_loop");
    for (int tick = 0; tick < 310; ++tick)
        gull->skeleton->update(0.01f);
    EXPECT_EQ(numberOf("#loops"), 0.0f);
    // A new animation forgets the loop function set for the one before.
    run("set #loops 0\nsp_animate $gull soar 1\nsp_after_loop $gull &on_loop\nsp_animate $gull soar 1");
    for (int tick = 0; tick < 310; ++tick)
        gull->skeleton->update(0.01f);
    EXPECT_EQ(numberOf("#loops"), 0.0f);
    // Refused before loading.
    other->skeleton = new SpineAnimation("data/spine/bird/bird.atlas", "data/spine/bird/bird.json", "test");
    harness.clearMessages();
    run("sp_after_loop $other &on_loop\nsp_after_event $other squawk &on_squawk");
    EXPECT_NE(harness.messageText().find("After is not ready"), std::string::npos);
    EXPECT_NE(harness.messageText().find("Spine element not ready for after event"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(SpineCommands, TheElementPlacesItsSkeletonAndStepsItInFrameStepping) {
    run("sp_load $gull bird\nsp_animate $gull soar 1");
    setPlacement(gull, 300.0f, 120.0f, 10.0f, 10.0f, 15.0f);
    gull->flipXValue.setNumber(1.0f);
    gull->forcedRgba = true;
    gull->forcedRed = 0.25f;
    gull->forcedAlpha = 0.5f;
    const float clockBefore = gull->skeleton->skeleton->time;
    gull->stepFrames();
    SpineAnimation* animation = gull->skeleton;
    EXPECT_FLOAT_EQ(animation->x, number(*gull, "abs_x"));
    EXPECT_FLOAT_EQ(animation->y, number(*gull, "abs_y"));
    EXPECT_FLOAT_EQ(animation->rotation, 15.0f);
    EXPECT_TRUE(animation->flipX);
    EXPECT_TRUE(animation->skeleton->flipX);  // reaches the runtime skeleton
    EXPECT_FALSE(animation->flipY);
    EXPECT_FLOAT_EQ(animation->red, 0.25f);
    EXPECT_FLOAT_EQ(animation->alpha, 0.5f);
    EXPECT_NEAR(animation->skeleton->time - clockBefore, 0.01f, 1e-6f);
    // The tick's skeleton step places it without time passing.
    gull->tick();
    EXPECT_NEAR(animation->skeleton->time - clockBefore, 0.01f, 1e-6f);
    // Released resources give back the pages; the next acquire retakes only them.
    gull->releaseResources();
    EXPECT_EQ(page()->referenceCount, 0);
    EXPECT_TRUE(gull->skeletonLoaded);
    gull->acquireResources();
    EXPECT_EQ(page()->referenceCount, 1);
    EXPECT_EQ(gull->skeleton->resource->referenceCount, 1);
}

}  // namespace

namespace {

TEST_F(SpineCommands, ShowSlotHidesOnlyForTheNumberZeroAndNamesAMissingSlot) {
    run("sp_load $gull bird");
    SpineAnimation* animation = gull->skeleton;
    const int tail = animation->skeleton->findSlotIndex("tail");
    struct Case {
        const char* statement;
        bool hidden;
    };
    const Case cases[] = {
        {"sp_show_slot $gull tail 0", true},      {"sp_show_slot $gull tail", false},
        {"sp_show_slot $gull tail 0", true},      {"sp_show_slot $gull tail 2", false},
        {"sp_show_slot $gull tail 0", true},      {"sp_show_slot $gull tail 1", false},
        {"sp_show_slot $gull tail \"0\"", false},
    };
    for (const Case& test : cases) {
        run(test.statement);
        EXPECT_EQ(animation->isSlotHidden(tail), test.hidden) << test.statement;
    }
    harness.clearMessages();
    run("sp_show_slot $gull beak 0");
    EXPECT_NE(harness.messageText().find("Cannot find slot: beak"), std::string::npos) << harness.messageText();
    harness.clearMessages();
    run("sp_show_slot $gull #nothing 0");
    EXPECT_NE(harness.messageText().find("There is no name"), std::string::npos) << harness.messageText();
}

TEST_F(SpineCommands, SetSkinReturnsThePoseToSetupAndNamesAMissingSkin) {
    run("sp_load $gull bird\nsp_animate $gull idle 1");
    for (int tick = 0; tick < 20; ++tick)
        gull->skeleton->update(0.01f);
    const skeleton::Bone* wing = gull->skeleton->skeleton->findBone("wing");
    ASSERT_GT(std::abs(wing->rotation - wing->data().rotation), 10.0f);  // "idle" turns the wing
    harness.clearMessages();
    run("sp_set_skin $gull default");
    EXPECT_EQ(harness.messageText().find("Cannot find"), std::string::npos) << harness.messageText();
    EXPECT_FLOAT_EQ(wing->rotation, wing->data().rotation);
    harness.clearMessages();
    run("sp_set_skin $gull winter");
    EXPECT_NE(harness.messageText().find("Cannot find skin: winter"), std::string::npos) << harness.messageText();
    // Not loaded yet: refused with the same message.
    other->skeleton = new SpineAnimation("data/spine/bird/bird.atlas", "data/spine/bird/bird.json", "test");
    harness.clearMessages();
    run("sp_set_skin $other default");
    EXPECT_NE(harness.messageText().find("Cannot find skin: default"), std::string::npos) << harness.messageText();
}

TEST_F(SpineCommands, SeekSetsTheTrackTimeAndIgnoresNegativeTimes) {
    run("sp_load $gull bird\nsp_animate $gull soar 0");
    skeleton::TrackEntry* entry = gull->skeleton->animationState->getCurrent(0);
    ASSERT_NE(entry, nullptr);
    run("sp_seek $gull 1.5");
    EXPECT_FLOAT_EQ(entry->time, 1.5f);
    run("sp_seek $gull -1");
    EXPECT_FLOAT_EQ(entry->time, 1.5f);
    run("sp_seek $gull now");
    EXPECT_FLOAT_EQ(entry->time, 1.5f);
    // The next update poses from the new time: the wing's stepped key at 1 second holds 40.
    gull->skeleton->update(0.01f);
    const skeleton::Bone* wing = gull->skeleton->skeleton->findBone("wing");
    EXPECT_NEAR(wing->rotation, wing->data().rotation + 40.0f, 0.01f);
    harness.clearMessages();
    run("sp_seek $other 1");
    EXPECT_NE(harness.messageText().find("Not spine element."), std::string::npos) << harness.messageText();
}

TEST_F(SpineCommands, CopyAnimationGivesTheTargetItsOwnLoadedSkeleton) {
    run("sp_load $gull bird\nsp_load $other bird");
    VySpineAtlasResource* resource = gull->skeleton->resource;
    ASSERT_EQ(resource->referenceCount, 2);
    ASSERT_EQ(page()->referenceCount, 2);
    SpineAnimation* replaced = other->skeleton;
    gull->sxValue.setNumber(1.5f);
    // The target's own picture gives way to the skeleton.
    VySceneImage still;
    other->picture = &still;
    run("sp_copy_animation $gull $other");
    ASSERT_NE(other->skeleton, nullptr);
    EXPECT_NE(other->skeleton, replaced);
    EXPECT_NE(other->skeleton, gull->skeleton);
    EXPECT_TRUE(other->skeletonLoaded);
    EXPECT_TRUE(other->skeleton->ready);
    EXPECT_EQ(other->skeleton->getAtlasPath(), "data/spine/bird/bird.atlas");
    EXPECT_EQ(other->skeleton->getJsonPath(), "data/spine/bird/bird.json");
    EXPECT_FLOAT_EQ(other->skeleton->baseScale, 1.5f);
    EXPECT_EQ(other->picture, nullptr);
    other->picture = nullptr;  // a failing run must not keep the local picture
    // The replaced object gave back what it held; the copy shows at once on an element that
    // holds its resources.
    EXPECT_EQ(resource->referenceCount, 2);
    EXPECT_TRUE(other->skeleton->texturesAcquired);
    EXPECT_EQ(page()->referenceCount, 2);
    // Its own instance: turning a slot of the copy leaves the source alone.
    run("sp_rotate_slot $other wing 30");
    EXPECT_FLOAT_EQ(gull->skeleton->skeleton->findBone("wing")->rotation,
                    gull->skeleton->skeleton->findBone("wing")->data().rotation);
    // Copying from an element without a skeleton, or to nothing, changes nothing.
    SpineAnimation* kept = gull->skeleton;
    run("sp_copy_animation $other_missing $gull\nsp_copy_animation $gull 5");
    EXPECT_EQ(gull->skeleton, kept);
    // Onto itself: a fresh copy of its own files at its own scale, holding its pages once.
    run("sp_animate $gull soar 1\nsp_copy_animation $gull $gull");
    ASSERT_NE(gull->skeleton, nullptr);
    EXPECT_NE(gull->skeleton, kept);
    EXPECT_TRUE(gull->skeleton->ready);
    EXPECT_EQ(gull->skeleton->getJsonPath(), "data/spine/bird/bird.json");
    EXPECT_FLOAT_EQ(gull->skeleton->baseScale, 1.5f);
    EXPECT_EQ(gull->skeleton->animationState->getCurrent(0), nullptr);  // starts from rest
    EXPECT_EQ(resource->referenceCount, 2);
    EXPECT_EQ(page()->referenceCount, 2);
    other->releaseResources();
    gull->releaseResources();
    EXPECT_EQ(page()->referenceCount, 0);
}

}  // namespace

namespace {

// Blocks and functions the skeleton runs may unload or replace that very skeleton: it goes
// once its update is over, and nothing more of it runs.
TEST_F(SpineCommands, ABlockOrFunctionMayUnloadOrReplaceTheSkeletonThatRunsIt) {
    harness.context()->topLevelBlock.commands.removeAll();
    harness.load(
        "fun on_squawk %v {\n add #squawks 1\n sp_unload $other\n}\n"
        "init {\n set #done 0\n set #squawks 0\n sp_load $gull bird\n sp_animate $gull soar 0\n"
        " sp_after_animate $gull {\n  sp_load $gull bird\n  set #done 1\n }\n"
        " sp_load $other bird\n sp_animate $other soar 1\n sp_after_event $other squawk &on_squawk\n}\n");
    SpineAnimation* first = gull->skeleton;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other->skeleton, nullptr);
    for (int tick = 0; tick < 320; ++tick) {
        gull->stepFrames();
        other->stepFrames();
    }
    EXPECT_EQ(numberOf("#done"), 1.0f);
    ASSERT_NE(gull->skeleton, nullptr);  // the new one, loaded with its pages
    EXPECT_TRUE(gull->skeleton->texturesAcquired);
    EXPECT_EQ(numberOf("#squawks"), 1.0f);
    EXPECT_EQ(other->skeleton, nullptr);
    EXPECT_EQ(gull->skeleton->resource->referenceCount, 1);
    EXPECT_EQ(page()->referenceCount, 1);
}

}  // namespace

namespace {

// The mixing, speed, slot-group and attachment commands through a script on the bird: its
// bones root > body > wing carry the slots "body" and "wing", and "tail" hangs on the root.
TEST_F(SpineCommands, MixSpeedSlotGroupAndAttachmentCommandsReachTheSkeleton) {
    run("sp_load $gull bird");
    SpineAnimation* animation = gull->skeleton;
    ASSERT_NE(animation, nullptr);
    const skeleton::SkeletonData& data = *animation->skeletonData;
    const skeleton::Animation* soar = data.findAnimation("soar");
    const skeleton::Animation* idle = data.findAnimation("idle");
    const int body = data.findSlotIndex("body"), wing = data.findSlotIndex("wing"), tail = data.findSlotIndex("tail");
    auto mix = [&](const skeleton::Animation* from, const skeleton::Animation* to) {
        return animation->animationStateData->getMix(from, to);
    };
    auto hidden = [&]() {
        return std::string(animation->isSlotHidden(body) ? "B" : "-") + (animation->isSlotHidden(wing) ? "W" : "-") +
               (animation->isSlotHidden(tail) ? "T" : "-");
    };
    struct Case {
        const char* statement;
        std::function<void()> check;
        const char* message;  // expected in the script errors, or "" for none
    };
    const Case cases[] = {
        {"sp_set_mix $gull soar idle 0.25",
         [&] {
             EXPECT_FLOAT_EQ(mix(soar, idle), 0.25f);
             EXPECT_FLOAT_EQ(mix(idle, soar), 0.0f);  // one direction only
         },
         ""},
        {"sp_set_mix $gull soar idle soon", [&] { EXPECT_FLOAT_EQ(mix(soar, idle), 0.0f); }, ""},
        {"sp_set_mix $gull soar dive 2", [&] { EXPECT_FLOAT_EQ(mix(soar, idle), 0.0f); }, ""},  // silent
        {"sp_set_mix $gull soar #nothing 2", [&] { EXPECT_FLOAT_EQ(mix(soar, idle), 0.0f); }, "There is no name"},
        {"sp_mix_all $gull 0.4",
         [&] {
             EXPECT_FLOAT_EQ(mix(soar, idle), 0.4f);
             EXPECT_FLOAT_EQ(mix(idle, soar), 0.4f);
             EXPECT_FLOAT_EQ(mix(soar, soar), 0.0f);  // never an animation to itself
         },
         ""},
        {"sp_mix_all $gull", [&] { EXPECT_FLOAT_EQ(mix(idle, soar), 1.0f); }, ""},
        {"sp_mix_all $other 3", [&] { EXPECT_FLOAT_EQ(mix(idle, soar), 1.0f); },
         "First parameter must be a spine animation"},
        {"sp_set_speed $gull 2.5", [&] { EXPECT_FLOAT_EQ(animation->animationState->timeScale, 2.5f); }, ""},
        {"sp_set_speed $gull", [&] { EXPECT_FLOAT_EQ(animation->animationState->timeScale, 1.0f); }, ""},
        // The slot, and every slot whose bone lies under a bone of that name.
        {"sp_show_parent_slot $gull body 0", [&] { EXPECT_EQ(hidden(), "BW-"); }, ""},
        {"sp_show_parent_slot $gull body", [&] { EXPECT_EQ(hidden(), "---"); }, ""},
        {"sp_show_parent_slot $gull wing 0", [&] { EXPECT_EQ(hidden(), "-W-"); }, ""},
        {"sp_show_parent_slot $gull wing 1", [&] { EXPECT_EQ(hidden(), "---"); }, ""},
        {"sp_show_parent_slot $gull tail 0", [&] { EXPECT_EQ(hidden(), "--T"); }, ""},
        {"sp_show_parent_slot $gull root 0", [&] { EXPECT_EQ(hidden(), "--T"); }, "Cannot find slot: root"},
        {"sp_show_parent_slot $gull #nothing 0", [&] { EXPECT_EQ(hidden(), "--T"); }, "There is no name"},
        {"sp_show_parent_slot $other body 0", [&] {}, "Something is wrong with the element"},
        {"sp_attach_element $gull $other wing",
         [&] {
             ASSERT_EQ(animation->attachedElements.count(), 1);
             EXPECT_EQ(animation->attachedElements[0], other);
         },
         ""},
        {"sp_attach_element $gull $other wing", [&] { EXPECT_EQ(animation->attachedElements.count(), 1); }, ""},
        {"sp_attach_element $gull $other", [&] { EXPECT_EQ(animation->attachedElements.count(), 1); },
         "There is no slot defined"},
        {"sp_attach_element $gull #nothing wing", [&] { EXPECT_EQ(animation->attachedElements.count(), 1); },
         "There is no element to attach"},
        {"sp_attach_element $other $gull wing", [&] { EXPECT_EQ(animation->attachedElements.count(), 1); },
         "Not spine element."},
        {"sp_dettach_element $gull #nothing", [&] { EXPECT_EQ(animation->attachedElements.count(), 1); },
         "There is no element to attach"},
        {"sp_dettach_element $other $gull", [&] { EXPECT_EQ(animation->attachedElements.count(), 1); },
         "Not spine element."},
        {"sp_dettach_element $gull $other", [&] { EXPECT_EQ(animation->attachedElements.count(), 0); }, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.statement);
        harness.clearMessages();
        run(test.statement);
        test.check();
        if (*test.message)
            EXPECT_NE(harness.messageText().find(test.message), std::string::npos) << harness.messageText();
        else
            EXPECT_EQ(harness.messageText(), "");
    }
}

TEST_F(SpineCommands, AnAttachedElementFollowsTheBoneOfItsSlotUntilDetached) {
    run("sp_load $gull bird\nsp_attach_element $gull $other wing");
    EXPECT_TRUE(other->savedState);  // touched by the script
    gull->skeleton->x = 100.0f;
    gull->skeleton->y = 50.0f;
    gull->skeleton->update(0.01f);
    const skeleton::Bone* wing = gull->skeleton->skeleton->findBone("wing");
    EXPECT_TRUE(other->forcedPosition);
    EXPECT_FLOAT_EQ(other->forcedX, wing->worldX + 100.0f);
    EXPECT_FLOAT_EQ(other->forcedY, wing->worldY + 50.0f);
    run("sp_dettach_element $gull $other");
    const float leftAt = other->forcedX;
    gull->skeleton->x = 300.0f;
    gull->skeleton->update(0.01f);
    EXPECT_FLOAT_EQ(other->forcedX, leftAt);  // no longer follows
}

// The element a skeleton carries may be another scene's; when that scene unloads, the skeleton
// steps on without touching it.
TEST_F(SpineCommands, AnAttachedElementOfAnUnloadedSceneIsLetGo) {
    VyScene* level = harness.addLazyScene("level", {{"data/level/level.scene", "O door\n"},
                                                    {"data/level/level.script", "init {\n set ##keep $door\n}\n"}});
    level->loadTree();
    ASSERT_TRUE(level->loaded);
    run("sp_load $gull bird\nsp_attach_element $gull ##keep wing");
    ASSERT_EQ(gull->skeleton->attachedElements.count(), 1);
    gull->skeleton->update(0.01f);

    level->unloadTree();
    ASSERT_FALSE(level->loaded);
    gull->skeleton->x = 300.0f;
    gull->skeleton->update(0.01f);
    run("sp_dettach_element $gull $other");
    EXPECT_FALSE(harness.content()->scriptError) << harness.messageText();
}

}  // namespace

namespace {

// A script's arithmetic can make numbers that are not finite ("sqrt" of a negative, products
// past the float range). A speed or turn that is not finite counts as none given; an infinite
// time or a mix that is not a number leaves the pose whole as it stands. Either way the pose,
// and the element attached to it, keeps its place.
TEST_F(SpineCommands, NumbersThatAreNotFiniteLeaveThePoseWhole) {
    const char* statements[] = {
        "sp_set_speed $gull #nan",         "sp_set_speed $gull #inf",        "sp_seek $gull #inf",
        "sp_rotate_slot $gull wing #nan",  "sp_rotate_slot $gull wing #inf", "sp_mix_all $gull #nan",
        "sp_set_mix $gull soar idle #inf", "sp_animate $gull idle 1 #nan",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        run("set #nan 0\nsqrt #nan -1\nset #inf 1\nsp_load $gull bird\nsp_animate $gull soar 1\n"
            "sp_attach_element $gull $other wing");
        harness.variable("#inf")->setNumber(std::numeric_limits<float>::infinity());
        ASSERT_TRUE(std::isnan(numberOf("#nan")));
        run(statement);
        run("sp_animate $gull idle 1\nsp_animate $gull idle 1");
        for (int tick = 0; tick < 30; ++tick)
            gull->skeleton->update(0.01f);
        const skeleton::Bone* wing = gull->skeleton->skeleton->findBone("wing");
        EXPECT_TRUE(std::isfinite(wing->rotation)) << wing->rotation;
        EXPECT_TRUE(std::isfinite(wing->worldX)) << wing->worldX;
        EXPECT_TRUE(std::isfinite(other->forcedX)) << other->forcedX;
    }
}

}  // namespace
