#include "tests/support/VideoClipEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A seekable in-memory output (the MP4 muxer goes back to write its sizes).
struct MemoryOutput {
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
};

int writeOutput(void* opaque, std::uint8_t* data, int size) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    const auto end = static_cast<std::size_t>(out->position) + static_cast<std::size_t>(size);
    if (end > out->bytes.size())
        out->bytes.resize(end);
    std::memcpy(out->bytes.data() + out->position, data, static_cast<std::size_t>(size));
    out->position = static_cast<std::int64_t>(end);
    return size;
}

std::int64_t seekOutput(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    if (whence & AVSEEK_SIZE)
        return static_cast<std::int64_t>(out->bytes.size());
    std::int64_t base = 0;
    if ((whence & 3) == SEEK_CUR)
        base = out->position;
    else if ((whence & 3) == SEEK_END)
        base = static_cast<std::int64_t>(out->bytes.size());
    if (base + offset < 0)
        return -1;
    out->position = base + offset;
    return out->position;
}

struct Encoding {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoding() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format)
            avformat_free_context(format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

bool drain(Encoding& e, AVStream* stream, std::string& error) {
    for (;;) {
        const int result = avcodec_receive_packet(e.codec, e.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            error = "encoding failed";
            return false;
        }
        av_packet_rescale_ts(e.packet, e.codec->time_base, stream->time_base);
        e.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(e.format, e.packet) < 0) {
            error = "writing failed";
            return false;
        }
    }
}

}  // namespace

std::vector<std::uint8_t> encodeTestVideo(const TestVideoSettings& settings, const TestVideoPainter& paint,
                                          std::string& error) {
    const bool theora = settings.codec == TestVideoCodec::Theora;
    const char* encoderName = theora ? "libtheora" : "libx264";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        error = std::string("FFmpeg has no ") + encoderName + " encoder";
        return {};
    }
    av_log_set_level(AV_LOG_ERROR);
    Encoding e;
    MemoryOutput output;
    if (avformat_alloc_output_context2(&e.format, nullptr, theora ? "ogg" : "mp4", nullptr) < 0 || !e.format) {
        error = "no muxer";
        return {};
    }
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(65536));
    e.io = avio_alloc_context(ioBuffer, 65536, 1, &output, nullptr, writeOutput, seekOutput);
    e.format->pb = e.io;
    e.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(encoder);
    e.codec->width = settings.width;
    e.codec->height = settings.height;
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->time_base = AVRational{1, settings.fps};
    e.codec->framerate = AVRational{settings.fps, 1};
    e.codec->bit_rate = settings.bitRate;
    e.codec->gop_size = 12;
    e.codec->color_range = AVCOL_RANGE_MPEG;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!theora) {
        av_opt_set(e.codec->priv_data, "preset", settings.x264Preset.c_str(), 0);
        av_opt_set(e.codec->priv_data, "crf", std::to_string(settings.x264Crf).c_str(), 0);
        e.codec->bit_rate = 0;
    }
    if (avcodec_open2(e.codec, encoder, nullptr) < 0) {
        error = std::string("cannot open the ") + encoderName + " encoder";
        return {};
    }
    avcodec_parameters_from_context(stream->codecpar, e.codec);
    stream->time_base = e.codec->time_base;
    stream->avg_frame_rate = AVRational{settings.fps, 1};
    if (avformat_write_header(e.format, nullptr) < 0) {
        error = "cannot write the header";
        return {};
    }
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = settings.width;
    e.frame->height = settings.height;
    av_frame_get_buffer(e.frame, 0);
    for (int i = 0; i < settings.frames; ++i) {
        av_frame_make_writable(e.frame);
        paint(i, e.frame->data[0], e.frame->linesize[0], e.frame->data[1], e.frame->data[2], e.frame->linesize[1]);
        e.frame->pts = i;
        if (avcodec_send_frame(e.codec, e.frame) < 0 || !drain(e, stream, error)) {
            if (error.empty())
                error = "encoding failed";
            return {};
        }
    }
    avcodec_send_frame(e.codec, nullptr);
    if (!drain(e, stream, error))
        return {};
    av_write_trailer(e.format);
    avio_flush(e.io);
    return output.bytes;
}

void rgbToStudioYuv(int r, int g, int b, std::uint8_t& y, std::uint8_t& cb, std::uint8_t& cr) {
    auto clamp = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    y = clamp(16.0 + 65.481 * r / 255.0 + 128.553 * g / 255.0 + 24.966 * b / 255.0);
    cb = clamp(128.0 - 37.797 * r / 255.0 - 74.203 * g / 255.0 + 112.0 * b / 255.0);
    cr = clamp(128.0 + 112.0 * r / 255.0 - 93.786 * g / 255.0 - 18.214 * b / 255.0);
}

std::vector<std::uint8_t> encodeFlatColourVideo(TestVideoSettings settings, const std::vector<std::uint32_t>& colours,
                                                bool alphaBeside, std::string& error) {
    settings.frames = static_cast<int>(colours.size());
    const int width = settings.width;
    const int height = settings.height;
    // An alpha clip's halves must meet on a chroma boundary, so each half is painted whole.
    const int colourWidth = alphaBeside ? width / 2 : width;
    auto paint = [&](int index, std::uint8_t* y, int yStride, std::uint8_t* cb, std::uint8_t* cr, int cStride) {
        const std::uint32_t c = colours[static_cast<std::size_t>(index)];
        std::uint8_t cy, ccb, ccr;
        rgbToStudioYuv((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, cy, ccb, ccr);
        const auto alphaLuma = static_cast<std::uint8_t>(16 + std::lround(219.0 * (c >> 24) / 255.0));
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                y[row * yStride + x] = x < colourWidth ? cy : alphaLuma;
        for (int row = 0; row < (height + 1) / 2; ++row)
            for (int x = 0; x < (width + 1) / 2; ++x) {
                const bool colour = x * 2 < colourWidth;
                cb[row * cStride + x] = colour ? ccb : 128;
                cr[row * cStride + x] = colour ? ccr : 128;
            }
    };
    return encodeTestVideo(settings, paint, error);
}
