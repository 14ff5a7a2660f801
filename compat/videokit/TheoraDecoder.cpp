// Ogg Theora through libogg (pages, packets) and libtheora (the three headers, then frames).
// The first Theora stream of the file is decoded; pages of other streams are skipped.
// The Theora decoder library is opened with the first Ogg clip, not linked: it pulls in a
// drawing library and its font and pixel libraries, which would otherwise be loaded and
// relocated at every start of the game, before its first frame.
#include <dlfcn.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstring>
#include <mutex>

#include "compat/videokit/TheoraVideoManager.h"
#include "compat/videokit/VideoDecoder.h"

namespace compat::videokit {
namespace {

// The Theora functions used here, found in the opened library. Each pointer has the name of
// its function, so the calls below read as plain Theora calls.
// clang-format off
#define VY_THEORA_FUNCTIONS(F) \
    F(th_comment_clear) \
    F(th_comment_init) \
    F(th_decode_alloc) \
    F(th_decode_free) \
    F(th_decode_headerin) \
    F(th_decode_packetin) \
    F(th_decode_ycbcr_out) \
    F(th_info_clear) \
    F(th_info_init) \
    F(th_packet_isheader) \
    F(th_setup_free)
// clang-format on
#define VY_THEORA_POINTER(name) decltype(&::name) name = nullptr;
VY_THEORA_FUNCTIONS(VY_THEORA_POINTER)
#undef VY_THEORA_POINTER

bool loadLibrary() {
    void* handle = dlopen("libtheoradec.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
#define VY_THEORA_FIND(name)                                       \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name)); \
    if (!name)                                                     \
        return false;
    VY_THEORA_FUNCTIONS(VY_THEORA_FIND)
#undef VY_THEORA_FIND
    return true;
}

// True when the Theora library could be opened (once per run).
bool setUpLibrary() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = loadLibrary(); });
    return loaded;
}

// The headers must complete within this much data; after it the file is not a clip.
constexpr std::uint64_t HEADER_READ_LIMIT = 8 * 1024 * 1024;
constexpr int READ_CHUNK = 16 * 1024;
// Undecodable packets in a row after which the stream counts as damaged.
constexpr int MAX_BAD_PACKETS = 64;

class TheoraDecoder : public Decoder {
public:
    TheoraDecoder() = default;
    ~TheoraDecoder() override { close(); }

    bool open(TheoraDataSource* source, std::string& error) override {
        close();
        if (!setUpLibrary()) {
            error = "the Theora library cannot be loaded";
            return false;
        }
        m_source = source;
        m_source->seek(0);
        ogg_sync_init(&m_sync);
        m_syncReady = true;
        th_info_init(&m_info);
        th_comment_init(&m_comment);
        m_infoReady = true;
        if (!readHeaders(error))
            return false;
        const std::int64_t pixels = static_cast<std::int64_t>(m_info.frame_width) * m_info.frame_height;
        if (m_info.frame_width > static_cast<unsigned>(MAX_PICTURE_SIDE) ||
            m_info.frame_height > static_cast<unsigned>(MAX_PICTURE_SIDE) || pixels > MAX_PICTURE_PIXELS) {
            error = "picture too large";
            return false;
        }
        if (m_info.pic_width < 1 || m_info.pic_height < 1 || m_info.pic_x + m_info.pic_width > m_info.frame_width ||
            m_info.pic_y + m_info.pic_height > m_info.frame_height) {
            error = "bad picture size";
            return false;
        }
        if (m_info.pixel_fmt != TH_PF_420 && m_info.pixel_fmt != TH_PF_422 && m_info.pixel_fmt != TH_PF_444) {
            error = "unsupported pixel format";
            return false;
        }
        if (m_info.fps_numerator == 0 || m_info.fps_denominator == 0) {
            error = "no frame rate";
            return false;
        }
        m_decoder = th_decode_alloc(&m_info, m_setup);
        if (!m_decoder) {
            error = "decoder refused the headers";
            return false;
        }
        width = static_cast<int>(m_info.pic_width);
        height = static_cast<int>(m_info.pic_height);
        fps = static_cast<double>(m_info.fps_numerator) / m_info.fps_denominator;
        if (!(fps >= 0.1 && fps <= 1000.0)) {
            error = "bad frame rate";
            return false;
        }
        m_frames = 0;
        m_haveFrame = false;
        m_ended = false;
        return true;
    }

    bool next(YuvPicture& picture, double& time, std::string& error) override {
        if (!m_decoder || m_ended)
            return false;
        int bad = 0;
        for (;;) {
            ogg_packet packet;
            const int got = m_streamReady ? ogg_stream_packetout(&m_stream, &packet) : 0;
            if (got < 0)
                continue;  // a gap in the stream; the next packet follows
            if (got == 0) {
                if (!feedPage()) {
                    m_ended = true;
                    // Bytes left that make no whole page: the file was cut short.
                    if (m_sync.fill > m_sync.returned)
                        error = "truncated stream";
                    return false;
                }
                continue;
            }
            if (th_packet_isheader(&packet))
                continue;
            ogg_int64_t granule = -1;
            const int result = th_decode_packetin(m_decoder, &packet, &granule);
            if (result == TH_DUPFRAME && !m_haveFrame)
                continue;  // nothing decoded yet to repeat
            if (result != 0 && result != TH_DUPFRAME) {
                if (++bad >= MAX_BAD_PACKETS) {
                    error = "damaged stream";
                    m_ended = true;
                    return false;
                }
                continue;
            }
            m_haveFrame = true;
            time = static_cast<double>(m_frames) / fps;
            ++m_frames;
            fill(picture);
            return true;
        }
    }

private:
    void fill(YuvPicture& picture) {
        th_ycbcr_buffer buffer;
        th_decode_ycbcr_out(m_decoder, buffer);
        const int sx = m_info.pixel_fmt == TH_PF_444 ? 0 : 1;
        const int sy = m_info.pixel_fmt == TH_PF_420 ? 1 : 0;
        const int x = static_cast<int>(m_info.pic_x);
        const int y = static_cast<int>(m_info.pic_y);
        for (int i = 0; i < 3; ++i) {
            const int px = i == 0 ? x : x >> sx;
            const int py = i == 0 ? y : y >> sy;
            picture.planes[i] = buffer[i].data + static_cast<std::ptrdiff_t>(py) * buffer[i].stride + px;
            picture.strides[i] = buffer[i].stride;
        }
        picture.width = width;
        picture.height = height;
        picture.chromaShiftX = sx;
        picture.chromaShiftY = sy;
        picture.fullRange = false;
        picture.bt709 = false;
    }

