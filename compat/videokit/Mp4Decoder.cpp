// MP4 with H.264 through FFmpeg: the MP4 demuxer reads through an I/O context over the data
// source (never a file path); only the first H.264 video stream is decoded, on one thread.
// FFmpeg is opened with the first MP4 clip, not linked: its libraries and everything they pull
// in would otherwise be loaded and relocated at every start of the game, before its first frame.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "compat/videokit/TheoraVideoManager.h"
#include "compat/videokit/VideoDecoder.h"

namespace compat::videokit {
namespace {

// Decodes H.264 from an MP4 into planar YUV pictures with a time for each. FFmpeg is loaded on the
// first open and called through function pointers that stay null until then. Opening builds the
// chain from source to I/O context, demuxer and codec context; each call for a picture then pulls
// from the codec and feeds it packets only when it asks for more. The pictures point into the
// decoder's one frame, so they hold only until the next call. A failed open leaves its partial
// state in the members, and the next open or the destructor frees it.
constexpr int IO_BUFFER_SIZE = 32 * 1024;
// Packets read in a row without a frame after which the stream counts as damaged.
constexpr int MAX_PACKETS_WITHOUT_FRAME = 4096;
// A frame may come at most this long after the one before it; later times are pulled in, so a
// hostile time stamp cannot hold a clip forever.
constexpr double MAX_FRAME_GAP = 10.0;

// The FFmpeg functions used here, found in the opened libraries. Each pointer has the name of
// its function, so the calls below read as plain FFmpeg calls.
// clang-format off
#define VY_FFMPEG_FUNCTIONS(F) \
    F(av_find_best_stream) \
    F(av_find_input_format) \
    F(av_frame_alloc) \
    F(av_frame_free) \
    F(av_free) \
    F(av_freep) \
    F(av_log_set_level) \
    F(av_malloc) \
    F(av_max_alloc) \
    F(av_packet_alloc) \
    F(av_packet_free) \
    F(av_packet_unref) \
    F(av_read_frame) \
    F(avcodec_alloc_context3) \
    F(avcodec_find_decoder) \
    F(avcodec_free_context) \
    F(avcodec_open2) \
    F(avcodec_parameters_to_context) \
    F(avcodec_receive_frame) \
    F(avcodec_send_packet) \
    F(avformat_alloc_context) \
    F(avformat_close_input) \
    F(avformat_open_input) \
    F(avio_alloc_context) \
    F(avio_context_free)
// clang-format on
#define VY_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
// These pointers sit in an inner namespace, so unqualified calls below find them before FFmpeg's
// global declarations. Calling one before a successful load would jump through null.
VY_FFMPEG_FUNCTIONS(VY_FFMPEG_POINTER)
#undef VY_FFMPEG_POINTER

bool librariesLoaded = false;

// The library names carry the major versions of the headers compiled against, because this code
// touches FFmpeg's structs directly and another major version may lay them out differently. One
// missing library or symbol fails the whole load. The handles are not closed, since the pointers
// must stay valid for the rest of the run.
bool loadLibraries() {
    const std::string names[] = {"libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
                                 "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
                                 "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)};
    void* handles[3] = {};
    for (int i = 0; i < 3; ++i) {
        handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i])
            return false;
    }
    // Tries the three libraries in turn, so the function list need not say which library holds
    // which name.
    auto find = [&handles](const char* symbol) -> void* {
        for (void* handle : handles) {
            if (void* found = dlsym(handle, symbol))
                return found;
        }
        return nullptr;
    };
#define VY_FFMPEG_FIND(name)                              \
    name = reinterpret_cast<decltype(name)>(find(#name)); \
    if (!name)                                            \
        return false;
    VY_FFMPEG_FUNCTIONS(VY_FFMPEG_FIND)
#undef VY_FFMPEG_FIND
    return true;
}

// True when FFmpeg could be opened (once per run).
bool setUpLibraries() {
    static std::once_flag once;
    // A failed load is remembered too: later clips get the same false without another try.
    std::call_once(once, [] {
        librariesLoaded = loadLibraries();
        if (!librariesLoaded)
            return;
        av_log_set_level(AV_LOG_QUIET);
        // Caps each single FFmpeg allocation, not their sum. A header that asks for a larger block
        // makes the call fail with ENOMEM, which open() reports separately.
        av_max_alloc(MAX_FFMPEG_ALLOCATION);
    });
    return librariesLoaded;
}

// FFmpeg's read callback. A short count is fine, but zero must not be returned as such, so both
// zero and a negative count become end of file.
int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* source = static_cast<TheoraDataSource*>(opaque);
    const int count = source->read(buffer, size);
    return count > 0 ? (count > size ? size : count) : AVERROR_EOF;
}

// FFmpeg's seek callback: returns the new position, or -1 without moving the source. With a size
// of 1000, SEEK_END and -100 give 900, while -1001 is refused. Position 1000, the very end, is
// allowed.
std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<TheoraDataSource*>(opaque);
    const auto size = static_cast<std::int64_t>(source->size());
    // A question about the size, not a move; the demuxer expects its position unchanged
    // afterwards.
    if (whence & AVSEEK_SIZE)
        return size;
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(source->tell()); break;
    case SEEK_END: base = size; break;
    default: return -1;
    }
    // Both bounds are tested before the addition, so the sum can neither overflow nor fall below
    // zero.
    if ((offset > 0 && base > INT64_MAX - offset) || offset < -base)
        return -1;
    const std::int64_t position = base + offset;
    if (position > size)
        return -1;
    source->seek(static_cast<std::uint64_t>(position));
    return position;
}

