// Mixing 32 playing voices: the time to mix one second of audio (44,100 frames) in the
// 1024-frame blocks SDL's callback asks for. The goal is under 1% of one core, that is
// under 10 ms per second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compat/dsound/DSound.h"
#include "compat/dsound/DSoundMixer.h"

namespace {

struct Voices {
    IDirectSound* device = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;

    // count buffers of one second each, all playing and looping; frequency 0 keeps the rate.
    bool make(int count, int channels, int bits, DWORD rate, DWORD frequency) {
        compat::setSoundManualMixing(true);
        if (!dsSucceeded(DirectSoundCreate(nullptr, &device, nullptr)))
            return false;
        device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
        WAVEFORMATEX format;
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(channels);
        format.nSamplesPerSec = rate;
        format.wBitsPerSample = static_cast<WORD>(bits);
        format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        format.nAvgBytesPerSec = rate * format.nBlockAlign;
        DSBUFFERDESC description;
        description.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
        description.dwBufferBytes = rate * format.nBlockAlign;
        description.lpwfxFormat = &format;
        for (int i = 0; i < count; i++) {
            IDirectSoundBuffer* buffer = nullptr;
            if (!dsSucceeded(device->CreateSoundBuffer(&description, &buffer, nullptr)))
                return false;
            void* region = nullptr;
            DWORD bytes = 0;
            buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
            auto* p = static_cast<std::uint8_t*>(region);
            for (DWORD b = 0; b < bytes; b++)
                p[b] = static_cast<std::uint8_t>((b * 37 + i) & 0xFF);
            buffer->Unlock(region, bytes, nullptr, 0);
            buffer->SetVolume(-100 * (i % 10));
            buffer->SetPan(-5000 + 300 * i);
            if (frequency)
                buffer->SetFrequency(frequency);
            buffer->Play(0, 0, DSBPLAY_LOOPING);
            buffers.push_back(buffer);
        }
        return true;
    }
    ~Voices() {
        for (IDirectSoundBuffer* b : buffers)
            b->Release();
        if (device)
            device->Release();
    }
};

void mixOneSecond(benchmark::State& state, int channels, int bits, DWORD rate, DWORD frequency) {
    Voices voices;
    if (!voices.make(32, channels, bits, rate, frequency)) {
        state.SkipWithError("no audio device");
        return;
    }
    std::vector<std::int16_t> out(1024 * 2);
    auto& mixer = compat::dsound::DSoundMixer::instance();
    for (auto _ : state) {
        for (int done = 0; done < 44100; done += 1024) {
            int frames = std::min(1024, 44100 - done);
            mixer.mix(out.data(), frames);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One iteration mixes one second of audio, so the CPU time per iteration divided by one
    // second is the share of a core the mixer takes.
    state.SetItemsProcessed(state.iterations() * 44100);
}

void BM_Mix32Stereo16(benchmark::State& state) {
    mixOneSecond(state, 2, 16, 44100, 0);
}
void BM_Mix32Mono16(benchmark::State& state) {
    mixOneSecond(state, 1, 16, 44100, 0);
}
void BM_Mix32Stereo16Resampled(benchmark::State& state) {
    mixOneSecond(state, 2, 16, 22050, 30000);
}
void BM_Mix32Mono8Resampled(benchmark::State& state) {
    mixOneSecond(state, 1, 8, 22050, 0);
}

}  // namespace

BENCHMARK(BM_Mix32Stereo16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32Mono16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32Stereo16Resampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32Mono8Resampled)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The device is opened but never run: the benchmark pulls the mix itself.
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
