#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "compat/dsound/DSound.h"
#include "platform/resources/KResource.h"
#include "platform/sound/KSound.h"
#include "sound_fixtures.h"
#include "tests/support/LogText.h"
#include "tests/support/VectorInsertWarning.h"

using namespace soundtest;

namespace {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        createFallbackArchive();
        compat::setSoundManualMixing(true);
        setSoundStreamThreadEnabled(false);
        clearLogBuffer();
    }
    void TearDown() override {
        shutdownSound();
        EXPECT_EQ(compat::liveSoundBufferCount(), 0);
        setSoundStreamThreadEnabled(true);
        compat::setSoundManualMixing(false);
    }

    static std::vector<std::int16_t> mix(int frames) { return compat::mixSoundFrames(frames); }

    // Mixes in steps of the device's callback size, running the stream thread's pass
    // between steps, as the real device and thread would.
    static std::vector<std::int16_t> mixStreaming(int frames, int step = 1024) {
        std::vector<std::int16_t> out;
        while (frames > 0) {
            int n = std::min(frames, step);
            auto part = compat::mixSoundFrames(n);
            out.insert(out.end(), part.begin(), part.end());
            refillSoundStreams();
            frames -= n;
        }
        return out;
    }

    static std::string sineWave(const char* name, int frames, int channels = 2, double amplitude = 12000) {
        return writeFile(name, makeWave(cosine(frames, channels, 44100, 441.0, amplitude), channels, 44100));
    }
};

// A callback stream source: a counting pattern of 16-bit stereo frames (left = n, right = -n
// for frame n, wrapping at 30000), total frames long, read in uneven parts.
struct CountingSource {
    int total = 0;
    int position = 0;
    int rewinds = 0;
    // A source that runs dry: after its first pass, a rewind gives nothing more.
    bool dryAfterFirstPass = false;
    static int sample(int frame) { return frame % 30000 + 1; }
    static void rewind(void* data) {
        auto* self = static_cast<CountingSource*>(data);
        self->position = 0;
        self->rewinds++;
        if (self->dryAfterFirstPass && self->rewinds > 1)
            self->total = 0;
    }
    static int read(void* data, void* destination, int bytes) {
        auto* self = static_cast<CountingSource*>(data);
        int frames = std::min({bytes / 4, self->total - self->position, 1000});
        auto* out = static_cast<std::int16_t*>(destination);
        for (int i = 0; i < frames; i++) {
            out[2 * i] = static_cast<std::int16_t>(sample(self->position + i));
            out[2 * i + 1] = static_cast<std::int16_t>(-sample(self->position + i));
        }
        self->position += frames;
        return frames * 4;
    }
};

}  // namespace

TEST_F(SoundTest, VolumeAndPanTablesGiveTheFixedLevels) {
    struct Case {
        int input;
        int level;
    };
    const Case volumes[] = {{0, -10000}, {1, -5523}, {10, -2761}, {50, -831},  {90, -126},
                            {99, -12},   {100, -12}, {150, -12},  {-5, -10000}};
    for (const Case& c : volumes)
        EXPECT_EQ(getSoundVolumeLevel(c.input), c.level) << "volume " << c.input;
    const Case pans[] = {{-100, -10000}, {-99, -8496}, {-50, -1462}, {-10, -204},  {-1, 0},      {0, 0},
                         {1, 0},         {50, 1462},   {99, 8496},   {100, 10000}, {150, 10000}, {-150, -10000}};
    for (const Case& c : pans)
        EXPECT_EQ(getSoundPanLevel(c.input), c.level) << "pan " << c.input;
}

TEST_F(SoundTest, StartUpLogsAndShutDownReleasesTheDevice) {
    KSound sound;
    EXPECT_TRUE(isSoundDeviceAvailable());
    EXPECT_TRUE(logHas("Sound: DirectSound initialized"));
    EXPECT_TRUE(logHas("Sound: primary buffer started"));
    ASSERT_TRUE(sound.loadSample(sineWave("startup.wav", 100).c_str(), false));
    shutdownSound();
    EXPECT_FALSE(sound.isLoaded());
    EXPECT_FALSE(isSoundDeviceAvailable());
    EXPECT_TRUE(logHas("Sound: primary buffer released"));
    EXPECT_TRUE(logHas("Sound: DirectSound released"));
    // A new sound starts the system again.
    KSound again;
    EXPECT_TRUE(isSoundDeviceAvailable());
    EXPECT_TRUE(again.loadSample(sineWave("startup.wav", 100).c_str(), false));
}

