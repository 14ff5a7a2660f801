// The software mixer behind the DirectSound stand-in: every secondary buffer registers here,
// and the mix of the playing ones is what SDL's audio callback (or a test) pulls.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "compat/dsound/DSound.h"

namespace compat::dsound {

// Sample data of a secondary buffer, shared by the buffer and its duplicates.
struct SoundData {
    std::vector<std::uint8_t> bytes;
    WAVEFORMATEX format;
    DWORD frameCount = 0;  // whole frames in bytes
};

// Output format of the device and of the mix.
constexpr int MIX_RATE = 44100;
constexpr int MIX_CHANNELS = 2;

// 1.0 in the 32.32 fixed point of a voice's position and step.
constexpr std::uint64_t FIXED_ONE = std::uint64_t{1} << 32;

// The play state of one secondary buffer, owned by the buffer and read by the mixer; every
// field is guarded by the mixer's lock.
struct Voice {
    std::shared_ptr<SoundData> data;
    bool playing = false;
    bool looping = false;
    std::uint64_t position = 0;  // frames, 32.32 fixed point
    std::uint64_t step = 0;      // frames per output frame, 32.32 fixed point
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
};

// Linear gain of a level in hundredths of a decibel; -10000 and below is silence.
float gainOfLevel(LONG hundredthsOfDecibel);

class DSoundMixer {
public:
    static DSoundMixer& instance();

    std::mutex& lock() { return m_lock; }

    // Both under the lock held by the caller.
    void addVoice(Voice* voice);
    void removeVoice(Voice* voice);

    // Takes the lock and mixes the playing voices into out (frames x 2 samples).
    void mix(std::int16_t* out, int frames);

    int voiceCount();

private:
    void mixVoice(Voice& voice, float* accumulator, int frames);

    std::mutex m_lock;
    std::vector<Voice*> m_voices;
    std::vector<float> m_accumulator;
};

}  // namespace compat::dsound
