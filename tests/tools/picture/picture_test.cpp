// The picture tool: usage, errors, and every format it writes read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "compat/win32/Win32Cursor.h"
#include "platform/image/KImage.h"
#include "tool_support.h"

namespace {

std::vector<uint32_t> testPixels(uint32_t w, uint32_t h, bool alpha) {
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            words.push_back(((alpha ? (x * 37 + y) & 0xFF : 0xFF) << 24) | (x * 6) << 16 | (y * 12) << 8 | (x + y) * 4);
    return words;
}

bool writePng(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& words, bool alpha) {
    KImage image;
    image.width = w;
    image.height = h;
    image.hasAlpha = alpha;
    image.pixels = const_cast<uint32_t*>(words.data());
    uint8_t* data = nullptr;
    size_t size = 0;
    const bool ok = image.encode(&data, &size, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB);
    image.pixels = nullptr;
    if (!ok)
        return false;
    const bool written = writeFileBytes(path, std::vector<uint8_t>(data, data + size));
    delete[] data;
    return written;
}

bool readPng(const std::string& path, KImage& image) {
    const std::vector<uint8_t> bytes = readFileBytes(path);
    return image.decode(K_IMAGE_FORMAT_PNG, bytes.data(), bytes.size());
}

// One line that says why, and nothing else: no usage text after a refusal, no time-stamped log
// lines, no notes the picture libraries print themselves.
void expectOneLine(const CommandResult& r, const std::string& why, const std::string& what) {
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << what << ":\n" << r.output;
    EXPECT_NE(r.output.find(why), std::string::npos) << what << ":\n" << r.output;
}

}  // namespace

TEST(PictureTool, UsageErrorsPrintTheUsage) {
    for (const std::string args : {"", "decode only-one.png", "resize a.png b.png"}) {
        const CommandResult r = runCommand(pictureTool() + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.output.find("usage: picture decode INPUT OUTPUT.png"), std::string::npos) << args << r.output;
    }
}