TEST_F(SoundTest, SamplePlaysAtTheComputedGainAndPan) {
    const int frames = 4400;  // 44 whole periods
    auto samples = cosine(frames, 2, 44100, 441.0, 12000);
    std::string path = writeFile("gain.wav", makeWave(samples, 2, 44100));
    struct Case {
        int volume;
        int pan;
    };
    const Case cases[] = {{100, 0}, {50, 0}, {50, 50}, {80, -30}, {20, -99}, {100, 100}, {0, 0}};
    for (const Case& c : cases) {
        KSound sound;
        ASSERT_TRUE(sound.loadSample(path.c_str(), false));
        sound.volume = c.volume;
        sound.applyVolume();
        sound.setPan(c.pan);
        sound.playSample();
        EXPECT_TRUE(sound.isPlaying());
        auto out = mix(frames + 100);
        float gain = gainOf(getSoundVolumeLevel(c.volume));
        int panLevel = getSoundPanLevel(c.pan);
        float left = gain * (panLevel > 0 ? gainOf(-panLevel) : 1.0f);
        float right = gain * (panLevel < 0 ? gainOf(panLevel) : 1.0f);
        int mismatches = 0;
        for (int i = 0; i < frames; i++) {
            mismatches += out[2 * i] != static_cast<std::int16_t>(std::nearbyint(samples[2 * i] * left));
            mismatches += out[2 * i + 1] != static_cast<std::int16_t>(std::nearbyint(samples[2 * i + 1] * right));
        }
        EXPECT_EQ(mismatches, 0) << "volume " << c.volume << " pan " << c.pan;
        double expectedRms = 12000 / std::sqrt(2.0);
        EXPECT_NEAR(rms(out, 0, 0, frames), expectedRms * left, 2.0);
        EXPECT_NEAR(rms(out, 1, 0, frames), expectedRms * right, 2.0);
        // The one-shot sample ends with silence and stops playing.
        EXPECT_EQ(rms(out, 0, frames, 100) + rms(out, 1, frames, 100), 0.0);
        EXPECT_FALSE(sound.isPlaying());
    }
}

TEST_F(SoundTest, MonoEightBitAndResampledSamplesPlay) {
    // 8-bit mono: both channels carry the sample.
    std::vector<std::uint8_t> wav = makeWave({}, 1, 22050);
    wav[22] = 1;  // mono
    wav[34] = 8;  // 8 bits
    wav[32] = 1;  // block align
    const std::uint8_t body[] = {128 + 64, 128 + 64, 128 - 32, 128 - 32};
    wav.insert(wav.end(), std::begin(body), std::end(body));
    wav[40] = sizeof body;
    wav[4] = static_cast<std::uint8_t>(36 + sizeof body);
    KSound sound;
    ASSERT_TRUE(sound.loadSample(writeFile("mono8.wav", wav).c_str(), false));
    sound.playSample();
    auto out = mix(8);
    float g = gainOf(-12);
    // A 22050 Hz buffer at its own rate plays each frame twice (linear steps between).
    EXPECT_EQ(out[0], static_cast<std::int16_t>(std::nearbyint(64 * 256 * g)));
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[2], out[0]);
    EXPECT_EQ(out[8], static_cast<std::int16_t>(std::nearbyint(-32 * 256 * g)));
    EXPECT_EQ(out[4], out[0]);
    EXPECT_EQ(out[6], static_cast<std::int16_t>(std::nearbyint((64 * 256 + (-32 * 256 - 64 * 256) * 0.5f) * g)));

    // The frequency scale is counted from 44100 Hz: 0.5 halves the speed of a 44.1 kHz sample.
    KSound slow;
    ASSERT_TRUE(slow.loadSample(sineWave("slow.wav", 1000).c_str(), false));
    slow.setFrequencyScale(0.5f);
    slow.playSample();
    auto slowOut = mix(2100);
    int last = 0;
    for (int i = 0; i < 2100; i++)
        if (slowOut[2 * i] != 0)
            last = i;
    EXPECT_GE(last, 1990);
    EXPECT_LT(last, 2000);
    EXPECT_FALSE(slow.isPlaying());
}

