// scripts/build-demo builds only what changed: a second build renders and synthesises nothing, a
// changed SVG is rendered again (and a changed sound recipe synthesised again), judged by content
// and never by date, as is every picture when the renderer's settings change, and what no source
// makes any more leaves the pack; fonts are rendered into the pack, the extras (wallpapers at each
// size, the music) beside it; screenshot recipes are drawn from the scene art they name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/image/KImage.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string BUILD_DIR = fs::path(VY_TOOLS_BIN_DIR).parent_path().string();
const std::string PACK_TOOL = std::string(VY_TOOLS_BIN_DIR) + "/pack/pack";

std::string svg(int width, int height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\"><rect width=\"100%\" height=\"100%\" fill=\"#c03020\"/></svg>\n";
}

// Width and height of a PNG file, or 0 x 0 when it is none.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto big = [&](size_t at) {
        unsigned v = 0;
        for (size_t i = 0; i < 4; i++)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {big(16), big(20)};
}

// Why the rsvg-convert found is not the real one, or empty when it is: it must name itself
// and render a small SVG to a PNG of its size.
std::string whyNotRealRsvgConvert(const ScratchFolder& scratch) {
    const CommandResult version = runCommand("rsvg-convert --version");
    if (version.exitCode != 0 || version.output.rfind("rsvg-convert version ", 0) != 0)
        return "rsvg-convert is missing or not librsvg's (it says \"" + version.output.substr(0, 80) + "\")";
    scratch.writeFile("probe.svg", svg(5, 3));
    runCommand("rsvg-convert --format=png -o " + shellQuoted(scratch.at("probe.png")) + " " +
               shellQuoted(scratch.at("probe.svg")));
    if (pngSize(fixtures::readFile(scratch.at("probe.png"))) != std::make_pair(5u, 3u))
        return "rsvg-convert did not render a 5 x 3 SVG to a 5 x 3 PNG";
    return "";
}

// A copy of the script in a small tree of its own, with a demo of two pictures and a file.
class BuildDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = whyNotRealRsvgConvert(scratch);
        if (!why.empty())
            GTEST_SKIP() << why << " (apt-get install librsvg2-bin): the demo build is not run";
        scratch.makeFolder("tree");
        scratch.makeFolder("tree/scripts");
        fs::copy_file(std::string(VY_SOURCE_DIR) + "/scripts/build-demo", scratch.at("tree/scripts/build-demo"));
        fs::create_directories(scratch.at("tree/demo/data/sub"));
        scratch.writeFile("tree/demo/game.xml", "<Game/>\n");
        scratch.writeFile("tree/demo/data/a.svg", svg(4, 2));
        scratch.writeFile("tree/demo/data/sub/b.svg", svg(2, 2));
        scratch.writeFile("tree/demo/data/c.cfg", "c=1\n");
        scratch.writeFile("tree/demo/data/d.sound", "rate 8000\nseconds 0.2\ntone 440 0.5 0 0.2\n");
        scratch.writeFile("tree/demo/data/e.clip", "; a clip\n25 2\nf1.frame.svg\nf2.frame.svg\n");
        scratch.writeFile("tree/demo/data/f1.frame.svg", svg(16, 8));
        scratch.writeFile("tree/demo/data/f2.frame.svg", svg(16, 8));
    }

    CommandResult build() {
        return runCommand("VY_PACK_PASSWORD= bash " + shellQuoted(scratch.at("tree/scripts/build-demo")) + " " +
                          shellQuoted(BUILD_DIR) + " " + shellQuoted(scratch.at("out")));
    }
    std::string totals(int rendered, int copied, int removed, int synthesised = 0, int encoded = 0) const {
        return "build-demo: " + scratch.at("out") + " (" + std::to_string(rendered) + " rendered, " +
               std::to_string(synthesised) + " synthesised, " + std::to_string(encoded) + " encoded, " +
               std::to_string(copied) + " copied, " + std::to_string(removed) + " removed)\n";
    }
    // The pack's entries, "size name" a line.
    std::string listed() { return runCommand(shellQuoted(PACK_TOOL) + " list " + shellQuoted(packPath())).output; }
    std::string packPath() const { return scratch.at("out/data.pak"); }
    std::string packedFile(const std::string& name) {
        const std::string folder = scratch.at("extracted" + std::to_string(extractions++));
        runCommand(shellQuoted(PACK_TOOL) + " extract " + shellQuoted(packPath()) + " " + shellQuoted(folder));
        return fixtures::readFile(folder + "/" + name);
    }

    ScratchFolder scratch;
    int extractions = 0;
};

}  // namespace

