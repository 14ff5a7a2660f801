// Shared set-up of the text tests: faces loaded from descriptions written by the test into
// a scratch folder (the state folder, so that data paths keep them whole).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"
#include "tests/support/ScratchFolder.h"

struct TestGlyph {
    int code;
    int advance;
    int page = 0;
    int xOffset = 0;
    int yOffset = 0;
    int x1 = 0, y1 = 0, x2 = 7, y2 = 15;
};

// One description line per glyph.
inline std::string describeGlyphs(const std::vector<TestGlyph>& glyphs, int height, int pages = 0) {
    std::string text = "%ktext 2 " + std::to_string(pages) + " " + std::to_string(glyphs.size()) + "\n";
    for (const TestGlyph& g : glyphs)
        text += std::to_string(g.code) + " " + std::to_string(g.x1) + " " + std::to_string(g.y1) + " " +
                std::to_string(g.x2) + " " + std::to_string(g.y2) + " " + std::to_string(g.advance) + " " +
                std::to_string(height) + " " + std::to_string(g.page) + " " + std::to_string(g.xOffset) + " " +
                std::to_string(g.yOffset) + "\n";
    return text;
}

// Every printable ASCII character with the same advance, plus e-acute and the euro sign.
inline std::vector<TestGlyph> fixedAdvanceGlyphs(int advance) {
    std::vector<TestGlyph> glyphs;
    for (int c = 32; c < 127; ++c)
        glyphs.push_back({c, advance});
    glyphs.push_back({0xE9, advance});
    glyphs.push_back({0x20AC, advance});
    return glyphs;
}

// One call of a cursor callback; recordCursor appends them to the std::vector<CursorCall>
// given as the callback data.
struct CursorCall {
    int phase;
    float x1, y1, x2, y2;
};

inline void recordCursor(KTextFace*, void* data, int phase, float x1, float y1, float x2, float y2) {
    static_cast<std::vector<CursorCall>*>(data)->push_back({phase, x1, y1, x2, y2});
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        createFallbackArchive();
        setStateFolder(folder.path().c_str());
        setTextDefaultEncoding(K_TEXT_ENCODING_UTF8);
        setTextWrapAnywhere(0);
        clearLogBuffer();
    }
    void TearDown() override {
        setTextDefaultEncoding(K_TEXT_ENCODING_UTF8);
        setTextWrapAnywhere(0);
        setStateFolder("");
    }

    // A face loaded from the given description text (no pages unless it names some).
    std::unique_ptr<KTrueText> loadFace(const std::string& description, bool* loaded = nullptr,
                                        const std::string& name = "font.ktext") {
        folder.writeFile(name, description);
        auto face = std::make_unique<KTrueText>();
        bool ok = face->loadFont(folder.at(name).c_str(), folder.at("font.png").c_str());
        if (loaded)
            *loaded = ok;
        return face;
    }

    // The fixed-advance face: advance 10, height 20.
    std::unique_ptr<KTrueText> fixedFace(int advance = 10, int height = 20) {
        bool loaded = false;
        auto face = loadFace(describeGlyphs(fixedAdvanceGlyphs(advance), height), &loaded);
        EXPECT_TRUE(loaded);
        return face;
    }

    ScratchFolder folder;
};

// A UTF-16 or UTF-32 text in the machine's order, terminated.
inline std::u16string u16(const char16_t* text) {
    return std::u16string(text);
}