TEST_F(SoundTest, OggSampleDecodesWholeAndPlays) {
    auto samples = cosine(22050, 2, 44100, 441.0, 10000);
    auto ogg = makeOgg(samples, 2, 44100);
    ASSERT_FALSE(ogg.empty());
    auto reference = decodeOgg(ogg);
    ASSERT_EQ(reference.size(), samples.size());
    KSound sound;
    ASSERT_TRUE(sound.loadSample(writeFile("tone.ogg", ogg).c_str(), false));
    sound.volume = 50;
    sound.applyVolume();
    sound.setPan(-50);
    sound.playSample();
    auto out = mix(22050);
    float g = gainOf(-831);
    float right = g * gainOf(-1462);
    int mismatches = 0;
    for (std::size_t i = 0; i < 22050; i++) {
        mismatches += std::abs(out[2 * i] - std::nearbyint(reference[2 * i] * g)) > 1;
        mismatches += std::abs(out[2 * i + 1] - std::nearbyint(reference[2 * i + 1] * right)) > 1;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_NEAR(rms(out, 0, 1000, 20000), 10000 / std::sqrt(2.0) * g, 10000 * g * 0.03);
    EXPECT_NEAR(rms(out, 1, 1000, 20000), 10000 / std::sqrt(2.0) * right, 10000 * right * 0.03);
}

TEST_F(SoundTest, BrokenWaveFilesFailWithALogLine) {
    auto good = makeWave(cosine(64, 2, 44100, 441.0, 1000), 2, 44100);
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        auto b = good;
        for (int i = 0; i < 4; i++)
            b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    std::vector<std::uint8_t> noFormat = good;
    std::memcpy(noFormat.data() + 12, "junk", 4);
    // Channel and bit counts far beyond any real format are refused by the buffer creation.
    std::vector<std::uint8_t> hugeFormat = good;
    hugeFormat[22] = hugeFormat[23] = hugeFormat[34] = hugeFormat[35] = 0xFF;
    std::vector<std::uint8_t> notRiff = good;
    std::memcpy(notRiff.data(), "RIFX", 4);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* log;
    };
    const Case cases[] = {
        {"nofmt.wav", noFormat, "no format chunk"},
        {"notriff.wav", notRiff, "is not a WAV file"},
        {"short.wav", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), "is not a WAV file"},
        {"databeyond.wav", patched(40, 1000000), "chunk beyond the end"},
        {"fmtbeyond.wav", patched(16, 0x7FFFFFF0u), "chunk beyond the end"},
        {"shortfmt.wav", patched(16, 8), "short format chunk"},
        {"riffsmall.wav", patched(4, 40), "chunk beyond the end"},
        {"truncated.wav", std::vector<std::uint8_t>(good.begin(), good.end() - 3), "chunk beyond the end"},
        {"hugeformat.wav", hugeFormat, "CreateSoundBuffer (secondary)"},
        {"nodata.wav", std::vector<std::uint8_t>(good.begin(), good.begin() + 36), "CreateSoundBuffer (secondary)"},
    };
    for (const Case& c : cases) {
        clearLogBuffer();
        KSound sound;
        EXPECT_FALSE(sound.loadSample(writeFile(c.name, c.bytes).c_str(), false)) << c.name;
        EXPECT_FALSE(sound.isLoaded());
        EXPECT_TRUE(logHas(c.log)) << c.name << ": " << getLogBuffer();
    }
    // An unknown chunk with an odd size is followed directly by the next chunk.
    std::vector<std::uint8_t> odd(good.begin(), good.begin() + 12);
    VY_VECTOR_INSERT_WARNING_OFF
    odd.insert(odd.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c'});
    VY_VECTOR_INSERT_WARNING_ON
    odd.insert(odd.end(), good.begin() + 12, good.end());
    odd[4] = static_cast<std::uint8_t>(odd.size() - 8);
    KSound sound;
    EXPECT_TRUE(sound.loadSample(writeFile("odd.wav", odd).c_str(), false));
    // The kind is read from the name in any letter case; unknown kinds and missing files are
    // refused.
    EXPECT_TRUE(sound.loadSample(writeFile("TONE.WAV", good).c_str(), false));
    EXPECT_TRUE(
        sound.loadSample(writeFile("Tone.Ogg", makeOgg(cosine(4410, 2, 44100, 300.0, 1000), 2, 44100)).c_str(), false));
    EXPECT_FALSE(sound.loadSample(writeFile("tone.mp3", good).c_str(), false));
    EXPECT_FALSE(sound.loadSample((tempFolder() + "/missing.wav").c_str(), false));
    EXPECT_FALSE(sound.loadStream(writeFile("notogg.ogg", good).c_str()));
    EXPECT_FALSE(sound.isLoaded());
}

TEST_F(SoundTest, SampleFilesOverTwelveMegabytesFail) {
    const int limitFrames = (KSound::MAX_SAMPLE_FILE_SIZE - 44) / 4;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(limitFrames) * 2, 100);
    auto fits = makeWave(samples, 2, 44100);
    ASSERT_EQ(fits.size(), static_cast<std::size_t>(KSound::MAX_SAMPLE_FILE_SIZE));
    KSound sound;
    EXPECT_TRUE(sound.loadSample(writeFile("fits.wav", fits).c_str(), false));
    samples.resize(samples.size() + 2, 100);
    EXPECT_FALSE(sound.loadSample(writeFile("toolarge.wav", makeWave(samples, 2, 44100)).c_str(), false));
    EXPECT_FALSE(sound.isLoaded());
}

