// Sound files made by the tests: WAV written by hand, Ogg Vorbis encoded with libvorbisenc
// (tests/support/OggFile.h), and helpers to read the mixer's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/OggFile.h"

namespace soundtest {

// Interleaved 16-bit frames: a cosine of the given frequency and amplitude on every channel,
// or a ramp/constant where a test needs exact values.
std::vector<std::int16_t> cosine(int frames, int channels, int rate, double frequency, double amplitude);

// A canonical WAV file (RIFF, "fmt ", "data") of 16-bit samples.
std::vector<std::uint8_t> makeWave(const std::vector<std::int16_t>& samples, int channels, int rate);

// An Ogg Vorbis file of the samples (quality 0.6).
using fixtures::makeOgg;

// The samples an Ogg file decodes to (16-bit interleaved), read with vorbisfile.
std::vector<std::int16_t> decodeOgg(const std::vector<std::uint8_t>& file, int* channels = nullptr);

// A fresh folder for the test's files, and a file written into it.
std::string tempFolder();
std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);

// Root mean square of one channel of interleaved stereo, over [first, first + count) frames.
double rms(const std::vector<std::int16_t>& stereo, int channel, std::size_t first, std::size_t count);

// The gain the mixer applies for a level in hundredths of a decibel.
float gainOf(int hundredths);

}  // namespace soundtest
