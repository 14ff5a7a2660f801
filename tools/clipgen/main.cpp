// clipgen FPS REPEAT OUT.ogv FRAME.png...: encodes the pictures, each shown REPEAT times in turn,
// into an Ogg Theora clip at FPS frames a second. Every picture must have the first one's size
// (even width and height); transparent parts are laid over black.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/system/KSafeFile.h"
#include "tools/clipgen/ClipPictures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "clipgen: %s\n", message.c_str());
    return 1;
}

}  // namespace

constexpr const char* USAGE = "usage: clipgen FPS REPEAT OUT.ogv FRAME.png...\n";

// Arguments and pictures are all checked before the output is opened, so a refusal leaves nothing
// behind. After that, encoding steps are chained through ok: the first failure skips the later
// ones but still reaches the shared cleanup. Exit codes are 2 for too few arguments and 1 for any
// other failure.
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
        // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise
        // refuse a good number.
        errno = 0;
        const long number = std::strtol(text, &end, 10);
        if (end == text || *end != 0 || errno == ERANGE || number < lowest || number > highest)
            return false;
        *value = int(number);
        return true;
    };
    int fps = 0, repeat = 0;
    // At least five arguments are present here, so argv[3] exists and pictures has at least one
    // entry.
    const std::string out = argv[3];
    if (!wholeNumber(argv[1], 1, 60, &fps) || !wholeNumber(argv[2], 1, 100, &repeat))
        return fail("FPS must be 1 to 60 and REPEAT 1 to 100");
    std::vector<ClipPicture> pictures(static_cast<std::size_t>(argc - 4));
    for (int i = 4; i < argc; i++) {
        ClipPicture& picture = pictures[static_cast<std::size_t>(i - 4)];
        std::string problem;
        if (!readClipPicture(argv[i], picture, problem))
            return fail(problem);
        // pictures[0] is already filled on the first pass, since it is the picture just read.
        problem = clipFrameProblem(pictures[0], picture);
        if (!problem.empty())
            return fail(std::string(argv[i]) + " " + problem);
    }
    const int width = pictures[0].width, height = pictures[0].height;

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
    // One tick is one frame, so timestamps can simply count frames.
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->bit_rate = 800000;
    codec->gop_size = 12;
    // Matches the 16 to 235 luma that fillClipFrame produces.
    codec->color_range = AVCOL_RANGE_MPEG;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
              avcodec_parameters_from_context(stream->codecpar, codec) >= 0 &&
              avio_open(&format->pb, partial.c_str(), AVIO_FLAG_WRITE) >= 0;
    // This is only a request: avformat_write_header may choose another time base for the stream,
    // which is why drain rescales each packet.
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = AVRational{fps, 1};
    ok = ok && avformat_write_header(format, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // Needs the format and size set above; alignment 0 lets FFmpeg choose, so linesize can exceed
    // the width.
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    // Writes out every packet the encoder has ready. EAGAIN means it wants another frame and EOF
    // that it is fully flushed; both are success.
    auto drain = [&]() {
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's reference and leaves it blank, so the same packet serves the
            // next receive.
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    };
    std::int64_t pts = 0;
    for (const ClipPicture& picture : pictures) {
        for (int r = 0; ok && r < repeat; r++) {
            // The encoder may still hold a reference to the buffer sent last time; this gives the
            // frame a fresh one when it does, so earlier frames are not overwritten.
            ok = av_frame_make_writable(frame) >= 0;
            fillClipFrame(picture, frame->data, frame->linesize);
            // Counts across pictures: two pictures shown twice at 25 a second get 0 to 3, starting
            // at 0, 0.04, 0.08 and 0.12 seconds.
            frame->pts = pts++;
            ok = ok && avcodec_send_frame(codec, frame) >= 0 && drain();
        }
    }
    // A null frame tells the encoder that input has ended, so drain then collects the packets it
    // held back. The trailer must come after the last of them.
    ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && drain() && av_write_trailer(format) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // Closing flushes buffered output to the temporary, so it has to happen before commit;
    // avformat_free_context does not close pb itself.
    if (format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    if (!ok)
        return fail("encoding " + out + " failed");
    // Reached only when every step succeeded, so a failed encoding never takes the clip's name.
    if (!writer.commit())
        return fail("cannot write " + out + ": " + std::strerror(writer.error()));
    return 0;
}
