// The content's music on the manual clock: fades and cross-fades tick by tick, the scene's
// music factor, a voice that ducks the music, and the "music" command.
#include <gtest/gtest.h>

#include <cmath>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/VyContent.h"
#include "tests/support/SoundScriptFixture.h"

namespace {

class ContentMusicTest : public SoundScriptTest {
protected:
    void SetUp() override {
        SoundScriptTest::SetUp();
        if (IsSkipped())
            return;
        load({{"data/music/theme.ogg", tone(2.0)},
              {"data/music/storm.ogg", tone(2.0)},
              {"data/music/calm.ogg", tone(2.0)},
              {"data/voice/keeper.ogg", tone(2.0)}},
             "fun &theme {\n music theme@ 0.8 0 0.5 0.5\n}\n"
             "fun &storm {\n music storm@ 1 0 0.5 0.5\n}\n"
             "fun &calm_flags_two {\n music calm@ 1 2 0 0 2\n}\n"
             "fun &storm_flags_half {\n music storm@ 1 0.5 0 0 0.5\n}\n");
        content = harness.content();
        content->mainScene = harness.scene();
        content->activeScene = harness.scene();
        theme = sound("data/music/theme@");
        storm = sound("data/music/storm@");
        calm = sound("data/music/calm@");
        ASSERT_NE(theme->soundObject, nullptr);
    }
    void ticks(int count) {
        for (int i = 0; i < count; i++)
            content->tickMusic();
    }
    void setSceneNumber(VyScene* scene, const char* name, float value) {
        scene->scriptContext->findOrCreateVariable(harness.intern(name))->value->setNumber(value);
    }
    bool playing(VySound* sound) { return sound->soundObject && sound->soundObject->isPlaying(); }