TEST_F(BuildDemoTest, OnlyWhatChangedIsBuiltAgain) {
    CommandResult r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "build-demo: rendered data/a.png\nbuild-demo: synthesised data/d.ogg\nbuild-demo: encoded data/e.ogv\n"
              "build-demo: rendered data/sub/b.png\n" +
                  totals(2, 1, 0, 1, 1));
    for (const char* entry :
         {" data/a.png\n", "\n4 data/c.cfg\n", " data/d.ogg\n", " data/e.ogv\n", " data/sub/b.png\n"})
        EXPECT_NE(listed().find(entry), std::string::npos) << entry << listed();
    // The frames go into the clip only.
    EXPECT_EQ(listed().find("frame"), std::string::npos) << listed();
    EXPECT_EQ(packedFile("data/d.ogg").compare(0, 4, "OggS"), 0);
    EXPECT_EQ(packedFile("data/e.ogv").compare(0, 4, "OggS"), 0);
    EXPECT_EQ(fixtures::readFile(scratch.at("out/game.xml")), "<Game/>\n");

    r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, totals(0, 0, 0));

    // A changed SVG, a changed file and a changed recipe.
    scratch.writeFile("tree/demo/data/a.svg", svg(6, 3));
    scratch.writeFile("tree/demo/data/c.cfg", "c=2\n");
    scratch.writeFile("tree/demo/data/d.sound", "rate 8000\nseconds 0.3\ntone 220 0.5 0 0.3\n");
    r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "build-demo: rendered data/a.png\nbuild-demo: synthesised data/d.ogg\n" + totals(1, 1, 0, 1));
    EXPECT_EQ(pngSize(packedFile("data/a.png")), std::make_pair(6u, 3u));
    EXPECT_EQ(packedFile("data/c.cfg"), "c=2\n");

    // Sources gone: their outputs, and the folder they leave empty, go too.
    fs::remove_all(scratch.at("tree/demo/data/sub"));
    r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "build-demo: removed data/sub/b.png\n" + totals(0, 0, 1));
    EXPECT_EQ(listed().find("data/sub"), std::string::npos) << listed();
}

TEST_F(BuildDemoTest, ChangedRendererSettingsRenderEveryPictureAgain) {
    ASSERT_EQ(build().exitCode, 0);
    // The script as a developer would change it: another option for the renderer.
    const std::string script = scratch.at("tree/scripts/build-demo");
    std::string text = fixtures::readFile(script);
    const std::string options = "render_options=(--format=png)";
    ASSERT_NE(text.find(options), std::string::npos);
    text.replace(text.find(options), options.size(), "render_options=(--format=png --keep-aspect-ratio)");
    fixtures::writeFile(script, text);
    CommandResult r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // A clip's frames are rendered too: the clip is made again.
    EXPECT_EQ(r.output,
              "build-demo: rendered data/a.png\nbuild-demo: encoded data/e.ogv\nbuild-demo: rendered data/sub/b.png\n" +
                  totals(2, 0, 0, 0, 1));
    r = build();
    EXPECT_EQ(r.output, totals(0, 0, 0));
}

// A source put back from an older copy is older than what was made from it, yet differs: what
// it makes is made again all the same, and a source touched without a change makes nothing.
TEST_F(BuildDemoTest, ASourceReplacedByAnOlderFileIsMadeAgain) {
    ASSERT_EQ(build().exitCode, 0);
    const auto longAgo = fs::last_write_time(scratch.at("tree/demo/game.xml")) - std::chrono::hours(24 * 365);
    scratch.writeFile("tree/demo/data/a.svg", svg(8, 4));
    scratch.writeFile("tree/demo/data/d.sound", "rate 8000\nseconds 0.3\ntone 220 0.5 0 0.3\n");
    scratch.writeFile("tree/demo/data/f2.frame.svg", svg(16, 8) + "<!-- another frame -->\n");
    for (const char* source : {"data/a.svg", "data/d.sound", "data/f2.frame.svg"})
        fs::last_write_time(scratch.at(std::string("tree/demo/") + source), longAgo);
    CommandResult r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "build-demo: rendered data/a.png\nbuild-demo: synthesised data/d.ogg\nbuild-demo: encoded data/e.ogv\n" +
                  totals(1, 0, 0, 1, 1));
    EXPECT_EQ(pngSize(packedFile("data/a.png")), std::make_pair(8u, 4u));

    // Newer dates alone change nothing.
    fs::last_write_time(scratch.at("tree/demo/data/sub/b.svg"), fs::file_time_type::clock::now());
    fs::last_write_time(scratch.at("tree/demo/data/a.svg"), fs::file_time_type::clock::now());
    r = build();
    EXPECT_EQ(r.output, totals(0, 0, 0)) << r.output;

    // A picture gone from the stage is made again.
    fs::remove(scratch.at("out/.build-demo/stage/data/sub/b.png"));
    r = build();
    EXPECT_EQ(r.output, "build-demo: rendered data/sub/b.png\n" + totals(1, 0, 0)) << r.output;
}

