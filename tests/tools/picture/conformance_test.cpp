// The picture tool against ImageMagick: pictures ImageMagick makes in many variants, and the
// public conformance pictures Debian ships (PngSuite and the image test pictures of the Go
// sources), decoded by the tool and compared pixel for pixel with ImageMagick's reading.
// Skipped unless the `convert` found is ImageMagick's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "platform/image/KImage.h"
#include "tests/support/OutsideTool.h"
#include "tool_support.h"

namespace fs = std::filesystem;

namespace {

enum class Expect {
    Same,     // the tool's pixels equal ImageMagick's
    Same555,  // 5-bit channels: the engine shifts them up by 3, ImageMagick replicates bits
    Same565,
    Refused,     // the tool refuses the picture with a message
    DecodesOnly  // damaged picture the engine reads by its own rule; no comparison
};

// ImageMagick's pixels as 8-bit RGBA (its 16-bit samples rounded), without colour management.
bool magickPixels(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) {
    const std::string frame = shellQuoted(path + "[0]");
    // TGA rows follow the file's origin bit; ImageMagick records it as the orientation.
    const std::string orient = path.size() > 4 && path.substr(path.size() - 4) == ".tga" ? " -auto-orient" : "";
    std::istringstream size(runCommand("convert " + frame + orient + " -format '%w %h' info:").output);
    if (!(size >> *width >> *height))
        return false;
    const std::vector<uint8_t> raw =
        commandBytes("convert " + frame + orient + " -set colorspace sRGB -depth 16 -endian MSB rgba:-");
    if (raw.size() != size_t(*width) * *height * 8)
        return false;
    rgba->resize(raw.size() / 2);
    for (size_t i = 0; i < rgba->size(); i++) {
        const uint32_t v = uint32_t(raw[i * 2]) << 8 | raw[i * 2 + 1];
        (*rgba)[i] = uint8_t((v * 255 + 32767) / 65535);
    }
    return true;
}

// Decodes `source` with the tool and checks the expectation; returns a failure text or "".
std::string checkPicture(const ScratchFolder& folder, const std::string& source, const std::string& name,
                         Expect expect) {
    // The engine knows JPEG only by ".jpg".
    std::string input = source;
    if (source.size() > 5 && source.substr(source.size() - 5) == ".jpeg") {
        input = folder.at(name + ".jpg");
        fs::copy_file(source, input, fs::copy_options::overwrite_existing);
    }
    const std::string output = folder.at(name + ".out.png");
    const CommandResult r = runCommand(pictureTool() + " decode " + shellQuoted(input) + " " + shellQuoted(output));
    if (expect == Expect::Refused) {
        if (r.exitCode != 1 || r.output.find("cannot decode") == std::string::npos)
            return "expected a clean refusal, got exit " + std::to_string(r.exitCode) + ": " + r.output;
        return "";
    }
    if (r.exitCode != 0)
        return "tool failed (exit " + std::to_string(r.exitCode) + "): " + r.output;
    if (expect == Expect::DecodesOnly)
        return "";

    KImage ours;
    const std::vector<uint8_t> png = readFileBytes(output);
    if (!ours.decode(K_IMAGE_FORMAT_PNG, png.data(), png.size()))
        return "tool output does not read back";
    std::unique_ptr<uint32_t[]> owner(ours.pixels);

    uint32_t width = 0, height = 0;
    std::vector<uint8_t> theirs;
    if (!magickPixels(source, &width, &height, &theirs))
        return "ImageMagick cannot read it";
    if (width != ours.width || height != ours.height)
        return "size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) + ", ImageMagick " +
               std::to_string(width) + "x" + std::to_string(height);

    const uint8_t masks[3] = {uint8_t(expect == Expect::Same ? 0xFF : 0xF8),
                              uint8_t(expect == Expect::Same      ? 0xFF
                                      : expect == Expect::Same565 ? 0xFC
                                                                  : 0xF8),
                              uint8_t(expect == Expect::Same ? 0xFF : 0xF8)};
    size_t differing = 0;
    std::string first;
    for (size_t i = 0; i < size_t(width) * height; i++) {
        const uint32_t p = ours.pixels[i];
        const uint8_t mine[4] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
        const uint8_t* other = &theirs[i * 4];
        bool same = true;
        for (int c = 0; c < 3; c++)
            same = same && mine[c] == (other[c] & masks[c]);
        if (ours.hasAlpha)
            same = same && mine[3] == other[3];
        if (!same && differing++ == 0) {
            std::ostringstream text;
            text << "first at (" << i % width << "," << i / width << "): ours " << int(mine[0]) << "," << int(mine[1])
                 << "," << int(mine[2]) << "," << int(mine[3]) << " ImageMagick " << int(other[0]) << ","
                 << int(other[1]) << "," << int(other[2]) << "," << int(other[3]);
            first = text.str();
        }
    }
    if (differing)
        return std::to_string(differing) + " pixels differ; " + first;
    return "";
}

}  // namespace