TEST_F(SoundTest, CopiesPlayRoundRobinAndOverlap) {
    // A long constant sample: every playing copy adds the same value.
    std::vector<std::int16_t> constant(2 * 4000, 1000);
    std::string path = writeFile("constant.wav", makeWave(constant, 2, 44100));
    const float one = 1000 * gainOf(-12);
    struct Case {
        int copies;
        int plays;
        int playing;
    };
    const Case cases[] = {{1, 3, 1}, {4, 3, 3}, {16, 16, 16}, {16, 20, 16}, {40, 20, 16}};
    for (const Case& c : cases) {
        KSound sound;
        ASSERT_TRUE(sound.loadSample(path.c_str(), false, c.copies));
        EXPECT_EQ(sound.getCopyCount(), std::min(c.copies, 16));
        for (int i = 0; i < c.plays; i++)
            sound.playSample();
        auto out = mix(10);
        EXPECT_EQ(out[0], static_cast<std::int16_t>(std::nearbyint(one * c.playing))) << c.copies << "/" << c.plays;
    }
    // Copies started at different times each keep their own position.
    std::vector<std::int16_t> ramp(2 * 100);
    for (int i = 0; i < 100; i++)
        ramp[2 * i] = ramp[2 * i + 1] = static_cast<std::int16_t>(i * 10);
    KSound sound;
    ASSERT_TRUE(sound.loadSample(writeFile("ramp.wav", makeWave(ramp, 2, 44100)).c_str(), false, 2));
    sound.playSample();
    mix(30);
    sound.playSample();
    auto out = mix(1);
    EXPECT_EQ(out[0], static_cast<std::int16_t>(std::nearbyint(300 * gainOf(-12) + 0 * gainOf(-12))));
    sound.stopSample();
    // With one copy, a play while it plays starts it again from its beginning.
    KSound single;
    ASSERT_TRUE(single.loadSample(writeFile("ramp1.wav", makeWave(ramp, 2, 44100)).c_str(), false));
    single.playSample();
    mix(30);
    single.playSample();
    out = mix(2);
    EXPECT_EQ(out[2], static_cast<std::int16_t>(std::nearbyint(10 * gainOf(-12))));
}

TEST_F(SoundTest, LoopingSampleWrapsAndStopSampleSilences) {
    std::vector<std::int16_t> ramp(2 * 50);
    for (int i = 0; i < 50; i++)
        ramp[2 * i] = ramp[2 * i + 1] = static_cast<std::int16_t>(100 + i);
    KSound sound;
    ASSERT_TRUE(sound.loadSample(writeFile("loop.wav", makeWave(ramp, 2, 44100)).c_str(), true));
    sound.playSample();
    auto out = mix(175);
    float g = gainOf(-12);
    for (int i = 0; i < 175; i++)
        ASSERT_EQ(out[2 * i], static_cast<std::int16_t>(std::nearbyint((100 + i % 50) * g))) << i;
    EXPECT_TRUE(sound.isPlaying());
    // Focus lost and regained in the middle: it goes on from where it was, still looping.
    pauseAllSounds();
    EXPECT_EQ(rms(mix(50), 0, 0, 50), 0.0);
    resumeAllSounds();
    out = mix(175);
    for (int i = 0; i < 175; i++)
        ASSERT_EQ(out[2 * i], static_cast<std::int16_t>(std::nearbyint((100 + (175 + i) % 50) * g))) << i;
    sound.stopSample();
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_EQ(rms(mix(50), 0, 0, 50), 0.0);
    // A stop ends a pause: the next play is heard.
    sound.playSample();
    sound.pause(true);
    EXPECT_TRUE(sound.isPaused());
    sound.stopSample();
    EXPECT_FALSE(sound.isPaused());
    sound.playSample();
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_EQ(mix(1)[0], static_cast<std::int16_t>(std::nearbyint(100 * g)));
}

TEST_F(SoundTest, CallbackStreamRefillsItsHalvesWithoutGapsAndStopsAfterTheLast) {
    CountingSource source;
    source.total = 8192 * 3 + 1234;  // three and a bit halves of 8192 frames
    KSound sound;
    sound.setupCallbackStream(2, 16, 44100, &CountingSource::rewind, &CountingSource::read, &source, 32768);
    ASSERT_TRUE(sound.isLoaded());
    EXPECT_EQ(sound.getBaseFrequency(), 44100);
    sound.playStream(false, false);
    EXPECT_EQ(source.rewinds, 1);
    EXPECT_TRUE(sound.isPlaying());
    auto out = mixStreaming(source.total + 8192 + 4096);
    float g = gainOf(-12);
    int mismatches = 0;
    for (int i = 0; i < source.total; i++) {
        mismatches += out[2 * i] != static_cast<std::int16_t>(std::nearbyint(CountingSource::sample(i) * g));
        mismatches += out[2 * i + 1] != static_cast<std::int16_t>(std::nearbyint(-CountingSource::sample(i) * g));
    }
    EXPECT_EQ(mismatches, 0);
    // After the last data: silence, and the thread's pass stopped the stream.
    EXPECT_EQ(rms(out, 0, source.total, 8192 - 1234), 0.0);
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_FALSE(sound.hasLooped());
    EXPECT_NEAR(sound.getPlayedSeconds(), source.total / 44100.0, 1e-9);
}

