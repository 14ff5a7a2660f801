/*
 * Opens one SDL playback device, feeds it from the software mixer and hands out the primary and
 * secondary buffers that go with it. DirectSoundCreate claims a process-wide flag and then calls
 * open; the destructor closes the device and gives the flag back. Sound leaves through
 * audioCallback, which SDL runs on its own thread and which pulls frames from the mixer. The
 * remaining state lets a test mix by hand, force play results, count live buffers and record
 * buffer calls; it is shared between threads, so it is held in atomics or behind a mutex.
 */
#include "compat/dsound/DSoundDevice.h"

#include <SDL.h>

#include <mutex>

#include "compat/dsound/DSoundBuffer.h"

namespace compat::dsound {

namespace {

std::atomic<bool> manualMixing{false};
// The result the next plays are forced to, and how many plays are left to force.
std::mutex forcedPlayLock;
HRESULT forcedPlayResult = DS_OK;
int forcedPlays = 0;
std::atomic<int> liveBuffers{0};
std::atomic<bool> deviceExists{false};

void audioCallback(void*, Uint8* stream, int length) {
    // SDL gives the length in bytes, and a frame is two 16-bit samples: 4096 bytes make 1024
    // frames.
    DSoundMixer::instance().mix(reinterpret_cast<std::int16_t*>(stream), length / (MIX_CHANNELS * 2));
}

// The block size must agree with channels and sample width, because the mixer's interpolating loop
// steps by those two and its other paths step by nBlockAlign. 16-bit stereo needs 2 * 16 / 8 = 4.
bool validSecondaryFormat(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels >= 1 && f->nChannels <= 2 &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= DSBFREQUENCY_MIN &&
           f->nSamplesPerSec <= DSBFREQUENCY_MAX && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

}  // namespace

HRESULT takeForcedPlayResult() {
    std::lock_guard<std::mutex> guard(forcedPlayLock);
    // DS_OK here means that nothing is forced. After failNextSoundPlay(result, 2), two calls
    // return that result and the third returns DS_OK.
    if (forcedPlays <= 0)
        return DS_OK;
    forcedPlays--;
    return forcedPlayResult;
}

void countBuffer(int change) {
    liveBuffers += change;
}

namespace {
std::mutex recorderLock;
bool recording = false;
std::vector<SoundBufferCall> recordedCalls;
}  // namespace

void recordBufferCall(SoundBufferCall::Kind kind, const void* buffer, long value) {
    std::lock_guard<std::mutex> guard(recorderLock);
    // Tested under the lock, so no call can slip into the list after recordSoundBufferCalls has
    // switched recording off and cleared it.
    if (recording)
        recordedCalls.push_back(SoundBufferCall{kind, buffer, value});
}

HRESULT DSoundDevice::open() {
    // Copied once, so a later setSoundManualMixing affects only devices opened after it.
    m_manualMixing = manualMixing;
    // The mixer is made before the callback can run on SDL's thread, so that it is older than
    // anything its users make later and is destroyed after them at exit.
    DSoundMixer::instance();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return DSERR_NODRIVER;
    // Set before the device is opened, so that the destructor shuts the subsystem down even when
    // opening fails.
    m_sdlAudioStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = MIX_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = MIX_CHANNELS;
    // Counted in frames: 1024 at 44100 Hz is about 23 ms of sound per callback.
    wanted.samples = 1024;
    wanted.callback = audioCallback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to the device's own format if it differs.
    m_sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_sdlDevice == 0)
        return DSERR_NODRIVER;
    return DS_OK;
}

DSoundDevice::~DSoundDevice() {
    // The device is closed before its subsystem, and the flag is cleared last, so a new device
    // cannot be created while this one is still shutting down.
    if (m_sdlDevice != 0)
        SDL_CloseAudioDevice(m_sdlDevice);
    if (m_sdlAudioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceExists = false;
}

ULONG DSoundDevice::AddRef() {
    return ++m_references;
}

ULONG DSoundDevice::Release() {
    // The count is kept in a local because the member is gone once the object deletes itself.
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

void DSoundDevice::startOutput() {
    // With manual mixing the device stays paused, so its callback does not eat frames that
    // mixSoundFrames is meant to get.
    if (m_sdlDevice != 0 && !m_manualMixing)
        SDL_PauseAudioDevice(m_sdlDevice, 0);
}

void DSoundDevice::stopOutput() {
    if (m_sdlDevice != 0)
        SDL_PauseAudioDevice(m_sdlDevice, 1);
}

HRESULT DSoundDevice::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, void* outer) {
    if (!description || !buffer || outer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (description->dwBufferBytes != 0 || description->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        // The level starts at 0, which SetCooperativeLevel never stores, so 0 means that no level
        // was set yet.
        if (m_cooperativeLevel == 0)
            return DSERR_INVALIDCALL;
        *buffer = new DSoundBuffer(this, description->dwFlags, nullptr);
        return DS_OK;
    }
    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!validSecondaryFormat(format))
        return DSERR_BADFORMAT;
    // The last test guarantees at least one whole frame.
    if (description->dwBufferBytes < DSBSIZE_MIN || description->dwBufferBytes > DSBSIZE_MAX ||
        description->dwBufferBytes < format->nBlockAlign)
        return DSERR_INVALIDPARAM;
    auto data = std::make_shared<SoundData>();
    data->format = *format;
    // Worked out afresh instead of trusting the caller's field: 22050 Hz with 4-byte frames gives
    // 88200.
    data->format.nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    data->format.cbSize = 0;
    // New buffers start silent. 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM is
    // signed around 0.
    data->bytes.assign(description->dwBufferBytes, format->wBitsPerSample == 8 ? 0x80 : 0);
    // Rounds down: 1002 bytes of 4-byte frames give 250 frames, and the mixer does not play the
    // last 2 bytes.
    data->frameCount = description->dwBufferBytes / format->nBlockAlign;
    *buffer = new DSoundBuffer(nullptr, description->dwFlags, std::move(data));
    return DS_OK;
}

HRESULT DSoundDevice::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
    if (!original || !duplicate)
        return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    // The cast is unchecked, so the original must be a DSoundBuffer.
    auto* source = static_cast<DSoundBuffer*>(original);
    if (source->isPrimary())
        return DSERR_INVALIDCALL;
    *duplicate = source->duplicate();
    return DS_OK;
}

HRESULT DSoundDevice::GetCaps(DSCAPS* caps) {
    if (!caps)
        return DSERR_INVALIDPARAM;
    caps->dwFlags = 0;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    return DS_OK;
}

HRESULT DSoundDevice::SetCooperativeLevel(HWND, DWORD level) {
    // No window is needed: without one the desktop is the owner, as the engine expects.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    m_cooperativeLevel = level;
    return DS_OK;
}

}  // namespace compat::dsound

