// The video kit's decoders and colour conversion (internal to the kit, its tests and benchmarks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TheoraDataSource;

namespace compat::videokit {

// The largest picture the kit accepts: a side of at most 8192 and at most 32 M pixels, so a
// hostile header cannot ask for gigabytes.
constexpr int MAX_PICTURE_SIDE = 8192;
constexpr std::int64_t MAX_PICTURE_PIXELS = 32 * 1024 * 1024;

// The largest single block FFmpeg may allocate while it reads and decodes MP4 clips. Decoding
// the largest picture accepted above takes blocks of up to 40 MB; a clip's sample tables take
// 4 to 24 bytes a sample, so 64 MB holds hours of video. A header that asks for more (a table
// of a hundred million entries in a file of a kilobyte) is hostile: its allocation fails at
// once instead of costing hundreds of megabytes. The setting is FFmpeg's own and process-wide:
// made with the first MP4 clip, it bounds every user of FFmpeg in the process from then on.
constexpr std::size_t MAX_FFMPEG_ALLOCATION = 64u * 1024 * 1024;

// A decoded picture in planar Y'CbCr, pointing into the decoder's own buffers (valid until the
// decoder's next call).
struct YuvPicture {
    const std::uint8_t* planes[3] = {};
    int strides[3] = {};
    int width = 0;
    int height = 0;
    int chromaShiftX = 1;  // 4:2:0 and 4:2:2: 1; 4:4:4: 0
    int chromaShiftY = 1;  // 4:2:0: 1; else 0
    bool fullRange = false;
    bool bt709 = false;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Reads the headers from the start of the source. False (with the reason) when the stream
    // is not one this decoder handles or is damaged.
    virtual bool open(TheoraDataSource* source, std::string& error) = 0;
    // Decodes the next frame in presentation order: its picture and its time in seconds from
    // the first frame. False at the end of the stream; error is set when the stream ended
    // because it is damaged.
    virtual bool next(YuvPicture& picture, double& time, std::string& error) = 0;
    int width = 0;
    int height = 0;
    double fps = 25.0;
};

// By the first bytes of the source: "OggS" a Theora decoder, an MP4 "ftyp" box an H.264
// decoder; else none.
std::unique_ptr<Decoder> makeDecoder(TheoraDataSource* source);
std::unique_ptr<Decoder> makeTheoraDecoder();
std::unique_ptr<Decoder> makeMp4Decoder();

// Converts a picture to R, G, B bytes (width x height x 3), or with alphaBeside to R, G, B, A
// bytes of half its width, the alpha taken from the luma of the right half.
void convertPicture(const YuvPicture& picture, bool alphaBeside, std::uint8_t* out);

}  // namespace compat::videokit
