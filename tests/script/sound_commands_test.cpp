// The sound commands on real sounds: what the sound stand-in's buffers are told to do.
#include <gtest/gtest.h>

#include <new>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "tests/support/SoundScriptFixture.h"

namespace {

using Call = compat::SoundBufferCall;

class SoundCommandsTest : public SoundScriptTest {
protected:
    void SetUp() override {
        SoundScriptTest::SetUp();
        if (IsSkipped())
            return;
        const std::string shortTone = tone(0.5);
        load({{"data/sounds/gull.ogg", shortTone},
              {"data/sounds/waves.ogg", tone(2.0)},
              {"data/voice/keeper.ogg", tone(2.0)},
              {"data/music/theme.ogg", tone(2.0)}},
             "fun &gull_silent {\n sound gull 0\n}\n"
             "fun &gull_stop {\n sound gull 0 0 1\n}\n"
             "fun &gull {\n sound gull 1 0 0 3 1.5\n}\n"
             "fun &waves {\n sound waves@ 0.5\n}\n"
             "fun &waves_louder {\n sound waves@ 0.8\n}\n"
             "fun &waves_off {\n sound waves@ 0\n}\n"
             "fun &gull_exempt {\n sound gull 1 1\n}\n"
             "fun &gull_near_zero {\n sound gull 1 0.4\n}\n"
             "fun &gull_minus {\n sound gull 1 -0.6\n}\n"
             "fun &pan_right {\n pan_sound gull 3\n}\n"
             "fun &pitch_low {\n pitch_shift gull 0.1\n}\n"
             "fun &keeper {\n sound keeper! 1\n}\n"
             "fun &keeper_hold {\n control_sound keeper! 1\n}\n"
             "fun &voices_pause {\n pause_all_voice 1\n}\n"
             "fun &voices_resume {\n pause_all_voice 0\n}\n"
             "fun &effects_pause {\n pause_sounds 1\n}\n"
             "fun &ambient_off {\n ambiental_sounds 0\n}\n"
             "fun &ambient_on {\n ambiental_sounds 2\n}\n"
             // The scene's end: its leave and close handlers, a wait on leaving, an "after"
             // block the leave flushes, and a handler of another signal of the same tick.
             "on !leave {\n sound gull 1\n sound waves@ 0\n add #ended 1\n}\n"
             "on !close {\n sound waves@ 0.5\n add #ended 1\n}\n"
             "on !closed {\n sound gull 1\n add #ended 1\n}\n"
             "on !bell {\n sound gull 1\n}\n"
             "fun &wait_leave {\n wait !leave {\n sound keeper! 1\n add #ended 1\n }\n}\n"
             "fun &later {\n after 5 {\n sound gull 1\n add #ended 1\n }\n}\n"
             "fun &bell {\n signal !bell\n}\n");
        gull = sound("data/sounds/gull");
        waves = sound("data/sounds/waves@");
        keeper = sound("data/voice/keeper!");
        ASSERT_NE(gull->soundObject, nullptr);
        ASSERT_NE(waves->soundObject, nullptr);
        ASSERT_NE(keeper->soundObject, nullptr);
        compat::takeSoundBufferCalls();
    }
    int loopingCount() {
        KSysLockAutoRelease guard(&resourceLock);
        return manager->loopingSounds().count();
    }

