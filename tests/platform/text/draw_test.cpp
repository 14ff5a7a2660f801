// Drawing text: what the faces send to the text batch (a recording batch in its place), and
// fonts made by the font tool drawn on the offscreen driver, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/KBatch.h"
#include "platform/image/KImage.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tests/platform/text/text_test_helpers.h"
#include "tests/support/PackFixtures.h"

namespace {

// Takes the text batch's place and notes every call.
class RecordingBatch : public KBatch {
public:
    struct Event {
        char kind;  // 'b' begin, 'e' end, 'r' glyph rectangle, 'q' glyph quad
        KGraphic* page = nullptr;
        float v[16] = {};
        float alpha = 0;
    };

    RecordingBatch() : KBatch(&list()) {}

    std::vector<Event> events;

    // The glyph blits only.
    std::vector<Event> blits(char kind = 'r') const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    std::string sequence() const {
        std::string s;
        for (const Event& e : events)
            s += e.kind;
        return s;
    }

    bool allocate(int) override { return true; }
    bool allocateBuffer(int, int) override { return true; }
    void freeBuffer() override {}
    void beginBatch(KGraphic* picture) override { events.push_back({'b', picture}); }
    void endBatch() override { events.push_back({'e'}); }
    void addTriangle(float, float, float, float, float, float, float, float, float, float) override {}
    void addRect(float, float, float, float, float, float, float, float) override {}
    void blitRect(float, float, float, float, float, float, bool, bool) override {}
    void blitRectFx(float, float, float, float, float, float, float, float, float, bool, bool, float, float) override {}
    void blitAlphaRect(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float zoom, float alpha, float,
                       float) override {
        Event e{'r'};
        float values[] = {sx1, sy1, sx2, sy2, dx, dy, zoom};
        std::copy(std::begin(values), std::end(values), e.v);
        e.alpha = alpha;
        events.push_back(e);
    }
    void blitRectToQuad(const float*, const float*, const float*) override {}
    void blitArbitraryQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                           float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4,
                           float dy4) override {
        Event e{'q'};
        float values[] = {sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4, dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4};
        std::copy(std::begin(values), std::end(values), e.v);
        events.push_back(e);
    }
    void addTexturedTriangle(const float*, const float*) override {}
    void addShadedTriangle(const float*, const float*) override {}
    void addTintedTriangle(const float*, const float*) override {}
    void beginVertexEdit() override {}
    void setVertex(int, float, float, float, float, float, float, float, float) override {}
    void endVertexEdit() override {}
    void draw3DBuffer(int, int, KGraphic*) override {}
    bool wasBufferLost() override { return false; }

private:
    static KObjectList& list() {
        static KObjectList recorded;
        return recorded;
    }
};

}  // namespace

class TextDrawTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        createFallbackArchive();
        setStateFolder(folder.path().c_str());
        setTextDefaultEncoding(K_TEXT_ENCODING_UTF8);
        setTextWrapAnywhere(0);
        ASSERT_TRUE(create());
        // A batch made before this window had no device: start from a fresh one.
        deleteTextFaceBatch();
    }
    void TearDown() override {
        faces.clear();
        if (textFaceBatch == &recorder)
            textFaceBatch = nullptr;
        deleteTextFaceBatch();
        setStateFolder("");
        GraphicsTest::TearDown();
    }

    // Page pictures font.png, font2.png, ... of 32 x 32 opaque pixels.
    void writePages(int count) {
        char name[260] = "font.png";
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                KTrueText::nextPageName(name, name);
            std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFFu);
            KImage image;
            image.width = 32;
            image.height = 32;
            image.hasAlpha = true;
            image.pixels = pixels.data();
            uint8_t* png = nullptr;
            size_t size = 0;
            ASSERT_TRUE(image.encode(&png, &size, K_IMAGE_FORMAT_PNG, KPixelLayout::ARGB));
            image.pixels = nullptr;
            folder.writeFile(name, std::string(reinterpret_cast<char*>(png), size));
            delete[] png;
        }
    }

    KTrueText* load(const std::string& description, const std::string& name = "font.ktext",
                    const std::string& firstPage = "font.png") {
        folder.writeFile(name, description);
        faces.push_back(std::make_unique<KTrueText>());
        EXPECT_TRUE(faces.back()->loadFont(folder.at(name).c_str(), folder.at(firstPage).c_str()));
        return faces.back().get();
    }

    // Recording in place of the text batch.
    void record() {
        deleteTextFaceBatch();
        textFaceBatch = &recorder;
    }

    // A font made by the font tool from DejaVu Sans.
    KTrueText* dejaVu(int size) {
        std::string prefix = folder.at("sans" + std::to_string(size));
        std::string command = std::string(VY_TOOLS_BIN_DIR) + "/fontgen/fontgen " +
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " + std::to_string(size) + " " + prefix +
                              " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        faces.push_back(std::make_unique<KTrueText>());
        EXPECT_TRUE(faces.back()->loadFont((prefix + ".ktext").c_str(), (prefix + ".png").c_str()));
        std::string png = fixtures::readFile(prefix + ".png");
        EXPECT_TRUE(page.decode(K_IMAGE_FORMAT_PNG, reinterpret_cast<const uint8_t*>(png.data()), png.size()));
        return faces.back().get();
    }
    // Alpha of the first page at a texel, 0 outside.
    float pageAlpha(int x, int y) const {
        if (x < 0 || y < 0 || x >= int(page.width) || y >= int(page.height))
            return 0;
        return float(page.pixels[size_t(y) * page.width + size_t(x)] >> 24) / 255.0f;
    }

    ScratchFolder folder;
    RecordingBatch recorder;
    std::vector<std::unique_ptr<KTrueText>> faces;
    KImage page;

public:
    ~TextDrawTest() override { page.releasePixels(); }
};

