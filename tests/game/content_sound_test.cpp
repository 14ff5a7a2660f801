// The quiet harbour with sound: the fixture game's scripts, grown here with sounds, music and a
// clip made by the test, play, pan, pitch and stop sounds, pace themselves with delays, signals,
// waits and a frame event, cross-fade their music from the quay to the lighthouse and under
// the keeper's voice, and play, seek, loop and pause the lighthouse's flame, tick by tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compat/dsound/DSound.h"
#include "compat/videokit/TheoraVideoManager.h"
#include "platform/sound/KSound.h"
#include "platform/sound/KSoundSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/services/VyVideo.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/OggFile.h"
#include "tests/support/VideoClipEncoder.h"

namespace {

std::string tone(double seconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(8000 * seconds));
    for (std::size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<std::int16_t>(6000.0 * std::sin(static_cast<double>(i) * 0.3));
    const std::vector<std::uint8_t> ogg = fixtures::makeOgg(samples, 1, 8000);
    return std::string(ogg.begin(), ogg.end());
}

const char* QUAY_SOUNDS =
    "init {\n set #background_music m'quay_theme@\n}\n"
    "on !entered {\n"
    " music #background_music 1 0 0.5 0.5\n"
    " sound surf@ 0.5 0 0 -3 1.2\n"
    " signal !bell_due 0.3\n"
    " wait !bell_rung {\n  add ##bell_waited 1\n }\n"
    " event !crate_frame $crate 3\n"
    " wait !crate_frame {\n  add ##crate_frames 1\n }\n"
    "}\n"
    "on !bell_due {\n"
    " sound bell 0.8 0 0 1\n"
    " add ##bells 1\n"
    " after_fx 0.5 {\n  signal !bell_rung\n }\n"
    "}\n"
    "on !leaving {\n sound surf@ 0\n}\n"
    "fun &push_bonus {\n push_content bonus\n}\n"
    "fun &push_self {\n push_content main\n}\n";

const char* LIGHTHOUSE_SOUNDS =
    "init {\n set #background_music m'lighthouse_theme@\n set #voice_affect_music 1\n}\n"
    "on !entered {\n sound keeper! 1\n video flame 1 1\n video_seek flame 2\n}\n"
    "fun &hush {\n video_pause flame\n pause_all_voice 1\n}\n";

const char* FLAME_ELEMENT = "O flame:flame.ogv\nW 32\nH 16\nX 1\nK 100\nY 1\nK 100\nZ 1\nK 5\n";

class ContentSoundTest : public EngineTest {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // Sounds advance only as the test mixes them, never with the wall clock: a slow run
        // must not let the keeper's voice end before the ticks that check it.
        compat::setSoundManualMixing(true);
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        TestVideoSettings settings;
        std::string error;
        const std::vector<std::uint8_t> clip =
            encodeFlatColourVideo(settings, {0xFF102030, 0xFF203040, 0xFF304050, 0xFF405060, 0xFF506070}, false, error);
        if (clip.empty())
            GTEST_SKIP() << "no clip could be made: " << error;
        append("data/scenes/quay/quay.script", QUAY_SOUNDS);
        // A second content to push: it has no scenes of its own.
        append("data/content.cfg", "bonus=bonus\n");
        append("data/scenes/lighthouse/lighthouse.script", LIGHTHOUSE_SOUNDS);
        append("data/scenes/lighthouse/lighthouse.scene", FLAME_ELEMENT);
        writeData("data/scenes/lighthouse/flame.ogv", std::string(clip.begin(), clip.end()));
        writeData("data/sounds/surf.ogg", tone(2.0));
        writeData("data/sounds/bell.ogg", tone(0.3));
        writeData("data/voice/keeper.ogg", tone(3.0));
        writeData("data/music/quay_theme.ogg", tone(3.0));
        writeData("data/music/lighthouse_theme.ogg", tone(3.0));
        writeData("data/music/shanty.ogg", tone(3.0));
        compat::recordSoundBufferCalls(true);
        ASSERT_NE(boot(), nullptr);
        runUntil([this] { return game()->engine() && game()->engine()->currentContent; }, 600);
        content = game()->engine()->currentContent;
        ASSERT_NE(content, nullptr);
        if (!isSoundDeviceAvailable())
            GTEST_SKIP() << "no sound device (SDL's dummy audio driver is expected)";
        runUntil([this] { return content->mainScene && content->transitionState == 0; }, 300);
    }
    void TearDown() override {
        compat::recordSoundBufferCalls(false);
        compat::setSoundManualMixing(false);
    }