    VySound* gull = nullptr;
    VySound* waves = nullptr;
    VySound* keeper = nullptr;
};

TEST_F(SoundCommandsTest, SoundPlaysStopsAndOnlyRetunesAPlayingLoop) {
    struct Step {
        const char* function;
        int plays, stops;
        bool wavesPlaying;
        int looping;
    };
    const Step steps[] = {
        // Silence leaves a one-shot alone, unless the stop flag asks.
        {"gull_silent", 0, 0, false, 0},
        {"gull", 1, 0, false, 0},
        {"gull_silent", 0, 0, false, 0},
        {"gull_stop", 0, 1, false, 0},
        // A loop starts once; asked again it only takes the new volume.
        {"waves", 1, 0, true, 1},
        {"waves_louder", 0, 0, true, 1},
        {"waves", 0, 0, true, 1},
        // Silence stops a loop and takes it off the looping list.
        {"waves_off", 0, 1, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.function);
        call(step.function);
        const std::vector<Call> calls = compat::takeSoundBufferCalls();
        EXPECT_EQ(count(calls, Call::PLAY), step.plays);
        // A stream's play first stops its buffer: only the stops beyond the plays stop sound.
        EXPECT_EQ(count(calls, Call::STOP) - count(calls, Call::PLAY), step.stops);
        EXPECT_EQ(waves->soundObject->isPlaying(), step.wavesPlaying);
        EXPECT_EQ(loopingCount(), step.looping);
    }
    // The retuned loop kept the last volume it was given.
    call("waves");
    call("waves_louder");
    EXPECT_FLOAT_EQ(waves->instanceVolume, 0.8f);
    call("waves_off");
}

// A one-shot is kept from the content's fade when its flag rounds to anything but 0.
TEST_F(SoundCommandsTest, TheFadeExemptFlagIsAnyNumberThatDoesNotRoundToZero) {
    const std::pair<const char*, bool> cases[] = {
        {"gull_exempt", true}, {"gull_near_zero", false}, {"gull_minus", true}, {"gull", false}};
    for (const auto& [function, exempt] : cases) {
        call(function);
        EXPECT_EQ(gull->fadeExempt != 0, exempt) << function;
    }
}

TEST_F(SoundCommandsTest, NothingStartsWhileTheSceneIsLeftOrClosed) {
    VyScene* scene = harness.scene();
    auto ended = [&] {
        const EValue* value = harness.variable("#ended");
        return value && value->type == vtNumber ? static_cast<int>(value->payload.number) : 0;
    };
    call("waves");
    call("wait_leave");
    call("later");
    call("bell");
    compat::takeSoundBufferCalls();
    // Leaving flushes the "after" block at once; the handlers of "leave" run in the next pass.
    scene->leave();
    harness.tick();
    EXPECT_EQ(ended(), 3) << "the after block, the wait and the leave handler ran";
    std::vector<Call> calls = compat::takeSoundBufferCalls();
    // Only the handler of the other signal, fired in the same tick, starts its sound.
    EXPECT_EQ(count(calls, Call::PLAY), 1);
    // Stopping still works: the leave handler stopped the loop.
    EXPECT_FALSE(waves->soundObject->isPlaying());
    EXPECT_EQ(loopingCount(), 0);

    // The handlers of a mini-scene's closing start nothing either.
    scene->close();
    harness.tick();
    scene->finishClose();
    harness.tick();
    EXPECT_EQ(ended(), 5);
    EXPECT_EQ(count(compat::takeSoundBufferCalls(), Call::PLAY), 0);
    EXPECT_EQ(loopingCount(), 0);

    // Out of the handlers, the scene's sounds play again.
    call("gull");
    EXPECT_EQ(count(compat::takeSoundBufferCalls(), Call::PLAY), 1);
}

TEST_F(SoundCommandsTest, PanAndPitchAreClampedOnTheWayToTheBuffers) {
    call("gull");
    std::vector<Call> calls = compat::takeSoundBufferCalls();
    // "sound gull 1 0 0 3 1.5": pan 3 is fully right, pitch 1.5 scales the frequency.
    EXPECT_EQ(last(calls, Call::PAN), getSoundPanLevel(100));
    EXPECT_EQ(last(calls, Call::FREQUENCY), static_cast<long>(gull->soundObject->getBaseFrequency() * 1.5));
    call("pan_right");
    call("pitch_low");
    calls = compat::takeSoundBufferCalls();
    EXPECT_EQ(last(calls, Call::PAN), getSoundPanLevel(100));
    // Pitch below 0.5 is held at 0.5.
    EXPECT_EQ(last(calls, Call::FREQUENCY), static_cast<long>(gull->soundObject->getBaseFrequency() / 2));
}

TEST_F(SoundCommandsTest, VoicesPausedOneByOneResumeWithAllVoices) {
    call("waves");
    call("keeper");
    ASSERT_TRUE(keeper->soundObject->isPlaying());
    call("keeper_hold");
    EXPECT_TRUE(keeper->soundObject->isPaused());
    // The voice pause takes voices only; resuming every voice also resumes the one paused by
    // "control_sound".
    call("voices_pause");
    EXPECT_TRUE(waves->soundObject->isPlaying());
    call("voices_resume");
    EXPECT_FALSE(keeper->soundObject->isPaused());
    EXPECT_TRUE(keeper->soundObject->isPlaying());
    // The other pause takes the rest: effects and loops, not voices.
    call("effects_pause");
    EXPECT_TRUE(waves->soundObject->isPaused());
    EXPECT_TRUE(keeper->soundObject->isPlaying());
}

TEST_F(SoundCommandsTest, AmbientSoundsAreTheLoopsThatAreNoMusic) {
    VySound* theme = sound("data/music/theme@");
    theme->play(manager.get(), false, false, 0.0f, 1.0f, 1.0f);
    call("waves");
    call("ambient_off");
    EXPECT_TRUE(waves->soundObject->isPaused());
    EXPECT_TRUE(theme->soundObject->isPlaying());
    // Only the exact number 0 turns them off; anything else back on.
    call("ambient_on");
    EXPECT_TRUE(waves->soundObject->isPlaying());
    theme->stop();
    call("waves_off");
}

TEST_F(SoundCommandsTest, HoverSoundReplacesTheElementsSound) {
    ESceneElement* lamp = harness.addElement("lamp");
    harness.load("fun &hover {\n hover_sound $lamp gull 0.4\n}\nfun &hover_none {\n hover_sound $lamp\n}\n");
    call("hover");
    EXPECT_EQ(lamp->hoverSound, gull);
    EXPECT_EQ(gull->hoverOwner, lamp);
    EXPECT_FLOAT_EQ(lamp->hoverVolume, 0.4f);
    call("hover_none");
    EXPECT_EQ(lamp->hoverSound, nullptr);
    EXPECT_EQ(gull->hoverOwner, nullptr);
    EXPECT_FLOAT_EQ(lamp->hoverVolume, 1.0f);
}

TEST_F(SoundCommandsTest, AnElementEndingWhileHoveredStopsItsHoverSoundAndGivesItUp) {
    // The next element is made in the same storage, as a pool reuses an element's place.
    alignas(ESceneElement) unsigned char storage[sizeof(ESceneElement)];
    auto* lamp = new (storage) ESceneElement;
    lamp->init(harness.scene(), "lamp");
    lamp->hoverSound = waves;
    waves->hoverOwner = lamp;
    lamp->hoverVolume = 1.0f;
    lamp->hoverTargetLevel = 1.0f;
    lamp->updateHoverSound();
    ASSERT_TRUE(waves->soundObject->isPlaying());
    lamp->~ESceneElement();
    EXPECT_FALSE(waves->soundObject->isPlaying());
    EXPECT_EQ(waves->hoverOwner, nullptr);

    // An element that never was hovered does not take the sound over, even at the same place.
    auto* next = new (storage) ESceneElement;
    next->init(harness.scene(), "lamp");
    next->hoverSound = waves;
    next->hoverVolume = 1.0f;
    next->updateHoverSound();
    EXPECT_FALSE(waves->soundObject->isPlaying());
    next->~ESceneElement();

    // A copy that shares a sound another element drives leaves it playing when it ends.
    ESceneElement bell;
    bell.init(harness.scene(), "bell");
    bell.hoverSound = waves;
    waves->hoverOwner = &bell;
    bell.hoverVolume = 1.0f;
    bell.hoverTargetLevel = 1.0f;
    bell.updateHoverSound();
    ASSERT_TRUE(waves->soundObject->isPlaying());
    delete new ESceneElement(bell);
    EXPECT_TRUE(waves->soundObject->isPlaying());
    EXPECT_EQ(waves->hoverOwner, &bell);
    waves->stop();
    waves->hoverOwner = nullptr;
}

}  // namespace