TEST_F(SoundTest, CallbackStreamsWithoutAPlayableSetUpStayUnloaded) {
    CountingSource source;
    source.total = 1000;
    struct Case {
        int channels, bits, rate, chunk;
        bool withReader;
        const char* log;  // nullptr: refused before any buffer is made
    };
    const Case cases[] = {
        {65535, 65535, 44100, 32768, true, nullptr},  // no whole frame fits a half
        {-7, 16, 44100, 32768, true, "CreateSoundBuffer (secondary)"},
        {2, 24, 44100, 32768, true, "CreateSoundBuffer (secondary)"},
        {2, 16, 0, 32768, true, "CreateSoundBuffer (secondary)"},
        {2, 16, 44100, 0, true, nullptr},
        {2, 16, 44100, 3, true, nullptr},  // less than one frame
        {2, 16, 44100, 32768, false, nullptr},
    };
    for (const Case& c : cases) {
        clearLogBuffer();
        KSound sound;
        sound.setupCallbackStream(c.channels, c.bits, c.rate, &CountingSource::rewind,
                                  c.withReader ? &CountingSource::read : nullptr, &source, c.chunk);
        EXPECT_FALSE(sound.isLoaded()) << c.channels << " " << c.bits << " " << c.rate << " " << c.chunk;
        if (c.log) {
            EXPECT_TRUE(logHas(c.log)) << logText();
        }
        sound.playStream(false, false);
        EXPECT_FALSE(sound.isPlaying());
    }
    EXPECT_EQ(compat::liveSoundBufferCount(), 0);
}

TEST_F(SoundTest, LoopingStreamRestartsAtItsBeginning) {
    CountingSource source;
    source.total = 5000;  // shorter than one half
    KSound sound;
    sound.setupCallbackStream(2, 16, 44100, &CountingSource::rewind, &CountingSource::read, &source, 32768);
    sound.playStream(true, false);
    auto out = mixStreaming(5000 * 9);
    float g = gainOf(-12);
    int mismatches = 0;
    for (int i = 0; i < 5000 * 9; i++)
        mismatches += out[2 * i] != static_cast<std::int16_t>(std::nearbyint(CountingSource::sample(i % 5000) * g));
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(sound.hasLooped());
    EXPECT_TRUE(sound.isPlaying());
    sound.stopStream();
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_EQ(rms(mixStreaming(2048), 0, 0, 2048), 0.0);

    // A looping stream whose source runs dry is not ending: it plays on, silent.
    CountingSource dry;
    dry.total = 5000;
    dry.dryAfterFirstPass = true;
    KSound drying;
    drying.setupCallbackStream(2, 16, 44100, &CountingSource::rewind, &CountingSource::read, &dry, 32768);
    drying.playStream(true, false);
    out = mixStreaming(5000 + 8192 * 4);
    EXPECT_EQ(out[2 * 4999], static_cast<std::int16_t>(std::nearbyint(CountingSource::sample(4999) * g)));
    EXPECT_EQ(rms(out, 0, 5000, 8192 * 4), 0.0);
    EXPECT_TRUE(drying.isPlaying());
}

TEST_F(SoundTest, OggStreamPlaysLikeItsDecodedSamples) {
    auto samples = cosine(44100, 2, 44100, 300.0, 9000);
    auto ogg = makeOgg(samples, 2, 44100);
    auto reference = decodeOgg(ogg);
    const int frames = static_cast<int>(reference.size() / 2);
    KSound sound;
    ASSERT_TRUE(sound.loadStream(writeFile("music.ogg", ogg).c_str()));
    sound.volume = 90;
    sound.applyVolume();
    sound.setPan(10);
    for (int round = 0; round < 2; round++) {
        // The second round checks that a stop rewinds the stream.
        sound.playStream(false, false);
        auto out = mixStreaming(frames + 16384 + 2048);
        float left = gainOf(-126) * gainOf(-204);
        float right = gainOf(-126);
        int mismatches = 0;
        for (int i = 0; i < frames; i++) {
            mismatches += std::abs(out[2 * i] - std::nearbyint(reference[2 * i] * left)) > 1;
            mismatches += std::abs(out[2 * i + 1] - std::nearbyint(reference[2 * i + 1] * right)) > 1;
        }
        EXPECT_EQ(mismatches, 0) << "round " << round;
        EXPECT_FALSE(sound.isPlaying());
        EXPECT_NEAR(sound.getPlayedSeconds(), 1.0, 0.01);
    }
    // A playing stream ignores nothing; a paused one ignores playStream.
    sound.playStream(false, false);
    sound.pause(true);
    EXPECT_TRUE(sound.isPaused());
    sound.playStream(true, false);
    EXPECT_TRUE(sound.isPaused());
    EXPECT_EQ(rms(mixStreaming(4096), 0, 0, 4096), 0.0);
    sound.pause(false);
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_GT(rms(mixStreaming(4096), 0, 0, 4096), 1000.0);
}

