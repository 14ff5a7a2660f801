// Ogg Vorbis files made by the tests, encoded with libvorbisenc.
#pragma once

#include <cstdint>
#include <vector>

namespace fixtures {

// An Ogg Vorbis file of interleaved 16-bit samples (quality 0.6).
std::vector<std::uint8_t> makeOgg(const std::vector<std::int16_t>& samples, int channels, int rate);

}  // namespace fixtures