TEST_F(TextDrawTest, SingleLinePositionsAndPageRuns) {
    writePages(2);
    record();
    KTrueText* face = load(describeGlyphs({{' ', 6, 0, 0, 0, 0, 0, 3, 15},
                                           {'-', 5, 0, 0, 0},
                                           {'7', 9, 0, 0, 0},
                                           {'a', 10, 0, 1, 2},
                                           {'b', 12, 1, 0, 0, 8, 0, 15, 15}},
                                          20, 2));
    ASSERT_NE(face->getPage(1), nullptr);

    // The byte-order mark is skipped; the missing z is drawn with the first glyph (the space).
    face->setBlitAlpha(0.5f);
    face->drawStringLeft("a\xEF\xBB\xBFzb", 100, 50, 1, -1);
    EXPECT_EQ(recorder.sequence(), "brrebre");
    EXPECT_EQ(recorder.events[0].page, face->getPage(0));
    EXPECT_EQ(recorder.events[4].page, face->getPage(1));
    auto r = recorder.blits();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FLOAT_EQ(r[0].v[4], 101);  // x offset 1
    EXPECT_FLOAT_EQ(r[0].v[5], 52);   // y offset 2
    EXPECT_FLOAT_EQ(r[0].v[2], 8);    // source to x2 + 1
    EXPECT_FLOAT_EQ(r[0].v[3], 16);
    EXPECT_FLOAT_EQ(r[0].v[6], 1);
    EXPECT_FLOAT_EQ(r[0].alpha, 0.5f);
    EXPECT_FLOAT_EQ(r[1].v[4], 111);
    EXPECT_FLOAT_EQ(r[1].v[2], 4);
    EXPECT_FLOAT_EQ(r[2].v[4], 118);
    EXPECT_FLOAT_EQ(r[2].v[0], 8);
    face->setBlitAlpha(1);

    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<std::pair<float, float>> positions;
    };
    std::vector<Case> cases = {
        // Halves round up; the float form keeps fractions and scales the pen.
        {"left", [&] { face->drawStringLeft("aa", 100, 50, 1, -1); }, {{101, 52}, {112, 52}}},
        {"left F",
         [&] { face->drawStringLeftF("ab", 100.25f, 50.5f, 1, 2, -1); },
         {{101.25f, 52.5f}, {122.25f, 50.5f}}},
        // From the right: the last character first, at right x - (advance + spacing).
        {"right", [&] { face->drawStringRight("ab", 200, 50, 1); }, {{187, 50}, {177, 52}}},
        {"right F", [&] { face->drawStringRightF("ab", 200.5f, 50, 0); }, {{189, 50}, {180, 52}}},
        {"centred", [&] { face->drawStringCentered("ab", 100, 200, 10, 0); }, {{140, 12}, {149, 10}}},
        {"centred F", [&] { face->drawStringCenteredF("ab", 100, 201, 10, 0); }, {{140.5f, 12}, {149.5f, 10}}},
        {"number", [&] { face->drawNumberRight(-7, 50, 0, 0); }, {{41, 0}, {36, 0}}},
        {"number left", [&] { face->drawNumberLeftF(-7, 0, 0, 0, 2); }, {{0, 0}, {10, 0}}},
        {"centred number", [&] { face->drawNumberCentered(77, 0, 20, 0, 0); }, {{1, 0}, {10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        c.draw();
        auto blits = recorder.blits();
        ASSERT_EQ(blits.size(), c.positions.size());
        for (size_t i = 0; i < blits.size(); ++i) {
            EXPECT_FLOAT_EQ(blits[i].v[4], c.positions[i].first) << i;
            EXPECT_FLOAT_EQ(blits[i].v[5], c.positions[i].second) << i;
        }
        EXPECT_EQ(recorder.events.back().kind, 'e');
    }

    // The extra width after a space.
    recorder.events.clear();
    face->setSpaceExtra(3);
    face->drawStringLeft("a a", 100, 50, 0, -1);
    EXPECT_FLOAT_EQ(recorder.blits()[2].v[4], 101 + 10 + 6 + 3);
}

TEST_F(TextDrawTest, ClippedGlyphsAreCutAtTheEdges) {
    writePages(1);
    record();
    KTrueText* face = load(describeGlyphs(fixedAdvanceGlyphs(10), 20, 1));
    // Box 100..115 x 50..60, pen from 97: a loses 3 columns on the left and 6 rows at the
    // bottom; b is cut at the right edge; the terminator's cell is never drawn.
    face->drawStringClippedF("ab", 100, 50, 115, 60, -3, 0, 0, -1, nullptr, nullptr, -1);
    auto r = recorder.blits();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::vector<float>(r[0].v, r[0].v + 6), (std::vector<float>{3, 0, 8, 10, 100, 50}));
    EXPECT_EQ(std::vector<float>(r[1].v, r[1].v + 6), (std::vector<float>{0, 0, 8, 10, 107, 50}));
    // Cut at the top as well.
    recorder.events.clear();
    face->drawStringClippedF("a", 100, 50, 115, 60, -3, -4, 0, -1, nullptr, nullptr, -1);
    r = recorder.blits();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::vector<float>(r[0].v, r[0].v + 6), (std::vector<float>{3, 4, 8, 14, 100, 50}));
    // Wholly outside: nothing.
    recorder.events.clear();
    face->drawStringClippedF("a", 100, 50, 115, 60, 0, 30, 0, -1, nullptr, nullptr, -1);
    face->drawStringClippedF("a", 100, 50, 115, 60, -20, 0, 0, -1, nullptr, nullptr, -1);
    EXPECT_TRUE(recorder.blits().empty());
}

