// A sound over DirectSound: samples, their copies and settings, pauses, and streams refilled
// half a buffer at a time. Reading and decoding the files is in KSoundDecoding.cpp.
#include "platform/sound/KSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "compat/base/Ascii.h"
#include "platform/resources/KResource.h"
#include "platform/sound/KSoundFormat.h"

// Builds with AddressSanitizer check for leaks at exit.
#if defined(__SANITIZE_ADDRESS__)
#define VY_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VY_LEAK_CHECKED 1
#endif
#endif
#ifdef VY_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr DWORD SECONDARY_FLAGS = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                                  DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
// Status bits that count as playing: playing, looping and the two location bits.
constexpr DWORD PLAYING_STATUS_BITS = 0x1D;
constexpr int KIND_WAVE = 0;
constexpr int KIND_OGG = 1;

// 0 for ".wav", 1 for ".ogg" (any letter case), -1 for anything else.
int fileKindOf(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return -1;
    if (compat::asciiCompareIgnoringCase(dot, ".wav", 5) == 0)
        return KIND_WAVE;
    if (compat::asciiCompareIgnoringCase(dot, ".ogg", 5) == 0)
        return KIND_OGG;
    return -1;
}

// Reads a whole file through the archive layer (packs first, then loose files).
bool readSoundFile(const char* path, std::unique_ptr<std::uint8_t[]>& bytes, int& size) {
    unsigned char* buffer = nullptr;
    std::uint32_t length = 0;
    if (!loadResourceFile(path, &buffer, &length))
        return false;
    bytes.reset(buffer);
    if (length > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        bytes.reset();
        return false;
    }
    size = static_cast<int>(length);
    return true;
}

}  // namespace

// ---- Life ------------------------------------------------------------------------------

KSound::KSound() : KSoundBase(&soundSystem().idleSounds), oggState(std::make_unique<OggVorbis_File>()) {
    std::memset(oggState.get(), 0, sizeof(OggVorbis_File));
    std::fill(std::begin(savedPositions), std::end(savedPositions), -1);
    startSoundSystem();
}

KSound::~KSound() {
    KSoundSystemState& system = soundSystem();
    if (isActive && system.lockMade) {
        KSysLockAutoRelease guard(&system.lock);
        system.activeStreams.unlink(this);
        isActive = false;
    } else {
        system.idleSounds.unlink(this);
        system.activeStreams.unlink(this);
        isActive = false;
    }
    releaseBuffers();
}

void KSound::releaseBuffers() {
    if (isStream)
        stopStreamNow();
    if (oggOpen) {
        ov_clear(oggState.get());
        oggOpen = false;
    }
    oggRewindPending = false;
    for (int i = 0; i < MAX_COPIES; i++) {
        if (buffers[i]) {
            buffers[i]->Stop();
            buffers[i]->Release();
            buffers[i] = nullptr;
        }
        duplicated[i] = false;
    }
    staging.reset();
    fileData.reset();
    fileSize = 0;
    readPosition = 0;
    rewindCallback = nullptr;
    readCallback = nullptr;
    callbackData = nullptr;
    copyCount = 0;
    nextCopy = 0;
    isStream = false;
    paused = false;
    pausedByAll = false;
    std::fill(std::begin(savedPositions), std::end(savedPositions), -1);
    loaded = false;
}

IDirectSoundBuffer* KSound::createSecondaryBuffer(DWORD bytes) {
    IDirectSound* directSound = soundSystem().directSound;
    if (!directSound)
        return nullptr;
    DSBUFFERDESC description;
    description.dwFlags = SECONDARY_FLAGS;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    HRESULT result = directSound->CreateSoundBuffer(&description, &buffer, nullptr);
    if (!dsSucceeded(result) || !buffer) {
        logMessage("Sound: CreateSoundBuffer (secondary) returned 0x%X, ERROR", hresultCode(result));
        return nullptr;
    }
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    result = buffer->Lock(0, 0, &region1, &bytes1, &region2, &bytes2, DSBLOCK_ENTIREBUFFER);
    if (!dsSucceeded(result)) {
        logMessage("Sound: Lock (create secondary) returned 0x%X, ERROR", hresultCode(result));
        buffer->Release();
        return nullptr;
    }
    std::memset(region1, silenceByte(), bytes1);
    if (region2)
        std::memset(region2, silenceByte(), bytes2);
    buffer->Unlock(region1, bytes1, region2, bytes2);
    return buffer;
}

