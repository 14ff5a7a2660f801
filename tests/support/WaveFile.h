// A canonical 16-bit mono 22,050 Hz WAV file of a short ramp, for tests that need a sound to
// load and play.
#pragma once

#include <cstdint>
#include <string>

namespace fixtures {

inline std::string makeWave(int frames) {
    auto put32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; i++)
            out += static_cast<char>(v >> (8 * i));
    };
    auto put16 = [](std::string& out, std::uint32_t v) {
        out += static_cast<char>(v);
        out += static_cast<char>(v >> 8);
    };
    std::string out = "RIFF";
    put32(out, 36 + static_cast<std::uint32_t>(frames) * 2);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 22050);
    put32(out, 44100);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, static_cast<std::uint32_t>(frames) * 2);
    for (int i = 0; i < frames; i++)
        put16(out, static_cast<std::uint32_t>(i * 64));
    return out;
}

}  // namespace fixtures