TEST_F(TextDrawTest, MultilineDrawingRevealsTailsAndJustifies) {
    writePages(1);
    record();
    KTrueText* face = load(describeGlyphs(fixedAdvanceGlyphs(10), 20, 1));
    auto lefts = [&] {
        std::vector<std::pair<float, float>> out;
        for (const auto& e : recorder.blits())
            out.push_back({e.v[4], e.v[5]});
        recorder.events.clear();
        return out;
    };
    using P = std::vector<std::pair<float, float>>;
    // Reveal 5 of "abc def": "abc d" and the tail in place of the rest.
    face->drawMultilineText("abc def", 5, 0, 1000, 10, 0, 0, -1, "..");
    EXPECT_EQ(lefts(), (P{{0, 10}, {10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}, {60, 10}}));
    // The count carries over paragraphs (line feeds not counted); later lines are not drawn.
    face->drawMultilineText("ab\ncd\nef", 3, 0, 1000, 10, 0, 0, -1, "!\nignored");
    EXPECT_EQ(lefts(), (P{{0, 10}, {10, 10}, {0, 30}, {10, 30}}));
    face->drawMultilineText("ab", 0, 0, 1000, 10, 0, 0, -1, "..");
    EXPECT_TRUE(lefts().empty());
    face->drawMultilineText("ab\ncd", -1, 0, 1000, 10, 0, 0, 25, nullptr);
    EXPECT_EQ(lefts(), (P{{0, 10}, {10, 10}, {0, 35}, {10, 35}}));
    // Right alignment by the width without the trailing blanks.
    face->drawMultilineText("ab   ", -1, 0, 100, 0, 1, 0, -1, nullptr);
    EXPECT_EQ(lefts(), (P{{80, 0}, {90, 0}}));
    // Alignment 4: every character of a full line gets an equal share of the free width;
    // the last line is left as it is.
    face->drawMultilineText("abcdefghij", -1, 0, 45, 0, 4, 0, -1, nullptr);
    P spread = lefts();
    ASSERT_EQ(spread.size(), 10u);
    EXPECT_FLOAT_EQ(spread[1].first, 10 + 5.0f / 3);
    EXPECT_FLOAT_EQ(spread[3].first, 35);
    EXPECT_FLOAT_EQ(spread[7].first, 35);
    EXPECT_FLOAT_EQ(spread[7].second, 20);
    EXPECT_FLOAT_EQ(spread[9].first, 10);
    EXPECT_FLOAT_EQ(spread[9].second, 40);
    // Only a line that ends more than one character before its paragraph's end is spread:
    // "efgh", followed by the single "i", keeps its widths.
    face->drawMultilineText("abcdefghi", -1, 0, 45, 0, 4, 0, -1, nullptr);
    spread = lefts();
    ASSERT_EQ(spread.size(), 9u);
    EXPECT_FLOAT_EQ(spread[1].first, 10 + 5.0f / 3);
    EXPECT_FLOAT_EQ(spread[5].first, 10);
    EXPECT_FLOAT_EQ(spread[5].second, 20);
    // Alignment 3: the blanks take the free width.
    face->drawMultilineText("aa bb cc dd", -1, 0, 75, 0, 3, 0, -1, nullptr);
    P blanks = lefts();
    ASSERT_EQ(blanks.size(), 10u);  // the blank between the lines is dropped
    EXPECT_FLOAT_EQ(blanks[3].first, 55);
    EXPECT_FLOAT_EQ(blanks[8].first, 30);
    EXPECT_EQ(face->getSpaceExtra(), 0);

    // A tail longer than the rest of its line stops at the layout buffer's end.
    std::string longText(5000, 'a');
    std::string tail(600, '.');
    face->drawMultilineText(longText.c_str(), 4000, 0, 1e9f, 0, 0, 0, -1, tail.c_str());
    EXPECT_EQ(recorder.blits().size(), size_t(K_TEXT_LAYOUT_CAPACITY));
}

