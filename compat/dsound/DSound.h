// Small stand-in for the DirectSound calls the engine's sound layer is written against.
// Buffers are mixed in software and played through SDL's audio device at 44.1 kHz, 16-bit
// stereo. Only what the engine uses is here; the declarations and values are our own.
#pragma once

#include <cstdint>
#include <vector>

#include "compat/win32/Win32.h"

// ---- Results -------------------------------------------------------------------------

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

inline bool dsSucceeded(HRESULT result) {
    return result >= 0;
}

// ---- Formats and descriptions --------------------------------------------------------

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};

// Buffer description flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001u;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008u;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020u;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040u;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080u;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000u;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000u;

struct DSBUFFERDESC {
    DWORD dwSize = sizeof(DSBUFFERDESC);
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    WAVEFORMATEX* lpwfxFormat = nullptr;
};

struct DSCAPS {
    DWORD dwSize = sizeof(DSCAPS);
    DWORD dwFlags = 0;
    DWORD dwMinSecondarySampleRate = 0;
    DWORD dwMaxSecondarySampleRate = 0;
};

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Play flags, lock flags and status bits.
constexpr DWORD DSBPLAY_LOOPING = 0x1u;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1u;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2u;
constexpr DWORD DSBSTATUS_PLAYING = 0x1u;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2u;
constexpr DWORD DSBSTATUS_LOOPING = 0x4u;
constexpr DWORD DSBSTATUS_LOCHARDWARE = 0x8u;
constexpr DWORD DSBSTATUS_LOCSOFTWARE = 0x10u;

// Limits: volume and pan in hundredths of a decibel, frequency in Hz, sizes in bytes.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFFu;

// ---- Interfaces ----------------------------------------------------------------------

// A sound buffer: the primary buffer (the device's output) or a secondary buffer mixed into
// it. Duplicates share their sample data and keep their own play state.
class IDirectSoundBuffer {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    // Up to two regions: from the offset to the end, then from the start (across the wrap).
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, void* outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

protected:
    virtual ~IDirectSound() = default;
};

// Opens the default audio device through SDL. Fails with DSERR_NODRIVER when SDL has no
// usable audio device, and with DSERR_ALLOCATED while another device object exists.
HRESULT DirectSoundCreate(const void* device, IDirectSound** directSound, void* outer);

// ---- Test hooks ----------------------------------------------------------------------

namespace compat {

// While on, DirectSoundCreate still opens the SDL device but never lets it run: the mix
// advances only through mixSoundFrames, so tests decide exactly when sound plays.
void setSoundManualMixing(bool enabled);

// Advances the mixer by the given number of frames and returns the mix (interleaved
// left/right 16-bit samples). Works whatever the device does; meant for manual mixing.
std::vector<std::int16_t> mixSoundFrames(int frames);

// The next plays (of any secondary buffers) return this result instead of playing.
void failNextSoundPlay(HRESULT result, int plays = 1);

// Number of secondary buffers alive (tests check that everything was released).
int liveSoundBufferCount();

// One call a secondary buffer took, as the call recorder keeps it: plays and stops, and the
// volume (hundredths of a decibel), pan and frequency it was set to.
struct SoundBufferCall {
    enum Kind : int { PLAY, STOP, VOLUME, PAN, FREQUENCY };
    Kind kind = PLAY;
    const void* buffer = nullptr;
    long value = 0;  // the flags of a play, the value set; 0 for a stop
};
// While on, every accepted call of a secondary buffer's Play, Stop, SetVolume, SetPan and
// SetFrequency is recorded, in order; turning it on or off forgets what was recorded.
void recordSoundBufferCalls(bool enabled);
// The calls recorded since the last take, oldest first.
std::vector<SoundBufferCall> takeSoundBufferCalls();

}  // namespace compat