void KSound::applySettings(IDirectSoundBuffer* buffer) {
    buffer->SetVolume(getSoundVolumeLevel(volume));
    buffer->SetPan(getSoundPanLevel(pan));
}

// ---- Samples ---------------------------------------------------------------------------

bool KSound::loadSample(const char* fileName, bool loop, int copies) {
    // A sound may load while every sound is paused (the window lost the focus while a
    // loader thread worked): it loads, and a play waits for the resume.
    if (!fileName)
        return false;
    std::unique_ptr<std::uint8_t[]> bytes;
    int size = 0;
    if (!readSoundFile(fileName, bytes, size))
        return false;
    int fileKind = fileKindOf(fileName);
    if (fileKind < 0)
        return false;
    return prepareSample(std::move(bytes), size, fileKind, loop, copies, 100, fileName);
}

bool KSound::prepareSample(std::unique_ptr<std::uint8_t[]> bytes, int size, int fileKind, bool loop, int copies,
                           int sampleVolume, const char* name) {
    if (size > MAX_SAMPLE_FILE_SIZE || !soundSystem().directSound) {
        releaseBuffers();
        return false;
    }
    releaseBuffers();
    fileData = std::move(bytes);
    fileSize = size;
    kind = fileKind;
    sampleLoops = loop;
    loopAsLoaded = loop;
    copiesAsLoaded = static_cast<std::int16_t>(std::clamp(copies, 1, MAX_COPIES));
    volume = sampleVolume;

    // The decoded samples live only for this load, so loads on several threads never share
    // a buffer.
    std::vector<std::uint8_t> pcm;
    bool decoded = kind == KIND_WAVE ? decodeWave(name, pcm) : decodeOgg(pcm);
    if (!decoded || !makeSampleCopies(pcm)) {
        releaseBuffers();
        return false;
    }
    baseFrequency = 44100;
    nextCopy = 0;
    loaded = true;
    return true;
}

bool KSound::makeSampleCopies(const std::vector<std::uint8_t>& pcm) {
    // No data at all is refused (and logged) by the buffer creation below.
    if (pcm.size() > DSBSIZE_MAX)
        return false;
    const DWORD bytes = static_cast<DWORD>(pcm.size());
    const int copies = copiesAsLoaded;
    IDirectSound* directSound = soundSystem().directSound;
    buffers[0] = createSecondaryBuffer(bytes);
    if (!buffers[0])
        return false;
    copyCount = 1;
    for (int i = 1; i < copies; i++) {
        IDirectSoundBuffer* copy = nullptr;
        if (dsSucceeded(directSound->DuplicateSoundBuffer(buffers[0], &copy)) && copy) {
            // The duplicate keeps a volume of its own.
            LONG level = 0;
            copy->GetVolume(&level);
            copy->SetVolume(100 * (level == 0));
            copy->SetVolume(level);
            duplicated[i] = true;
        } else {
            copy = createSecondaryBuffer(bytes);
            if (!copy)
                return false;
        }
        buffers[i] = copy;
        copyCount = i + 1;
    }
    for (int i = 0; i < copyCount; i++) {
        // Duplicates share copy 0's data, which is already filled.
        if (!duplicated[i]) {
            void* region1 = nullptr;
            void* region2 = nullptr;
            DWORD bytes1 = 0, bytes2 = 0;
            HRESULT result = buffers[i]->Lock(0, bytes, &region1, &bytes1, &region2, &bytes2, 0);
            if (!dsSucceeded(result)) {
                logMessage("Sound: Lock (sample) returned 0x%X, ERROR", hresultCode(result));
                return false;
            }
            std::memcpy(region1, pcm.data(), bytes1);
            if (region2)
                std::memcpy(region2, pcm.data() + bytes1, bytes2);
            buffers[i]->Unlock(region1, bytes1, region2, bytes2);
        }
        applySettings(buffers[i]);
    }
    return true;
}

