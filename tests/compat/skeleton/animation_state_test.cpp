// The skeletal runtime's animation state on the bird fixture: the order and count of the
// START, END, COMPLETE and EVENT callbacks for one-shot and looping animations (each fired
// once, even when an update of 0 is followed by another apply), mixing between two
// animations by the mix table, and time scales.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compat/skeleton/AnimationState.h"
#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/SkeletonJson.h"

namespace {

using namespace skeleton;

const std::string kBirdFixture = std::string(VY_FIXTURES_DIR) + "/skeleton/bird/bird";

class SkeletonAnimationStateTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        atlas_ = Atlas::readFile(kBirdFixture + ".atlas", &error);
        ASSERT_NE(atlas_, nullptr) << error;
        SkeletonJson json(*atlas_);
        data_ = json.readSkeletonDataFile(kBirdFixture + ".json");
        ASSERT_NE(data_, nullptr) << json.error();
        skeleton_ = std::make_unique<Skeleton>(*data_);
        mixes_ = std::make_unique<AnimationStateData>(*data_);
        state_ = std::make_unique<AnimationState>(*mixes_);
        state_->listener = [this](AnimationState&, int track, EventType type, const Event* event, int loops) {
            std::string line = std::to_string(track) + " ";
            switch (type) {
            case EventType::Start: line += "start"; break;
            case EventType::End: line += "end"; break;
            case EventType::Complete: line += "complete " + std::to_string(loops); break;
            case EventType::Event:
                line += "event " + event->data->name + " " + std::to_string(event->intValue) + " " +
                        std::to_string(event->floatValue) + " " + event->stringValue;
                break;
            }
            log_.push_back(line + " @" + std::to_string(clock_));
        };
    }

    // One element tick as the program runs it: update then apply; then an update of 0 and a
    // second apply, which must report nothing new.
    void tick(float delta) {
        clock_ += delta;
        state_->update(delta);
        state_->apply(*skeleton_);
        state_->update(0);
        state_->apply(*skeleton_);
    }

    float wingRotation() { return skeleton_->findBone("wing")->rotation; }

    std::unique_ptr<Atlas> atlas_;
    std::unique_ptr<SkeletonData> data_;
    std::unique_ptr<Skeleton> skeleton_;
    std::unique_ptr<AnimationStateData> mixes_;
    std::unique_ptr<AnimationState> state_;
    std::vector<std::string> log_;
    float clock_ = 0;
};

// "soar" lasts 3 s with "squawk" keyed at 1.5 (int 3 from the event's data, float 7.5 from
// the key, string "loud").
TEST_F(SkeletonAnimationStateTest, OneShotFiresEventCompleteAndEndOnce) {
    ASSERT_NE(state_->setAnimation(0, "soar", false), nullptr);
    for (int i = 0; i < 10; ++i)
        tick(0.5f);
    const std::vector<std::string> expected = {
        "0 start @0.000000", "0 event squawk 3 7.500000 loud @1.500000", "0 complete 1 @3.000000",
        "0 end @3.000000",  // the update of 0 after the completing apply
    };
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(state_->getCurrent(0), nullptr);
    // The last pose stays after the track ends.
    EXPECT_NEAR(wingRotation(), 100, 1e-3);
}

TEST_F(SkeletonAnimationStateTest, LoopCompletesWithItsCountAndFiresEventsEveryPass) {
    state_->setAnimation(0, "soar", true);
    for (int i = 0; i < 13; ++i)
        tick(0.5f);
    const std::vector<std::string> expected = {
        "0 start @0.000000",      "0 event squawk 3 7.500000 loud @1.500000",
        "0 complete 1 @3.000000", "0 event squawk 3 7.500000 loud @4.500000",
        "0 complete 2 @6.000000",
    };
    EXPECT_EQ(log_, expected);
    // 6.5 s is 0.5 s into the third pass.
    EXPECT_NEAR(wingRotation(), 20, 1e-3);

    // Replacing the animation ends the old entry before the new one starts.
    log_.clear();
    state_->setAnimation(0, "idle", true);
    EXPECT_EQ(log_, (std::vector<std::string>{"0 end @6.500000", "0 start @6.500000"}));
}

TEST_F(SkeletonAnimationStateTest, EventKeyedAtTheStartFiresOnTheFirstApplyOnly) {
    std::string error;
    SkeletonJson json(*atlas_);
    auto data = json.readSkeletonData(R"({"bones": [{"name": "a"}], "events": {"go": {"int": 7}},
        "animations": {"tap": {"events": [{"time": 0, "name": "go"}]}}})");
    ASSERT_NE(data, nullptr) << json.error();
    Skeleton instance(*data);
    AnimationStateData mixes(*data);
    AnimationState state(mixes);
    int events = 0, completes = 0;
    state.listener = [&](AnimationState&, int, EventType type, const Event* event, int) {
        if (type == EventType::Event && event->intValue == 7)
            ++events;
        completes += type == EventType::Complete;
    };
    state.setAnimation(0, "tap", false);
    for (int i = 0; i < 3; ++i) {
        state.update(0);
        state.apply(instance);
    }
    EXPECT_EQ(events, 1);
    EXPECT_EQ(completes, 1);
}

