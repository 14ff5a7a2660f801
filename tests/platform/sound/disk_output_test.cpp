// End to end: sounds play through SDL's "disk" audio driver, which writes the device's output
// to a file, with the real device callback and the real stream thread.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compat/dsound/DSound.h"
#include "platform/resources/KResource.h"
#include "platform/sound/KSound.h"
#include "sound_fixtures.h"

using namespace soundtest;

namespace {

std::vector<std::int16_t> readRaw(const std::string& path) {
    std::vector<std::int16_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    std::int16_t buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 2, 4096, f)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    std::fclose(f);
    return out;
}

// Waits for the device to play a sound out; false after 20 seconds.
bool waitUntilQuiet(KSound& sound) {
    for (int i = 0; i < 4000 && sound.isPlaying(); i++)
        SDL_Delay(5);
    return !sound.isPlaying();
}

std::size_t firstSoundingFrame(const std::vector<std::int16_t>& stereo, std::size_t from) {
    for (std::size_t i = from; 2 * i + 1 < stereo.size(); i++)
        if (stereo[2 * i] != 0 || stereo[2 * i + 1] != 0)
            return i;
    return stereo.size() / 2;
}

// Frames of out from start whose channels differ by more than one step from the reference
// times the channel gains.
int mismatches(const std::vector<std::int16_t>& out, std::size_t start, const std::vector<std::int16_t>& reference,
               float left, float right) {
    const std::size_t frames = reference.size() / 2;
    if ((start + frames) * 2 > out.size())
        return static_cast<int>(frames);
    int count = 0;
    for (std::size_t i = 0; i < frames; i++) {
        count += std::abs(out[2 * (start + i)] - std::nearbyint(reference[2 * i] * left)) > 1;
        count += std::abs(out[2 * (start + i) + 1] - std::nearbyint(reference[2 * i + 1] * right)) > 1;
    }
    return count;
}

}  // namespace

TEST(SoundDiskOutput, WaveSampleAndOggStreamReachTheDeviceAtTheirGainAndPan) {
    std::string output = tempFolder() + "/device_output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    compat::setSoundManualMixing(false);
    setSoundStreamThreadEnabled(true);
    createFallbackArchive();

    auto wave = cosine(4400, 2, 44100, 441.0, 12000);
    auto ogg = makeOgg(cosine(22050, 2, 44100, 300.0, 9000), 2, 44100);
    auto oggReference = decodeOgg(ogg);
    {
        KSound sample;
        KSound music;
        ASSERT_TRUE(isSoundDeviceAvailable()) << "the disk audio driver is not available";
        ASSERT_TRUE(sample.loadSample(writeFile("device.wav", makeWave(wave, 2, 44100)).c_str(), false));
        ASSERT_TRUE(music.loadStream(writeFile("device.ogg", ogg).c_str()));
        sample.volume = 80;
        sample.applyVolume();
        sample.setPan(-30);
        music.volume = 50;
        music.applyVolume();
        music.setPan(40);

        sample.playSample();
        ASSERT_TRUE(waitUntilQuiet(sample));
        music.playStream(false, false);
        ASSERT_TRUE(waitUntilQuiet(music));
        shutdownSound();  // closes the device, which closes its file
    }
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    auto out = readRaw(output);
    ASSERT_GT(out.size(), (wave.size() + oggReference.size()));

    // The sample: every frame exact at volume 80 (-267) and pan -30 (the right channel at -743).
    std::size_t waveStart = firstSoundingFrame(out, 0);
    float waveGain = gainOf(-267);
    EXPECT_EQ(mismatches(out, waveStart, wave, waveGain, waveGain * gainOf(-743)), 0);

    // The stream: every frame of the decoded file, without a gap, at volume 50 (-831) and
    // pan 40 (the left channel at -1073).
    std::size_t musicOnset = firstSoundingFrame(out, waveStart + wave.size() / 2);
    std::size_t referenceOnset = firstSoundingFrame(oggReference, 0);
    ASSERT_GE(musicOnset, referenceOnset);
    float musicGain = gainOf(-831);
    int bad = mismatches(out, musicOnset - referenceOnset, oggReference, musicGain * gainOf(-1073), musicGain);
    EXPECT_EQ(bad, 0);
    std::remove(output.c_str());
}
