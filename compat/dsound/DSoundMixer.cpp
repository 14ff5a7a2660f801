/*
 * Adds up the playing voices and turns the sum into 16-bit stereo. mix holds the mixer's lock for
 * the whole pass, clears a float accumulator, lets mixVoice add each playing voice to it, and then
 * rounds and clamps the sums. Because the sum is kept in floats, loud voices may pass the 16-bit
 * range on the way and are cut only once, at the end. For each stretch mixVoice takes a straight
 * run, a fast interpolating loop, or a single careful step at the buffer's last frame.
 */
#include "compat/dsound/DSoundMixer.h"

#include <algorithm>
#include <cmath>

namespace compat::dsound {

float gainOfLevel(LONG hundredthsOfDecibel) {
    if (hundredthsOfDecibel <= DSBVOLUME_MIN)
        return 0.0f;
    if (hundredthsOfDecibel >= 0)
        return 1.0f;
    // Twenty decibels are a factor of ten in amplitude, which is 2000 in these units: -2000 gives
    // 0.1 and -600 about 0.5.
    return static_cast<float>(std::pow(10.0, hundredthsOfDecibel / 2000.0));
}

DSoundMixer& DSoundMixer::instance() {
    static DSoundMixer mixer;
    return mixer;
}

void DSoundMixer::addVoice(Voice* voice) {
    // Only the pointer is kept, so the voice must stay alive and in place until removeVoice is
    // called for it.
    m_voices.push_back(voice);
}

void DSoundMixer::removeVoice(Voice* voice) {
    // Removing a voice that is not in the list changes nothing.
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
}

int DSoundMixer::voiceCount() {
    // Takes the lock itself, so a caller that already holds it would deadlock; the mutex is not
    // recursive.
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_voices.size());
}

namespace {

// One frame of a buffer as left/right floats on the 16-bit scale.
inline void readFrame(const SoundData& data, DWORD frame, float& left, float& right) {
    const std::uint8_t* p = data.bytes.data() + static_cast<std::size_t>(frame) * data.format.nBlockAlign;
    if (data.format.wBitsPerSample == 16) {
        // Samples are stored low byte first, and the cast brings back the sign: bytes FF FF become
        // -1. Mono data goes to both sides.
        left = static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
        right = data.format.nChannels == 2 ? static_cast<float>(static_cast<std::int16_t>(p[2] | (p[3] << 8))) : left;
    } else {
        // Unsigned 8-bit samples are centred and scaled up: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        left = static_cast<float>((p[0] - 128) * 256);
        right = data.format.nChannels == 2 ? static_cast<float>((p[1] - 128) * 256) : left;
    }
}

// Channels and width are template arguments, so the inner loop carries no format tests. The frame
// stride comes from them and not from nBlockAlign.
template <int Channels, int Bits>
inline float sampleAt(const std::uint8_t* bytes, std::uint64_t frame, int channel) {
    if constexpr (Bits == 16) {
        const std::uint8_t* p = bytes + (frame * Channels + (Channels == 2 ? channel : 0)) * 2;
        return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
    } else {
        return static_cast<float>((bytes[frame * Channels + (Channels == 2 ? channel : 0)] - 128) * 256);
    }
}

// Resampled mixing while both neighbours of every output frame lie inside the buffer;
// returns the output frames done.
template <int Channels, int Bits>
int mixInterpolated(const std::uint8_t* bytes, std::uint64_t total, std::uint64_t& position, std::uint64_t step,
                    float gl, float gr, float* acc, int frames) {
    int i = 0;
    for (; i < frames; i++) {
        std::uint64_t index = position >> 32;
        // The last frame has no right-hand neighbour here, so it is left to the caller, which
        // knows whether the voice loops. With 100 frames the loop stops at index 99.
        if (index + 1 >= total)
            break;
        // Keeps the upper 24 bits of the fraction, which a float holds exactly, so t stays below
        // 1. A fraction of 0x80000000 becomes 8388608 / 16777216 = 0.5.
        float t = static_cast<float>(static_cast<std::uint32_t>(position) >> 8) * (1.0f / 16777216.0f);
        float l0 = sampleAt<Channels, Bits>(bytes, index, 0);
        float l1 = sampleAt<Channels, Bits>(bytes, index + 1, 0);
        float l = l0 + (l1 - l0) * t;
        float r = l;
        if constexpr (Channels == 2) {
            float r0 = sampleAt<Channels, Bits>(bytes, index, 1);
            float r1 = sampleAt<Channels, Bits>(bytes, index + 1, 1);
            r = r0 + (r1 - r0) * t;
        }
        acc[2 * i] += l * gl;
        acc[2 * i + 1] += r * gr;
        position += step;
    }
    return i;
}

}  // namespace