    // Reads until one more page is available (false at the end of the data), and hands pages
    // of the Theora stream to it.
    bool feedPage() {
        for (;;) {
            ogg_page page;
            const int got = ogg_sync_pageout(&m_sync, &page);
            if (got > 0) {
                if (m_streamReady && ogg_page_serialno(&page) == m_stream.serialno)
                    ogg_stream_pagein(&m_stream, &page);
                return true;
            }
            if (got < 0)
                continue;  // skipped bytes to find the next page
            if (!readChunk())
                return false;
        }
    }

    bool readChunk() {
        char* buffer = ogg_sync_buffer(&m_sync, READ_CHUNK);
        if (!buffer)
            return false;
        const int count = m_source->read(buffer, READ_CHUNK);
        if (count <= 0)
            return false;
        m_bytesRead += static_cast<std::uint64_t>(count);
        ogg_sync_wrote(&m_sync, count > READ_CHUNK ? READ_CHUNK : count);
        return true;
    }

    bool readHeaders(std::string& error) {
        m_bytesRead = 0;
        int headers = 0;
        for (;;) {
            if (m_streamReady) {
                ogg_packet packet;
                const int got = ogg_stream_packetout(&m_stream, &packet);
                if (got < 0)
                    continue;
                if (got > 0) {
                    // The three headers come first; the loop stops after the third, leaving
                    // the first frame's packet in the stream for next().
                    if (!th_packet_isheader(&packet)) {
                        error = "missing headers";
                        return false;
                    }
                    const int result = th_decode_headerin(&m_info, &m_comment, &m_setup, &packet);
                    if (result <= 0) {
                        error = "bad header";
                        return false;
                    }
                    ++headers;
                    if (headers == 3)
                        return true;
                    continue;
                }
            }
            if (m_bytesRead > HEADER_READ_LIMIT) {
                error = "no headers";
                return false;
            }
            ogg_page page;
            const int got = ogg_sync_pageout(&m_sync, &page);
            if (got < 0)
                continue;
            if (got == 0) {
                if (!readChunk()) {
                    error = m_streamReady ? "truncated headers" : "no Theora stream";
                    return false;
                }
                continue;
            }
            if (m_streamReady) {
                if (ogg_page_serialno(&page) == m_stream.serialno)
                    ogg_stream_pagein(&m_stream, &page);
                continue;
            }
            if (!ogg_page_bos(&page))
                continue;
            // A new stream: is it Theora? Its first packet says.
            ogg_stream_state probe;
            ogg_stream_init(&probe, ogg_page_serialno(&page));
            ogg_stream_pagein(&probe, &page);
            ogg_packet packet;
            bool theora = false;
            if (ogg_stream_packetout(&probe, &packet) == 1) {
                th_info info;
                th_comment comment;
                th_setup_info* setup = nullptr;
                th_info_init(&info);
                th_comment_init(&comment);
                theora = th_decode_headerin(&info, &comment, &setup, &packet) > 0;
                th_setup_free(setup);
                th_comment_clear(&comment);
                th_info_clear(&info);
            }
            ogg_stream_clear(&probe);
            if (theora) {
                ogg_stream_init(&m_stream, ogg_page_serialno(&page));
                m_streamReady = true;
                ogg_stream_pagein(&m_stream, &page);
            }
        }
    }

    void close() {
        if (m_decoder)
            th_decode_free(m_decoder);
        m_decoder = nullptr;
        if (m_setup)
            th_setup_free(m_setup);
        m_setup = nullptr;
        if (m_infoReady) {
            th_comment_clear(&m_comment);
            th_info_clear(&m_info);
            m_infoReady = false;
        }
        if (m_streamReady)
            ogg_stream_clear(&m_stream);
        m_streamReady = false;
        if (m_syncReady)
            ogg_sync_clear(&m_sync);
        m_syncReady = false;
    }

    TheoraDataSource* m_source = nullptr;
    ogg_sync_state m_sync{};
    ogg_stream_state m_stream{};
    th_info m_info{};
    th_comment m_comment{};
    th_setup_info* m_setup = nullptr;
    th_dec_ctx* m_decoder = nullptr;
    bool m_syncReady = false;
    bool m_streamReady = false;
    bool m_infoReady = false;
    bool m_haveFrame = false;
    bool m_ended = false;
    std::uint64_t m_bytesRead = 0;
    std::int64_t m_frames = 0;
};

}  // namespace

std::unique_ptr<Decoder> makeTheoraDecoder() {
    return std::make_unique<TheoraDecoder>();
}

}  // namespace compat::videokit