// A screenshot recipe draws the objects it names with their scene's pictures, sizes and places,
// and pictures where it puts them, the first at the back; it is drawn again when any art it draws
// from changes, stays out of the pack itself, and stops the build when it names what is not there.
TEST_F(BuildDemoTest, AScreenshotRecipeIsDrawnFromTheScenesArt) {
    fs::create_directories(scratch.at("tree/demo/data/place"));
    fs::create_directories(scratch.at("tree/demo/data/shots"));
    auto filled = [](int width, int height, const char* colour) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
               std::to_string(height) + "\"><rect width=\"100%\" height=\"100%\" fill=\"" + colour + "\"/></svg>\n";
    };
    // A wall of 8 x 4 and a dot of 2 x 2 on its right (its place given as a key with a time).
    const std::string scene =
        "; a place\nO wall\nI wall.png\nW 8\nH 4\nX 1\nK 4\nY 1\nK 2\n"
        "O dot:kind\nI dot.png\nW 2\nH 2\nX 1\nK 0 6\nY 1\nK 1\n";
    scratch.writeFile("tree/demo/data/place/place.scene", scene);
    scratch.writeFile("tree/demo/data/place/wall.svg", filled(8, 4, "#2040c0"));
    scratch.writeFile("tree/demo/data/place/dot.svg", filled(2, 2, "#c03020"));
    scratch.writeFile("tree/demo/data/place/leaf.svg", filled(2, 2, "#20a040"));
    scratch.writeFile("tree/demo/data/shots/view.shot",
                      "; the place at twice its size\nsize 16 8\nview 0 0 8 4\nscene place/place.scene\nobject wall\n"
                      "object dot\npicture place/leaf.svg 1 3 2 2\n");
    CommandResult r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("build-demo: rendered data/shots/view.png\n"), std::string::npos) << r.output;
    EXPECT_NE(listed().find(" data/shots/view.png\n"), std::string::npos) << listed();
    EXPECT_EQ(listed().find(".shot"), std::string::npos) << listed();

    // Each picture where the recipe puts it, as the picture alone renders.
    auto decoded = [&](const std::string& name, KImage& image) {
        const std::string png = packedFile(name);
        return image.decode(K_IMAGE_FORMAT_PNG, reinterpret_cast<const uint8_t*>(png.data()), png.size());
    };
    auto expectDrawn = [&](const char* what) {
        SCOPED_TRACE(what);
        KImage view, wall, dot, leaf;
        ASSERT_TRUE(decoded("data/shots/view.png", view) && decoded("data/place/wall.png", wall) &&
                    decoded("data/place/dot.png", dot) && decoded("data/place/leaf.png", leaf));
        ASSERT_EQ(view.width, 16u);
        ASSERT_EQ(view.height, 8u);
        auto at = [&](int x, int y) { return view.pixels[size_t(y) * view.width + size_t(x)]; };
        EXPECT_EQ(at(6, 2), wall.pixels[0]);
        EXPECT_EQ(at(12, 2), dot.pixels[0]);
        EXPECT_EQ(at(2, 6), leaf.pixels[0]);
        for (KImage* image : {&view, &wall, &dot, &leaf})
            image->releasePixels();
    };
    expectDrawn("first build");

    r = build();
    EXPECT_EQ(r.output, totals(0, 0, 0));
    // Its art changed, the picture is drawn again: a picture of the scene, then the scene file.
    scratch.writeFile("tree/demo/data/place/dot.svg", filled(2, 2, "#e0c040"));
    r = build();
    EXPECT_EQ(r.output,
              "build-demo: rendered data/place/dot.png\nbuild-demo: rendered data/shots/view.png\n" + totals(2, 0, 0));
    expectDrawn("the dot another colour");
    scratch.writeFile("tree/demo/data/place/place.scene", scene + "; the same place\n");
    r = build();
    EXPECT_EQ(r.output, "build-demo: rendered data/shots/view.png\n" + totals(1, 1, 0));

    // An object the scene does not hold.
    scratch.writeFile("tree/demo/data/shots/bad.shot", "size 8 4\nscene place/place.scene\nobject door\n");
    r = build();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(
        r.output,
        "build-demo: demo/data/shots/bad.shot: no object door with a picture and a place in data/place/place.scene\n");
}