TEST_F(TextDrawTest, TextAlongAQuadrilateral) {
    writePages(1);
    record();
    KTrueText* face = load(describeGlyphs({{' ', 6}, {'a', 10, 0, 1, 2}, {'\n', 0}}, 20, 1));
    const float box[8] = {0, 0, 100, 0, 100, 20, 0, 20};
    face->drawStringAlongQuad("aa", box, 0, -1, false, false, false);
    auto q = recorder.blits('q');
    ASSERT_EQ(q.size(), 2u);
    // Source corners top-left, top-right, bottom-right, bottom-left; the first glyph at the
    // pen, moved down by its y offset; the second moved on by the advance and its x offset.
    EXPECT_EQ(std::vector<float>(q[0].v, q[0].v + 16),
              (std::vector<float>{0, 0, 8, 0, 8, 16, 0, 16, 0, 2, 8, 2, 8, 18, 0, 18}));
    EXPECT_FLOAT_EQ(q[1].v[8], 11);
    EXPECT_FLOAT_EQ(q[1].v[10], 19);

    // Centred on a quad twice as wide at the bottom: the bottom corners spread.
    recorder.events.clear();
    const float trapezoid[8] = {0, 0, 100, 0, 150, 20, -50, 20};
    face->drawStringAlongQuad("a", trapezoid, 0, -1, false, true, false);
    q = recorder.blits('q');
    ASSERT_EQ(q.size(), 1u);
    // The mid line is 150 long: the glyph's 8 columns take 8/150 of the top edge (100 long)
    // and of the bottom edge (200 long).
    EXPECT_NEAR(q[0].v[10] - q[0].v[8], 8.0f / 150 * 100, 1e-3);
    EXPECT_NEAR(q[0].v[12] - q[0].v[14], 8.0f / 150 * 200, 1e-3);

    // Vertical text: each glyph on its side, its left column on the bottom edge, moved up by
    // its x offset around the mid line; the pen moves by the face's height. Centred, the text
    // is as long as its bytes times that height.
    recorder.events.clear();
    face->drawStringAlongQuad("aa", box, 0, -1, true, false, false);
    q = recorder.blits('q');
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(std::vector<float>(q[0].v + 8, q[0].v + 16), (std::vector<float>{0, 13, 0, 5, 16, 5, 16, 13}));
    EXPECT_FLOAT_EQ(q[1].v[8], 20);
    recorder.events.clear();
    face->drawStringAlongQuad("aa", box, 0, -1, true, true, false);
    EXPECT_FLOAT_EQ(recorder.blits('q')[0].v[8], 30);

    // Wrapped text of more lines than the plan holds stops at its last line.
    recorder.events.clear();
    std::string lines;
    for (int i = 0; i < 150; ++i)
        lines += "a\n";
    face->drawStringAlongQuad(lines.c_str(), box, 0, -1, false, false, true);
    q = recorder.blits('q');
    ASSERT_EQ(q.size(), size_t(K_TEXT_QUAD_MAX_LINES));
    EXPECT_FLOAT_EQ(q.back().v[9], 2 + 20.0f * (K_TEXT_QUAD_MAX_LINES - 1));
    // Words wrap at blanks when the line is full.
    recorder.events.clear();
    face->drawStringAlongQuad("aaaa aaaa aaaa", box, 0, -1, false, false, true);
    q = recorder.blits('q');
    ASSERT_EQ(q.size(), 14u);
    EXPECT_FLOAT_EQ(q[8].v[9], 2);
    EXPECT_FLOAT_EQ(q[10].v[9], 2 + 20);
    EXPECT_FLOAT_EQ(q[10].v[8], 1);  // the pen back at 0, moved by the x offset

    // A word longer than the line breaks only when the wrap-anywhere flag is exactly 1, as in
    // the multiline layout: other values of the flag keep it whole.
    for (int flag : {0, 1, 2, -1}) {
        SCOPED_TRACE(flag);
        setTextWrapAnywhere(flag);
        recorder.events.clear();
        face->drawStringAlongQuad("aaaaaaaaaaaaaa", box, 0, -1, false, false, true);
        q = recorder.blits('q');
        ASSERT_EQ(q.size(), 14u);
        EXPECT_FLOAT_EQ(q[13].v[9], flag == 1 ? 2 + 20 : 2);
        EXPECT_EQ(face->getMultilineHeight("aaaaaaaaaaaaaa", -1, 0, 100, 0, 0, 0, -1), flag == 1 ? 40 : 20);
    }
    setTextWrapAnywhere(0);
}

