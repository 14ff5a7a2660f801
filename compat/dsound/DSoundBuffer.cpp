/*
 * Implements a buffer that is either the primary one, which starts and stops the device's output,
 * or a secondary one, which owns a voice the software mixer plays. Duplicates share the sample
 * data through a shared pointer, while position, speed, gains and play flags belong to each
 * buffer's own voice. Once a voice is registered, methods change it under the mixer's lock;
 * updateGains and writeLeadBytes take no lock and expect the caller to hold it. Samples are
 * written by a Lock followed by an Unlock, and accepted plays, stops and volume, pan and frequency
 * changes go to the call recorder.
 */
#include "compat/dsound/DSoundBuffer.h"

#include <algorithm>
#include <cstring>

#include "compat/dsound/DSoundDevice.h"

namespace compat::dsound {

namespace {

// Source frames to advance per mixed frame, in 32.32 fixed point: with mixing at 44100 Hz, a 22050
// Hz sound gives 0x80000000, half a frame. The cast must precede the shift, since a 32-bit DWORD
// cannot be shifted by 32.
std::uint64_t stepOf(DWORD frequency) {
    return (static_cast<std::uint64_t>(frequency) << 32) / MIX_RATE;
}

}  // namespace

DSoundBuffer::DSoundBuffer(DSoundDevice* device, DWORD flags, std::shared_ptr<SoundData> data)
    : m_device(device), m_primary((flags & DSBCAPS_PRIMARYBUFFER) != 0), m_flags(flags) {
    if (m_primary) {
        // The reference keeps the device alive as long as its primary buffer; the destructor gives
        // it back.
        m_device->AddRef();
        m_primaryFormat.wFormatTag = WAVE_FORMAT_PCM;
        m_primaryFormat.nChannels = MIX_CHANNELS;
        m_primaryFormat.nSamplesPerSec = MIX_RATE;
        m_primaryFormat.wBitsPerSample = 16;
        m_primaryFormat.nBlockAlign = 4;
        m_primaryFormat.nAvgBytesPerSec = MIX_RATE * 4;
        return;
    }
    m_device = nullptr;
    // The rate has to be read before data is moved into the voice, which leaves the pointer empty.
    m_frequency = data->format.nSamplesPerSec;
    m_voice.data = std::move(data);
    m_voice.step = stepOf(m_frequency);
    DSoundMixer& mixer = DSoundMixer::instance();
    std::lock_guard<std::mutex> guard(mixer.lock());
    // The mixer gets the address of a member, so the voice is complete before it is registered and
    // must be removed before this object goes away.
    mixer.addVoice(&m_voice);
    countBuffer(+1);
}

DSoundBuffer::~DSoundBuffer() {
    if (m_primary) {
        // Output is stopped before the reference is dropped, because that Release may be the
        // device's last.
        if (m_primaryPlaying)
            m_device->stopOutput();
        m_device->Release();
        return;
    }
    DSoundMixer& mixer = DSoundMixer::instance();
    std::lock_guard<std::mutex> guard(mixer.lock());
    mixer.removeVoice(&m_voice);
    countBuffer(-1);
}

ULONG DSoundBuffer::AddRef() {
    return ++m_references;
}

// The last Release runs the destructor, which for a secondary buffer takes the mixer's lock, so
// the caller must not hold that lock. The count is kept in a local because the member is gone
// after the delete.
ULONG DSoundBuffer::Release() {
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Call this on secondary buffers only: the flags are passed on with a null device, which the
// constructor's primary branch would dereference. Frequency, volume and pan are copied; position,
// playing state and an open lock are not.
DSoundBuffer* DSoundBuffer::duplicate() {
    DSoundMixer& mixer = DSoundMixer::instance();
    std::shared_ptr<SoundData> data;
    {
        // This scope ends before the copy is built because the constructor locks the same mutex,
        // and std::mutex is not recursive.
        std::lock_guard<std::mutex> guard(mixer.lock());
        data = m_voice.data;
    }
    auto* copy = new DSoundBuffer(nullptr, m_flags, std::move(data));
    std::lock_guard<std::mutex> guard(mixer.lock());
    copy->m_frequency = m_frequency;
    copy->m_volume = m_volume;
    copy->m_pan = m_pan;
    copy->m_voice.step = m_voice.step;
    copy->updateGains();
    return copy;
}

// Both channels start from the volume, then the side away from the pan is lowered. With volume
// -600 and pan 1000, the right gain is gainOfLevel(-600) and the left is that times
// gainOfLevel(-1000).
void DSoundBuffer::updateGains() {
    float gain = gainOfLevel(m_volume);
    m_voice.gainLeft = gain;
    m_voice.gainRight = gain;
    // A pan towards one side attenuates the other channel.
    if (m_pan > 0)
        m_voice.gainLeft *= gainOfLevel(-m_pan);
    else if (m_pan < 0)
        m_voice.gainRight *= gainOfLevel(m_pan);
}

DWORD DSoundBuffer::writeLeadBytes() const {
    // About 10 ms of the buffer's own data, in whole frames, never the whole buffer.
    const SoundData& data = *m_voice.data;
    // Rounded up, so 22050 Hz gives 221 frames, or 442 bytes for 16-bit mono. The cap at
    // frameCount - 1 below keeps the write cursor from wrapping back onto the play cursor.
    DWORD frames = std::max<DWORD>(1, (m_frequency + 99) / 100);
    if (data.frameCount <= 1)
        return 0;
    frames = std::min(frames, data.frameCount - 1);
    return frames * data.format.nBlockAlign;
}

HRESULT DSoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    if (m_primary)
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    const SoundData& data = *m_voice.data;
    // The upper 32 bits of the position are the whole frame, so the cursor falls on a frame
    // boundary. While the buffer is stopped, both cursors are equal.
    DWORD play = static_cast<DWORD>(m_voice.position >> 32) * data.format.nBlockAlign;
    DWORD write = play;
    // The lead wraps at the buffer's end: in a 10000-byte buffer, play 9800 plus 442 gives write
    // 242.
    if (m_voice.playing)
        write = static_cast<DWORD>((static_cast<std::uint64_t>(play) + writeLeadBytes()) % data.bytes.size());
    if (playCursor)
        *playCursor = play;
    if (writeCursor)
        *writeCursor = write;
    return DS_OK;
}

HRESULT DSoundBuffer::GetFormat(WAVEFORMATEX* format) {
    if (!format)
        return DSERR_INVALIDPARAM;
    if (m_primary) {
        *format = m_primaryFormat;
        return DS_OK;
    }
    *format = m_voice.data->format;
    return DS_OK;
}

// Like GetPan and GetVolume, this answers only if the buffer was created with the matching control
// flag. After a reset to DSBFREQUENCY_ORIGINAL it reports the real rate, not 0.
HRESULT DSoundBuffer::GetFrequency(DWORD* frequency) {
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (m_primary || !(m_flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    *frequency = m_frequency;
    return DS_OK;
}

HRESULT DSoundBuffer::GetPan(LONG* pan) {
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (m_primary || !(m_flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    *pan = m_pan;
    return DS_OK;
}

HRESULT DSoundBuffer::GetVolume(LONG* volume) {
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (m_primary || !(m_flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    *volume = m_volume;
    return DS_OK;
}

HRESULT DSoundBuffer::GetStatus(DWORD* status) {
    if (!status)
        return DSERR_INVALIDPARAM;
    if (m_primary) {
        *status = m_primaryPlaying ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
        return DS_OK;
    }
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    DWORD result = 0;
    if (m_voice.playing) {
        result |= DSBSTATUS_PLAYING;
        // Stop leaves the looping flag set, so it is reported only while the voice plays.
        if (m_voice.looping)
            result |= DSBSTATUS_LOOPING;
    }
    *status = result;
    return DS_OK;
}

HRESULT DSoundBuffer::Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                           DWORD flags) {
    if (m_primary)
        return DSERR_INVALIDCALL;
    if (!region1 || !bytes1)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    // One lock at a time per buffer, as there is a single m_lockCopy.
    if (m_locked)
        return DSERR_INVALIDCALL;
    const SoundData& data = *m_voice.data;
    const DWORD size = static_cast<DWORD>(data.bytes.size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // Tested after the entire-buffer flag, so with both set the whole buffer is locked starting at
    // the write cursor, usually in two regions.
    if (flags & DSBLOCK_FROMWRITECURSOR) {
        DWORD play = static_cast<DWORD>(m_voice.position >> 32) * data.format.nBlockAlign;
        offset =
            m_voice.playing ? static_cast<DWORD>((static_cast<std::uint64_t>(play) + writeLeadBytes()) % size) : play;
    }
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    // The caller writes into a copy of the region; Unlock puts it into the buffer under the
    // mixer's lock, so the mixer never reads half-written data.
    DWORD first = std::min(bytes, size - offset);
    // In a 1000-byte buffer, locking 300 bytes at offset 800 gives 200 bytes up to the end and 100
    // from the start.
    DWORD second = bytes - first;
    // A lock across the wrap needs somewhere to hand out its second region; refused, the
    // buffer stays unlocked.
    if (second && (!region2 || !bytes2))
        return DSERR_INVALIDPARAM;
    // The copy starts with the current samples, so bytes the caller leaves alone are written back
    // unchanged. Both regions lie back to back in it, and pointers are taken only after the
    // insert, which may reallocate.
    m_lockCopy.assign(data.bytes.begin() + offset, data.bytes.begin() + offset + first);
    m_lockCopy.insert(m_lockCopy.end(), data.bytes.begin(), data.bytes.begin() + second);
    m_locked = true;
    m_lockOffset = offset;
    m_lockBytes1 = first;
    m_lockBytes2 = second;
    *region1 = m_lockCopy.data();
    *bytes1 = first;
    if (region2)
        *region2 = second ? m_lockCopy.data() + first : nullptr;
    if (bytes2)
        *bytes2 = second;
    return DS_OK;
}

HRESULT DSoundBuffer::Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) {
    if (m_primary)
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    if (!m_locked)
        return DSERR_INVALIDCALL;
    // The caller must return the pointers Lock gave out, with sizes no larger than those locked.
    // Smaller sizes are accepted, and just that many bytes of each region are stored.
    bool valid = region1 == m_lockCopy.data() && bytes1 <= m_lockBytes1 && bytes2 <= m_lockBytes2 &&
                 (bytes2 == 0 || region2 == m_lockCopy.data() + m_lockBytes1);
    if (valid) {
        SoundData& data = *m_voice.data;
        std::memcpy(data.bytes.data() + m_lockOffset, m_lockCopy.data(), bytes1);
        if (bytes2)
            std::memcpy(data.bytes.data(), m_lockCopy.data() + m_lockBytes1, bytes2);
    }
    // A rejected Unlock also ends the lock and discards what was written. The swap frees the
    // memory, which clear() would keep, and leaves the region pointers dangling.
    m_locked = false;
    std::vector<std::uint8_t>().swap(m_lockCopy);
    return valid ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT DSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    if (m_primary) {
        if (!(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        // Repeated plays must not start the output again, so that each start is matched by one
        // stop.
        if (!m_primaryPlaying)
            m_device->startOutput();
        m_primaryPlaying = true;
        return DS_OK;
    }
    // A forced result returns before the voice is touched or the call recorded.
    HRESULT forced = takeForcedPlayResult();
    if (forced != DS_OK)
        return forced;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    // The position is left alone; to start from the beginning, call SetCurrentPosition(0). Playing
    // an already playing buffer just updates its looping flag.
    m_voice.playing = true;
    m_voice.looping = (flags & DSBPLAY_LOOPING) != 0;
    recordBufferCall(SoundBufferCall::PLAY, this, static_cast<long>(flags));
    return DS_OK;
}

HRESULT DSoundBuffer::SetCurrentPosition(DWORD position) {
    if (m_primary)
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    const SoundData& data = *m_voice.data;
    if (position >= data.bytes.size())
        return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame and clears the fraction: byte 1003 with 4-byte frames becomes
    // frame 250.
    m_voice.position = static_cast<std::uint64_t>(position / data.format.nBlockAlign) * FIXED_ONE;
    return DS_OK;
}

HRESULT DSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (!m_primary)
        return DSERR_INVALIDCALL;
    // The block size must agree with the other fields, for example 2 channels * 16 bits / 8 = 4.
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) || format->nSamplesPerSec < DSBFREQUENCY_MIN ||
        format->nSamplesPerSec > DSBFREQUENCY_MAX ||
        format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8)
        return DSERR_BADFORMAT;
    // The device keeps mixing at 44.1 kHz, 16-bit stereo; the format is what it reports.
    m_primaryFormat = *format;
    return DS_OK;
}

HRESULT DSoundBuffer::SetFrequency(DWORD frequency) {
    if (m_primary || !(m_flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    // Replaced before the range check, which would refuse 0; the recorder therefore also sees the
    // real rate.
    if (frequency == DSBFREQUENCY_ORIGINAL)
        frequency = m_voice.data->format.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    // m_frequency and the voice's step change together, as the write lead uses the first and the
    // mixing speed the second.
    m_frequency = frequency;
    m_voice.step = stepOf(frequency);
    recordBufferCall(SoundBufferCall::FREQUENCY, this, static_cast<long>(frequency));
    return DS_OK;
}

HRESULT DSoundBuffer::SetPan(LONG pan) {
    if (m_primary || !(m_flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    // Checked before anything is stored, so a refused pan leaves the gains as they were and is not
    // recorded.
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    m_pan = pan;
    updateGains();
    recordBufferCall(SoundBufferCall::PAN, this, pan);
    return DS_OK;
}

HRESULT DSoundBuffer::SetVolume(LONG volume) {
    if (m_primary || !(m_flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    m_volume = volume;
    updateGains();
    recordBufferCall(SoundBufferCall::VOLUME, this, volume);
    return DS_OK;
}

HRESULT DSoundBuffer::Stop() {
    if (m_primary) {
        if (m_primaryPlaying)
            m_device->stopOutput();
        m_primaryPlaying = false;
        return DS_OK;
    }
    std::lock_guard<std::mutex> guard(DSoundMixer::instance().lock());
    m_voice.playing = false;
    // Recorded even if the buffer was already stopped.
    recordBufferCall(SoundBufferCall::STOP, this, 0);
    return DS_OK;
}

}  // namespace compat::dsound
