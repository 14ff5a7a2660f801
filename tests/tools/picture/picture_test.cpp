// The picture tool: usage, errors, and every format it writes read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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

}  // namespace

TEST(PictureTool, UsageAndErrors) {
    ScratchFolder folder;
    const std::string& tool = pictureTool();

    for (const std::string args : {"", "decode only-one.png", "resize a.png b.png", "decode a.webp b.png",
                                   "decode a.bmp b.jpg", "encode a.bmp b.tga", "encode a.png b.gif",
                                   "encode a.png b.dds", "encode a.png b.bid"}) {
        const CommandResult r = runCommand(tool + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.output.find("usage: picture decode INPUT OUTPUT.png"), std::string::npos) << args << r.output;
    }

    const CommandResult missing = runCommand(tool + " decode " + shellQuoted(folder.at("none.tga")) + " " +
                                             shellQuoted(folder.at("out.png")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("cannot read"), std::string::npos) << missing.output;

    writeFileBytes(folder.at("bad.gif"), {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B});
    const CommandResult bad = runCommand(tool + " decode " + shellQuoted(folder.at("bad.gif")) + " " +
                                         shellQuoted(folder.at("out.png")));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("GIF: no image in the file"), std::string::npos) << bad.output;
    EXPECT_NE(bad.output.find("cannot decode"), std::string::npos) << bad.output;
    EXPECT_FALSE(std::ifstream(folder.at("out.png")).good());
}

TEST(PictureTool, EveryWrittenFormatReadsBack) {
    ScratchFolder folder;
    for (bool alpha : {false, true}) {
        const std::vector<uint32_t> words = testPixels(37, 21, alpha);
        const std::string source = folder.at(alpha ? "alpha.png" : "opaque.png");
        ASSERT_TRUE(writePng(source, 37, 21, words, alpha));
        for (const char* extension : {"bmp", "tga", "png", "pvr", "jpg"}) {
            const std::string encoded = folder.at(std::string("picture.") + extension);
            const std::string decoded = folder.at("back.png");
            const CommandResult e = runCommand(pictureTool() + " encode " + shellQuoted(source) + " " + shellQuoted(encoded));
            ASSERT_EQ(e.exitCode, 0) << extension << e.output;
            const CommandResult d = runCommand(pictureTool() + " decode " + shellQuoted(encoded) + " " + shellQuoted(decoded));
            ASSERT_EQ(d.exitCode, 0) << extension << d.output;

            KImage back;
            ASSERT_TRUE(readPng(decoded, back)) << extension;
            std::unique_ptr<uint32_t[]> owner(back.pixels);
            ASSERT_EQ(back.width, 37u);
            ASSERT_EQ(back.height, 21u);
            const bool keepsAlpha = alpha || std::string(extension) == "pvr";
            EXPECT_EQ(back.hasAlpha, keepsAlpha && std::string(extension) != "jpg") << extension;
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
}