TEST_F(BuildDemoTest, TwoSourcesOfOneOutputAreRefused) {
    scratch.writeFile("tree/demo/data/a.png", "not the render");
    const CommandResult r = build();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "build-demo: demo/data/a.png and demo/data/a.svg would both make data/a.png\n");
}

TEST_F(BuildDemoTest, FontsGoIntoThePackAndTheExtrasLieBesideIt) {
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "DejaVu Sans is missing (apt-get install fonts-dejavu-core): no font to render";
    fs::create_directories(scratch.at("tree/demo/data/texts"));
    scratch.writeFile("tree/demo/data/texts/font_1.font", "; the buttons' font\nDejaVuSans.ttf 20\n");
    fs::create_directories(scratch.at("tree/demo/data/music"));
    scratch.writeFile("tree/demo/data/music/theme.sound", "rate 8000\nseconds 0.2\ntone 330 0.5 0 0.2\n");
    fs::create_directories(scratch.at("tree/demo/extras/wallpapers"));
    // 5:3 art: cut at the sides for 4:3, above and below for 16:9.
    scratch.writeFile("tree/demo/extras/wallpapers/lk_wallpaper01.svg", svg(1280, 768));
    CommandResult r = build();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("build-demo: rendered data/texts/font_1.ktext\n"), std::string::npos) << r.output;
    // The font's description and its one page are packed; the recipe and the extras are not.
    EXPECT_EQ(packedFile("data/texts/font_1.ktext").compare(0, 7, "%ktext "), 0);
    EXPECT_NE(listed().find(" data/texts/font_1_0.png\n"), std::string::npos) << listed();
    EXPECT_EQ(listed().find(".font"), std::string::npos) << listed();
    EXPECT_EQ(listed().find("extras"), std::string::npos) << listed();
    EXPECT_EQ(listed().find("wallpaper"), std::string::npos) << listed();

    // Each wallpaper size, as a JPEG of that size, loose under CE; the music as the soundtrack.
    const struct {
        const char* name;
        unsigned width, height;
    } sizes[] = {{"1024x768", 1024, 768}, {"1280x800", 1280, 800}, {"1920x1080", 1920, 1080}};
    for (const auto& size : sizes) {
        const std::string jpeg = scratch.at(std::string("out/CE/wallpapers/lk_wallpaper01_") + size.name + ".jpg");
        const std::string png = scratch.at(std::string("decoded_") + size.name + ".png");
        ASSERT_EQ(fixtures::readFile(jpeg).compare(0, 3, "\xff\xd8\xff"), 0) << size.name;
        ASSERT_EQ(runCommand(shellQuoted(BUILD_DIR + "/tools/picture/picture") + " decode " + shellQuoted(jpeg) + " " +
                             shellQuoted(png))
                      .exitCode,
                  0);
        EXPECT_EQ(pngSize(fixtures::readFile(png)), std::make_pair(size.width, size.height)) << size.name;
    }
    EXPECT_EQ(fixtures::readFile(scratch.at("out/CE/soundtrack/theme.ogg")), packedFile("data/music/theme.ogg"));

    // Nothing again when nothing changed; a wallpaper gone takes its sizes along.
    r = build();
    EXPECT_EQ(r.output, totals(0, 0, 0)) << r.output;
    fs::remove(scratch.at("tree/demo/extras/wallpapers/lk_wallpaper01.svg"));
    r = build();
    EXPECT_EQ(r.output,
              "build-demo: removed CE/wallpapers/lk_wallpaper01_1024x768.jpg\n"
              "build-demo: removed CE/wallpapers/lk_wallpaper01_1280x800.jpg\n"
              "build-demo: removed CE/wallpapers/lk_wallpaper01_1920x1080.jpg\n" +
                  totals(0, 0, 3));
}
