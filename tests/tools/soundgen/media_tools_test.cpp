// The demo's media tools: soundgen makes a recipe into an Ogg Vorbis file of the recipe's
// length and refuses what is no recipe; clipgen makes pictures into an Ogg Theora clip that the
// video kit plays frame by frame, and refuses pictures it cannot use. Neither leaves a file
// behind when it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>
#include <zlib.h>

#include "compat/videokit/TheoraVideoManager.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::string SOUNDGEN = std::string(VY_TOOLS_BIN_DIR) + "/soundgen/soundgen";
const std::string CLIPGEN = std::string(VY_TOOLS_BIN_DIR) + "/clipgen/clipgen";

// Frames a second and samples of an Ogg Vorbis file; 0 when it is none.
long oggSamples(const std::string& path, long* rate) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return 0;
    *rate = ov_info(&file, -1)->rate;
    const long samples = static_cast<long>(ov_pcm_total(&file, -1));
    ov_clear(&file);
    return samples;
}

// The largest sample magnitude of an Ogg Vorbis file's first channel; -1 when it is none.
int oggPeak(const std::string& path) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return -1;
    const int channels = ov_info(&file, -1)->channels;
    int peak = 0;
    char buffer[4096];
    int section = 0;
    for (long got; (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
        for (long i = 0; i + 1 < got; i += 2 * channels) {
            const int sample =
                std::int16_t(std::uint16_t(std::uint8_t(buffer[i])) | std::uint16_t(std::uint8_t(buffer[i + 1])) << 8);
            peak = std::max(peak, sample < 0 ? -sample : sample);
        }
    }
    ov_clear(&file);
    return peak;
}

std::string svg(const char* colour) {
    return std::string(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"16\"><rect width=\"100%\" "
               "height=\"100%\" fill=\"") +
           colour + "\"/></svg>\n";
}

// A PNG that claims the size given, with a few bytes of picture data: enough for a reader to
// learn the size and ask for its pixels.
std::string pngClaimingSize(std::uint32_t width, std::uint32_t height) {
    auto big = [](std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((v >> shift) & 0xff);
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = type + data;
        big(png, std::uint32_t(data.size()));
        png += body;
        big(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string header;
    big(header, width);
    big(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    chunk("IHDR", header);
    chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));  // one zero byte
    chunk("IEND", "");
    return png;
}

}  // namespace