    void append(const std::string& file, const std::string& text) {
        std::ifstream shipped(dataFolder() + "/" + file);
        const std::string original{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
        writeData(file, original + text);
    }
    // One frame that runs exactly one logic tick.
    void ticks(int count) {
        for (int i = 0; i < count; i++) {
            content->forcedTickCount = 1;
            runFrames(1);
        }
    }
    float root(const char* name) {
        VyScriptVariable* variable = content->rootScene->scriptContext->findVariable(internString(name));
        return variable && variable->value->type == vtNumber ? variable->value->payload.number : 0.0f;
    }
    VySound* sound(const char* name) { return game()->engine()->resourceManager->getSound(name, false); }
    static bool playing(VySound* sound) { return sound && sound->soundObject && sound->soundObject->isPlaying(); }

    VyContent* content = nullptr;
};

}  // namespace

TEST_F(ContentSoundTest, TheQuayPlaysItsSoundsAndPacesItself) {
    VySound* surf = sound("data/sounds/surf@");
    ASSERT_TRUE(playing(surf));
    std::vector<compat::SoundBufferCall> calls = compat::takeSoundBufferCalls();
    // The surf was played panned fully left and pitched up.
    bool leftPan = false;
    for (const compat::SoundBufferCall& call : calls)
        leftPan |= call.kind == compat::SoundBufferCall::PAN && call.value == getSoundPanLevel(-100);
    EXPECT_TRUE(leftPan);
    // The bell is due 30 ticks after the quay was entered; the wait for the signal it sets half
    // a second later runs once.
    ticks(60);
    EXPECT_EQ(root("##bells"), 1.0f);
    EXPECT_EQ(root("##bell_waited"), 0.0f);
    ticks(60);
    EXPECT_EQ(root("##bell_waited"), 1.0f);
    EXPECT_EQ(root("##bells"), 1.0f);
    // The crate's free-running frame clock passes frame 300 (its event at 3 s) once.
    EXPECT_EQ(root("##crate_frames"), 0.0f);
    ticks(250);
    EXPECT_EQ(root("##crate_frames"), 1.0f);
    ticks(100);
    EXPECT_EQ(root("##crate_frames"), 1.0f);
    // The quay's music came in over half a second.
    EXPECT_EQ(content->currentMusic, sound("data/music/quay_theme@"));
    EXPECT_FLOAT_EQ(content->musicVolume, content->getMusicTargetVolume(content->currentMusic, false));
    EXPECT_FALSE(content->scriptError);
}