bool KSound::reloadSample() {
    // Takes the kept file bytes back before the release frees them.
    std::unique_ptr<std::uint8_t[]> bytes = std::move(fileData);
    int size = fileSize;
    fileData.reset();
    return prepareSample(std::move(bytes), size, kind, loopAsLoaded, copiesAsLoaded, volume, "");
}

void KSound::playSample() {
    if (!loaded || isStream)
        return;
    KSoundSystemState& system = soundSystem();
    if (system.allPaused) {
        // Starts paused: the resume plays it from its start.
        savedPositions[nextCopy] = 0;
        applySettings(buffers[nextCopy]);
        paused = true;
        pausedByAll = true;
        nextCopy = (nextCopy + 1) % copyCount;
        return;
    }
    if (paused)
        return;
    const DWORD flags = sampleLoops ? DSBPLAY_LOOPING : 0;
    IDirectSoundBuffer* buffer = buffers[nextCopy];
    applySettings(buffer);
    buffer->SetCurrentPosition(0);
    HRESULT result = buffer->Play(0, 0, flags);
    if (result == DSERR_BUFFERLOST) {
        logMessage("Sound: buffer lost, reloading sample before playing");
        int copy = nextCopy;
        if (reloadSample()) {
            buffer = buffers[copy];
            applySettings(buffer);
            buffer->SetCurrentPosition(0);
            result = buffer->Play(0, 0, flags);
            nextCopy = copy;
        } else {
            return;
        }
    }
    if (!dsSucceeded(result))
        logMessage("Sound: Play returned 0x%X for sample when playing, WARNING", hresultCode(result));
    nextCopy = (nextCopy + 1) % copyCount;
}

void KSound::stopSample() {
    if (soundSystem().allPaused)
        return;
    for (int i = 0; i < copyCount; i++) {
        if (buffers[i])
            buffers[i]->Stop();
        savedPositions[i] = -1;
    }
    paused = false;
}

bool KSound::isPlaying() {
    KSoundSystemState& system = soundSystem();
    if (isStream) {
        // The stream thread stops streams that ran out: read its flags under its lock.
        if (!system.lockMade)
            return false;
        KSysLockAutoRelease guard(&system.lock);
        return loaded && !paused && !system.allPaused && isActive;
    }
    if (!loaded || paused || system.allPaused)
        return false;
    for (int i = 0; i < copyCount; i++) {
        DWORD status = 0;
        if (buffers[i] && dsSucceeded(buffers[i]->GetStatus(&status)) && (status & PLAYING_STATUS_BITS))
            return true;
    }
    return false;
}

void KSound::applyVolume() {
    if (soundSystem().allPaused)
        return;
    for (int i = 0; i < copyCount; i++)
        if (buffers[i])
            buffers[i]->SetVolume(getSoundVolumeLevel(volume));
}

void KSound::setPan(int newPan) {
    // Kept even while every sound is paused, so the resume plays at this pan.
    pan = std::clamp(newPan, -100, 100);
    if (soundSystem().allPaused)
        return;
    for (int i = 0; i < copyCount; i++)
        if (buffers[i])
            buffers[i]->SetPan(getSoundPanLevel(pan));
}

void KSound::setFrequencyScale(float factor) {
    KSoundSystemState& system = soundSystem();
    if (system.allPaused || !std::isfinite(factor))
        return;
    double wanted = std::trunc(static_cast<double>(factor) * baseFrequency);
    wanted = std::clamp(wanted, static_cast<double>(system.minimumRate), static_cast<double>(system.maximumRate));
    DWORD frequency = static_cast<DWORD>(wanted);
    for (int i = 0; i < copyCount; i++)
        if (buffers[i])
            buffers[i]->SetFrequency(frequency);
}

