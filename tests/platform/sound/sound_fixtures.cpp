#include "sound_fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include "platform/system/KSystem.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VectorInsertWarning.h"

namespace soundtest {

std::vector<std::int16_t> cosine(int frames, int channels, int rate, double frequency, double amplitude) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; i++) {
        auto v = static_cast<std::int16_t>(std::lrint(amplitude * std::cos(2.0 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; c++)
            out[static_cast<std::size_t>(i) * channels + c] = v;
    }
    return out;
}

namespace {
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
}  // namespace

std::vector<std::uint8_t> makeWave(const std::vector<std::int16_t>& samples, int channels, int rate) {
    std::vector<std::uint8_t> b;
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    VY_VECTOR_INSERT_WARNING_OFF
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    VY_VECTOR_INSERT_WARNING_ON
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<std::uint16_t>(channels));
    put32(b, static_cast<std::uint32_t>(rate));
    put32(b, static_cast<std::uint32_t>(rate * channels * 2));
    put16(b, static_cast<std::uint16_t>(channels * 2));
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataBytes);
    for (std::int16_t s : samples)
        put16(b, static_cast<std::uint16_t>(s));
    return b;
}

std::vector<std::int16_t> decodeOgg(const std::vector<std::uint8_t>& file, int* channels) {
    std::vector<std::int16_t> out;
    OggVorbis_File vf;
    if (ov_open_callbacks(nullptr, &vf, reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()),
                          OV_CALLBACKS_NOCLOSE) != 0)
        return out;
    if (channels)
        *channels = ov_info(&vf, -1)->channels;
    char buffer[4096];
    int bitstream = 0;
    for (;;) {
        long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &bitstream);
        if (got <= 0)
            break;
        const auto* s = reinterpret_cast<const std::int16_t*>(buffer);
        out.insert(out.end(), s, s + got / 2);
    }
    ov_clear(&vf);
    return out;
}

std::string tempFolder() {
    // One folder for the whole test program, removed when it ends.
    static ScratchFolder folder;
    return folder.path();
}

std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = tempFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

double rms(const std::vector<std::int16_t>& stereo, int channel, std::size_t first, std::size_t count) {
    double sum = 0;
    for (std::size_t i = first; i < first + count; i++) {
        double v = stereo[2 * i + channel];
        sum += v * v;
    }
    return count ? std::sqrt(sum / count) : 0.0;
}

float gainOf(int hundredths) {
    if (hundredths <= -10000)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

}  // namespace soundtest
