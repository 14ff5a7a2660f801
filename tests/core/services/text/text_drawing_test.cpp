// The engine's text drawing: localized texts in fonts made by the font tool, drawn on the
// offscreen driver plain, outlined, centred and under the text scale, checked pixel by pixel
// against the glyphs' own metrics and page pictures; and what each operation asks of a face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/KImage.h"
#include "platform/resources/KResource.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyFont.h"
#include "source/core/engine/VyGame.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "tests/core/engine/game/StandInWindow.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The screen globals the text scale reads, restored after each test.
struct ScreenGlobals {
    float values[8];
    static float* fields[8];
    ScreenGlobals() {
        for (int i = 0; i < 8; i++)
            values[i] = *fields[i];
    }
    ~ScreenGlobals() {
        for (int i = 0; i < 8; i++)
            *fields[i] = values[i];
    }
};
float* ScreenGlobals::fields[8] = {&screenWidth,     &screenHeight,     &screenOffsetX,   &screenOffsetY,
                                   &screenHalfWidth, &screenHalfHeight, &wideScreenWidth, &textScale};

// An RGB picture of what the screen should show, blended from glyph coverage.
struct Expected {
    int width, height;
    std::vector<float> rgb;
    Expected(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3, 0.0f) {}
    void blend(int x, int y, float alpha, const float colour[3]) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        float* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
        for (int c = 0; c < 3; c++)
            p[c] = colour[c] * alpha + p[c] * (1 - alpha);
    }
};