namespace {

// What the screen should show: white glyph ink, blended over black at the given places.
struct ExpectedInk {
    int width, height;
    std::vector<float> value;

    ExpectedInk(int w, int h) : width(w), height(h), value(size_t(w) * size_t(h), 0.0f) {}

    void add(float alpha, int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        float& v = value[size_t(y) * size_t(width) + size_t(x)];
        v = alpha + v * (1 - alpha);
    }
};

}  // namespace

TEST_F(TextDrawTest, HelloWorldFromDejaVuSansMatchesItsGlyphs) {
    KTrueText* face = dejaVu(20);
    ASSERT_GT(face->getGlyphCount(), 0);
    const char* text = "Hello, w\xC3\xB6rld";
    face->drawStringLeft(text, 10, 20, 0, 1);
    const auto s = screen();

    // Every glyph's ink where the face's metrics put it: x offset + pen, y offset + top.
    ExpectedInk expected(kWidth, kHeight);
    float pen = 10;
    int position = 0;
    for (int code; (code = textDecodeChar(1, text, &position, true)) != 0;) {
        ASSERT_TRUE(face->hasGlyph(code)) << code;
        const KTextGlyph* g = face->getGlyph(face->lookupGlyph(code));
        int dx = int(g->xOffset + std::floor(pen + 0.5f));
        int dy = int(g->yOffset + 20);
        for (int y = int(g->y1); y <= int(g->y2); ++y)
            for (int x = int(g->x1); x <= int(g->x2); ++x)
                expected.add(pageAlpha(x, y), dx + x - int(g->x1), dy + y - int(g->y1));
        pen += g->advance;
    }
    int inked = 0;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float want = expected.value[size_t(y) * kWidth + size_t(x)] * 255;
            uint32_t got = at(s, x, y);
            inked += want > 128;
            for (int shift : {16, 8, 0})
                wrong += std::fabs(float(channel(got, shift)) - want) > 3;
        }
    EXPECT_GT(inked, 150);
    EXPECT_EQ(wrong, 0);

    // The face's colour reaches its pages.
    clearScreen();
    face->setColor(1, 0.5f, 0, 1);
    face->drawStringLeft("H", 10, 20, 0, 1);
    const KTextGlyph* h = face->getGlyph(face->lookupGlyph('H'));
    int hx = int(h->xOffset) + 10, hy = int(h->yOffset) + 20;
    uint32_t stem = at(screen(), hx + 1, hy + 5);
    EXPECT_GT(channel(stem, 16), 200);
    EXPECT_NEAR(channel(stem, 8), channel(stem, 16) / 2, 3);
    EXPECT_EQ(channel(stem, 0), 0);
}

