// A sound played through DirectSound: a sample (a WAV or Ogg Vorbis file decoded whole into
// up to 16 buffers that can overlap) or a stream (an Ogg Vorbis file, or PCM from a callback,
// decoded a chunk at a time into a two-half ring buffer that the stream thread refills).
#pragma once

#include <cstdint>
#include <memory>

#include <vorbis/vorbisfile.h>

#include "compat/dsound/DSound.h"
#include "platform/sound/KSoundBase.h"
#include "platform/sound/KSoundSystem.h"

class KSound : public KSoundBase {
public:
    static constexpr int MAX_COPIES = 16;
    // The largest sound file a sample loads.
    static constexpr int MAX_SAMPLE_FILE_SIZE = 12 * 1024 * 1024;

    KSound();
    ~KSound() override;

    void playStream(bool loop, bool randomStart) override;
    void stopStream() override;
    void setupCallbackStream(int channels, int bitsPerSample, int samplesPerSecond, KSoundRewindCallback rewindCallback,
                             KSoundReadCallback readCallback, void* callbackData, int chunkBytes) override;
    void pause(bool pause) override;

    bool loadStream(const char* fileName);
    // A sample plays one copy at a time; with several copies, plays overlap round robin.
    bool loadSample(const char* fileName, bool loop, int copies = 1);
    void playSample();
    void stopSample();
    bool isPlaying();
    // Applies the volume field (0..100) to every copy.
    void applyVolume();
    void setPan(int pan);
    void setFrequencyScale(float factor);

    // 0..100; set it, then call applyVolume.
    int volume = 100;

    bool isLoaded() const { return loaded; }
    bool isPaused() const { return paused; }
    bool isStreamSound() const { return isStream; }
    bool hasLooped() const { return looped; }
    double getPlayedSeconds() const { return playedSeconds; }
    int getCopyCount() const { return copyCount; }
    int getBaseFrequency() const { return baseFrequency; }

private:
    friend void pauseAllSounds();
    friend void resumeAllSounds(bool);
    friend void shutdownSound();
    friend void refillSoundStreams();

    // The in-memory reader vorbisfile reads the file bytes through.
    static std::size_t oggRead(void* destination, std::size_t size, std::size_t count, void* source);
    static int oggSeek(void* source, ogg_int64_t offset, int origin);
    static int oggClose(void* source);
    static long oggTell(void* source);
    static const ov_callbacks oggCallbacks;

    bool prepareSample(std::unique_ptr<std::uint8_t[]> bytes, int size, int fileKind, bool loop, int copies,
                       int sampleVolume, const char* name);
    bool decodeWave(const char* name, std::vector<std::uint8_t>& pcm);
    bool decodeOgg(std::vector<std::uint8_t>& pcm);
    bool makeSampleCopies(const std::vector<std::uint8_t>& pcm);
    bool reloadSample();
    IDirectSoundBuffer* createSecondaryBuffer(DWORD bytes);
    bool makeStreamBuffers();
    void releaseBuffers();
    void stopStreamNow();
    bool startStream(bool loop, bool randomStart, bool startPaused);
    int readStreamBytes(std::uint8_t* destination, int wanted);
    void rewindStream();
    void rewindOggDecoder();
    bool openOggDecoder();
    void skipOggSeconds(double seconds);
    bool fillHalf(int half, bool* failed);
    void refillStream();
    void applySettings(IDirectSoundBuffer* buffer);
    std::uint8_t silenceByte() const { return format.wBitsPerSample == 8 ? 0x80 : 0; }

    int streamChunk = 32768;
    std::unique_ptr<OggVorbis_File> oggState;
    bool oggOpen = false;
    // The decoder goes back to time 0 (opened again) before its next read.
    bool oggRewindPending = false;
    WAVEFORMATEX format{};
    IDirectSoundBuffer* buffers[MAX_COPIES] = {};
    bool duplicated[MAX_COPIES] = {};
    int savedPositions[MAX_COPIES];
    bool loaded = false;
    bool paused = false;
    // Paused by pauseAllSounds (or started while every sound was paused): resumeAllSounds
    // resumes these alone, so a sound a script paused stays paused.
    bool pausedByAll = false;
    bool ending = false;
    int endingHalf = 0;
    bool sampleLoops = false;
    int pan = 0;
    int baseFrequency = 44100;
    int copyCount = 0;
    int nextCopy = 0;
    bool isStream = false;
    bool isActive = false;
    bool streamLoops = false;
    bool loopAsLoaded = false;
    std::int16_t copiesAsLoaded = 0;
    int kind = -1;
    std::unique_ptr<std::uint8_t[]> fileData;
    int fileSize = 0;
    int readPosition = 0;
    std::unique_ptr<std::uint8_t[]> staging;
    bool looped = false;
    double playedSeconds = 0.0;
    KSoundRewindCallback rewindCallback = nullptr;
    KSoundReadCallback readCallback = nullptr;
    void* callbackData = nullptr;
};