// The engine, its resource manager and string table, and a font list made by the font tool.
class TextDrawingTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        m_previousTable = setStringTable(&table);
        removeResourceArchives();
        createFallbackArchive();
        setStateFolder(folder.path().c_str());
        setTextDefaultEncoding(K_TEXT_ENCODING_UTF8);
        ASSERT_TRUE(create());
        deleteTextFaceBatch();
        // A 256 x 192 screen, its centre where the text scale's centre is.
        screenWidth = wideScreenWidth = kWidth;
        screenHeight = kHeight;
        screenOffsetX = screenOffsetY = 0;
        screenHalfWidth = kWidth / 2.0f;
        screenHalfHeight = kHeight / 2.0f;
        textScale = 1.0f;

        texts = folder.at("texts");
        std::filesystem::create_directories(texts);
        gameConfiguration = std::make_unique<VyConfiguration>(nullptr);
        gameConfiguration->addValue("localization.language.default.path")->setText(texts.c_str());
        gameConfiguration->addValue("textures.atlas_format")->setText("png");
        manager = std::make_unique<VyResourceManager>();
        engine = std::make_unique<VyEngine>();
        engine->gameConfiguration = gameConfiguration.get();
        engine->resourceManager = manager.get();
        engine->window = window;
    }
    void TearDown() override {
        engine.reset();
        manager.reset();
        gameConfiguration.reset();
        page.releasePixels();
        deleteTextFaceBatch();
        removeResourceArchives();
        setStateFolder("");
        setStringTable(m_previousTable);
        GraphicsTest::TearDown();
    }

    // Font files of font id `fileId` from DejaVu Sans at a pixel size, in the engine's names
    // (font_N.ktext, font_N_0.png).
    void makeFont(int fileId, int size) {
        const std::string prefix = texts + "/font_" + std::to_string(fileId) + "_0";
        const std::string command = std::string(VY_TOOLS_BIN_DIR) + "/fontgen/fontgen " +
                                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " + std::to_string(size) + " " +
                                    prefix + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::filesystem::rename(prefix + ".ktext", texts + "/font_" + std::to_string(fileId) + ".ktext");
        ASSERT_FALSE(std::filesystem::exists(prefix + "1.png")) << "one page expected";
    }
    // Builds the table from the list and takes font 1; its face.
    KTrueText* loadFonts(const std::string& list) {
        folder.writeFile("texts/fonts.cfg", list);
        engine->buildFonts();
        engine->retainFont(1, true);
        auto* face = static_cast<KTrueText*>(engine->getTextFace(1));
        EXPECT_NE(face, nullptr);
        if (!face)
            return nullptr;
        std::ifstream in(texts + "/font_1_0.png", std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(page.decode(K_IMAGE_FORMAT_PNG, reinterpret_cast<const uint8_t*>(png.data()), png.size()));
        return face;
    }
    float pageAlpha(int x, int y) const {
        if (x < 0 || y < 0 || x >= int(page.width) || y >= int(page.height))
            return 0;
        return float(page.pixels[std::size_t(y) * page.width + std::size_t(x)] >> 24) / 255.0f;
    }
    // Blends a line of text left-aligned at (x, y) in the colour, glyph by glyph as the face
    // places them.
    void addLine(Expected& expected, KTrueText* face, const char* text, int x, int y, const float colour[3]) {
        float pen = float(x);
        int position = 0;
        for (int code; (code = textDecodeChar(K_TEXT_ENCODING_UTF8, text, &position, true)) != 0;) {
            const KTextGlyph* g = face->getGlyph(face->lookupGlyph(code));
            ASSERT_NE(g, nullptr);
            const int dx = int(g->xOffset + std::floor(pen + 0.5f));
            const int dy = int(g->yOffset) + y;
            for (int py = int(g->y1); py <= int(g->y2); ++py)
                for (int px = int(g->x1); px <= int(g->x2); ++px)
                    expected.blend(dx + px - int(g->x1), dy + py - int(g->y1), pageAlpha(px, py), colour);
            pen += g->advance;
        }
    }
    // Pixels whose channels differ from the expected picture by more than the tolerance.
    int mismatches(const Expected& expected, int tolerance = 4) {
        const auto s = screen();
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* want = &expected.rgb[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
                const std::uint32_t got = at(s, x, y);
                const int shifts[3] = {16, 8, 0};
                bool bad = false;
                for (int c = 0; c < 3; c++)
                    bad |= std::fabs(float(channel(got, shifts[c])) - want[c] * 255.0f) > float(tolerance);
                wrong += bad;
            }
        return wrong;
    }
    // The box of pixels brighter than half on any channel: left, top, right, bottom (inclusive),
    // or all -1 when there are none.
    std::vector<int> inkBox() {
        const auto s = screen();
        std::vector<int> box = {kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t p = at(s, x, y);
                if (std::max({channel(p, 16), channel(p, 8), channel(p, 0)}) <= 128)
                    continue;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        return box[2] < 0 ? std::vector<int>{-1, -1, -1, -1} : box;
    }
    std::vector<int> expectedBox(const Expected& expected) const {
        std::vector<int> box = {kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* p = &expected.rgb[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
                if (std::max({p[0], p[1], p[2]}) * 255.0f <= 128.0f)
                    continue;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        return box;
    }
    std::vector<float> view() {
        D3DMATRIX m{};
        window->getDevice()->GetTransform(D3DTS_VIEW, &m);
        return std::vector<float>(&m.m[0][0], &m.m[0][0] + 16);
    }

    VyStringTable table;
    ScratchFolder folder;
    std::string texts;
    std::unique_ptr<VyConfiguration> gameConfiguration;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyEngine> engine;
    KImage page;
    ScreenGlobals savedGlobals;

private:
    VyStringTable* m_previousTable = nullptr;
};

const float kWhite[3] = {1, 1, 1};
const float kRed[3] = {1, 0, 0};
const float kBlue[3] = {0, 0, 1};

// The two layouts of the localization file, each holding the key "title".
class LocalizedTextDrawingTest : public TextDrawingTest, public ::testing::WithParamInterface<const char*> {};

const char* const kLayouts[] = {
    "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
    " <Row><Cell><Data>;comment</Data></Cell><Cell><Data>not this</Data></Cell></Row>\n"
    " <Row><Cell><Data>title</Data></Cell><Cell><Data>Lantern &#233;!</Data></Cell></Row>\n"
    "</Table></Worksheet></Workbook>\n",
    "<?xml version=\"1.0\"?>\n<LOCALIZATION>\n"
    " <TEXT><TEXT_KEY>other</TEXT_KEY><TEXT_VALUE>not this</TEXT_VALUE></TEXT>\n"
    " <TEXT><TEXT_KEY>title</TEXT_KEY><TEXT_VALUE>Lantern &#233;!</TEXT_VALUE></TEXT>\n"
    "</LOCALIZATION>\n",
};

TEST_P(LocalizedTextDrawingTest, PlainOutlinedCentredAndScaledTextLandsWhereComputed) {
    makeFont(1, 16);
    folder.writeFile("texts/Localization.xml", GetParam());
    engine->loadLocalization();
    KTrueText* face = loadFonts("Sans=16 =1/2");
    ASSERT_NE(face, nullptr);
    ASSERT_GT(face->getGlyphCount(), 90);
    const void* localized = engine->getLocalizedText("title", face->getDefaultEncoding());
    ASSERT_NE(localized, nullptr);
    const char* text = static_cast<const char*>(localized);
    ASSERT_STREQ(text, "Lantern \xC3\xA9!");

    // Plain, at a position that rounds half away from zero.
    {
        engine->drawString(face, text, 19.5f, 30.4f, 1, 1, 1, 1);
        Expected expected(kWidth, kHeight);
        addLine(expected, face, text, 20, 30, kWhite);
        EXPECT_EQ(mismatches(expected), 0);
        EXPECT_GT(expectedBox(expected)[2] - expectedBox(expected)[0], 40);
    }
    // Outlined: four diagonal copies in the outline colour under the text.
    {
        clearScreen();
        engine->drawOutlinedString(face, text, 0, 20, 60, 0, 0, 1, 1, 1, 0, 0, 1);
        Expected expected(kWidth, kHeight);
        for (auto [dx, dy] : {std::pair{-1, -1}, {-1, 1}, {1, -1}, {1, 1}})
            addLine(expected, face, text, 20 + dx, 60 + dy, kBlue);
        addLine(expected, face, text, 20, 60, kRed);
        EXPECT_EQ(mismatches(expected), 0);
    }
    // Centred on x, outline left out.
    {
        clearScreen();
        engine->drawOutlinedString(face, text, 2, 128, 100, 0, 0, 1, 0, 1, 1, 1, 1);
        const int width = int(face->getStringWidth(text, 0, 1, -1));
        Expected expected(kWidth, kHeight);
        addLine(expected, face, text, 128 + (-width) / 2, 100, kWhite);
        EXPECT_EQ(mismatches(expected), 0);
    }
    const std::vector<float> baseView = view();
    // Scale 0.5 with the position centre on the screen centre: the text starts where it is
    // drawn and its glyphs show twice as large.
    auto expectScaledAt = [&](int screenX, int drawnX, int y) {
        Expected unscaled(kWidth, kHeight);
        addLine(unscaled, face, text, drawnX, y, kWhite);
        const std::vector<int> b = expectedBox(unscaled);
        const std::vector<int> got = inkBox();
        const int want[4] = {screenX + 2 * (b[0] - drawnX), y + 2 * (b[1] - y), screenX + 2 * (b[2] - drawnX) + 1,
                             y + 2 * (b[3] - y) + 1};
        ASSERT_LT(want[2], kWidth);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(got[i], want[i], 1) << i;
        EXPECT_TRUE(engine->transformCounts().empty());
        EXPECT_EQ(view(), baseView);
    };
    clearScreen();
    textScale = 0.5f;
    engine->drawString(face, text, 40, 100, 1, 1, 1, 1);
    expectScaledAt(40, 40, 100);
    // Outlined under the scale: the one-pixel offsets are scaled with the glyphs, so the
    // outline reaches two screen pixels beyond the text on every side.
    const std::vector<int> plainBox = inkBox();
    clearScreen();
    engine->drawOutlinedString(face, text, 0, 40, 100, 0, 0, 1, 1, 1, 0, 0, 1);
    const std::vector<int> outlinedBox = inkBox();
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(outlinedBox[i], plainBox[i] + (i < 2 ? -2 : 2), 1) << i;
    EXPECT_TRUE(engine->transformCounts().empty());
    // The position centre half the wide-screen width (160) away from the screen centre (128):
    // x = 40 becomes 100 before the window's scaling about 128, so the text starts at 72.
    clearScreen();
    wideScreenWidth = 320;
    engine->drawString(face, text, 40, 100, 1, 1, 1, 1);
    expectScaledAt(72, 40, 100);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, LocalizedTextDrawingTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return info.index == 0 ? "Spreadsheet" : "TextRecords"; });

TEST_F(TextDrawingTest, TransformGroupsMoveDrawingAndPopOnlyWhatWasPushed) {
    makeFont(1, 16);
    KTrueText* face = loadFonts("Sans=16");
    ASSERT_NE(face, nullptr);
    const std::vector<float> baseView = view();

    engine->popTransforms();  // nothing pushed: nothing popped
    EXPECT_EQ(view(), baseView);

    engine->drawString(face, "Hi", 20, 30, 1, 1, 1, 1);
    const std::vector<int> plain = inkBox();
    clearScreen();
    engine->pushTranslation(40, 10);
    engine->pushScale(2, 2);
    engine->drawString(face, "Hi", 20, 30, 1, 1, 1, 1);
    const std::vector<int> moved = inkBox();
    EXPECT_NEAR(moved[0], 40 + 2 * plain[0], 1);
    EXPECT_NEAR(moved[1], 10 + 2 * plain[1], 1);
    EXPECT_EQ(engine->transformCounts(), (std::vector<int>{1, 1}));

    engine->pushRotation(90);
    engine->popTransforms();
    engine->popTransforms();
    EXPECT_NE(view(), baseView);
    engine->popTransforms();
    EXPECT_EQ(view(), baseView);
    engine->popTransforms();
    EXPECT_EQ(view(), baseView);
    EXPECT_TRUE(engine->transformCounts().empty());
}

// A face that notes the operations the engine asks of it (no drawing).
class NotingFace : public KTrueText {
public:
    std::vector<std::string> calls;
    int blockHeight = 40;

    void note(const std::string& text) { calls.push_back(text); }
    static std::string n(float v) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(v));
        return text;
    }
    void setColorAlt(float r, float g, float b, float a) override {
        note("colour " + n(r) + "," + n(g) + "," + n(b) + "," + n(a));
    }
    void drawStringLeft(const void*, int x, int y, int spacing, int encoding) override {
        note("left " + n(float(x)) + "," + n(float(y)) + " " + n(float(spacing)) + " " + n(float(encoding)));
    }
    void drawStringCentered(const void*, int x1, int x2, int y, int) override {
        note("centred " + n(float(x1)) + "," + n(float(x2)) + "," + n(float(y)));
    }
    void drawMultilineText(const void*, int reveal, float x1, float x2, float y, int alignment, float spacing,
                           float lineHeight, const void* tail) override {
        note("block " + n(float(reveal)) + " " + n(x1) + "," + n(x2) + "," + n(y) + " a" + n(float(alignment)) + " s" +
             n(spacing) + " h" + n(lineHeight) + (tail ? " tail" : ""));
    }
    void drawMultilineTextAlt(const void*, int reveal, float x1, float x2, float y, int alignment, float spacing,
                              float lineHeight, const void* tail) override {
        note("blockAlt " + n(float(reveal)) + " " + n(x1) + "," + n(x2) + "," + n(y) + " a" + n(float(alignment)) +
             " s" + n(spacing) + " h" + n(lineHeight) + (tail ? " tail" : ""));
    }
    int getMultilineHeight(const void*, int reveal, float x1, float x2, float, int alignment, float, float) override {
        note("height " + n(float(reveal)) + " " + n(x1) + "," + n(x2) + " a" + n(float(alignment)));
        return blockHeight;
    }
    void drawStringAlongQuad(const void*, const float c[8], float spacing, int, bool vertical, bool centred,
                             bool wrapped) override {
        std::string text = "quad";
        for (int i = 0; i < 8; i++)
            text += " " + n(c[i]);
        note(text + " s" + n(spacing) + " " + n(vertical) + n(centred) + n(wrapped));
    }
    void drawStringClippedF(const void*, float x1, float y1, float x2, float y2, float ox, float oy, float spacing,
                            int cursor, KTextCursorCallback callback, void* data, int) override {
        note("clipped " + n(x1) + "," + n(y1) + "," + n(x2) + "," + n(y2) + " " + n(ox) + "," + n(oy) + " s" +
             n(spacing) + " c" + n(float(cursor)) + (callback ? " cb" : "") + (data ? " data" : ""));
    }
};

