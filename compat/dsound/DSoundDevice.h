// The device object of the DirectSound stand-in: one SDL audio device at 44.1 kHz, 16-bit
// stereo, fed by the software mixer from SDL's audio callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "compat/dsound/DSound.h"

namespace compat::dsound {

class DSoundDevice final : public IDirectSound {
public:
    // Opens the SDL audio device (paused); result DS_OK or DSERR_NODRIVER.
    HRESULT open();

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, void* outer) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
    HRESULT GetCaps(DSCAPS* caps) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

    // The primary buffer's Play and Stop run and pause the device (unless mixing is manual).
    void startOutput();
    void stopOutput();

private:
    ~DSoundDevice() override;

    std::atomic<ULONG> m_references{1};
    std::uint32_t m_sdlDevice = 0;
    bool m_sdlAudioStarted = false;
    bool m_manualMixing = false;
    DWORD m_cooperativeLevel = 0;
};

// Test-hook state shared by the stand-in's parts.
HRESULT takeForcedPlayResult();
void countBuffer(int change);
// Keeps a call when the recorder is on.
void recordBufferCall(SoundBufferCall::Kind kind, const void* buffer, long value);

}  // namespace compat::dsound