// ---- Pause -----------------------------------------------------------------------------

void KSound::pause(bool pausing) {
    KSoundSystemState& system = soundSystem();
    if (pausing) {
        if (!loaded || paused || system.allPaused)
            return;
        if (!isStream) {
            paused = true;
            for (int i = 0; i < copyCount; i++) {
                DWORD status = 0;
                savedPositions[i] = -1;
                if (dsSucceeded(buffers[i]->GetStatus(&status)) && (status & PLAYING_STATUS_BITS)) {
                    DWORD play = 0;
                    buffers[i]->GetCurrentPosition(&play, nullptr);
                    savedPositions[i] = static_cast<int>(play);
                    buffers[i]->Stop();
                }
            }
            return;
        }
        KSysLockAutoRelease guard(&system.lock);
        if (isActive) {
            DWORD play = 0;
            buffers[0]->GetCurrentPosition(&play, nullptr);
            savedPositions[0] = static_cast<int>(play);
            buffers[0]->Stop();
            paused = true;
        }
        return;
    }

    if (!paused)
        return;
    if (!isStream) {
        // Only the copies that were playing (or were asked to start) resume.
        const DWORD flags = loopAsLoaded ? DSBPLAY_LOOPING : 0;
        HRESULT result = DS_OK;
        bool reloaded = false;
        for (int i = 0; i < copyCount; i++) {
            if (savedPositions[i] < 0)
                continue;
            applySettings(buffers[i]);
            buffers[i]->SetCurrentPosition(static_cast<DWORD>(savedPositions[i]));
            result = buffers[i]->Play(0, 0, flags);
            if (result == DSERR_BUFFERLOST && !reloaded) {
                logMessage("Sound: buffer lost, reloading sample before resuming");
                reloaded = true;
                int saved[MAX_COPIES];
                std::copy(std::begin(savedPositions), std::end(savedPositions), saved);
                if (!reloadSample())
                    return;
                // The reload cleared the pause; it holds until a play succeeds.
                std::copy(std::begin(saved), std::end(saved), savedPositions);
                paused = true;
                i = -1;  // resume every copy again on the new buffers
                continue;
            }
            if (!dsSucceeded(result))
                break;
        }
        if (!dsSucceeded(result)) {
            logMessage("Sound: Play returned 0x%X for sample when resuming, WARNING", hresultCode(result));
            return;
        }
        paused = false;
        std::fill(std::begin(savedPositions), std::end(savedPositions), -1);
        return;
    }

    KSysLockAutoRelease guard(&system.lock);
    if (!isActive)
        return;
    buffers[0]->SetVolume(getSoundVolumeLevel(volume));
    buffers[0]->SetPan(getSoundPanLevel(pan));
    buffers[0]->SetCurrentPosition(static_cast<DWORD>(std::max(savedPositions[0], 0)));
    HRESULT result = buffers[0]->Play(0, 0, DSBPLAY_LOOPING);
    if (result == DSERR_BUFFERLOST) {
        logMessage("Sound: buffer lost, re-creating for stream");
        buffers[0]->Release();
        buffers[0] = createSecondaryBuffer(static_cast<DWORD>(streamChunk) * 2);
        if (!buffers[0]) {
            loaded = false;
            return;
        }
        applySettings(buffers[0]);
        buffers[0]->SetCurrentPosition(0);
        result = buffers[0]->Play(0, 0, DSBPLAY_LOOPING);
    }
    if (!dsSucceeded(result)) {
        logMessage("Sound: Play returned 0x%X for stream, WARNING", hresultCode(result));
        return;
    }
    paused = false;
    savedPositions[0] = -1;
}

// ---- Streams ---------------------------------------------------------------------------

