// A buffer of the DirectSound stand-in: the primary buffer (the device output) or a
// secondary buffer whose play state the software mixer reads.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "compat/dsound/DSoundMixer.h"

namespace compat::dsound {

class DSoundDevice;

class DSoundBuffer final : public IDirectSoundBuffer {
public:
    // A primary buffer (no data) or a secondary buffer over the given data.
    DSoundBuffer(DSoundDevice* device, DWORD flags, std::shared_ptr<SoundData> data);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
    HRESULT GetFormat(WAVEFORMATEX* format) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override;

    bool isPrimary() const { return m_primary; }
    DWORD flags() const { return m_flags; }
    // A new secondary buffer over the same data with this buffer's settings.
    DSoundBuffer* duplicate();

private:
    ~DSoundBuffer() override;
    void updateGains();  // under the mixer lock
    DWORD writeLeadBytes() const;

    std::atomic<ULONG> m_references{1};
    DSoundDevice* m_device;  // primary buffer only
    bool m_primary;
    DWORD m_flags;
    WAVEFORMATEX m_primaryFormat;
    bool m_primaryPlaying = false;

    // Secondary buffers: settings and play state, guarded by the mixer lock.
    Voice m_voice;
    DWORD m_frequency = 0;
    LONG m_volume = 0;
    LONG m_pan = 0;

    // The region handed out by Lock, written back by Unlock.
    bool m_locked = false;
    DWORD m_lockOffset = 0;
    DWORD m_lockBytes1 = 0;
    DWORD m_lockBytes2 = 0;
    std::vector<std::uint8_t> m_lockCopy;
};

}  // namespace compat::dsound