TEST(PictureConformance, VariantsMadeByImageMagick) {
    VY_SKIP_WITHOUT_OUTSIDE_TOOL(imageMagickConvert());
    ScratchFolder folder;
    // ImageMagick's built-in 70 x 46 picture, a version with graded alpha, and a 72-wide one
    // (ImageMagick pads RLE rows of other widths with pixels past the row's end).
    const std::string rose = "rose:";
    const std::string alpha = shellQuoted(folder.at("alpha.png"));
    const std::string rose72 = shellQuoted(folder.at("rose72.png"));
    ASSERT_EQ(runCommand("convert rose: -alpha set -channel A -fx 'i/w' +channel " + alpha).exitCode, 0);
    ASSERT_EQ(runCommand("convert rose: -resize '72x46!' " + rose72).exitCode, 0);

    const struct {
        const char* name;
        std::string arguments;  // convert ARGUMENTS OUTPUT
        Expect expect;
    } variants[] = {
        {"b24.bmp", rose + " BMP3:", Expect::Same},
        {"b8rle.bmp", rose72 + " -colors 200 -type Palette BMP3:", Expect::Same},
        {"b8.bmp", rose + " -colors 200 -type Palette -compress None BMP3:", Expect::Same},
        {"b4.bmp", rose + " -colors 16 -type Palette BMP3:", Expect::Same},
        {"b1.bmp", rose + " -monochrome BMP3:", Expect::Same},
        {"b565.bmp", rose + " -define bmp:subtype=RGB565 BMP:", Expect::Same565},
        {"b555.bmp", rose + " -define bmp:subtype=RGB555 BMP:", Expect::Same555},
        {"b32.bmp", alpha + " BMP:", Expect::Same},
        {"bcore8.bmp", rose + " -colors 200 -type Palette BMP2:", Expect::Same},
        {"bcore24.bmp", rose + " BMP2:", Expect::Same},
        {"t24.tga", rose + " ", Expect::Same},
        {"t24rle.tga", rose + " -compress RLE ", Expect::Same},
        {"t32.tga", alpha + " ", Expect::Same},
        {"t32rle.tga", alpha + " -compress RLE ", Expect::Same},
        {"t8map.tga", rose + " -colors 200 -type Palette ", Expect::Same},
        {"t8maprle.tga", rose + " -colors 200 -type Palette -compress RLE ", Expect::Same},
        {"ttop.tga", rose + " -orient TopLeft ", Expect::Same},
        {"g256.gif", rose + " -colors 256 ", Expect::Same},
        {"g16.gif", rose + " -colors 16 ", Expect::Same},
        {"g2.gif", rose + " -colors 2 ", Expect::Same},
        {"ginterlaced.gif", rose + " -interlace GIF ", Expect::Same},
        {"gtransparent.gif", rose + " -transparent white ", Expect::Same},
        {"gplasma.gif", "-size 300x200 -seed 1 plasma:fractal ", Expect::Same},
        {"j.jpg", rose + " ", Expect::Same},
        {"jprogressive.jpg", rose + " -interlace JPEG ", Expect::Same},
        {"jgrey.jpg", rose + " -colorspace Gray ", Expect::Same},
        {"j444.jpg", rose + " -sampling-factor 1x1 ", Expect::Same},
        {"j420q20.jpg", rose + " -sampling-factor 2x2 -quality 20 ", Expect::Same},
        {"jplasma.jpg", "-size 640x480 -seed 3 plasma:fractal -quality 85 ", Expect::Same},
        {"jcmyk.jpg", rose + " -colorspace CMYK ", Expect::Refused},
        {"p8.png", rose + " -colors 100 PNG8:", Expect::Same},
        {"p24.png", rose + " PNG24:", Expect::Same},
        {"p32.png", alpha + " PNG32:", Expect::Same},
        {"p48.png", rose + " PNG48:", Expect::Same},
        {"p64.png", alpha + " PNG64:", Expect::Same},
        {"pinterlaced.png", rose + " -interlace PNG ", Expect::Same},
        {"pgrey.png", rose + " -type Grayscale ", Expect::Same},
        {"pmono.png", rose + " -monochrome ", Expect::Same},
        {"ppalette8.png", rose + " -colors 8 ", Expect::Same},
        {"pgreyalpha.png", alpha + " -colorspace Gray -type GrayscaleAlpha ", Expect::Refused},
    };
    int checked = 0;
    for (const auto& v : variants) {
        const std::string path = folder.at(v.name);
        const CommandResult made = runCommand("convert " + v.arguments + shellQuoted(path));
        ASSERT_EQ(made.exitCode, 0) << v.name << ": " << made.output;
        EXPECT_EQ(checkPicture(folder, path, v.name, v.expect), "") << v.name;
        checked++;

        // The same file cut short: read to its end or refused cleanly, never a crash.
        const std::vector<uint8_t> whole = readFileBytes(path);
        for (size_t cut : {size_t(20), whole.size() / 2}) {
            const std::string name = "cut_" + std::to_string(cut) + "_" + v.name;
            writeFileBytes(folder.at(name), std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
            const CommandResult r = runCommand(pictureTool() + " decode " + shellQuoted(folder.at(name)) + " " +
                                               shellQuoted(folder.at(name + ".png")));
            // A cut JPEG is completed by the library; RLE BMP data is read up to its end.
            const bool completes =
                std::string(v.name).find(".jpg") != std::string::npos || v.name == std::string("b8rle.bmp");
            EXPECT_TRUE(r.exitCode == 1 || (completes && r.exitCode == 0))
                << name << ": exit " << r.exitCode << r.output;
        }
    }
    EXPECT_EQ(checked, int(std::size(variants)));
}

TEST(PictureConformance, PublicSuitesShippedByDebian) {
    VY_SKIP_WITHOUT_OUTSIDE_TOOL(imageMagickConvert());
    // PngSuite and the Go image test pictures, from golang-1.19-src (or another Go release) and
    // golang-golang-x-image-dev.
    std::vector<std::string> folders;
    if (fs::exists("/usr/share")) {
        for (const auto& entry : fs::directory_iterator("/usr/share")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("go-", 0) == 0) {
                folders.push_back(entry.path().string() + "/src/image/png/testdata/pngsuite");
                folders.push_back(entry.path().string() + "/src/image/png/testdata");
                folders.push_back(entry.path().string() + "/src/image/testdata");
            }
        }
    }
    folders.push_back("/usr/share/gocode/src/golang.org/x/image/testdata");

    // Pictures the engine's rules refuse or read differently on purpose.
    const std::map<std::string, Expect> special = {
        {"basn4a08.png", Expect::Refused},         // grey with alpha
        {"basn4a16.png", Expect::Refused},         // grey with alpha
        {"video-001.cmyk.jpeg", Expect::Refused},  // four colour components
        {"invalid-crc32.png", Expect::Refused},
        // Whole image data but no proper end: the engine stops reading after the last row.
        {"invalid-trunc.png", Expect::DecodesOnly},
        {"invalid-noend.png", Expect::DecodesOnly},
        {"invalid-zlib.png", Expect::Refused},
        {"invalid-palette.png", Expect::DecodesOnly},  // index past the palette: libpng gives black
    };

    ScratchFolder folder;
    int checked = 0;
    for (const std::string& dir : folders) {
        if (!fs::is_directory(dir))
            continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string name = file.filename().string();
            const std::string ext = file.extension().string();
            if (ext != ".png" && ext != ".gif" && ext != ".bmp" && ext != ".jpeg" && ext != ".jpg")
                continue;
            const auto found = special.find(name);
            const Expect expect = found == special.end() ? Expect::Same : found->second;
            EXPECT_EQ(checkPicture(folder, file.string(), name, expect), "") << file;
            checked++;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "no conformance pictures installed (apt-get install golang-1.19-src "
                        "golang-golang-x-image-dev): only the generated variants were compared";
    std::printf("compared %d conformance pictures\n", checked);
}
