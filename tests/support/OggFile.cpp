/*
 * Encodes interleaved PCM samples into a complete Ogg Vorbis stream held in memory. The three
 * Vorbis header packets go out first, then the samples pass in chunks through analysis, the
 * bitrate manager and the Ogg stream, and finished pages are appended to the result as they come.
 * The codec objects depend on one another, so they are cleared in the reverse order of their
 * set-up.
 */
#include "tests/support/OggFile.h"

#include <algorithm>

#include <vorbis/vorbisenc.h>

namespace fixtures {

std::vector<std::uint8_t> makeOgg(const std::vector<std::int16_t>& samples, int channels, int rate) {
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Settings the encoder refuses give an empty vector.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.6f) != 0)
        return out;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    auto writePage = [&]() {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    // Flushing forces the headers out even on a part-filled page, because Vorbis audio has to
    // begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage();

    const std::size_t frames = samples.size() / channels;
    std::size_t done = 0;
    bool finished = false;
    while (!finished) {
        // 2500 frames go in as 1024, 1024 and 452, then a last turn with 0.
        std::size_t n = std::min<std::size_t>(1024, frames - done);
        if (n == 0) {
            // A count of zero tells the encoder that the input has ended, so it can finish its
            // last blocks and mark the end of the stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            // The encoder wants one array per channel: in stereo, frame 1 of channel 1 comes from
            // samples[3]. The division maps -32768 to -1.0.
            for (std::size_t i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        // A chunk may complete no block or several, so the encoder is drained before more samples
        // go in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage();
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        if (n == 0)
            finished = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace fixtures