bool KSound::makeStreamBuffers() {
    staging.reset(new std::uint8_t[static_cast<std::size_t>(streamChunk)]);
    buffers[0] = createSecondaryBuffer(static_cast<DWORD>(streamChunk) * 2);
    if (!buffers[0])
        return false;
    DWORD frequency = 0;
    if (dsSucceeded(buffers[0]->GetFrequency(&frequency)))
        baseFrequency = static_cast<int>(frequency);
    loaded = true;
    copyCount = 1;
    isStream = true;
    return true;
}

bool KSound::loadStream(const char* fileName) {
    if (!fileName || !soundSystem().directSound)
        return false;
    std::unique_ptr<std::uint8_t[]> bytes;
    int size = 0;
    if (!readSoundFile(fileName, bytes, size))
        return false;
    releaseBuffers();
    fileData = std::move(bytes);
    fileSize = size;
    streamChunk = 32768;
    kind = KIND_OGG;
    if (!openOggDecoder()) {
        releaseBuffers();
        return false;
    }
    vorbis_info* info = ov_info(oggState.get(), -1);
    if (!info || info->channels <= 0 || info->channels > 0xFFFF || info->rate <= 0) {
        releaseBuffers();
        return false;
    }
    format = vorbisPcmFormat(*info);
    if (!makeStreamBuffers()) {
        releaseBuffers();
        return false;
    }
    return true;
}

void KSound::setupCallbackStream(int channels, int bitsPerSample, int samplesPerSecond, KSoundRewindCallback rewind,
                                 KSoundReadCallback read, void* data, int chunkBytes) {
    releaseBuffers();
    if (!read || chunkBytes <= 0 || !soundSystem().directSound)
        return;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(std::clamp(channels, 0, 0xFFFF));
    format.wBitsPerSample = static_cast<WORD>(std::clamp(bitsPerSample, 0, 0xFFFF));
    format.nSamplesPerSec = static_cast<DWORD>(std::max(samplesPerSecond, 0));
    format.nBlockAlign = blockAlignOf(format.nChannels, format.wBitsPerSample);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 18;
    // Halves hold whole frames, so the ring never splits one across its end.
    if (format.nBlockAlign > 0)
        chunkBytes -= chunkBytes % format.nBlockAlign;
    if (chunkBytes <= 0 || chunkBytes > static_cast<int>(DSBSIZE_MAX / 2))
        return;
    streamChunk = chunkBytes;
    rewindCallback = rewind;
    readCallback = read;
    callbackData = data;
    kind = KIND_OGG;
    if (!makeStreamBuffers())
        releaseBuffers();
}

int KSound::readStreamBytes(std::uint8_t* destination, int wanted) {
    if (readCallback) {
        int got = readCallback(callbackData, destination, wanted);
        return std::min(got, wanted);
    }
    if (oggRewindPending)
        openOggDecoder();
    if (!oggOpen)
        return -1;
    int bitstream = 0;
    return static_cast<int>(ov_read(oggState.get(), reinterpret_cast<char*>(destination), wanted, 0, 2, 1, &bitstream));
}

// A stream never asks vorbisfile to seek: on a broken file (pages that overlap, pages of
// another stream) the library's seek leaves libogg's stream state inconsistent, and a later
// ov_read crashes inside libogg. Reading in file order from a fresh open copes with any
// bytes. So time 0 is a new open of the kept file bytes, made at the next read (a stop or a
// release costs nothing), and a random start decodes its way forward.
void KSound::rewindOggDecoder() {
    if (oggOpen)
        oggRewindPending = true;
}

