// The PCM format arithmetic the sound's decoding and its buffers share.
#pragma once

#include <cstdint>

#include "compat/dsound/DSound.h"

// Bytes per frame. Counted without overflow for any field values; a format whose frame does
// not fit is refused by the buffer creation, which accepts only mono or stereo, 8 or 16 bits.
inline WORD blockAlignOf(WORD channels, WORD bitsPerSample) {
    return static_cast<WORD>(std::uint32_t{channels} * bitsPerSample / 8);
}