class Mp4Decoder : public Decoder {
public:
    ~Mp4Decoder() override { close(); }

    bool open(TheoraDataSource* source, std::string& error) override {
        close();
        if (!setUpLibraries()) {
            error = "FFmpeg cannot be loaded";
            return false;
        }
        source->seek(0);
        auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_SIZE));
        if (!ioBuffer) {
            error = "out of memory";
            return false;
        }
        // From here the buffer belongs to the context, which may replace it with another; it is
        // therefore freed through m_io, not through this pointer. The source is only borrowed and
        // must outlive the decoder's use of it.
        m_io = avio_alloc_context(ioBuffer, IO_BUFFER_SIZE, 0, source, readPacket, nullptr, seekPacket);
        if (!m_io) {
            av_free(ioBuffer);
            error = "out of memory";
            return false;
        }
        m_format = avformat_alloc_context();
        if (!m_format) {
            error = "out of memory";
            return false;
        }
        m_format->pb = m_io;
        // Tells FFmpeg that the I/O context is ours, so closing the input leaves it for
        // freeStreams().
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const AVInputFormat* mp4 = av_find_input_format("mp4");
        const int opened = avformat_open_input(&m_format, "", mp4, nullptr);
        if (opened < 0) {
            m_format = nullptr;  // freed by the failed open
            error =
                opened == AVERROR(ENOMEM) ? "its headers ask for more memory than a clip may use" : "not an MP4 file";
            return false;
        }
        // FFmpeg picks the stream by its own ranking. If its choice is not H.264, the clip is
        // refused below rather than another stream tried.
        m_streamIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_streamIndex < 0) {
            error = "no video stream";
            return false;
        }
        AVStream* stream = m_format->streams[m_streamIndex];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_id != AV_CODEC_ID_H264) {
            error = "the video is not H.264";
            return false;
        }
        // The product is taken in 64 bits so that large sides cannot overflow before the
        // comparison.
        if (parameters->width < 1 || parameters->height < 1 || parameters->width > MAX_PICTURE_SIDE ||
            parameters->height > MAX_PICTURE_SIDE ||
            static_cast<std::int64_t>(parameters->width) * parameters->height > MAX_PICTURE_PIXELS) {
            error = "bad picture size";
            return false;
        }
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_codec = codec ? avcodec_alloc_context3(codec) : nullptr;
        // Also copies the codec's extra data, where MP4 normally keeps the H.264 parameter sets;
        // without them the packets could not be decoded.
        if (!m_codec || avcodec_parameters_to_context(m_codec, parameters) < 0) {
            error = "no H.264 decoder";
            return false;
        }
        // Has to be set before avcodec_open2(), which sets up the threading.
        m_codec->thread_count = 1;
        if (avcodec_open2(m_codec, codec, nullptr) < 0) {
            error = "decoder refused the stream";
            return false;
        }
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_frame || !m_packet) {
            error = "out of memory";
            return false;
        }
        width = parameters->width;
        height = parameters->height;
        const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0
                                    ? stream->avg_frame_rate
                                    : stream->r_frame_rate;
        // 30000/1001 gives about 29.97. A missing rate, or one outside 0.1 to 1000, becomes 25, so
        // frameTime() can divide by it.
        fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
        if (!(fps > 0.1 && fps < 1000.0))
            fps = 25.0;
        m_timeBase = av_q2d(stream->time_base);
        // Zero marks an unusable time base; frameTime() then counts frames instead of reading
        // stamps.
        if (!(m_timeBase > 0.0 && std::isfinite(m_timeBase)))
            m_timeBase = 0.0;
        return true;
    }

    // Asks the codec for a frame first and reads packets only while it has none, since one packet
    // may yield no frame or several. Once m_ended is set, further calls return false and leave the
    // error text alone.
    bool next(YuvPicture& picture, double& time, std::string& error) override {
        if (!m_codec || m_ended)
            return false;
        int packets = 0;
        for (;;) {
            const int received = avcodec_receive_frame(m_codec, m_frame);
            if (received == 0) {
                // Callers size their work by the width and height set in open(), so a change in
                // mid-stream ends the clip.
                if (m_frame->width != width || m_frame->height != height) {
                    error = "the picture size changed";
                    m_ended = true;
                    return false;
                }
                time = frameTime();
                if (!fill(picture, error)) {
                    m_ended = true;
                    return false;
                }
                return true;
            }
            // After the flush no more input can be sent, so any result but a frame is the end. A
            // read error is told only here, once the frames held back have been delivered.
            if (received == AVERROR_EOF || m_flushed) {
                if (m_readError)
                    error = "truncated or damaged stream";
                m_ended = true;
                return false;
            }
            if (received != AVERROR(EAGAIN)) {
                error = "decoding failed";
                m_ended = true;
                return false;
            }
            // Packets of other streams count as well, because the count rises before the stream is
            // checked.
            if (++packets > MAX_PACKETS_WITHOUT_FRAME) {
                error = "no frames in the stream";
                m_ended = true;
                return false;
            }
            const int read = av_read_frame(m_format, m_packet);
            if (read < 0) {
                m_readError = read != AVERROR_EOF;
                avcodec_send_packet(m_codec, nullptr);  // drains the frames held back
                m_flushed = true;
                continue;
            }
            if (m_packet->stream_index == m_streamIndex)
                avcodec_send_packet(m_codec, m_packet);  // a damaged packet is skipped
            // Each packet read holds a reference to its data, whichever stream it belongs to, and
            // must release it before the next read.
            av_packet_unref(m_packet);
        }
    }

