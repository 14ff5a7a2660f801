// The PCM format arithmetic the sound's decoding and its buffers share.
#pragma once

#include <cstdint>

#include <vorbis/codec.h>

#include "compat/dsound/DSound.h"

// A DirectSound result as the unsigned number the log prints (in hex).
inline unsigned hresultCode(HRESULT result) {
    return static_cast<unsigned>(result);
}

// Bytes per frame. Counted without overflow for any field values; a format whose frame does
// not fit is refused by the buffer creation, which accepts only mono or stereo, 8 or 16 bits.
inline WORD blockAlignOf(WORD channels, WORD bitsPerSample) {
    return static_cast<WORD>(std::uint32_t{channels} * bitsPerSample / 8);
}

// The 16-bit PCM format Vorbis data is decoded to; the caller has checked the channel count
// (1 to 0xFFFF) and the rate (above 0).
inline WAVEFORMATEX vorbisPcmFormat(const vorbis_info& info) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(info.channels);
    format.nSamplesPerSec = static_cast<DWORD>(info.rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 18;
    return format;
}