void noCursor(KTextFace*, void*, int, float, float, float, float) {}

TEST_F(TextDrawingTest, EachOperationAsksTheFaceForItsPasses) {
    NotingFace face;
    const int utf8 = K_TEXT_ENCODING_UTF8;
    auto run = [&](auto draw) {
        face.calls.clear();
        draw();
        std::string all;
        for (const std::string& call : face.calls)
            all += call + "; ";
        return all;
    };
    EXPECT_EQ(run([&] { engine->drawString(&face, "x", 10.5f, -2.5f, 1, 0, 0, 0.5f); }),
              "colour 1,0,0,0.5; left 11,-3 0 " + std::to_string(utf8) + "; ");
    EXPECT_EQ(run([&] { engine->drawString(&face, "x", 10, 20, 1, 1, 1, 0); }), "");
    // An alpha that is not a number (a script's 0 / 0) is not above 0 either: nothing is drawn.
    EXPECT_EQ(run([&] { engine->drawString(&face, "x", 10, 20, 1, 1, 1, NAN); }), "");
    EXPECT_EQ(run([&] { engine->drawOutlinedString(&face, "x", 0, 10, 20, 0, 0, 1, NAN, 1, 0, 0, NAN); }), "");
    EXPECT_EQ(run([&] { engine->drawOutlinedString(&face, "x", 0, 10, 20, 0, 0, 1, 1, 1, 0, 0, 1); }),
              "colour 0,0,1,1; left 9,19 0 1; left 9,21 0 1; left 11,19 0 1; left 11,21 0 1; "
              "colour 1,0,0,1; left 10,20 0 1; ");
    // Each pass rounds its own position half away from zero.
    EXPECT_EQ(run([&] { engine->drawOutlinedString(&face, "x", 0, 10.5f, -2.5f, 0, 0, 1, 1, 1, 0, 0, 1); }),
              "colour 0,0,1,1; left 10,-4 0 1; left 10,-2 0 1; left 12,-4 0 1; left 12,-2 0 1; "
              "colour 1,0,0,1; left 11,-3 0 1; ");
    EXPECT_EQ(run([&] { engine->drawOutlinedString(&face, "x", 2, 10, 20, 0, 0, 1, 1, 1, 0, 0, 0); }),
              "colour 0,0,1,1; centred 9,9,19; centred 9,9,21; centred 11,11,19; centred 11,11,21; ");
    EXPECT_EQ(run([&] { engine->drawOutlinedString(&face, "x", 0, 10, 20, 0, 0, 1, 0, 1, 0, 0, 1); }),
              "colour 1,0,0,1; left 10,20 0 1; ");
    EXPECT_EQ(run([&] { engine->drawOutlinedString(&face, "x", 1, 10, 20, 0, 0, 1, 1, 1, 0, 0, 1); }), "");

    // A thickness of 0 or below outlines as 1: nine passes, then the text.
    for (int thickness : {0, -3, 1}) {
        const std::string calls = run([&] {
            engine->drawOutlinedTextBlock(&face, "x", 7, 10, 90, 20, 0, 0, 1, 1, 1, 1, 1, 1, 2, thickness, true, "...");
        });
        EXPECT_EQ(calls,
                  "colour 0,0,1,1; block 7 9,89,19 a1 s2 h-1 tail; block 7 9,89,20 a1 s2 h-1 tail; "
                  "block 7 9,89,21 a1 s2 h-1 tail; block 7 10,90,19 a1 s2 h-1 tail; "
                  "block 7 10,90,20 a1 s2 h-1 tail; block 7 10,90,21 a1 s2 h-1 tail; "
                  "block 7 11,91,19 a1 s2 h-1 tail; block 7 11,91,20 a1 s2 h-1 tail; "
                  "block 7 11,91,21 a1 s2 h-1 tail; colour 1,1,1,1; block 7 10,90,20 a1 s2 h-1 tail; ")
            << thickness;
    }
    run([&] {
        engine->drawOutlinedTextBlock(&face, "x", -1, 10, 90, 20, 0, 0, 0, 1, 1, 1, 1, 1, 0, 2, false, nullptr);
    });
    EXPECT_EQ(face.calls.size(), 1u + 25u + 2u);
    EXPECT_EQ(face.calls[1], "block -1 8,88,18 a0 s0 h-1");
    // A thickness from a scene file is bounded: 8 at most (17 x 17 passes), however large,
    // rather than a frame that never ends.
    for (int thickness : {8, 100, 2147483647}) {
        run([&] {
            engine->drawOutlinedTextBlockCentered(&face, "x", -1, 10, 90, 20, 0, 0, 0, 1, 1, 1, 1, 1, 0, thickness,
                                                  nullptr);
        });
        ASSERT_EQ(face.calls.size(), 1u + 1u + 17u * 17u + 2u) << thickness;
        EXPECT_EQ(face.calls[2], "blockAlt -1 2,82,-8 a2 s0 h-1") << thickness;
    }
    EXPECT_EQ(run([&] {
                  engine->drawOutlinedTextBlock(&face, "x", -1, 10, 90, 20, 0, 0, 0, 0, 1, 1, 1, 1, 0, 2, false,
                                                nullptr);
              }),
              "colour 1,1,1,1; block -1 10,90,20 a0 s0 h-1; ");

    // Centred block: measured over the width, its middle on y.
    EXPECT_EQ(run([&] {
                  engine->drawOutlinedTextBlockCentered(&face, "x", 300, 10, 90.7f, 100, 0, 0, 0, 0, 1, 1, 1, 1, 3, 1,
                                                        nullptr);
              }),
              "height 300 0,80 a2; colour 1,1,1,1; blockAlt 300 10,90.7,80 a2 s3 h-1; ");
    // A box too wide for an int is measured over the widest int, not a wrapped width.
    run([&] {
        engine->drawOutlinedTextBlockCentered(&face, "x", 300, -1e30f, 1e30f, 100, 0, 0, 0, 0, 1, 1, 1, 1, 3, 1,
                                              nullptr);
    });
    ASSERT_FALSE(face.calls.empty());
    EXPECT_EQ(face.calls[0], "height 300 0,2.14748e+09 a2");

    // Under the text scale (position centre = transform centre = (128, 96)): positions move
    // towards the centre, sizes shrink, and the window gets three groups that are popped again.
    textScale = 0.5f;
    const float corners[8] = {0, 0, 256, 0, 256, 192, 0, 192};
    EXPECT_EQ(run([&] { engine->drawStringAlongQuad(&face, "x", corners, 1.5f, true, false, true); }),
              "quad 64 48 192 48 192 144 64 144 s1.5 101; ");
    int data = 0;
    EXPECT_EQ(run([&] { engine->drawStringClipped(&face, "x", 28, 16, 228, 56, 10, 4, 1, 3, noCursor, &data); }),
              "clipped 78,56,178,76 5,2 s1 c3 cb data; ");
    EXPECT_EQ(run([&] { engine->drawString(&face, "x", 27, 17, 1, 1, 1, 1); }),
              "colour 1,1,1,1; left 78,57 0 1; ");  // 77.5 and 56.5 rounded away from zero
    // Blocks: the box's edges and top move as positions. The centred block is measured over the
    // scaled width, and its height (in the face's pixels, which the window shows twice as large)
    // is taken off the scaled centre: (100 - 96) / 2 + 96 - 40 / 2 = 78, so on the screen the
    // block runs from 60 to 140 around 100.
    EXPECT_EQ(run([&] {
                  engine->drawOutlinedTextBlock(&face, "x", 7, 28, 228, 16, 0, 0, 0, 0, 1, 1, 1, 1, 2, 1, false,
                                                nullptr);
              }),
              "colour 1,1,1,1; block 7 78,178,56 a0 s2 h-1; ");
    EXPECT_EQ(run([&] {
                  engine->drawOutlinedTextBlockCentered(&face, "x", 300, 28, 228, 100, 0, 0, 0, 0, 1, 1, 1, 1, 3, 1,
                                                        nullptr);
              }),
              "height 300 0,100 a2; colour 1,1,1,1; blockAlt 300 78,178,78 a2 s3 h-1; ");
    EXPECT_TRUE(engine->transformCounts().empty());
}

