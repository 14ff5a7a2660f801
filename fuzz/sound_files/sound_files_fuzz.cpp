// Loads the input as a WAV sample, an Ogg Vorbis sample and an Ogg Vorbis stream, plays each
// a little through the mixer and refills the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "compat/dsound/DSound.h"
#include "platform/resources/KResource.h"
#include "platform/sound/KSound.h"

namespace {

std::string writeInput(const char* extension, const std::uint8_t* data, std::size_t size) {
    std::string path = "/tmp/fuzz_sound_" + std::to_string(getpid()) + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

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
        if (extension[1] == 'o' && sound->loadStream(path.c_str())) {
            sound->playStream(true, false);
            for (int i = 0; i < 4; i++) {
                compat::mixSoundFrames(4096);
                refillSoundStreams();
            }
            sound->stopStream();
        }
        std::remove(path.c_str());
    }
    return 0;
}