TEST_F(TextDrawTest, JustifiedParagraphFromDejaVuSansFillsItsBox) {
    KTrueText* face = dejaVu(16);
    const char* text =
        "The harbour lighthouse has gone dark the night a storm is coming. The keeper's apprentice must "
        "find the parts of the great lantern and light it before the boats return.";
    const float x1 = 8, x2 = 248, top = 8;
    face->drawMultilineText(text, -1, x1, x2, top, 3, 0, -1, nullptr);
    const auto s = screen();

    // Where the layout puts each character, and which line it is on.
    struct Place {
        int code;
        float left, right, top;
    };
    std::vector<Place> places;
    int position = 0;
    for (int index = 0;; ++index) {
        int code = textDecodeChar(1, text, &position, true);
        if (code == 0)
            break;
        Place p{code, 0, 0, 0};
        float bottom = 0;
        // Only the blanks where lines break belong to no line.
        if (!face->getMultilineCharRect(text, -1, x1, top, x2, 1000, 3, 0, 0, 0, index, &p.left, &p.top, &p.right,
                                        &bottom, -1)) {
            ASSERT_EQ(code, ' ') << index;
            continue;
        }
        p.top += top;
        places.push_back(p);
    }
    // Several lines; every one but the last ends at the right edge of the box.
    std::vector<float> lineTops;
    for (size_t i = 0; i < places.size(); ++i) {
        if (lineTops.empty() || places[i].top != lineTops.back())
            lineTops.push_back(places[i].top);
        bool lastOfLine = i + 1 == places.size() || places[i + 1].top != places[i].top;
        if (lastOfLine && places[i].code != ' ' && places[i].top != places.back().top) {
            EXPECT_NEAR(places[i].right, x2, 0.01f) << "line at " << places[i].top;
        }
    }
    EXPECT_GE(lineTops.size(), 4u);
    EXPECT_LT(places.back().right, x2 - 20);

    // Each glyph where its place says: the expected screen is every glyph's ink sampled as
    // the device samples it (linear filtering between texel centres), blended over black.
    ExpectedInk expected(kWidth, kHeight);
    for (const Place& p : places) {
        const KTextGlyph* g = face->getGlyph(face->lookupGlyph(p.code));
        float dx = g->xOffset + p.left;
        int dy = int(g->yOffset + p.top);
        float w = g->x2 + 1 - g->x1;
        int h = int(g->y2 + 1 - g->y1);
        for (int y = 0; y < h; ++y)
            for (int x = int(std::floor(dx)) - 1; x <= int(std::ceil(dx + w)) + 1; ++x) {
                float centre = float(x) + 0.5f;
                if (centre < dx || centre >= dx + w)
                    continue;
                float u = g->x1 + (centre - dx) - 0.5f;
                int u0 = int(std::floor(u));
                float f = u - float(u0);
                int row = int(g->y1) + y;
                float alpha = pageAlpha(u0, row) * (1 - f) + pageAlpha(u0 + 1, row) * f;
                expected.add(alpha, x, dy + y);
            }
    }
    int inked = 0;
    int wrong = 0;
    double difference = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float want = expected.value[size_t(y) * kWidth + size_t(x)] * 255;
            float got = float(channel(at(s, x, y), 8));
            inked += want > 128;
            difference += std::fabs(got - want);
            wrong += std::fabs(got - want) > 24;
        }
    EXPECT_GT(inked, 1000);
    EXPECT_LT(wrong, inked / 100) << "pixels off by more than 24 of " << inked << " inked";
    EXPECT_LT(difference / double(kWidth * kHeight), 0.2);
    // Nothing outside the box.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x < x1 - 2 || x > x2 + 2) {
                ASSERT_EQ(channel(at(s, x, y), 8), 0) << x << ", " << y;
            }
}

TEST_F(TextDrawTest, GlyphsOfMissingPagesAreMeasuredNotDrawn) {
    writePages(1);
    record();
    // b names page 5 of a one-page font; c page -1.
    KTrueText* face = load(describeGlyphs({{'a', 10}, {'b', 12, 5}, {'c', 14, -1}}, 20, 1));
    face->drawStringLeft("abc", 0, 0, 0, -1);
    auto r = recorder.blits();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(face->getStringWidth("abc", 0, 1, -1), 36);

    // Loading again replaces glyphs and pages.
    ASSERT_TRUE(face->loadFont(folder.at("font.ktext").c_str(), folder.at("font.png").c_str()));
    folder.writeFile("other.ktext", describeGlyphs({{'x', 7}}, 9, 1));
    ASSERT_TRUE(face->loadFont(folder.at("other.ktext").c_str(), folder.at("font.png").c_str()));
    EXPECT_EQ(face->getGlyphCount(), 1);
    EXPECT_EQ(face->getHeight(), 9);
    EXPECT_FALSE(face->hasGlyph('a'));
    ASSERT_NE(face->getPage(0), nullptr);
}
