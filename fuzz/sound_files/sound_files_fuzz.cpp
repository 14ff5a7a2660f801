// Loads the input as a WAV sample and an Ogg Vorbis sample (each decoded whole) and plays each a
// little through the mixer; then as an Ogg Vorbis stream, played through the mixer and refilled
// to its end and round its loop, then again from a random start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "compat/dsound/DSound.h"
#include "platform/resources/KResource.h"
#include "platform/sound/KSound.h"

#ifdef VY_FUZZ_LEAK_PROBE
#include <algorithm>
#include <cstring>

#include <vorbis/vorbisfile.h>
#endif

namespace {

#ifdef VY_FUZZ_LEAK_PROBE
// The leak check's probe (FuzzCorpus.LeaksOfOursAreReported): a decoder of ours opened over the
// input and dropped without being cleared. Every block it loses is allocated inside the Vorbis
// libraries, as are the blocks the libraries themselves lose on a broken file, so a leak
// report must still name it.
struct ProbeInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

std::size_t readProbeInput(void* destination, std::size_t size, std::size_t count, void* source) {
    auto* input = static_cast<ProbeInput*>(source);
    std::size_t copied = size == 0 ? 0 : std::min(count, (input->size - input->position) / size);
    std::memcpy(destination, input->data + input->position, copied * size);
    input->position += copied * size;
    return copied;
}

void dropDecoderUncleared(const std::uint8_t* data, std::size_t size) {
    static OggVorbis_File decoder;
    ProbeInput input{data, size, 0};
    if (ov_open_callbacks(&input, &decoder, nullptr, 0, {readProbeInput, nullptr, nullptr, nullptr}) == 0)
        std::fprintf(stderr, "leak probe: a decoder dropped without being cleared\n");
    std::memset(&decoder, 0, sizeof(decoder));
}
#endif

std::string writeInput(const char* extension, const std::uint8_t* data, std::size_t size) {
    std::string path = "/tmp/fuzz_sound_" + std::to_string(getpid()) + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// Refills a stream is given to reach its end: some minutes of sound.
constexpr int STREAM_REFILL_LIMIT = 2000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    compat::setSoundManualMixing(true);
    setSoundStreamThreadEnabled(false);
    createFallbackArchive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static KSound* sound = new KSound();  // starts the sound system once
    for (const char* extension : {".wav", ".ogg"}) {
        std::string path = writeInput(extension, data, size);
        if (sound->loadSample(path.c_str(), true, 2)) {
            sound->setFrequencyScale(1.7f);
            sound->playSample();
            sound->playSample();
            compat::mixSoundFrames(512);
            sound->stopSample();
        }
        // Streamed to its end and round again (a loop), then from a random start.
        if (extension[1] == 'o' && sound->loadStream(path.c_str())) {
            sound->playStream(true, false);
            for (int i = 0; i < STREAM_REFILL_LIMIT && !sound->hasLooped(); i++) {
                compat::mixSoundFrames(4096);
                refillSoundStreams();
            }
            for (int i = 0; i < 4; i++) {
                compat::mixSoundFrames(4096);
                refillSoundStreams();
            }
            sound->stopStream();
            sound->playStream(true, true);
            for (int i = 0; i < 4; i++) {
                compat::mixSoundFrames(4096);
                refillSoundStreams();
            }
            sound->stopStream();
        }
        std::remove(path.c_str());
    }
#ifdef VY_FUZZ_LEAK_PROBE
    dropDecoderUncleared(data, size);
#endif
    return 0;
}
