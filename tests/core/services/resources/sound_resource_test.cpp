#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sound/KSound.h"
#include "platform/sound/KSoundSystem.h"
#include "compat/dsound/DSound.h"
#include "source/core/base/EValue.h"
#include "source/core/services/VyGameOptions.h"
#include "source/core/services/VySound.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"
#include "tests/support/OggFile.h"
#include "tests/support/WaveFile.h"

namespace {

using fixtures::makeWave;

struct NameCase {
    const char* name;
    const char* path;
    bool looping, voice, extra, music;
    int kind;  // -1: not set
    const char* fileName;
    std::vector<std::string> variants;
};

}  // namespace

TEST(SoundNameTest, MarkersExtensionsAndVariants) {
    const int S = SOUND_PLAYBACK_STREAM, W = SOUND_PLAYBACK_WAV_SAMPLE, C = SOUND_PLAYBACK_CAF_SAMPLE;
    const NameCase cases[] = {
        {"data/sounds/door@!", "data/sounds/door.ogg", true, true, false, false, S, "door.ogg", {}},
        // Only the first "@" and "!" and the last "&" are markers.
        {"@!data/sounds/a@!&b&", "data/sounds/a@!&b.ogg", true, true, true, false, S, "a@!&b.ogg", {}},
        {"data/music/theme@", "data/music/theme.ogg", true, false, false, true, S, "theme.ogg", {}},
        {"data/musical/x", "data/musical/x.ogg", false, false, false, false, S, "x.ogg", {}},
        // A path without ":" gains ".ogg" whatever it ends with, and so plays as a stream.
        {"data/sounds/bell.wav", "data/sounds/bell.wav.ogg", false, false, false, false, S, "bell.wav.ogg", {}},
        {"data/sounds/bell.CAF&", "data/sounds/bell.CAF.ogg", false, false, true, false, S, "bell.CAF.ogg", {}},
        {"data/sounds/bell.ogg", "data/sounds/bell.ogg.ogg", false, false, false, false, S, "bell.ogg.ogg", {}},
        {"data/sfx.v2/click", "data/sfx.v2/click.ogg", false, false, false, false, S, "click.ogg", {}},
        // A path that keeps a ":" keeps its text: only such a path names a sample (any letter
        // case), a drive path among them.
        {"data/sounds/bell:a.wav", "data/sounds/bell:a.wav", false, false, false, false, W, "bell:a.wav", {}},
        {"data/sounds/bell:a.CAF", "data/sounds/bell:a.CAF", false, false, false, false, C, "bell:a.CAF", {}},
        {"data/sounds/bell:a.ogg", "data/sounds/bell:a.ogg", false, false, false, false, S, "bell:a.ogg", {}},
        {"C:/sounds/bell.wav@", "C:/sounds/bell.wav", true, false, false, false, W, "bell.wav", {}},
        {"data/sounds/bell:a", "data/sounds/bell:a", false, false, false, false, -1, "bell:a", {}},
        // Without a folder: no file name, the kind from the whole path.
        {"click.wav", "click.wav.ogg", false, false, false, false, S, "", {}},
        {"C:click.wav", "C:click.wav", false, false, false, false, W, "", {}},
        {"click", "click.ogg", false, false, false, false, S, "", {}},
        // Variants: ":N" (1..9) becomes 01..N; the path keeps its text. A variant's own name
        // has no ":", so it resolves to its ".ogg" file like any other.
        {"data/sounds/step:3@",
         "data/sounds/step:3",
         true,
         false,
         false,
         false,
         -1,
         "step:3",
         {"data/sounds/step01", "data/sounds/step02", "data/sounds/step03"}},
        {"data/sounds/step:2_b.wav",
         "data/sounds/step:2_b.wav",
         false,
         false,
         false,
         false,
         W,
         "step:2_b.wav",
         {"data/sounds/step01_b.wav", "data/sounds/step02_b.wav"}},
        {"data/sounds/step01_b.wav",
         "data/sounds/step01_b.wav.ogg",
         false,
         false,
         false,
         false,
         S,
         "step01_b.wav.ogg",
         {}},
        {"data/sounds/step:0", "data/sounds/step:0", false, false, false, false, -1, "step:0", {}},
        {"", ".ogg", false, false, false, false, S, "", {}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        VySoundName resolved = resolveSoundName(c.name);
        EXPECT_EQ(resolved.path, c.path);
        EXPECT_EQ(resolved.looping, c.looping);
        EXPECT_EQ(resolved.voice, c.voice);
        EXPECT_EQ(resolved.extraFlag, c.extra);
        EXPECT_EQ(resolved.music, c.music);
        EXPECT_EQ(resolved.kindSet, c.kind >= 0);
        if (c.kind >= 0) {
            EXPECT_EQ(resolved.playbackKind, c.kind);
        }
        EXPECT_EQ(resolved.fileName, c.fileName);
        EXPECT_EQ(resolved.variants, c.variants);
    }
}

class SoundResourceTest : public ResourceManagerTest {
protected:
    void TearDown() override {
        manager.reset();
        shutdownSound();
        ResourceManagerTest::TearDown();
    }
};

TEST_F(SoundResourceTest, NamesWithMarkersAreTheirOwnResourcesAndVariantsAreMadeWithTheParent) {
    VySound* plain = manager->getSound("data/sounds/a", false);
    VySound* looping = manager->getSound("data/sounds/a@", false);
    ASSERT_NE(plain, looping);
    EXPECT_EQ(manager->getSound("data/sounds/a", false), plain);
    EXPECT_STREQ(plain->path, "data/sounds/a.ogg");
    EXPECT_STREQ(looping->path, "data/sounds/a.ogg");
    EXPECT_TRUE(looping->looping);
    EXPECT_EQ(plain->sourceKind(), RESOURCE_SOURCE_FILE);
    EXPECT_EQ(plain->referenceCount, 0);

    VySound* steps = manager->getSound("data/sounds/step:3", false);
    ASSERT_EQ(steps->variants.count(), 3);
    EXPECT_EQ(steps->sourceKind(), RESOURCE_SOURCE_ALWAYS);
    for (int i = 0; i < 3; i++) {
        std::string name = "data/sounds/step0" + std::to_string(i + 1);
        EXPECT_STREQ(steps->variants[i]->name, name.c_str());
        EXPECT_STREQ(steps->variants[i]->path, (name + ".ogg").c_str());
        EXPECT_EQ(manager->find(name.c_str()), steps->variants[i]);
    }

    // A name with several markers makes the variants of its last one, each a plain file: a
    // variant's own marker makes none (nine markers would make 9^9 sounds).
    VySound* nested = manager->getSound("data/sounds/n:3:2", false);
    ASSERT_EQ(nested->variants.count(), 2);
    for (VySound* variant : nested->variants) {
        ASSERT_EQ(variant->variants.count(), 0) << variant->name;
        EXPECT_EQ(variant->sourceKind(), RESOURCE_SOURCE_FILE) << variant->name;
    }
    EXPECT_STREQ(nested->variants[1]->name, "data/sounds/n:302");
    EXPECT_EQ(manager->find("data/sounds/n0102"), nullptr);
    EXPECT_EQ(manager->getSound("data/sounds/m:9:9:9:9:9:9:9:9:9", false)->variants.count(), 9);

    // Nothing is made beyond the sound and its own variants: N + N x N + ... sounds otherwise.
    const int before = manager->resourceCount();
    VySound* three = manager->getSound("data/sounds/x:3:3:3", false);
    ASSERT_EQ(three->variants.count(), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(three->variants[i]->name, ("data/sounds/x:3:30" + std::to_string(i + 1)).c_str());
    EXPECT_EQ(manager->resourceCount(), before + 4);

    // A name held by another kind is never handed back as a sound.
    VyConfiguration* configuration = manager->getConfiguration("data/sounds/shared");
    VySound* sound = manager->getSound("data/sounds/shared", false);
    EXPECT_NE(static_cast<VyResource*>(sound), static_cast<VyResource*>(configuration));
    EXPECT_EQ(sound->kind, RESOURCE_KIND_SOUND);
    EXPECT_NE(logText().find("data/sounds/shared"), std::string::npos) << logText();
}

TEST_F(SoundResourceTest, VolumeRuleOfFactorsOptionsAndFade) {
    mount({{"data/sounds/volumes.cfg", "door.ogg=0.5\ntheme.ogg=0.8\nclick.wav.ogg=0.25\nclick.wav=0.75\n", false, "",
            false}});
    EValue options[OPTION_COUNT];
    options[OPTION_SFX].setNumber(0.8f);
    options[OPTION_VOICE].setNumber(0.4f);
    settings.options = options;
    settings.contentFadeLevel = 0.5f;
    manager = std::make_unique<VyResourceManager>(settings);

    VySound* door = manager->getSound("data/sounds/door", false);
    VySound* spoken = manager->getSound("!data/sounds/door", false);
    VySound* theme = manager->getSound("data/music/theme@", false);
    VySound* bare = manager->getSound("data/sounds/bare", false);
    ASSERT_NE(door->volumeFactor, nullptr);
    EXPECT_EQ(bare->volumeFactor, nullptr);
    // The table's key is the file name the path resolved to, ".ogg" included.
    VySound* click = manager->getSound("data/sounds/click.wav", false);
    ASSERT_NE(click->volumeFactor, nullptr);
    EXPECT_EQ(click->volumeFactor->floatValue, 0.25f);
    const VyResourceSettings& current = manager->settings();
    EXPECT_EQ(door->effectiveVolumePercent(current), 20);    // 1 x 0.5 x sfx 0.8 x fade 0.5
    EXPECT_EQ(spoken->effectiveVolumePercent(current), 10);  // 1 x 0.5 x voice 0.4 x fade 0.5
    EXPECT_EQ(bare->effectiveVolumePercent(current), 40);    // no factor
    door->fadeExempt = 1;
    EXPECT_EQ(door->effectiveVolumePercent(current), 40);
    // Music ignores the options and the fade: instance x factor, halves rounded up.
    theme->instanceVolume = 0.5f;
    EXPECT_EQ(theme->effectiveVolumePercent(current), 40);
    theme->instanceVolume = 0.15625f;  // x 0.8 = 0.125 -> 12.5 -> 13
    EXPECT_EQ(theme->effectiveVolumePercent(current), 13);
    // An option never set counts as 0.
    options[OPTION_SFX].clear();
    EXPECT_EQ(bare->effectiveVolumePercent(current), 0);
    manager->settings().options = nullptr;
    EXPECT_EQ(spoken->effectiveVolumePercent(manager->settings()), 0);
}

TEST_F(SoundResourceTest, StreamsSamplesAndVariantsLoadOnTheFirstReference) {
    std::string wave = makeWave(2000);
    std::vector<std::uint8_t> tone = fixtures::makeOgg(std::vector<std::int16_t>(8000, 0), 1, 22050);
    std::string ogg(tone.begin(), tone.end());
    ASSERT_FALSE(ogg.empty());
    mount({{"data/sounds/click.wav.ogg", ogg, false, "", false},
           {"data/sounds/click.wav", wave, false, "", false},
           {"data/sounds/tick.wav", wave, false, "", false},
           {"data/sounds/bell:a.wav", wave, false, "", false},
           {"data/sounds/knock01.ogg", ogg, true, "", false},
           {"data/sounds/knock02.ogg", ogg, true, "", false},
           {"data/sounds/broken:a.wav", "RIFF-not-a-wave", false, "", false}});
    manager = std::make_unique<VyResourceManager>(settings);
    if (!isSoundDeviceAvailable()) {
        startSoundSystem();
        if (!isSoundDeviceAvailable())
            GTEST_SKIP() << "no sound device (SDL's dummy audio driver is expected)";
    }

    // A name ending in ".wav" plays its ".wav.ogg" file as a stream, never the ".wav" beside it.
    VySound* click = manager->getSound("data/sounds/click.wav", true);
    ASSERT_NE(click->soundObject, nullptr);
    EXPECT_TRUE(click->soundObject->isLoaded());
    EXPECT_TRUE(click->soundObject->isStreamSound());
    EXPECT_TRUE(click->fileStamp.has_value());
    clearLogBuffer();
    VySound* tick = manager->getSound("data/sounds/tick.wav", true);
    EXPECT_EQ(tick->soundObject, nullptr);
    EXPECT_FALSE(tick->fileStamp.has_value());
    EXPECT_EQ(logText().find("Error loading sound"), std::string::npos) << logText();  // a stream says nothing

    // A path that keeps its ":" loads a sample.
    VySound* bell = manager->getSound("data/sounds/bell:a.wav", true);
    ASSERT_NE(bell->soundObject, nullptr);
    EXPECT_TRUE(bell->soundObject->isLoaded());
    EXPECT_FALSE(bell->soundObject->isStreamSound());

    // Playing needs a current content; a sound that is not looping joins the one-shot list
    // once, and its volume follows the volume rule.
    bell->play(manager.get(), false, false, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(manager->oneShotSounds().count(), 0);
    EValue options[OPTION_COUNT];
    options[OPTION_SFX].setNumber(0.5f);
    manager->settings().options = options;
    manager->settings().hasContent = true;
    compat::recordSoundBufferCalls(true);
    bell->play(manager.get(), false, false, 1.5f, 0.1f, 0.8f);
    bell->play(manager.get(), false, true, -3.0f, 9.0f, 0.8f);
    // The pitch is held to 0.5..2 of the sample's own rate before it reaches the buffer.
    std::vector<long> frequencies;
    for (const compat::SoundBufferCall& call : compat::takeSoundBufferCalls())
        if (call.kind == compat::SoundBufferCall::FREQUENCY)
            frequencies.push_back(call.value);
    compat::recordSoundBufferCalls(false);
    const long base = bell->soundObject->getBaseFrequency();
    EXPECT_EQ(frequencies, (std::vector<long>{base / 2, base * 2}));
    ASSERT_EQ(manager->oneShotSounds().count(), 1);
    EXPECT_EQ(manager->oneShotSounds()[0], bell);
    EXPECT_EQ(bell->soundObject->volume, 40);
    EXPECT_TRUE(bell->fadeExempt);
    // A looping sound is no one-shot: it stays out of the list that finished plays leave by.
    VySound* chime = manager->getSound("@data/sounds/bell:a.wav", true);
    ASSERT_NE(chime->soundObject, nullptr);
    chime->play(manager.get(), false, false, 0.0f, 1.0f, 1.0f);
    chime->stop();
    EXPECT_EQ(manager->oneShotSounds().count(), 1);

    // The parent of variants loads them, each its own ".ogg" stream, and no file of its own.
    VySound* knocks = manager->getSound("data/sounds/knock:2", true);
    EXPECT_EQ(knocks->soundObject, nullptr);
    ASSERT_EQ(knocks->variants.count(), 2);
    for (VySound* variant : knocks->variants) {
        EXPECT_EQ(variant->referenceCount, 1);
        ASSERT_NE(variant->soundObject, nullptr);
        EXPECT_TRUE(variant->soundObject->isLoaded());
        EXPECT_TRUE(variant->soundObject->isStreamSound());
    }
    // A variant that a script also holds on its own keeps playing when the parent goes.
    VySound* firstKnock = manager->getSound("data/sounds/knock01", false);
    ASSERT_EQ(firstKnock, knocks->variants[0]);
    manager->retain(firstKnock);
    EXPECT_EQ(firstKnock->referenceCount, 2);
    manager->release(knocks);
    EXPECT_EQ(firstKnock->referenceCount, 1);
    ASSERT_NE(firstKnock->soundObject, nullptr);
    EXPECT_TRUE(firstKnock->soundObject->isLoaded());
    manager->release(firstKnock);
    for (VySound* variant : knocks->variants) {
        EXPECT_EQ(variant->referenceCount, 0);
        EXPECT_EQ(variant->soundObject, nullptr);
        EXPECT_FALSE(variant->fileStamp.has_value());
    }

    // A sample that exists but does not load says so.
    clearLogBuffer();
    VySound* broken = manager->getSound("data/sounds/broken:a.wav", true);
    EXPECT_EQ(broken->soundObject, nullptr);
    EXPECT_FALSE(broken->fileStamp.has_value());
    EXPECT_NE(
        logText().find("Error loading sound data/sounds/broken:a.wav, (potential problem: max file size is 12MB)"),
        std::string::npos)
        << logText();
}

TEST_F(SoundResourceTest, FinishedMarkedSoundsAreReleasedEachTickOnlyWithRuntimeLoading) {
    VySound* marked = manager->getSound("data/sounds/one", true);
    VySound* unmarked = manager->getSound("data/sounds/two", true);
    VySound* loopingEffect = manager->getSound("data/sounds/three@", true);
    VySound* loopingMusic = manager->getSound("data/music/four@", true);
    VySound* markedNext = manager->getSound("data/sounds/five", true);
    for (VySound* sound : {marked, markedNext, loopingEffect, loopingMusic})
        sound->releaseMark = 1;
    for (VySound* sound : {marked, markedNext, unmarked, loopingEffect, loopingMusic})
        manager->oneShotSounds().append(sound);
    manager->loopingSounds().append(loopingEffect);

    manager->releaseFinishedSounds();  // "RuntimeSoundLoading" off: nothing changes
    EXPECT_EQ(manager->oneShotSounds().count(), 5);
    EXPECT_EQ(marked->referenceCount, 1);

    manager->settings().runtimeSoundLoading = true;
    manager->releaseFinishedSounds();
    // Kept: the unmarked sound, and the looping effect in the one-shot list; released: the two
    // marked ones side by side and the looping music, then the looping effect from the looping
    // list.
    ASSERT_EQ(manager->oneShotSounds().count(), 2);
    EXPECT_EQ(manager->oneShotSounds()[0], unmarked);
    EXPECT_EQ(manager->oneShotSounds()[1], loopingEffect);
    EXPECT_EQ(manager->loopingSounds().count(), 0);
    EXPECT_EQ(marked->referenceCount, 0);
    EXPECT_EQ(marked->releaseMark, 0);
    EXPECT_EQ(markedNext->referenceCount, 0);
    EXPECT_EQ(loopingMusic->referenceCount, 0);
    EXPECT_EQ(loopingEffect->referenceCount, 0);
    EXPECT_EQ(unmarked->referenceCount, 1);
}

namespace {
// Runs at exit after the handlers and destructors of everything made later: the sound system
// must have been shut down by then, its stream thread and device no longer running on the
// statics that go at exit.
void checkSoundSystemEndedAtExit() {
    const KSoundSystemState& system = soundSystem();
    std::_Exit(system.started || system.streamThread || system.directSound ? 3 : 0);
}
}  // namespace

// A game ends by leaving main with its sounds loaded: the sound system ends before what its
// threads use is destroyed.
TEST_F(ResourceManagerTest, TheSoundSystemEndsBeforeTheStaticsItsThreadsUseAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::uint8_t> tone = fixtures::makeOgg(std::vector<std::int16_t>(8000, 0), 1, 22050);
    const std::string ogg(tone.begin(), tone.end());
    mount({{"data/sounds/knock01.ogg", ogg, true, "", false}, {"data/sounds/knock02.ogg", ogg, true, "", false}});
    EXPECT_EXIT(
        {
            soundSystem();
            std::atexit(checkSoundSystemEndedAtExit);
            manager = std::make_unique<VyResourceManager>(settings);
            VySound* knocks = manager->getSound("data/sounds/knock:2", true);
            if (!isSoundDeviceAvailable() || knocks->variants.count() != 2 || !knocks->variants[0]->soundObject) {
                std::fputs("no sound device, or the variants did not load\n", stderr);
                std::_Exit(4);
            }
            knocks->variants[0]->soundObject->playStream(true, false);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