TEST(PictureTool, EachRefusalIsOneLineThatSaysWhy) {
    ScratchFolder folder;
    ASSERT_TRUE(writePng(folder.at("good.png"), 8, 8, testPixels(8, 8, false), false));
    folder.writeFile("text.png", "Just some words in a file that has the wrong name.\n");
    folder.writeFile("text.bmp", "Just some words in a file that has the wrong name.\n");
    writeFileBytes(folder.at("bad.gif"), {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B});

    const struct {
        std::string args;
        int exitCode;
        std::string why;
    } cases[] = {
        {"decode a.webp b.png", 2, "a.webp: not a picture format the engine reads"},
        {"decode a.bmp b.jpg", 2, "b.jpg: decode writes a .png picture"},
        {"encode a.bmp b.tga", 2, "a.bmp: encode takes a .png picture"},
        {"encode good.png b.jpeg", 2, "b.jpeg: not a picture format the engine writes (.bmp .jpg .tga .png .pvr)"},
        {"encode good.png b.dds", 2, "b.dds: not a picture format the engine writes"},
        {"decode none.tga out.png", 1, "cannot read none.tga: No such file or directory"},
        {"decode text.png out.png", 1, "cannot decode text.png: PNG: library error: Not a PNG file"},
        {"decode text.bmp out.png", 1, "cannot decode text.bmp: not a BMP picture"},
        {"decode bad.gif out.png", 1, "cannot decode bad.gif: GIF: no image in the file"},
        {"encode good.png missing/out.jpg", 1, "cannot write missing/out.jpg: No such file or directory"},
    };
    for (const auto& c : cases) {
        const CommandResult r = runCommand("cd " + shellQuoted(folder.path()) + " && " + pictureTool() + " " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << ":\n" << r.output;
        expectOneLine(r, "picture: " + c.why, c.args);
    }
    EXPECT_FALSE(std::ifstream(folder.at("out.png")).good());

    // A picture written without a fault says nothing at all.
    const CommandResult written =
        runCommand("cd " + shellQuoted(folder.path()) + " && " + pictureTool() + " encode good.png good.jpg");
    EXPECT_EQ(written.exitCode, 0);
    EXPECT_EQ(written.output, "");
}

TEST(PictureTool, EveryWrittenFormatReadsBack) {
    ScratchFolder folder;
    for (bool alpha : {false, true}) {
        const std::vector<uint32_t> words = testPixels(37, 21, alpha);
        const std::string source = folder.at(alpha ? "alpha.png" : "opaque.png");
        ASSERT_TRUE(writePng(source, 37, 21, words, alpha));
        for (const char* extension : {"bmp", "tga", "png", "jpg"}) {
            const std::string encoded = folder.at(std::string("picture.") + extension);
            const std::string decoded = folder.at("back.png");
            const CommandResult e =
                runCommand(pictureTool() + " encode " + shellQuoted(source) + " " + shellQuoted(encoded));
            ASSERT_EQ(e.exitCode, 0) << extension << e.output;
            const CommandResult d =
                runCommand(pictureTool() + " decode " + shellQuoted(encoded) + " " + shellQuoted(decoded));
            ASSERT_EQ(d.exitCode, 0) << extension << d.output;

            KImage back;
            ASSERT_TRUE(readPng(decoded, back)) << extension;
            std::unique_ptr<uint32_t[]> owner(back.pixels);
            ASSERT_EQ(back.width, 37u);
            ASSERT_EQ(back.height, 21u);
            EXPECT_EQ(back.hasAlpha, alpha && std::string(extension) != "jpg") << extension;
            if (std::string(extension) == "jpg") {
                // Lossy: the colours stay close on average, alpha is dropped.
                double error = 0;
                for (size_t i = 0; i < words.size(); i++) {
                    EXPECT_EQ(back.pixels[i] >> 24, 0xFFu);
                    for (int shift = 0; shift < 24; shift += 8)
                        error += std::abs(int((back.pixels[i] >> shift) & 0xFF) - int((words[i] >> shift) & 0xFF));
                }
                EXPECT_LT(error / double(words.size() * 3), 4.0);
                continue;
            }
            for (size_t i = 0; i < words.size(); i++) {
                const uint32_t expected = alpha ? words[i] : (words[i] | 0xFF000000u);
                ASSERT_EQ(back.pixels[i], expected) << extension << " alpha " << alpha << " pixel " << i;
            }
        }
    }

    // PVR is written as PVRTC blocks: lossy, always with alpha, and only for sides that are
    // powers of two.
    const CommandResult refused = runCommand(pictureTool() + " encode " + shellQuoted(folder.at("opaque.png")) + " " +
                                             shellQuoted(folder.at("odd.pvr")));
    EXPECT_EQ(refused.exitCode, 1);
    expectOneLine(refused, "PVRTC texture sides are not powers of two", "odd.pvr");
    const std::vector<uint32_t> words = testPixels(32, 16, false);
    ASSERT_TRUE(writePng(folder.at("even.png"), 32, 16, words, false));
    ASSERT_EQ(runCommand(pictureTool() + " encode " + shellQuoted(folder.at("even.png")) + " " +
                         shellQuoted(folder.at("even.pvr")))
                  .exitCode,
              0);
    ASSERT_EQ(runCommand(pictureTool() + " decode " + shellQuoted(folder.at("even.pvr")) + " " +
                         shellQuoted(folder.at("even.pvr.png")))
                  .exitCode,
              0);
    KImage back;
    ASSERT_TRUE(readPng(folder.at("even.pvr.png"), back));
    std::unique_ptr<uint32_t[]> owner(back.pixels);
    ASSERT_EQ(back.width, 32u);
    ASSERT_EQ(back.height, 16u);
    EXPECT_TRUE(back.hasAlpha);
    double error = 0;
    for (size_t i = 0; i < words.size(); i++)
        for (int shift = 0; shift < 32; shift += 8)
            error += std::abs(int((back.pixels[i] >> shift) & 0xFF) - int((words[i] >> shift) & 0xFF));
    EXPECT_LT(error / double(words.size() * 4), 8.0);
}

namespace {

void put(std::vector<uint8_t>& out, uint64_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; i++)
        out.push_back(uint8_t(value >> (8 * (bigEndian ? bytes - 1 - i : i))));
}

// The start of a file of each format that states the given size (nothing after the header).
std::vector<uint8_t> headerStating(const std::string& extension, uint64_t width, uint64_t height) {
    std::vector<uint8_t> out;
    if (extension == "png") {
        out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        put(out, width, 4, true);
        put(out, height, 4, true);
        out.insert(out.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    } else if (extension == "bmp") {
        out = {'B', 'M'};
        put(out, 70, 4, false);
        put(out, 0, 4, false);
        put(out, 54, 4, false);
        put(out, 40, 4, false);
        put(out, width, 4, false);
        put(out, height, 4, false);
        put(out, 1, 2, false);
        put(out, 24, 2, false);
        out.resize(70, 0);
    } else if (extension == "tga") {
        out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        put(out, width, 2, false);
        put(out, height, 2, false);
        out.insert(out.end(), {24, 0});
        out.resize(40, 0);
    } else if (extension == "gif") {
        out = {'G', 'I', 'F', '8', '9', 'a'};
        put(out, width, 2, false);
        put(out, height, 2, false);
        out.insert(out.end(), {0, 0, 0, 0x3B});
    }
    return out;
}

}  // namespace

TEST(PictureTool, EmptyTooLargeAndCutPicturesAreReported) {
    ScratchFolder folder;
    const std::string& tool = pictureTool();
    auto decode = [&](const std::string& name) {
        return runCommand(tool + " decode " + shellQuoted(folder.at(name)) + " " +
                          shellQuoted(folder.at(name + ".png")));
    };

    writeFileBytes(folder.at("empty.png"), {});
    CommandResult r = decode("empty.png");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("empty.png is empty"), std::string::npos) << r.output;

    const struct {
        const char* name;
        uint64_t width, height;
    } large[] = {{"wide.png", 20000, 10}, {"area.png", 10000, 10000}, {"huge.png", 0x7FFFFFFF, 10},
                 {"wide.bmp", 20000, 10}, {"wide.tga", 65535, 65535}, {"wide.gif", 65535, 10}};
    for (const auto& l : large) {
        const std::string name = l.name;
        writeFileBytes(folder.at(name), headerStating(name.substr(name.size() - 3), l.width, l.height));
        r = decode(name);
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_NE(r.output.find(name + " is too large: " + std::to_string(l.width) + " x " + std::to_string(l.height)),
                  std::string::npos)
            << r.output;
    }

    // A JPEG cut short: completed and written as the engine shows it, but reported.
    ASSERT_TRUE(writePng(folder.at("source.png"), 64, 64, testPixels(64, 64, false), false));
    ASSERT_EQ(
        runCommand(tool + " encode " + shellQuoted(folder.at("source.png")) + " " + shellQuoted(folder.at("whole.jpg")))
            .exitCode,
        0);
    const std::vector<uint8_t> whole = readFileBytes(folder.at("whole.jpg"));
    r = decode("whole.jpg");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("incomplete"), std::string::npos) << r.output;
    writeFileBytes(folder.at("cut.jpg"),
                   std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * 2 / 3)));
    r = decode("cut.jpg");
    EXPECT_EQ(r.exitCode, 1);
    expectOneLine(r, "cut.jpg is incomplete", "cut.jpg");
    KImage cut;
    EXPECT_TRUE(readPng(folder.at("cut.jpg.png"), cut));
    cut.releasePixels();

    // A GIF whose image data ends after its first pixel: the second keeps the background.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0};
    gif.insert(gif.end(), {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0});  // background 0, pixel 1
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0});     // the image descriptor
    gif.insert(gif.end(), {2, 1, 4 | 1 << 3, 0, 0x3B});           // clear code, index 1, end of data
    writeFileBytes(folder.at("cut.gif"), gif);
    r = decode("cut.gif");
    EXPECT_EQ(r.exitCode, 1);
    expectOneLine(r, "cut.gif is incomplete", "cut.gif");
    ASSERT_TRUE(readPng(folder.at("cut.gif.png"), cut));
    EXPECT_EQ(cut.pixels[0], 0xFFA0B0C0u);
    EXPECT_EQ(cut.pixels[1], 0xFF102030u);
    cut.releasePixels();

    r = runCommand(tool + " --help 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("usage: picture decode"), std::string::npos) << r.output;
}