TEST_F(SoundTest, PauseAllResumesOnlyWhatWasPlaying) {
    std::vector<std::int16_t> ramp(2 * 3000);
    for (int i = 0; i < 3000; i++)
        ramp[2 * i] = ramp[2 * i + 1] = static_cast<std::int16_t>(i + 1);
    std::string path = writeFile("pause.wav", makeWave(ramp, 2, 44100));
    KSound playing, idle;
    ASSERT_TRUE(playing.loadSample(path.c_str(), false, 2));
    ASSERT_TRUE(idle.loadSample(path.c_str(), false));
    CountingSource source;
    source.total = 100000;
    KSound stream;
    stream.setupCallbackStream(2, 16, 44100, &CountingSource::rewind, &CountingSource::read, &source, 32768);
    stream.playStream(false, false);
    playing.playSample();
    // A sample and a stream a script paused before the focus went: they stay paused after it
    // comes back.
    KSound held;
    ASSERT_TRUE(held.loadSample(path.c_str(), false));
    held.playSample();
    held.pause(true);
    CountingSource heldSource;
    heldSource.total = 100000;
    KSound heldStream;
    heldStream.setupCallbackStream(2, 16, 44100, &CountingSource::rewind, &CountingSource::read, &heldSource, 32768);
    heldStream.playStream(false, false);
    heldStream.pause(true);
    mixStreaming(1000, 500);

    pauseAllSounds();
    EXPECT_TRUE(playing.isPaused());
    EXPECT_FALSE(idle.isPaused());
    EXPECT_TRUE(stream.isPaused());
    EXPECT_FALSE(playing.isPlaying());
    EXPECT_EQ(rms(mixStreaming(3000), 0, 0, 3000), 0.0);
    // While everything is paused, other operations do nothing.
    playing.stopSample();
    stream.stopStream();
    EXPECT_TRUE(playing.isPaused());
    EXPECT_TRUE(stream.isPaused());

    resumeAllSounds();
    EXPECT_TRUE(playing.isPlaying());
    EXPECT_FALSE(idle.isPlaying());
    EXPECT_TRUE(stream.isPlaying());
    EXPECT_TRUE(held.isPaused());
    EXPECT_TRUE(heldStream.isPaused());
    auto out = mixStreaming(1, 1);
    float g = gainOf(-12);
    // Both resume where they were paused: the sample at frame 1000 (one copy only), the
    // stream at frame 1000 of its source.
    EXPECT_EQ(out[0], static_cast<std::int16_t>(std::nearbyint(1001 * g + CountingSource::sample(1000) * g)));
    // A second resume does nothing.
    resumeAllSounds();
    EXPECT_TRUE(playing.isPlaying());
}

TEST_F(SoundTest, SoundsLoadedWhilePausedStartPaused) {
    KSound first;  // starts the system
    pauseAllSounds();
    std::vector<std::int16_t> constant(2 * 2000, 500);
    KSound sample;
    ASSERT_TRUE(sample.loadSample(writeFile("late.wav", makeWave(constant, 2, 44100)).c_str(), false));
    auto ogg = makeOgg(cosine(22050, 2, 44100, 300.0, 9000), 2, 44100);
    KSound music;
    ASSERT_TRUE(music.loadStream(writeFile("late.ogg", ogg).c_str()));
    sample.playSample();
    music.playStream(false, false);
    EXPECT_FALSE(sample.isPlaying());
    EXPECT_FALSE(music.isPlaying());
    EXPECT_EQ(rms(mixStreaming(2000), 0, 0, 2000), 0.0);
    resumeAllSounds();
    EXPECT_TRUE(sample.isPlaying());
    EXPECT_TRUE(music.isPlaying());
    auto reference = decodeOgg(ogg);
    auto out = mixStreaming(1000);
    float g = gainOf(-12);
    // Both start from their beginning.
    EXPECT_NEAR(out[200], std::nearbyint(500 * g) + std::nearbyint(reference[200] * g), 2.0);
}