private:
    // Turns the frame's stamp into seconds from the first frame, never running backwards. It
    // advances the frame count and last time, so it must run exactly once per frame.
    double frameTime() {
        const std::int64_t stamp = m_frame->best_effort_timestamp;
        double time;
        if (stamp == AV_NOPTS_VALUE || m_timeBase == 0.0) {
            time = m_frames / fps;
        } else {
            if (m_frames == 0)
                m_firstStamp = stamp;
            // With a time base of 1/1000 and a first stamp of 500, a stamp of 540 gives 0.04
            // seconds.
            time = (static_cast<double>(stamp) - static_cast<double>(m_firstStamp)) * m_timeBase;
        }
        if (!std::isfinite(time) || time < m_lastTime)
            time = m_lastTime;
        // At 25 frames a second, a jump from 2.0 to 60.0 becomes 2.04. The first stamp is not
        // moved, so later stamps that stay far ahead also advance by one frame each.
        if (m_frames > 0 && time > m_lastTime + MAX_FRAME_GAP)
            time = m_lastTime + 1.0 / fps;
        if (m_frames == 0)
            time = 0.0;
        m_lastTime = time;
        ++m_frames;
        return time;
    }

    // Describes the decoded frame without copying pixels. The shifts say how far chroma is halved:
    // 4:2:0 in both directions, 4:2:2 across only, 4:4:4 not at all.
    bool fill(YuvPicture& picture, std::string& error) {
        switch (m_frame->format) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            picture.chromaShiftX = 1;
            picture.chromaShiftY = 1;
            break;
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
            picture.chromaShiftX = 1;
            picture.chromaShiftY = 0;
            break;
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
            picture.chromaShiftX = 0;
            picture.chromaShiftY = 0;
            break;
        default: error = "unsupported pixel format"; return false;
        }
        for (int i = 0; i < 3; ++i) {
            picture.planes[i] = m_frame->data[i];
            picture.strides[i] = m_frame->linesize[i];
        }
        picture.width = width;
        picture.height = height;
        // The J formats mean full range by themselves, even where the stream leaves its colour
        // range unset.
        picture.fullRange = m_frame->color_range == AVCOL_RANGE_JPEG || m_frame->format == AV_PIX_FMT_YUVJ420P ||
                            m_frame->format == AV_PIX_FMT_YUVJ422P || m_frame->format == AV_PIX_FMT_YUVJ444P;
        picture.bt709 = m_frame->colorspace == AVCOL_SPC_BT709;
        return true;
    }

    void close() {
        // Nothing of FFmpeg's was made while it is not loaded.
        if (librariesLoaded)
            freeStreams();
        m_streamIndex = -1;
        m_frames = 0;
        m_firstStamp = 0;
        m_lastTime = 0.0;
        m_flushed = false;
        m_readError = false;
        m_ended = false;
    }

    void freeStreams() {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        // The demuxer goes before the I/O context it reads through.
        if (m_format)
            avformat_close_input(&m_format);  // also frees a context never opened
        if (m_io) {
            // avio_context_free() does not free the buffer, so it goes first, while m_io can still
            // reach it.
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_streamIndex = -1;
    double m_timeBase = 0.0;
    std::int64_t m_frames = 0;
    std::int64_t m_firstStamp = 0;
    double m_lastTime = 0.0;
    bool m_flushed = false;
    // Set when reading stopped for a reason other than the end of the file.
    bool m_readError = false;
    bool m_ended = false;
};

}  // namespace

// Loads nothing yet; a missing FFmpeg shows up as an error from open().
std::unique_ptr<Decoder> makeMp4Decoder() {
    return std::make_unique<Mp4Decoder>();
}

}  // namespace compat::videokit