// "idle" holds the wing at 90; "soar" starts it at 0 rising 40 per second.
TEST_F(SkeletonAnimationStateTest, MixHalfwayBetweenTwoAnimations) {
    EXPECT_TRUE(mixes_->setMix("idle", "soar", 0.2f));
    EXPECT_FALSE(mixes_->setMix("idle", "dive", 0.2f));
    state_->setAnimation(0, "idle", true);
    tick(0.1f);
    EXPECT_NEAR(wingRotation(), 90, 1e-4);

    state_->setAnimation(0, "soar", false);
    ASSERT_NE(state_->getCurrent(0)->previous, nullptr);
    // 0.1 s into a 0.2 s mix: soar gives 4, idle 90; half way is 47.
    tick(0.1f);
    EXPECT_NEAR(wingRotation(), 47, 1e-3);
    // The mix is over: soar alone at 0.2 s.
    tick(0.1f);
    EXPECT_NEAR(wingRotation(), 8, 1e-3);
    EXPECT_EQ(state_->getCurrent(0)->previous, nullptr);

    // No entry in the table: the default mix (none) switches at once.
    state_->setAnimation(0, "idle", true);
    EXPECT_EQ(state_->getCurrent(0)->previous, nullptr);
    tick(0.1f);
    EXPECT_NEAR(wingRotation(), 90, 1e-4);
}

TEST_F(SkeletonAnimationStateTest, TimeScalesAndBadRequests) {
    state_->timeScale = 2;
    TrackEntry* entry = state_->setAnimation(0, "soar", false);
    ASSERT_NE(entry, nullptr);
    entry->timeScale = 0.5f;
    tick(0.25f);  // 0.25 s x 2 x 0.5
    EXPECT_FLOAT_EQ(state_->getCurrent(0)->time, 0.25f);
    EXPECT_NEAR(wingRotation(), 10, 1e-3);

    EXPECT_EQ(state_->setAnimation(0, "dive", false), nullptr);
    EXPECT_EQ(state_->setAnimation(-1, "soar", false), nullptr);
    EXPECT_EQ(state_->setAnimation(AnimationState::kMaxTracks, "soar", false), nullptr);
    EXPECT_EQ(state_->getCurrent(5), nullptr);
    // A second track plays beside the first.
    EXPECT_NE(state_->setAnimation(3, "idle", true), nullptr);
    EXPECT_EQ(state_->trackCount(), 4);
    log_.clear();
    state_->clearTracks();
    EXPECT_EQ(log_, (std::vector<std::string>{"0 end @0.250000", "3 end @0.250000"}));
}

// A listener that replaces the animation from inside a callback stops the rest of that
// track's reports for this apply.
TEST_F(SkeletonAnimationStateTest, ListenerMaySetAnotherAnimation) {
    auto record = state_->listener;
    state_->listener = [&](AnimationState& state, int track, EventType type, const Event* event, int loops) {
        record(state, track, type, event, loops);
        if (type == EventType::Event)
            state.setAnimation(0, "idle", true);
    };
    state_->setAnimation(0, "soar", false);
    for (int i = 0; i < 4; ++i)
        tick(0.5f);
    const std::vector<std::string> expected = {
        "0 start @0.000000",
        "0 event squawk 3 7.500000 loud @1.500000",
        "0 end @1.500000",
        "0 start @1.500000",
    };
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(state_->getCurrent(0)->animation->name(), "idle");
}

}  // namespace

namespace {

// The demo's seagull (demo/data/spine/seagull) reads against its atlas and flaps: "cry" at
// the top of every wing beat, 0.4 s into each 0.8 s pass, once per pass.
TEST(SkeletonDemoTest, SeagullReadsAndFlaps) {
    const std::string base = std::string(VY_SOURCE_DIR) + "/demo/data/spine/seagull/seagull";
    std::string error;
    auto atlas = skeleton::Atlas::readFile(base + ".atlas", &error);
    ASSERT_NE(atlas, nullptr) << error;
    skeleton::SkeletonJson json(*atlas);
    auto data = json.readSkeletonDataFile(base + ".json");
    ASSERT_NE(data, nullptr) << json.error();
    EXPECT_EQ(data->animations[0]->name(), "fly");
    skeleton::Skeleton instance(*data);
    instance.yDown = true;
    skeleton::AnimationStateData mixes(*data);
    skeleton::AnimationState state(mixes);
    std::vector<int> cries;
    int tick = 0;
    state.listener = [&](skeleton::AnimationState&, int, skeleton::EventType type, const skeleton::Event*, int) {
        if (type == skeleton::EventType::Event)
            cries.push_back(tick);
    };
    state.setAnimation(0, "fly", true);
    for (tick = 1; tick <= 250; ++tick) {  // 2.5 s in 10 ms ticks
        state.update(0.01f);
        state.apply(instance);
    }
    // Hundredths do not add up exactly in floats: a key may land one tick late.
    ASSERT_EQ(cries.size(), 3u);
    for (std::size_t i = 0; i < cries.size(); ++i)
        EXPECT_NEAR(cries[i], 40 + 80 * static_cast<int>(i), 1) << i;
}

}  // namespace