TEST_F(SoundTest, LostBuffersAreRemadeAndFailedPlaysAreLogged) {
    std::vector<std::int16_t> constant(2 * 2000, 700);
    std::string path = writeFile("lost.wav", makeWave(constant, 2, 44100));
    KSound sound;
    ASSERT_TRUE(sound.loadSample(path.c_str(), false));
    sound.volume = 50;
    sound.applyVolume();
    compat::failNextSoundPlay(DSERR_BUFFERLOST);
    sound.playSample();
    EXPECT_TRUE(logHas("Sound: buffer lost, reloading sample before playing"));
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_EQ(mix(1)[0], static_cast<std::int16_t>(std::nearbyint(700 * gainOf(-831))));
    sound.stopSample();

    compat::failNextSoundPlay(DSERR_GENERIC);
    sound.playSample();
    EXPECT_TRUE(logHas("Sound: Play returned 0x80004005 for sample when playing, WARNING"));
    EXPECT_FALSE(sound.isPlaying());

    sound.playSample();
    pauseAllSounds();
    compat::failNextSoundPlay(DSERR_BUFFERLOST);
    resumeAllSounds();
    EXPECT_TRUE(logHas("Sound: buffer lost, reloading sample before resuming"));
    EXPECT_TRUE(sound.isPlaying());
    // A resume whose play still fails on the reloaded buffers leaves the sample paused, so
    // the next resume tries again.
    pauseAllSounds();
    clearLogBuffer();
    compat::failNextSoundPlay(DSERR_BUFFERLOST, 2);
    resumeAllSounds();
    EXPECT_TRUE(logHas("Sound: buffer lost, reloading sample before resuming"));
    EXPECT_TRUE(logHas("Sound: Play returned 0x88780096 for sample when resuming, WARNING"));
    EXPECT_TRUE(sound.isPaused());
    EXPECT_FALSE(sound.isPlaying());
    sound.pause(false);
    EXPECT_FALSE(sound.isPaused());
    EXPECT_TRUE(sound.isPlaying());

    CountingSource source;
    source.total = 50000;
    KSound stream;
    stream.setupCallbackStream(2, 16, 44100, &CountingSource::rewind, &CountingSource::read, &source, 32768);
    compat::failNextSoundPlay(DSERR_BUFFERLOST);
    stream.playStream(false, false);
    EXPECT_TRUE(logHas("Sound: buffer lost, re-creating for stream"));
    EXPECT_TRUE(stream.isPlaying());
    stream.stopStream();
    compat::failNextSoundPlay(DSERR_GENERIC);
    stream.playStream(false, false);
    EXPECT_TRUE(logHas("Sound: Play returned 0x80004005 for stream, WARNING"));
    EXPECT_FALSE(stream.isPlaying());
}

TEST_F(SoundTest, WithoutASoundDeviceTheWarningShowsOnceAndTheGameGoesOnSilent) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "vy_no_such_driver", 1);
    // Headless, the message box is written to standard error.
    testing::internal::CaptureStderr();
    {
        KSound sound;
        EXPECT_FALSE(isSoundDeviceAvailable());
        EXPECT_TRUE(logHas("Sound: DirectSoundCreate returned 0x88780078, ERROR"));
        EXPECT_FALSE(sound.loadSample(sineWave("nodevice.wav", 100).c_str(), false));
        EXPECT_FALSE(
            sound.loadStream(writeFile("nodevice.ogg", makeOgg(cosine(4410, 2, 44100, 300, 1000), 2, 44100)).c_str()));
        sound.playSample();
        sound.playStream(true, false);
        sound.pause(true);
        pauseAllSounds();
        resumeAllSounds();
        EXPECT_FALSE(sound.isPlaying());
        shutdownSound();
        clearLogBuffer();
        KSound again;  // starts the system again: logged, not shown again
        EXPECT_TRUE(logHas("Sound: DirectSoundCreate returned 0x88780078, ERROR"));
    }
    std::string shown = testing::internal::GetCapturedStderr();
    const std::string box = "Error: Sound card is disabled or not available";
    std::size_t first = shown.find(box);
    EXPECT_NE(first, std::string::npos) << shown;
    EXPECT_EQ(shown.find(box, first + 1), std::string::npos) << shown;
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST_F(SoundTest, RandomStartSeeksToTheGeneratorsShareOfTheStream) {
    auto samples = cosine(44100, 2, 44100, 300.0, 9000);
    auto ogg = makeOgg(samples, 2, 44100);
    auto reference = decodeOgg(ogg);
    KSound sound;
    ASSERT_TRUE(sound.loadStream(writeFile("random.ogg", ogg).c_str()));
    // The first value after seed 1 is 41: 41/32767 of the one-second stream, about frame 55.
    win32::srand(1);
    sound.playStream(false, true);
    auto out = mixStreaming(2048);
    float g = gainOf(-12);
    int found = -1;
    for (int offset = 0; offset < 200 && found < 0; offset++) {
        bool same = true;
        for (int i = 0; i < 2048 && same; i++)
            same = std::abs(out[2 * i] - std::nearbyint(reference[2 * (offset + i)] * g)) <= 1;
        if (same)
            found = offset;
    }
    EXPECT_GE(found, 54);
    EXPECT_LE(found, 56);
}