TEST(SoundgenTool, RecipesBecomeOggFilesOfTheirLength) {
    ScratchFolder scratch;
    scratch.writeFile("cry.sound",
                      "; a cry over a tone\nrate 16000\nseconds 1.5\ngain 0.9\n"
                      "tone 440 0.3 0 1.5 0.1 0.1 5 0.01\nnoise 0.2 0 1 0.9 0 0 2\nchirp 1500 900 0.3 0.2 0.4\n"
                      "arpeggio 0.25 0.2 0.5 1 220 330 440\n");
    CommandResult r = runCommand(shellQuoted(SOUNDGEN) + " " + shellQuoted(scratch.at("cry.sound")) + " " +
                                 shellQuoted(scratch.at("cry.ogg")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    long rate = 0;
    EXPECT_EQ(oggSamples(scratch.at("cry.ogg"), &rate), 24000);
    EXPECT_EQ(rate, 16000);

    // A voice that starts past the sound's end is not heard, however far past it starts.
    scratch.writeFile("late.sound", "rate 8000\nseconds 0.5\ntone 440 0.9 1e300 1\n");
    r = runCommand(shellQuoted(SOUNDGEN) + " " + shellQuoted(scratch.at("late.sound")) + " " +
                   shellQuoted(scratch.at("late.ogg")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(oggSamples(scratch.at("late.ogg"), &rate), 4000);
    EXPECT_LT(oggPeak(scratch.at("late.ogg")), 300);

    struct Refusal {
        const char* recipe;
        const char* says;
    };
    for (const Refusal& refusal : {Refusal{"tone 440\n", "line 1: \"tone\" with 1 numbers is not a recipe line"},
                                   Refusal{"rate 100\n", "line 1: \"rate\" with 1 numbers is not a recipe line"},
                                   Refusal{"seconds 1\nhum 3 4\n", "line 2: \"hum\""},
                                   Refusal{"tone 440 x 0 1\n", "line 1: not a number after \"tone\""}}) {
        scratch.writeFile("bad.sound", refusal.recipe);
        r = runCommand(shellQuoted(SOUNDGEN) + " " + shellQuoted(scratch.at("bad.sound")) + " " +
                       shellQuoted(scratch.at("bad.ogg")));
        EXPECT_EQ(r.exitCode, 1) << refusal.recipe;
        EXPECT_NE(r.output.find(refusal.says), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(scratch.at("bad.ogg")));
    }
    EXPECT_EQ(runCommand(shellQuoted(SOUNDGEN)).exitCode, 2);
    EXPECT_EQ(runCommand(shellQuoted(SOUNDGEN) + " --help").exitCode, 0);
}

TEST(ClipgenTool, PicturesBecomeAClipTheKitPlays) {
    ScratchFolder scratch;
    for (const char* name : {"red", "blue"}) {
        scratch.writeFile(std::string(name) + ".svg", svg(name));
        const CommandResult rendered =
            runCommand("rsvg-convert --format=png -o " + shellQuoted(scratch.at(std::string(name) + ".png")) + " " +
                       shellQuoted(scratch.at(std::string(name) + ".svg")));
        if (rendered.exitCode != 0)
            GTEST_SKIP() << "rsvg-convert (Debian package librsvg2-bin) is missing: " << rendered.output;
    }
    CommandResult r = runCommand(shellQuoted(CLIPGEN) + " 25 2 " + shellQuoted(scratch.at("clip.ogv")) + " " +
                                 shellQuoted(scratch.at("red.png")) + " " + shellQuoted(scratch.at("blue.png")));
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // Red twice, then blue (its repeat, the clip's last frame, the kit does not hand out at the
    // clip's end, so it is not asked for).
    const std::string bytes = fixtures::readFile(scratch.at("clip.ogv"));
    TheoraVideoManager manager;
    TheoraVideoClip* clip = manager.createVideoClip(new TheoraMemoryDataSource(bytes.data(), bytes.size()));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getWidth(), 32);
    EXPECT_EQ(clip->getHeight(), 16);
    std::vector<int> reds;
    clip->getTimer()->play();
    for (int frame = 0; frame < 3; frame++) {
        ASSERT_TRUE(clip->waitForFrame()) << "frame " << frame;
        TheoraVideoFrame* shown = clip->getNextFrame();
        ASSERT_NE(shown, nullptr);
        reds.push_back(shown->getBuffer()[0]);
        clip->popFrame();
        clip->getTimer()->update(0.04f);
    }
    EXPECT_GT(reds[0], 200);
    EXPECT_GT(reds[1], 200);
    EXPECT_LT(reds[2], 60);
    manager.destroyVideoClip(clip);

    // Pictures of two sizes, an odd size, a missing picture: refused, nothing written.
    scratch.writeFile("odd.svg",
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"15\" height=\"16\"><rect width=\"15\" "
                      "height=\"16\"/></svg>\n");
    runCommand("rsvg-convert --format=png -o " + shellQuoted(scratch.at("odd.png")) + " " +
               shellQuoted(scratch.at("odd.svg")));
    for (const std::string& frames :
         {scratch.at("red.png") + "' '" + scratch.at("odd.png"), scratch.at("odd.png"), scratch.at("missing.png")}) {
        r = runCommand(shellQuoted(CLIPGEN) + " 25 1 " + shellQuoted(scratch.at("bad.ogv")) + " '" + frames + "'");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_FALSE(std::filesystem::exists(scratch.at("bad.ogv")));
    }
    EXPECT_EQ(runCommand(shellQuoted(CLIPGEN) + " 0 1 x.ogv a.png").exitCode, 1);
    // Numbers that are not whole decimal numbers in range are refused as such.
    for (const char* numbers : {"25fps 1", "25 1x", "99999999999999999999 1", "25 -99999999999999999999", "' ' 1"}) {
        r = runCommand(shellQuoted(CLIPGEN) + " " + numbers + " " + shellQuoted(scratch.at("bad.ogv")) + " " +
                       shellQuoted(scratch.at("red.png")));
        EXPECT_EQ(r.exitCode, 1) << numbers;
        EXPECT_NE(r.output.find("FPS must be 1 to 60 and REPEAT 1 to 100"), std::string::npos)
            << numbers << ": " << r.output;
    }
    EXPECT_EQ(runCommand(shellQuoted(CLIPGEN) + " --help").exitCode, 0);
}

// A picture larger than the game's clip player shows is refused before its pixels are asked
// for: a header of a few bytes may claim a million pixels a side.
TEST(ClipgenTool, PicturesLargerThanTheGamePlaysAreRefused) {
    ScratchFolder scratch;
    const struct {
        const char* name;
        std::uint32_t width, height;
    } cases[] = {
        {"wide.png", 8194, 2}, {"tall.png", 2, 8194}, {"many.png", 8192, 4098}, {"huge.png", 1000000, 1000000}};
    for (const auto& c : cases) {
        scratch.writeFile(c.name, pngClaimingSize(c.width, c.height));
        const CommandResult r = runCommand(shellQuoted(CLIPGEN) + " 25 1 " + shellQuoted(scratch.at("big.ogv")) + " " +
                                           shellQuoted(scratch.at(c.name)));
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find("larger than a clip the game plays"), std::string::npos) << c.name << ": " << r.output;
        EXPECT_FALSE(std::filesystem::exists(scratch.at("big.ogv"))) << c.name;
    }
}