TEST_F(ContentSoundTest, TheLighthouseCrossFadesItsMusicUnderTheVoiceAndPlaysItsFlame) {
    ticks(60);
    VySound* quayTheme = sound("data/music/quay_theme@");
    VySound* lighthouseTheme = sound("data/music/lighthouse_theme@");
    ASSERT_EQ(content->currentMusic, quayTheme);
    VyScene* lighthouse = content->findScene("lighthouse");
    content->gotoScene(lighthouse, nullptr);
    runUntil([&] { return content->mainScene == lighthouse && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, lighthouse);
    // The surf stopped as the quay was left; the quay's music faded out and the lighthouse's
    // came in, held down to a fifth of the voice's volume while the keeper speaks.
    EXPECT_FALSE(playing(sound("data/sounds/surf@")));
    ticks(100);
    EXPECT_FALSE(playing(quayTheme));
    EXPECT_EQ(content->currentMusic, lighthouseTheme);
    VySound* keeper = sound("data/voice/keeper!");
    ASSERT_TRUE(playing(keeper));
    EXPECT_TRUE(content->voicePlaying);
    const float voiceOption = game()->engine()->resourceManager->settings().options[OPTION_VOICE].payload.number;
    EXPECT_LE(content->musicVolume, 0.2f * voiceOption + 1e-5f);

    // The flame: restarted, looping, sought to its third frame, playing.
    ESceneElement* flame = lighthouse->findElementByText("flame");
    ASSERT_NE(flame, nullptr);
    ASSERT_NE(flame->video, nullptr);
    ASSERT_NE(flame->video->clip, nullptr);
    EXPECT_TRUE(flame->video->isPlaying());
    EXPECT_TRUE(flame->video->clip->getAutoRestart());
    // Paused with the voice.
    lighthouse->scriptContext->findOrCreateFunction(internString("hush"))->call(true, nullptr);
    ticks(1);
    EXPECT_FALSE(flame->video->isPlaying());
    EXPECT_TRUE(keeper->soundObject->isPaused());
    const float held = flame->video->clip->getTimer()->getTime();
    ticks(20);
    EXPECT_FLOAT_EQ(flame->video->clip->getTimer()->getTime(), held);
    EXPECT_FALSE(content->scriptError);
}

TEST_F(ContentSoundTest, APushStopsTheMusicAndTakingTheContentBackPlaysItAgain) {
    ticks(60);
    VySound* quayTheme = sound("data/music/quay_theme@");
    ASSERT_EQ(content->currentMusic, quayTheme);
    ASSERT_TRUE(playing(quayTheme));
    VyEngine* engine = game()->engine();
    VyScene* quay = content->findScene("quay");
    ASSERT_NE(quay, nullptr);
    // Pushing the content that runs leaves it running, and its music with it.
    ASSERT_STREQ(content->contentName, "main");
    quay->scriptContext->findOrCreateFunction(internString("push_self"))->call(true, nullptr);
    engine->waitForContentLoader();
    engine->update();
    EXPECT_TRUE(playing(quayTheme));
    EXPECT_EQ(engine->pushedContent, nullptr);
    EXPECT_EQ(engine->currentContent, content);

    quay->scriptContext->findOrCreateFunction(internString("push_bonus"))->call(true, nullptr);
    EXPECT_FALSE(playing(quayTheme));
    ASSERT_EQ(engine->pushedContent, content);
    engine->waitForContentLoader();
    // The running content's own scene change would end its fade; here it is ended by hand.
    content->transitionState = 2;
    engine->update();
    VyContent* bonus = engine->currentContent;
    ASSERT_NE(bonus, content);
    EXPECT_FALSE(playing(quayTheme));

    engine->popContent();
    engine->waitForContentLoader();
    engine->update();
    EXPECT_EQ(engine->pushedContent, nullptr);
    EXPECT_TRUE(playing(quayTheme));
    EXPECT_EQ(content->currentMusic, quayTheme);
}

// Out of a cutscene the change waits, the new music held back, until the cutscene's music has
// played to its end; a skipped cutscene does not wait.
TEST_F(ContentSoundTest, ACutsceneWaitsForItsMusicUnlessSkipped) {
    ticks(60);
    VySound* quayTheme = sound("data/music/quay_theme@");
    ASSERT_EQ(content->currentMusic, quayTheme);
    VyScene* quay = content->findScene("quay");
    quay->isCutscene = true;
    game()->engine()->gameConfiguration->addValue("wait_for_cutscene_music")->setText("1");
    VyScriptVariable* skipped = quay->scriptContext->findOrCreateVariable("#e_cutscene_skipped");
    skipped->value->setNumber(1.0f);
    content->gotoScene(content->findScene("slipway"), nullptr);
    EXPECT_EQ(content->transitionState, 1);
    skipped->value->setNumber(0.0f);
    content->gotoScene(content->findScene("lighthouse"), nullptr);
    EXPECT_EQ(content->transitionState, 5);
    const float volume = content->musicVolume;
    ticks(30);
    EXPECT_EQ(content->transitionState, 5);
    EXPECT_EQ(content->mainScene, quay);
    EXPECT_EQ(content->currentMusic, quayTheme);
    EXPECT_TRUE(playing(quayTheme));
    EXPECT_FLOAT_EQ(content->musicVolume, volume);
    // The music ends: the fade-out runs from the next tick.
    quayTheme->stop();
    ticks(1);
    EXPECT_EQ(content->transitionState, 1);
    runUntil([&] { return content->transitionState == 0; }, 600);
    EXPECT_EQ(content->mainScene, content->findScene("lighthouse"));
}

// A change to the main scene's fade-to scene keeps the music that scene's "e_fun_fade_to_scene"
// started, instead of the scene's own music.
TEST_F(ContentSoundTest, AFadeToSceneKeepsTheMusicItsFunctionStarted) {
    ticks(60);
    VyScene* quay = content->findScene("quay");
    VyScene* slipway = content->findScene("slipway");
    VySound* shanty = sound("data/music/shanty@");
    VySound* lighthouseTheme = sound("data/music/lighthouse_theme@");
    slipway->activate();
    quay->fadeToScene = slipway;
    slipway->backgroundMusic->setPointer(vtSound, lighthouseTheme);
    VyScriptContext* root = content->rootScene->scriptContext;
    root->findOrCreateVariable("##fade_to_music")->value->setPointer(vtSound, shanty);
    root->findOrCreateVariable("##fade_to_music_on")->value->setNumber(1.0f);
    content->gotoScene(slipway, nullptr);
    runUntil([&] { return content->mainScene == slipway && content->transitionState == 0; }, 600);
    ASSERT_EQ(root->findOrCreateVariable("##slipway_faded_to")->value->payload.number, 1.0f);
    // The shanty cross-fades in; the scene's own music is not asked for again.
    EXPECT_TRUE(content->pendingMusic == shanty || content->currentMusic == shanty);
    EXPECT_TRUE(playing(shanty));
    EXPECT_NE(content->pendingMusic, lighthouseTheme);
    EXPECT_FALSE(content->scriptError);
}