TEST_F(SoundTest, LoadsOnSeveralThreadsKeepTheirOwnSamples) {
    // Each thread loads its own files again and again; every sample must hold its own data.
    const int threads = 4;
    std::vector<std::string> waves, oggs;
    for (int t = 0; t < threads; t++) {
        std::vector<std::int16_t> constant(2 * 30000, static_cast<std::int16_t>(1000 * (t + 1)));
        waves.push_back(writeFile("thread" + std::to_string(t) + ".wav", makeWave(constant, 2, 44100)));
        oggs.push_back(writeFile("thread" + std::to_string(t) + ".ogg",
                                 makeOgg(cosine(30000, 2, 44100, 200.0 * (t + 1), 8000), 2, 44100)));
    }
    KSound first;  // starts the system on this thread
    std::vector<std::unique_ptr<KSound>> samples(threads), musics(threads);
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            samples[t] = std::make_unique<KSound>();
            musics[t] = std::make_unique<KSound>();
            for (int round = 0; round < 6; round++) {
                failures[t] += !samples[t]->loadSample(waves[t].c_str(), false);
                failures[t] += !musics[t]->loadSample(oggs[t].c_str(), false);
            }
        });
    }
    for (auto& w : workers)
        w.join();
    float g = gainOf(-12);
    for (int t = 0; t < threads; t++) {
        EXPECT_EQ(failures[t], 0);
        samples[t]->playSample();
        auto out = mix(1000);
        samples[t]->stopSample();
        EXPECT_EQ(out[1000], static_cast<std::int16_t>(std::nearbyint(1000 * (t + 1) * g))) << t;
        musics[t]->playSample();
        out = mix(20000);
        musics[t]->stopSample();
        // The tone's own frequency: zero crossings of the left channel.
        int crossings = 0;
        for (int i = 1; i < 20000; i++)
            crossings += (out[2 * i - 2] < 0) != (out[2 * i] < 0);
        double frequency = crossings / 2.0 / (20000 / 44100.0);
        EXPECT_NEAR(frequency, 200.0 * (t + 1), 10.0) << t;
    }
}

TEST_F(SoundTest, StreamsStartAndEndWhileTheStreamThreadRuns) {
    // The real thread refills while this thread starts, stops, pauses and deletes streams.
    shutdownSound();
    setSoundStreamThreadEnabled(true);
    KSound first;
    std::vector<CountingSource> sources(8);
    for (int round = 0; round < 40; round++) {
        std::vector<std::unique_ptr<KSound>> streams;
        for (auto& source : sources) {
            source.total = 20000 + round * 100;
            auto stream = std::make_unique<KSound>();
            stream->setupCallbackStream(2, 16, 44100, &CountingSource::rewind, &CountingSource::read, &source, 4096);
            stream->playStream(round % 2 == 0, false);
            streams.push_back(std::move(stream));
        }
        for (int step = 0; step < 8; step++) {
            mix(2048);
            if (step == 3)
                pauseAllSounds();
            if (step == 5)
                resumeAllSounds();
        }
        const std::size_t stopped = round % streams.size();
        const std::size_t deleted = (round + 1) % streams.size();
        streams[stopped]->stopStream();
        streams[deleted].reset();  // deleted while active
        EXPECT_FALSE(streams[stopped]->isPlaying());
        if (round % 2 == 0) {
            // Looping streams play on until stopped.
            for (std::size_t i = 0; i < streams.size(); i++) {
                if (i != stopped && i != deleted) {
                    EXPECT_TRUE(streams[i]->isPlaying()) << round << " " << i;
                }
            }
        }
    }
}

TEST_F(SoundTest, LoopingOggStreamRestartsAtItsBeginning) {
    // Shorter than one half, so every fill wraps, several times.
    auto ogg = makeOgg(cosine(5000, 2, 44100, 300.0, 9000), 2, 44100);
    auto reference = decodeOgg(ogg);
    const int frames = static_cast<int>(reference.size() / 2);
    KSound sound;
    ASSERT_TRUE(sound.loadStream(writeFile("loop.ogg", ogg).c_str()));
    sound.playStream(true, false);
    auto out = mixStreaming(frames * 9);
    float g = gainOf(-12);
    int mismatches = 0;
    for (int i = 0; i < frames * 9; i++)
        mismatches += std::abs(out[2 * i] - std::nearbyint(reference[2 * (i % frames)] * g)) > 1;
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(sound.hasLooped());
    EXPECT_TRUE(sound.isPlaying());
    sound.stopStream();
}

TEST_F(SoundTest, HostileOggStreamLoopsWithoutCrashing) {
    // Pages that overlap and pages of a second stream: the file opens, but a vorbisfile seek
    // on it corrupts libogg's state; the stop before each start, the rewinds of a looping
    // stream and a random start used to seek.
    KSound sound;
    ASSERT_TRUE(sound.loadStream(VY_FIXTURES_DIR "/sound/looping-ogg-stream-crash.ogg"));
    for (int round = 0; round < 4; round++) {
        sound.playStream(true, round >= 2);
        mixStreaming(44100);
        sound.stopStream();
        EXPECT_FALSE(sound.isPlaying());
    }
}