// A window that notes the matrices and clip rectangles it is given.
class TransformNotingWindow : public StandInWindow {
public:
    std::string noted;
    static std::string n(float v) { return NotingFace::n(v); }
    void pushTranslation(float x, float y, float) override { noted += "translate " + n(x) + "," + n(y) + "; "; }
    void pushScale(float x, float y, float) override { noted += "scale " + n(x) + "," + n(y) + "; "; }
    void pushRotation(float degrees, float, float, float z) override {
        noted += "rotate " + n(degrees) + " z" + n(z) + "; ";
    }
    void popTransform() override { noted += "pop; "; }
    void setProjectionRect(bool on, float x1, float y1, float x2, float y2) override {
        noted += std::string(on ? "clip " : "unclip ") + n(x1) + "," + n(y1) + "," + n(x2) + "," + n(y2) + "; ";
    }
};

class TextScaleInGameTest : public EngineTest {
protected:
    ScreenGlobals savedGlobals;
};

TEST_F(TextScaleInGameTest, PositionCentreComesFromTheGameDescriptionAndTheClipIsReapplied) {
    writeData("game.xml",
              "<Game><WideScreen>1</WideScreen><WideScreenWidth>1366</WideScreenWidth>"
              "<ScreenWidth>1024</ScreenWidth><ScreenHeight>768</ScreenHeight></Game>");
    VyGame* game = getGame();
    ASSERT_NE(game, nullptr);
    TransformNotingWindow window;
    VyEngine engine;
    engine.window = &window;
    NotingFace face;
    // The transform centre from the screen globals, the position centre from the description
    // (the global wide-screen width no longer agrees with it).
    screenOffsetX = 100;
    screenHalfWidth = 500;
    screenOffsetY = 0;
    screenHalfHeight = 384;
    wideScreenWidth = 0;
    textScale = 0.5f;

    game->clipEnabled = true;
    game->clipX1 = 10;
    game->clipY1 = 20;
    game->clipX2 = 300;
    game->clipY2 = 400;
    engine.drawString(&face, "x", 100, 50, 1, 1, 1, 1);
    EXPECT_EQ(window.noted,
              "translate 600,384; scale 2,2; translate -600,-384; clip 10,20,300,400; "
              "pop; pop; pop; clip 10,20,300,400; ");
    // (100 - 683) / 2 + 683 = 391.5 and (50 - 384) / 2 + 384 = 217.
    ASSERT_EQ(face.calls.size(), 2u);
    EXPECT_EQ(face.calls[1], "left 392,217 0 " + std::to_string(face.getDefaultEncoding()));

    // Without a clip rectangle, and with the scale 1: no clip; no transform at all.
    window.noted.clear();
    game->clipEnabled = false;
    engine.drawString(&face, "x", 100, 50, 1, 1, 1, 1);
    EXPECT_EQ(window.noted, "translate 600,384; scale 2,2; translate -600,-384; pop; pop; pop; ");
    window.noted.clear();
    textScale = 1.0f;
    face.calls.clear();
    engine.drawString(&face, "x", 100.5f, 50, 1, 1, 1, 1);
    EXPECT_EQ(window.noted, "");
    EXPECT_EQ(face.calls[1], "left 101,50 0 " + std::to_string(face.getDefaultEncoding()));

    // Element transform groups reach the window one matrix each.
    engine.pushRotation(30);
    engine.pushTranslation(5, 6);
    engine.pushScale(2, 3);
    engine.popTransforms();
    engine.popTransforms();
    engine.popTransforms();
    engine.popTransforms();
    EXPECT_EQ(window.noted, "rotate 30 z1; translate 5,6; scale 2,3; pop; pop; pop; ");
}

}  // namespace