    VyContent* content = nullptr;
    VySound* theme = nullptr;
    VySound* storm = nullptr;
    VySound* calm = nullptr;
};

TEST_F(ContentMusicTest, AHalfSecondFadeFromSilenceTakesFiftyTicks) {
    content->crossFadeMusic(1.0f, theme, false, 0.5f, 0.5f, false);
    // Asked again toward the same music, nothing changes (not even the step).
    content->crossFadeMusic(1.0f, theme, false, 3.0f, 3.0f, false);
    EXPECT_NEAR(content->musicFadeInStep, 0.02f, 1e-6f);
    ticks(1);
    ASSERT_EQ(content->currentMusic, theme);
    EXPECT_TRUE(playing(theme));
    EXPECT_EQ(theme->referenceCount, 2);  // the fixture's and the content's
    ticks(49);
    EXPECT_LT(content->musicVolume, 1.0f);
    EXPECT_NEAR(content->musicVolume, 0.981f, 1e-4f);
    ticks(1);
    EXPECT_FLOAT_EQ(content->musicVolume, 1.0f);
    EXPECT_FLOAT_EQ(theme->instanceVolume, 1.0f);
    // A change to silence fades it out and lets it go.
    content->crossFadeMusic(1.0f, nullptr, false, 0.5f, 0.5f, false);
    ticks(60);
    EXPECT_EQ(content->currentMusic, nullptr);
    EXPECT_FALSE(playing(theme));
    EXPECT_EQ(theme->referenceCount, 1);
}

TEST_F(ContentMusicTest, TheScenesFactorSettlesAtItsShareAndAChangeTakesEffectAtOnce) {
    setSceneNumber(harness.scene(), "#e_music_factor", 0.5f);
    content->crossFadeMusic(1.0f, theme, false, 0.5f, 0.5f, false);
    ticks(300);
    // The music's own volume reaches its target; the sound plays it at half.
    EXPECT_FLOAT_EQ(content->musicVolume, 1.0f);
    EXPECT_FLOAT_EQ(theme->instanceVolume, 0.5f);
    EXPECT_EQ(theme->soundObject->volume, 50);
    setSceneNumber(harness.scene(), "#e_music_factor", 0.2f);
    ticks(1);
    EXPECT_FLOAT_EQ(theme->instanceVolume, 0.2f);
    ticks(100);
    EXPECT_FLOAT_EQ(theme->instanceVolume, 0.2f);
    // NaN is no factor: the music plays at its own volume, never at a volume of NaN.
    setSceneNumber(harness.scene(), "#e_music_factor", std::nanf(""));
    ticks(1);
    EXPECT_FLOAT_EQ(theme->instanceVolume, 1.0f);
    EXPECT_EQ(theme->soundObject->volume, 100);
}

TEST_F(ContentMusicTest, ACloseUpFallsBackToItsParentsFactor) {
    VyScene* closeUp = harness.addScene("zz_crate", harness.scene());
    closeUp->isGameplay = true;
    setSceneNumber(closeUp, "#e_music_factor", -1.0f);
    setSceneNumber(harness.scene(), "#e_music_factor", 0.0f);
    content->activeScene = closeUp;
    EXPECT_FLOAT_EQ(content->getMusicFactor(), 0.0f);
    setSceneNumber(closeUp, "#e_music_factor", 1.5f);
    EXPECT_FLOAT_EQ(content->getMusicFactor(), 1.0f);
    setSceneNumber(closeUp, "#e_music_factor", std::nanf(""));
    EXPECT_FLOAT_EQ(content->getMusicFactor(), 0.0f);
    // A scene that is neither gameplay nor the main scene keeps the last factor.
    closeUp->isGameplay = false;
    content->previousMusicFactor = 0.3f;
    EXPECT_FLOAT_EQ(content->getMusicFactor(), 0.3f);
}

TEST_F(ContentMusicTest, APlayingVoiceDucksTheMusicToATenth) {
    setSceneNumber(harness.scene(), "#voice_affect_music", 1.0f);
    options[OPTION_VOICE].setNumber(0.5f);
    content->crossFadeMusic(1.0f, theme, false, 0.5f, 0.5f, false);
    ticks(60);
    ASSERT_FLOAT_EQ(content->musicVolume, 1.0f);
    ticks(1);  // steady: both steps become 0.005
    VySound* keeper = sound("data/voice/keeper!");
    keeper->play(manager.get(), false, false, 0.0f, 1.0f, 1.0f);
    ticks(1);
    EXPECT_TRUE(content->voicePlaying);
    EXPECT_NEAR(content->musicVolume, 0.995f, 1e-5f);
    ticks(200);
    EXPECT_FLOAT_EQ(content->musicVolume, 0.1f);
    keeper->stop();
    ticks(1);
    EXPECT_FALSE(content->voicePlaying);
    EXPECT_NEAR(content->musicVolume, 0.105f, 1e-5f);
}

TEST_F(ContentMusicTest, AChangeDuringACrossFadeFinishesTheOldOneFirst) {
    content->crossFadeMusic(1.0f, theme, false, 0.5f, 0.5f, false);
    ticks(60);
    content->crossFadeMusic(1.0f, storm, false, 3.0f, 3.0f, true);
    ticks(10);
    // Both play: the old one fading, the new one rising.
    EXPECT_TRUE(playing(theme));
    EXPECT_TRUE(playing(storm));
    EXPECT_LT(content->musicVolume, 1.0f);
    EXPECT_GT(content->pendingMusicVolume, 0.0f);
    content->crossFadeMusic(1.0f, calm, false, 0.5f, 0.5f, false);
    EXPECT_FALSE(playing(theme));
    EXPECT_EQ(theme->referenceCount, 1);
    EXPECT_EQ(content->currentMusic, storm);
    EXPECT_TRUE(playing(storm));
    EXPECT_EQ(content->pendingMusic, calm);
    ticks(200);
    EXPECT_EQ(content->currentMusic, calm);
    EXPECT_FALSE(playing(storm));
    EXPECT_EQ(storm->referenceCount, 1);
}

// The random-start and overlap flags are set only by a number that rounds to 1.
TEST_F(ContentMusicTest, TheMusicFlagsAreSetByNumbersThatRoundToOne) {
    call("calm_flags_two");
    EXPECT_EQ(content->pendingMusic, calm);
    EXPECT_FALSE(content->musicRandomStart);
    EXPECT_FALSE(content->musicCrossFade);
    call("storm_flags_half");
    EXPECT_EQ(content->pendingMusic, storm);
    EXPECT_TRUE(content->musicRandomStart);
    EXPECT_TRUE(content->musicCrossFade);
}

TEST_F(ContentMusicTest, TheMusicCommandChangesOnlyTheTargetOfTheCurrentMusic) {
    call("theme");
    EXPECT_EQ(content->pendingMusic, theme);
    EXPECT_FLOAT_EQ(content->musicBaseFactor, 0.8f);
    EXPECT_EQ(content->flightCount, 1);
    ticks(100);
    EXPECT_FLOAT_EQ(content->musicVolume, 0.8f);
    content->musicBaseFactor = 0.4f;
    call("theme");
    EXPECT_FALSE(content->musicChangePending);
    EXPECT_FLOAT_EQ(content->musicBaseFactor, 0.8f);
    EXPECT_EQ(content->flightCount, 2);
    call("storm");
    EXPECT_EQ(content->pendingMusic, storm);
}

TEST_F(ContentMusicTest, ASceneNamesItsMusic) {
    VyScene* scene = harness.scene();
    scene->backgroundMusic = scene->scriptContext->findOrCreateVariable(harness.intern("#background_music"))->value;
    scene->backgroundMusic->setPointer(vtSound, storm);
    content->changeMusicForScene(scene);
    EXPECT_EQ(content->pendingMusic, storm);
    EXPECT_TRUE(content->musicFollowsTransition);
    EXPECT_FALSE(content->musicCrossFade);
    // A sound that is no music leaves the scene silent.
    VySound* gull = manager->getSound("data/sounds/gull", false);
    scene->backgroundMusic->setPointer(vtSound, gull);
    content->changeMusicForScene(scene);
    EXPECT_EQ(content->pendingMusic, nullptr);

    // Toward the main scene's fade-to scene, while the change fades out, the scene's music
    // cross-fades in over 3 seconds; otherwise over half a second.
    VyScene* pier = harness.addScene("pier");
    pier->backgroundMusic = pier->scriptContext->findOrCreateVariable(harness.intern("#background_music"))->value;
    pier->backgroundMusic->setPointer(vtSound, calm);
    scene->fadeToScene = pier;
    content->gotoTarget = pier;
    content->transitionState = 1;
    content->changeMusicForScene(pier);
    EXPECT_EQ(content->pendingMusic, calm);
    EXPECT_TRUE(content->musicCrossFade);
    EXPECT_NEAR(content->musicFadeInStep, 1.0f / 300.0f, 1e-6f);
    content->transitionState = 0;
    content->gotoTarget = nullptr;
    scene->fadeToScene = nullptr;
}

TEST_F(ContentMusicTest, ASilentTargetFadesByTheSmallestStep) {
    options[OPTION_MUSIC].setNumber(0.0f);
    content->crossFadeMusic(1.0f, theme, false, 0.5f, 0.5f, false);
    EXPECT_FLOAT_EQ(content->musicFadeInStep, 0.002f);
    EXPECT_FLOAT_EQ(content->musicFadeOutStep, 0.002f);
}

// The cross-fade heard: the mix taken from the sound stand-in while the old music fades.
class MusicMixTest : public ContentMusicTest {
protected:
    void SetUp() override {
        shutdownSound();
        compat::setSoundManualMixing(true);
        setSoundStreamThreadEnabled(false);
        ContentMusicTest::SetUp();
    }
    void TearDown() override {
        ContentMusicTest::TearDown();
        setSoundStreamThreadEnabled(true);
        compat::setSoundManualMixing(false);
    }
    // The root mean square of the next frames of the mix, streams refilled as the thread would.
    static double level(int frames = 4096) {
        double sum = 0.0;
        int count = 0;
        for (int done = 0; done < frames; done += 1024) {
            for (std::int16_t sample : compat::mixSoundFrames(1024)) {
                sum += double(sample) * double(sample);
                count++;
            }
            refillSoundStreams();
        }
        return count ? std::sqrt(sum / count) : 0.0;
    }
};

TEST_F(MusicMixTest, TheOldMusicIsHeardAtItsFadedVolume) {
    harness.mountFiles({{"data/music/hush.ogg", tone(2.0, 0.0)}});
    VySound* hush = sound("data/music/hush@");
    content->crossFadeMusic(1.0f, theme, false, 0.5f, 0.5f, false);
    ticks(60);
    level(2048);  // past the stream's start
    const double full = level();
    ASSERT_GT(full, 100.0);
    // A three-second cross-fade into silence: half way the old music plays at half volume.
    content->crossFadeMusic(1.0f, hush, false, 3.0f, 3.0f, true);
    ticks(150);
    ASSERT_NEAR(content->musicVolume, 0.5f, 0.01f);
    ASSERT_TRUE(playing(hush));
    const int percent = theme->soundObject->volume;
    const double expected = full * std::pow(10.0, getSoundVolumeLevel(percent) / 2000.0);
    EXPECT_NEAR(level(), expected, expected * 0.1) << "volume " << percent << "%";
    ticks(200);
    EXPECT_EQ(content->currentMusic, hush);
    EXPECT_LT(level(), full * 0.01);
}

}  // namespace