TEST(PictureTool, ACursorHoldsThePictureWithItsHotspotAtTheCentre) {
    ScratchFolder folder;
    const std::string png = folder.at("pointer.png");
    const std::vector<uint32_t> words = testPixels(48, 40, true);
    ASSERT_TRUE(writePng(png, 48, 40, words, true));
    const std::string cur = folder.at("pointer.cur");
    const CommandResult r = runCommand(pictureTool() + " encode " + png + " " + cur);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<uint8_t> bytes = readFileBytes(cur);
    compat::CursorImage cursor;
    ASSERT_TRUE(compat::readCursorFile(bytes.data(), bytes.size(), &cursor));
    EXPECT_EQ(cursor.width, 48);
    EXPECT_EQ(cursor.height, 40);
    EXPECT_EQ(cursor.hotspotX, 24);
    EXPECT_EQ(cursor.hotspotY, 20);
    // The pixels come through whole (RGBA bytes of the ARGB words).
    const uint32_t word = words[7 * 48];
    const size_t at = (7 * 48) * 4;
    EXPECT_EQ(cursor.rgba[at + 3], uint8_t(word >> 24));
    EXPECT_EQ(cursor.rgba[at + 0], uint8_t(word >> 16));

    // Larger than a cursor can be: refused in one line.
    const std::string big = folder.at("big.png");
    ASSERT_TRUE(writePng(big, 300, 20, testPixels(300, 20, true), true));
    const CommandResult refused = runCommand(pictureTool() + " encode " + big + " " + folder.at("big.cur"));
    EXPECT_EQ(refused.exitCode, 1);
    expectOneLine(refused, "at most 256 pixels on a side", "big cursor");
}
