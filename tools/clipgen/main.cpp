// clipgen FPS REPEAT OUT.ogv FRAME.png...: encodes the pictures, each shown REPEAT times in turn,
// into an Ogg Theora clip at FPS frames a second. Every picture must have the first one's size
// (even width and height); transparent parts are laid over black.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <png.h>

#include "platform/system/KSafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

bool readPng(const char* path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

std::uint8_t clampByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The picture as studio-range BT.601 4:2:0 into the frame.
void fillFrame(const Picture& picture, AVFrame* frame) {
    const int w = picture.width, h = picture.height;
    auto rgb = [&](int x, int y, int channel) {
        const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        return p[channel] * (p[3] / 255.0);
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            frame->data[0][y * frame->linesize[0] + x] =
                clampByte(16.0 + (65.481 * rgb(x, y, 0) + 128.553 * rgb(x, y, 1) + 24.966 * rgb(x, y, 2)) / 255.0);
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    r += rgb(2 * x + dx, 2 * y + dy, 0) / 4.0;
                    g += rgb(2 * x + dx, 2 * y + dy, 1) / 4.0;
                    b += rgb(2 * x + dx, 2 * y + dy, 2) / 4.0;
                }
            frame->data[1][y * frame->linesize[1] + x] =
                clampByte(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
            frame->data[2][y * frame->linesize[2] + x] =
                clampByte(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
        }
}

int fail(const std::string& message) {
    std::fprintf(stderr, "clipgen: %s\n", message.c_str());
    return 1;
}

}  // namespace

constexpr const char* USAGE = "usage: clipgen FPS REPEAT OUT.ogv FRAME.png...\n";

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc < 5) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Whole decimal numbers only: "25fps" or a number past every long is no frame rate.
    auto wholeNumber = [](const char* text, long lowest, long highest, int* value) {
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(text, &end, 10);
        if (end == text || *end != 0 || errno == ERANGE || number < lowest || number > highest)
            return false;
        *value = int(number);
        return true;
    };
    int fps = 0, repeat = 0;
    const std::string out = argv[3];
    if (!wholeNumber(argv[1], 1, 60, &fps) || !wholeNumber(argv[2], 1, 100, &repeat))
        return fail("FPS must be 1 to 60 and REPEAT 1 to 100");
    std::vector<Picture> pictures(static_cast<std::size_t>(argc - 4));
    for (int i = 4; i < argc; i++) {
        Picture& picture = pictures[static_cast<std::size_t>(i - 4)];
        if (!readPng(argv[i], picture))
            return fail(std::string("cannot read ") + argv[i]);
        if (picture.width != pictures[0].width || picture.height != pictures[0].height)
            return fail(std::string(argv[i]) + " is not the size of the first picture");
    }
    const int width = pictures[0].width, height = pictures[0].height;
    if (width < 2 || height < 2 || width % 2 || height % 2)
        return fail("the pictures' width and height must be even");

    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* encoder = avcodec_find_encoder_by_name("libtheora");
    if (!encoder)
        return fail("FFmpeg has no libtheora encoder");
    // The muxer writes the safe writer's temporary, which becomes the clip only when whole.
    KSafeFileWriter writer;
    if (!writer.open(out.c_str()))
        return fail("cannot write " + out + ": " + std::strerror(writer.error()));
    const std::string partial = writer.temporaryPath();
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "ogg", partial.c_str()) < 0 || !format)
        return fail("no Ogg muxer");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->bit_rate = 800000;
    codec->gop_size = 12;
    codec->color_range = AVCOL_RANGE_MPEG;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, codec) >= 0 &&
              avio_open(&format->pb, partial.c_str(), AVIO_FLAG_WRITE) >= 0;
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = AVRational{fps, 1};
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    auto drain = [&]() {
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    };
    std::int64_t pts = 0;
    for (const Picture& picture : pictures) {
        for (int r = 0; ok && r < repeat; r++) {
            ok = av_frame_make_writable(frame) >= 0;
            fillFrame(picture, frame);
            frame->pts = pts++;
            ok = ok && avcodec_send_frame(codec, frame) >= 0 && drain();
        }
    }
    ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && drain() && av_write_trailer(format) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    if (!ok)
        return fail("encoding " + out + " failed");
    if (!writer.commit())
        return fail("cannot write " + out + ": " + std::strerror(writer.error()));
    return 0;
}