HRESULT DirectSoundCreate(const void*, IDirectSound** directSound, void* outer) {
    using compat::dsound::DSoundDevice;
    if (!directSound || outer)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    // Testing and setting in one step lets only one of two racing callers through.
    if (compat::dsound::deviceExists.exchange(true))
        return DSERR_ALLOCATED;
    auto* device = new DSoundDevice();
    HRESULT result = device->open();
    if (result != DS_OK) {
        // Drops the only reference, so the destructor undoes whatever open managed to do and
        // clears the flag for another try.
        device->Release();
        return result;
    }
    *directSound = device;
    return DS_OK;
}

namespace compat {

void setSoundManualMixing(bool enabled) {
    dsound::manualMixing = enabled;
}

std::vector<std::int16_t> mixSoundFrames(int frames) {
    // Zero or negative counts give an empty vector, and mix then returns without touching it; 3
    // frames give 6 samples.
    std::vector<std::int16_t> out(frames > 0 ? static_cast<std::size_t>(frames) * dsound::MIX_CHANNELS : 0);
    dsound::DSoundMixer::instance().mix(out.data(), frames);
    return out;
}

void failNextSoundPlay(HRESULT result, int plays) {
    std::lock_guard<std::mutex> guard(dsound::forcedPlayLock);
    dsound::forcedPlayResult = result;
    dsound::forcedPlays = plays;
}

int liveSoundBufferCount() {
    return dsound::liveBuffers;
}

void recordSoundBufferCalls(bool enabled) {
    std::lock_guard<std::mutex> guard(dsound::recorderLock);
    dsound::recording = enabled;
    // Switching in either direction drops the calls kept so far, so each recording starts empty.
    dsound::recordedCalls.clear();
}

std::vector<SoundBufferCall> takeSoundBufferCalls() {
    std::lock_guard<std::mutex> guard(dsound::recorderLock);
    std::vector<SoundBufferCall> calls;
    // The swap empties the list but leaves recording as it was.
    calls.swap(dsound::recordedCalls);
    return calls;
}

}  // namespace compat
