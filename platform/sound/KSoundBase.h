// Base of the platform layer's sounds: a listed object (the sound system keeps its sounds in
// an idle list and an active-stream list) with the sound's virtual operations.
#pragma once

#include "platform/base/KObjectListable.h"

// The source of a callback stream: rewind(data), and read(data, destination, bytes wanted)
// returning the bytes read, 0 at the end and a negative value on error.
using KSoundRewindCallback = void (*)(void* data);
using KSoundReadCallback = int (*)(void* data, void* destination, int bytesWanted);

class KSoundBase : public KObjectListable {
public:
    explicit KSoundBase(KObjectList* list) : KObjectListable(list) {}
    ~KSoundBase() override = default;

    virtual void playStream(bool loop, bool randomStart) = 0;
    virtual void stopStream() = 0;
    virtual void setupCallbackStream(int channels, int bitsPerSample, int samplesPerSecond,
                                     KSoundRewindCallback rewindCallback, KSoundReadCallback readCallback,
                                     void* callbackData, int chunkBytes) = 0;
    // True to pause, false to resume.
    virtual void pause(bool pause) = 0;
};
