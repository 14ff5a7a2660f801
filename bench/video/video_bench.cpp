// Decoding 1024x768 clips to RGBA-sized frames through the video kit, beside the same streams
// decoded by the libraries directly in a plain loop with the same colour conversion, in the same
// run; and libyuv against libswscale for the conversion itself.
//
// Prints, per codec: frames, clip length, kit and direct decoding times, their ratio, and how many
// times faster than real time each decodes.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compat/videokit/TheoraVideoManager.h"
#include "compat/videokit/VideoDecoder.h"
#include "tests/support/VideoClipEncoder.h"

namespace {

// Both direct decoders and the kit's checksum take the picture size from these constants, not from
// the stream, so a clip must be encoded with exactly this size. 200 frames at 25 per second make 8
// seconds.
constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr int FPS = 25;
constexpr int FRAMES = 200;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of the whole process (every thread), in seconds.
double processorSeconds() {
    // User and system time are added, each split into whole seconds and microseconds. Decoding
    // done on worker threads counts here even while the calling thread waits.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One timed run: wall and processor seconds, the best of each kept.
struct Timing {
    // Far above any real run, so the first measurement replaces it.
    double wall = 1e9;
    double processor = 1e9;
    template <typename Run>
    void measure(Run run) {
        // The processor clock is read outside the wall-clock interval, before its start and after
        // its end, so getrusage adds nothing to the wall time. The two minimums are kept
        // separately and may come from different runs.
        const double cpu = processorSeconds();
        const Clock::time_point start = Clock::now();
        run();
        wall = std::min(wall, seconds(start));
        processor = std::min(processor, processorSeconds() - cpu);
    }
};

// Moving gradients with a little texture: not a flat picture the codecs skip through.
void paint(int index, std::uint8_t* y, int yStride, std::uint8_t* cb, std::uint8_t* cr, int cStride) {
    for (int row = 0; row < HEIGHT; ++row)
        for (int x = 0; x < WIDTH; ++x) {
            // The wave stays within 40 either way and the grain within 8, so luma lies between 72
            // and 168, inside the clamp's 16 to 235. The frame index shifts both, so that
            // successive frames differ.
            const int wave =
                static_cast<int>(40.0 * std::sin((x + index * 6) * 0.02) * std::cos((row - index * 3) * 0.015));
            const int grain = ((x * 7 + row * 13 + index * 5) % 17) - 8;
            y[row * yStride + x] = static_cast<std::uint8_t>(std::clamp(120 + wave + grain, 16, 235));
        }
    for (int row = 0; row < HEIGHT / 2; ++row)
        for (int x = 0; x < WIDTH / 2; ++x) {
            // Chroma has half the luma's width and height, and both planes share one stride. The
            // values run from 96 to 159: a remainder of 0 gives 128 - 32, one of 63 gives 128 +
            // 31.
            cb[row * cStride + x] = static_cast<std::uint8_t>(128 + ((x + index) % 64) - 32);
            cr[row * cStride + x] = static_cast<std::uint8_t>(128 + ((row + index * 2) % 64) - 32);
        }
}

// Through the kit: every frame taken as its time comes, as a playing element does.
int decodeWithKit(const std::vector<std::uint8_t>& bytes, int precached, std::uint64_t& checksum) {
    TheoraVideoManager manager;
    manager.setDefaultNumPrecachedFrames(precached);
    auto* source = new TheoraMemoryDataSource(bytes.data(), bytes.size());
    TheoraVideoClip* clip = manager.createVideoClip(source, TH_RGB);
    if (!clip) {
        // Without a clip the source still belongs to this function. After a success it is left to
        // the clip and not deleted here.
        delete source;
        return 0;
    }
    clip->getTimer()->play();
    int frames = 0;
    while (clip->waitForFrame()) {
        TheoraVideoFrame* frame = clip->getNextFrame();
        // No frame is due yet at the timer's present time. Moving the timer on by one frame time,
        // 0.04 s, makes the next one due without sleeping, so the loop measures decoding speed and
        // not playback.
        if (!frame) {
            clip->getTimer()->update(1.0f / FPS);
            continue;
        }
        // Samples one byte per frame, at an offset that moves by 997: frame 0 gives byte 0, frame
        // 3 byte 2991. The direct decoders use the same formula, so equal output gives equal sums.
        // It is read before popFrame gives the frame back.
        checksum += frame->getBuffer()[static_cast<std::size_t>(frames) * 997 % (WIDTH * HEIGHT * 3)];
        clip->popFrame();
        ++frames;
    }
    manager.destroyVideoClip(clip);
    return frames;
}

// libtheora directly: pages, packets, frames, then the same conversion.
int decodeTheoraDirectly(const std::vector<std::uint8_t>& bytes, std::uint64_t& checksum) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes into the sync buffer at once, so the page loop needs no refill and ends
    // when no further page can be taken out.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_stream_state stream;
    bool haveStream = false;
    th_info info;
    th_comment comment;
    // Must start as null: th_decode_headerin allocates the setup data when it reads the setup
    // header.
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    std::vector<std::uint8_t> out(WIDTH * HEIGHT * 3);
    int frames = 0;
    int headers = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0) {
        if (!haveStream) {
            // The stream takes its serial number from the first page, so it can only be
            // initialised once a page has been read. One logical stream is followed.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            haveStream = true;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) > 0) {
            // A Theora stream opens with three header packets. The decoder needs the info and
            // setup they fill in, so it is allocated right after the third, and each later packet
            // is treated as picture data.
            if (headers < 3) {
                th_decode_headerin(&info, &comment, &setup, &packet);
                if (++headers == 3)
                    decoder = th_decode_alloc(&info, setup);
                continue;
            }
            // Only negative results are errors. A repeated frame is reported as TH_DUPFRAME, which
            // is positive, so its picture is converted and counted again like the others.
            if (th_decode_packetin(decoder, &packet, nullptr) < 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            compat::videokit::YuvPicture picture;
            for (int i = 0; i < 3; ++i) {
                // The planes point into the decoder's own memory and hold this picture only until
                // the next packet is decoded, so they are converted at once.
                picture.planes[i] = planes[i].data;
                picture.strides[i] = planes[i].stride;
            }
            // Theora codes pictures in multiples of 16. As 1024 and 768 are both such multiples,
            // there is no padding to crop and the planes can be used from their first byte.
            picture.width = WIDTH;
            picture.height = HEIGHT;
            compat::videokit::convertPicture(picture, false, out.data());
            checksum += out[static_cast<std::size_t>(frames) * 997 % out.size()];
            ++frames;
        }
    }
    th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    // With no page read, the stream was not initialised and must not be cleared.
    if (haveStream)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return frames;
}

// The state behind FFmpeg's two callbacks. It borrows the clip's bytes, which must outlive the I/O
// context.
struct MemoryInput {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

int readInput(void* opaque, std::uint8_t* buffer, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const std::size_t left = in->bytes->size() - in->position;
    const std::size_t take = std::min(left, static_cast<std::size_t>(size));
    // FFmpeg expects AVERROR_EOF at the end of the data, not 0. With 10,000 bytes left, a request
    // for 32,768 returns 10,000 and the next one returns the end mark.
    if (take == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, in->bytes->data() + in->position, take);
    in->position += take;
    return static_cast<int>(take);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    // With this flag FFmpeg asks for the total size only, and the position must stay where it is.
    if (whence & AVSEEK_SIZE)
        return static_cast<std::int64_t>(in->bytes->size());
    // The mask keeps just the origin (set, current or end) and drops flags such as AVSEEK_FORCE
    // that may come with it.
    const std::int64_t base = (whence & 3) == SEEK_CUR   ? static_cast<std::int64_t>(in->position)
                              : (whence & 3) == SEEK_END ? static_cast<std::int64_t>(in->bytes->size())
                                                         : 0;
    in->position = static_cast<std::size_t>(base + offset);
    return base + offset;
}

// libavformat and libavcodec directly, one decoding thread as in the kit, the same conversion.
int decodeMp4Directly(const std::vector<std::uint8_t>& bytes, std::uint64_t& checksum) {
    MemoryInput input{&bytes};
    // Has to come from av_malloc, because FFmpeg may free this buffer and put another in its
    // place.
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(32768));
    AVIOContext* io = avio_alloc_context(ioBuffer, 32768, 0, &input, readInput, nullptr, seekInput);
    AVFormatContext* format = avformat_alloc_context();
    // Set before opening, so that the demuxer reads through the callbacks and the empty file name
    // is not used to open anything.
    format->pb = io;
    avformat_open_input(&format, "", av_find_input_format("mp4"), nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    // Takes effect only if set before avcodec_open2.
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::uint8_t> out(WIDTH * HEIGHT * 3);
    int frames = 0;
    // One packet may yield no frame, one or several, since H.264 can store frames in another order
    // than they are shown. The loop therefore drains the decoder until it asks for more input or
    // reports its end.
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            compat::videokit::YuvPicture picture;
            for (int i = 0; i < 3; ++i) {
                picture.planes[i] = frame->data[i];
                picture.strides[i] = frame->linesize[i];
            }
            picture.width = WIDTH;
            picture.height = HEIGHT;
            compat::videokit::convertPicture(picture, false, out.data());
            checksum += out[static_cast<std::size_t>(frames) * 997 % out.size()];
            ++frames;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        take();
    }
    // A null packet tells the decoder that the input is over, and the second take() collects the
    // frames it was still holding. Without this the last frames could be missing from the count
    // and the checksum.
    avcodec_send_packet(context, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    // A context supplied by the caller is not freed by avformat_close_input. The buffer is freed
    // through io->buffer, not ioBuffer, as FFmpeg may have replaced it, and only after the demuxer
    // has closed.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return frames;
}

// The decode function must sample its frames as decodeWithKit does, or the checksums cannot agree.
void compare(const char* name, const std::vector<std::uint8_t>& bytes,
             int (*decode)(const std::vector<std::uint8_t>&, std::uint64_t&)) {
    const double length = static_cast<double>(FRAMES) / FPS;
    // The engine decodes one frame ahead; a deeper queue shows the cost of the hand-overs.
    const int depths[2] = {1, 4};
    Timing kit[2], direct;
    int kitFrames[2] = {}, directFrames = 0;
    std::uint64_t kitSum[2] = {}, directSum = 0;
    // Alternating rounds, best of each, so that both see the same machine load.
    for (int round = 0; round < 9; ++round) {
        for (int d = 0; d < 2; ++d) {
            // The decoders add to the sum they are given, so it restarts each round. The sums and
            // counts compared at the end are those of the last round.
            kitSum[d] = 0;
            kit[d].measure([&] { kitFrames[d] = decodeWithKit(bytes, depths[d], kitSum[d]); });
        }
        directSum = 0;
        direct.measure([&] { directFrames = decode(bytes, directSum); });
    }
    std::printf("%-7s %d frames (%.1f s of video, %zu KB): direct %.3f s (%.1fx real time; processor %.3f s)\n", name,
                directFrames, length, bytes.size() / 1024, direct.wall, length / direct.wall, direct.processor);
    // A kit/direct ratio above 1 means the kit took longer. The mark at the end appears when the
    // frame count or the sum of sampled bytes differs from the direct decoder's.
    for (int d = 0; d < 2; ++d)
        std::printf(
            "        kit, %d frame(s) ahead: %.3f s (%.1fx real time; processor %.3f s), kit/direct %.3f "
            "(processor %.3f)%s\n",
            depths[d], kit[d].wall, length / kit[d].wall, kit[d].processor, kit[d].wall / direct.wall,
            kit[d].processor / direct.processor,
            kitFrames[d] == directFrames && kitSum[d] == directSum ? "" : "  (FRAMES DIFFER)");
}

void compareConversions() {
    std::vector<std::uint8_t> y(WIDTH * HEIGHT), cb(WIDTH * HEIGHT / 4), cr(WIDTH * HEIGHT / 4);
    paint(3, y.data(), WIDTH, cb.data(), cr.data(), WIDTH / 2);
    // Room for four bytes per pixel; the swscale run below writes rows of three.
    std::vector<std::uint8_t> out(WIDTH * HEIGHT * 4);
    compat::videokit::YuvPicture picture;
    picture.planes[0] = y.data();
    picture.planes[1] = cb.data();
    picture.planes[2] = cr.data();
    picture.strides[0] = WIDTH;
    picture.strides[1] = picture.strides[2] = WIDTH / 2;
    picture.width = WIDTH;
    picture.height = HEIGHT;
    constexpr int ROUNDS = 200;
    // Unlike the decoding comparison, this takes the mean of 200 conversions and not the best.
    Clock::time_point start = Clock::now();
    for (int i = 0; i < ROUNDS; ++i)
        compat::videokit::convertPicture(picture, false, out.data());
    const double yuv = seconds(start) / ROUNDS;

    // Source and target have the same size, so no scaling is involved beyond spreading the chroma,
    // for which SWS_POINT takes the nearest sample. The context is made before the clock restarts,
    // which keeps its set-up out of the mean.
    SwsContext* sws = sws_getContext(WIDTH, HEIGHT, AV_PIX_FMT_YUV420P, WIDTH, HEIGHT, AV_PIX_FMT_RGB24, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const std::uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
    const int strides[3] = {WIDTH, WIDTH / 2, WIDTH / 2};
    std::uint8_t* outPlanes[1] = {out.data()};
    const int outStrides[1] = {WIDTH * 3};
    start = Clock::now();
    for (int i = 0; i < ROUNDS; ++i)
        sws_scale(sws, planes, strides, 0, HEIGHT, outPlanes, outStrides);
    const double swscale = seconds(start) / ROUNDS;
    sws_freeContext(sws);
    // The last figure is swscale's time over libyuv's: 2 would mean that libyuv takes half as
    // long.
    std::printf("conversion of one 1024x768 4:2:0 frame to RGB: libyuv %.3f ms, libswscale %.3f ms (%.2fx)\n",
                yuv * 1000, swscale * 1000, swscale / yuv);
}

}  // namespace

int main() {
    // The kit's log goes to stderr, so that the results on stdout stay unmixed when redirected.
    TheoraVideoManager::setLogFunction([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    compareConversions();
    for (TestVideoCodec codec : {TestVideoCodec::Theora, TestVideoCodec::H264}) {
        TestVideoSettings settings;
        settings.codec = codec;
        settings.width = WIDTH;
        settings.height = HEIGHT;
        settings.fps = FPS;
        settings.frames = FRAMES;
        settings.bitRate = 3000000;
        settings.x264Preset = "medium";
        settings.x264Crf = 23;
        std::string error;
        // paint is handed over as the source of the pictures. An empty result means failure, with
        // the reason in error; that codec is then reported and skipped, and the loop goes on to
        // the next.
        const std::vector<std::uint8_t> bytes = encodeTestVideo(settings, paint, error);
        if (bytes.empty()) {
            std::printf("%s: cannot encode the clip: %s\n", codec == TestVideoCodec::Theora ? "Theora" : "H.264",
                        error.c_str());
            continue;
        }
        if (codec == TestVideoCodec::Theora)
            compare("Theora", bytes, decodeTheoraDirectly);
        else
            compare("H.264", bytes, decodeMp4Directly);
    }
    return 0;
}