void DSoundMixer::mixVoice(Voice& voice, float* acc, int frames) {
    const SoundData& data = *voice.data;
    const std::uint64_t total = data.frameCount;
    // An empty buffer must stop here: wrapping by a length of zero would never bring the position
    // back inside, and a looping voice would spin forever.
    if (total == 0) {
        voice.playing = false;
        return;
    }
    const float gl = voice.gainLeft;
    const float gr = voice.gainRight;
    int i = 0;
    while (i < frames) {
        std::uint64_t index = voice.position >> 32;
        if (index >= total) {
            // A one-shot voice ends and rewinds, and the rest of the output gets nothing from it.
            // A looping one steps back by one whole length at a time, which keeps the fraction:
            // 100.25 in 100 frames becomes 0.25.
            if (!voice.looping) {
                voice.playing = false;
                voice.position = 0;
                return;
            }
            voice.position -= total * FIXED_ONE;
            continue;
        }
        // A step of exactly one moves by whole frames, so no neighbours need blending.
        if (voice.step == FIXED_ONE && data.format.wBitsPerSample == 16) {
            // Unresampled 16-bit data: a straight run up to the end of the buffer.
            int run = static_cast<int>(std::min<std::uint64_t>(frames - i, total - index));
            const std::uint8_t* p = data.bytes.data() + index * data.format.nBlockAlign;
            float* a = acc + 2 * i;
            if (data.format.nChannels == 2) {
                const std::int16_t* s = reinterpret_cast<const std::int16_t*>(p);
                for (int k = 0; k < run; k++) {
                    a[2 * k] += s[2 * k] * gl;
                    a[2 * k + 1] += s[2 * k + 1] * gr;
                }
            } else {
                const std::int16_t* s = reinterpret_cast<const std::int16_t*>(p);
                for (int k = 0; k < run; k++) {
                    a[2 * k] += s[k] * gl;
                    a[2 * k + 1] += s[k] * gr;
                }
            }
            i += run;
            // The run may end exactly at the buffer's end; the top of the loop then wraps or stops
            // the voice.
            voice.position += static_cast<std::uint64_t>(run) * FIXED_ONE;
            continue;
        }
        // Resampled or 8-bit data: linear interpolation between neighbouring frames, in a
        // tight loop up to the last frame, which the general step below handles.
        {
            const std::uint8_t* bytes = data.bytes.data();
            const bool stereo = data.format.nChannels == 2;
            const bool wide = data.format.wBitsPerSample == 16;
            int done;
            if (stereo && wide)
                done =
                    mixInterpolated<2, 16>(bytes, total, voice.position, voice.step, gl, gr, acc + 2 * i, frames - i);
            else if (wide)
                done =
                    mixInterpolated<1, 16>(bytes, total, voice.position, voice.step, gl, gr, acc + 2 * i, frames - i);
            else if (stereo)
                done = mixInterpolated<2, 8>(bytes, total, voice.position, voice.step, gl, gr, acc + 2 * i, frames - i);
            else
                done = mixInterpolated<1, 8>(bytes, total, voice.position, voice.step, gl, gr, acc + 2 * i, frames - i);
            i += done;
            // No frame done means the position is on the last frame, so the single step below must
            // take it; otherwise the top of the loop checks the position again.
            if (done > 0)
                continue;
        }
        float l0, r0;
        readFrame(data, static_cast<DWORD>(index), l0, r0);
        std::uint32_t fraction = static_cast<std::uint32_t>(voice.position & 0xFFFFFFFFu);
        if (fraction != 0) {
            std::uint64_t nextIndex = index + 1;
            // Past the last frame a looping voice blends into frame 0, so the seam is smooth. A
            // one-shot voice keeps these equal values and simply holds its last sample.
            float l1 = l0, r1 = r0;
            if (nextIndex < total)
                readFrame(data, static_cast<DWORD>(nextIndex), l1, r1);
            else if (voice.looping)
                readFrame(data, 0, l1, r1);
            float t = static_cast<float>(fraction * (1.0 / 4294967296.0));
            l0 += (l1 - l0) * t;
            r0 += (r1 - r0) * t;
        }
        acc[2 * i] += l0 * gl;
        acc[2 * i + 1] += r0 * gr;
        voice.position += voice.step;
        i++;
    }
    // Report the end at once, so a finished one-shot buffer is not seen playing.
    if ((voice.position >> 32) >= total) {
        if (voice.looping) {
            // The remainder also copes with a large step that overshoots by several lengths.
            voice.position %= total * FIXED_ONE;
        } else {
            voice.playing = false;
            voice.position = 0;
        }
    }
}

void DSoundMixer::mix(std::int16_t* out, int frames) {
    if (frames <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    std::size_t samples = static_cast<std::size_t>(frames) * MIX_CHANNELS;
    // The accumulator only grows, so passes of a size already seen allocate nothing.
    if (m_accumulator.size() < samples)
        m_accumulator.resize(samples);
    float* acc = m_accumulator.data();
    // mixVoice adds to what is there, so the sums of the previous pass must go first.
    std::fill(acc, acc + samples, 0.0f);
    for (Voice* voice : m_voices) {
        if (voice->playing && voice->data)
            mixVoice(*voice, acc, frames);
    }
    for (std::size_t k = 0; k < samples; k++) {
        float v = std::nearbyint(acc[k]);
        // Clamped before the cast, since converting a float outside the 16-bit range is undefined.
        // Two voices at 30000 add up to 60000 and come out as 32767.
        v = std::clamp(v, -32768.0f, 32767.0f);
        out[k] = static_cast<std::int16_t>(v);
    }
}

}  // namespace compat::dsound