// Opens the decoder on the kept file bytes from their start, closing it first when open.
bool KSound::openOggDecoder() {
    oggRewindPending = false;
    if (oggOpen) {
        ov_clear(oggState.get());
        oggOpen = false;
    }
#ifdef VY_LEAK_CHECKED
    // vorbisfile (1.3.7) loses blocks inside an open that fails: the serial-number list of a
    // link whose headers are broken, and the headers of the earlier links of a chained file
    // whose later link is broken. A failed open holds nothing of ours, so what it leaves
    // allocated is the library's loss. Their allocation stacks cannot tell those blocks from
    // the blocks of a decoder we never cleared (with the fast unwinder both stop at the
    // library's first frame), so no suppression by stack is exact: the leak checker ignores
    // what a failing open allocates instead. The open is tried first with the checker off;
    // only when that trial succeeds is the decoder cleared and opened again, checked.
    __lsan_disable();
    readPosition = 0;
    const bool opens = ov_open_callbacks(this, oggState.get(), nullptr, 0, oggCallbacks) == 0;
    if (opens)
        ov_clear(oggState.get());
    __lsan_enable();
    if (!opens) {
        std::memset(oggState.get(), 0, sizeof(OggVorbis_File));
        return false;
    }
#endif
    readPosition = 0;
    if (ov_open_callbacks(this, oggState.get(), nullptr, 0, oggCallbacks) != 0) {
        std::memset(oggState.get(), 0, sizeof(OggVorbis_File));
        return false;
    }
    oggOpen = true;
    return true;
}

// Moves the decoder forward by decoding and dropping; the bytes do not count as played.
void KSound::skipOggSeconds(double seconds) {
    vorbis_info* info = ov_info(oggState.get(), -1);
    if (!info || info->rate <= 0 || !(seconds > 0))
        return;
    const int frameBytes = std::max(1, info->channels) * 2;
    double bytes = std::floor(seconds * info->rate) * frameBytes;
    if (!std::isfinite(bytes))
        return;
    for (std::int64_t left = static_cast<std::int64_t>(bytes); left > 0;) {
        int bitstream = 0;
        const int wanted = static_cast<int>(std::min<std::int64_t>(left, streamChunk));
        long got = ov_read(oggState.get(), reinterpret_cast<char*>(staging.get()), wanted, 0, 2, 1, &bitstream);
        if (got <= 0)
            break;
        left -= got;
    }
}

void KSound::rewindStream() {
    if (readCallback) {
        if (rewindCallback)
            rewindCallback(callbackData);
    } else {
        rewindOggDecoder();
    }
}

bool KSound::fillHalf(int half, bool* failed) {
    *failed = false;
    int have = 0;
    bool rewound = false;
    while (have < streamChunk) {
        int got = readStreamBytes(staging.get() + have, streamChunk - have);
        if (got > 0) {
            have += got;
            rewound = false;
            if (format.nAvgBytesPerSec > 0)
                playedSeconds += static_cast<double>(got) / format.nAvgBytesPerSec;
            continue;
        }
        if (got < 0) {
            *failed = true;
            break;
        }
        // At the end: a looping stream goes on from its start (unless that gave nothing,
        // which would loop for ever on an empty source).
        if (!streamLoops || rewound)
            break;
        rewindStream();
        playedSeconds = 0.0;
        looped = true;
        rewound = true;
    }
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT result = buffers[0]->Lock(static_cast<DWORD>(half * streamChunk), static_cast<DWORD>(streamChunk), &region1,
                                      &bytes1, &region2, &bytes2, 0);
    if (!dsSucceeded(result)) {
        logMessage("Sound: Lock (stream) returned 0x%X, FAILED", hresultCode(result));
        return false;
    }
    DWORD copied = std::min<DWORD>(bytes1, static_cast<DWORD>(have));
    std::memcpy(region1, staging.get(), copied);
    std::memset(static_cast<std::uint8_t*>(region1) + copied, silenceByte(), bytes1 - copied);
    buffers[0]->Unlock(region1, bytes1, region2, bytes2);
    return have > 0;
}

void KSound::stopStream() {
    if (soundSystem().allPaused)
        return;
    stopStreamNow();
}

