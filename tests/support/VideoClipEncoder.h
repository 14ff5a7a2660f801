// Makes small video clips at test time with FFmpeg's encoders (libtheora into Ogg, libx264
// into MP4), written to memory. A clip of flat colours lets a test check decoded pixels by value;
// an alpha clip carries its alpha beside its colour (the right half of each picture, as luma).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TestVideoCodec { Theora, H264 };

// Paints frame `index` in 4:2:0 Y'CbCr (studio range): luma of width x height, chroma of half
// each side (rounded up).
using TestVideoPainter =
    std::function<void(int index, std::uint8_t* y, int yStride, std::uint8_t* cb, std::uint8_t* cr, int chromaStride)>;

struct TestVideoSettings {
    TestVideoCodec codec = TestVideoCodec::Theora;
    int width = 32;  // the coded width (an alpha clip: twice the picture's)
    int height = 16;
    int fps = 25;
    int frames = 1;
    int bitRate = 4000000;
    std::string x264Preset = "veryfast";
    int x264Crf = 12;  // H.264 quality (x264's own default is 23); the bit rate is Theora's
};

// The clip's bytes, or empty with the reason in error (the encoder is missing, ...).
std::vector<std::uint8_t> encodeTestVideo(const TestVideoSettings& settings, const TestVideoPainter& paint,
                                          std::string& error);

// The 8-bit studio-range BT.601 Y'CbCr of an RGB colour.
void rgbToStudioYuv(int r, int g, int b, std::uint8_t& y, std::uint8_t& cb, std::uint8_t& cr);

// A clip whose frame i is the flat colour colours[i] (0xAARRGGBB). With alphaBeside the left
// half of the width carries the colour and the right half the alpha as luma.
std::vector<std::uint8_t> encodeFlatColourVideo(TestVideoSettings settings, const std::vector<std::uint32_t>& colours,
                                                bool alphaBeside, std::string& error);