void KSound::stopStreamNow() {
    KSoundSystemState& system = soundSystem();
    if (!system.lockMade) {
        isActive = false;
        paused = streamLoops = ending = false;
        return;
    }
    KSysLockAutoRelease guard(&system.lock);
    if (isActive) {
        system.activeStreams.unlink(this);
        system.idleSounds.append(this);
    }
    if (loaded && buffers[0]) {
        buffers[0]->Stop();
        if (!readCallback)
            rewindOggDecoder();
    }
    savedPositions[0] = -1;
    paused = false;
    isActive = false;
    streamLoops = false;
    ending = false;
}

void KSound::playStream(bool loop, bool randomStart) {
    KSoundSystemState& system = soundSystem();
    bool allPaused = system.allPaused;
    if (paused && !allPaused)
        return;
    stopStreamNow();
    if (!loaded || !isStream)
        return;
    // While every sound is paused the stream is made ready and starts paused; the resume
    // plays it.
    if (!startStream(loop, randomStart, allPaused))
        return;
    KSysLockAutoRelease guard(&system.lock);
    system.idleSounds.unlink(this);
    system.activeStreams.append(this);
    isActive = true;
    streamLoops = loop;
}

bool KSound::startStream(bool loop, bool randomStart, bool startPaused) {
    bool retried = false;
    for (;;) {
        playedSeconds = 0.0;
        nextCopy = 0;
        looped = false;
        ending = false;
        // The loop flag holds during the first fills too, so a short looping stream has no gap.
        streamLoops = loop;
        if (readCallback) {
            if (rewindCallback)
                rewindCallback(callbackData);
        } else if (oggOpen) {
            if (retried)
                rewindOggDecoder();
            if (randomStart) {
                if (oggRewindPending)
                    openOggDecoder();
                double total = oggOpen ? ov_time_total(oggState.get(), -1) : 0.0;
                if (total > 0)
                    skipOggSeconds(win32::rand() * total / win32::RAND_MAX_VALUE);
            }
        }
        bool failed = false;
        if (!fillHalf(0, &failed)) {
            streamLoops = false;
            return false;
        }
        if (!fillHalf(1, &failed) && !loop) {
            // Everything fitted in the first half: the stream ends when the cursor leaves it.
            ending = true;
            endingHalf = 1;
        }
        applySettings(buffers[0]);
        buffers[0]->SetCurrentPosition(0);
        if (startPaused) {
            savedPositions[0] = 0;
            paused = true;
            pausedByAll = true;
            return true;
        }
        HRESULT result = buffers[0]->Play(0, 0, DSBPLAY_LOOPING);
        if (result == DSERR_BUFFERLOST && !retried) {
            logMessage("Sound: buffer lost, re-creating for stream");
            buffers[0]->Release();
            buffers[0] = createSecondaryBuffer(static_cast<DWORD>(streamChunk) * 2);
            if (!buffers[0]) {
                loaded = false;
                streamLoops = false;
                return false;
            }
            retried = true;
            continue;
        }
        if (!dsSucceeded(result)) {
            logMessage("Sound: Play returned 0x%X for stream, WARNING", hresultCode(result));
            streamLoops = false;
            return false;
        }
        return true;
    }
}

void KSound::refillStream() {
    if (!buffers[0] || paused)
        return;
    DWORD play = 0, write = 0;
    buffers[0]->GetCurrentPosition(&play, &write);
    const DWORD chunk = static_cast<DWORD>(streamChunk);
    if (!ending) {
        int filled = -1;
        bool any = true;
        bool failed = false;
        if (nextCopy == 0 && play >= chunk) {
            any = fillHalf(0, &failed);
            filled = 0;
            nextCopy = 1;
        } else if (nextCopy == 1 && play < chunk) {
            any = fillHalf(1, &failed);
            filled = 1;
            nextCopy = 0;
        }
        if (filled >= 0 && ((!any && !streamLoops) || failed)) {
            // The half just filled holds silence after the last data: the stream ends when
            // the play cursor reaches it.
            ending = true;
            endingHalf = filled;
        }
    }
    if (ending) {
        DWORD start = static_cast<DWORD>(endingHalf) * chunk;
        if (play >= start && play < start + chunk)
            stopStreamNow();
    }
}
