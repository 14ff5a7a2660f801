// The demo's extra scenes: the strategy guide walks through the whole game, turns its pages with
// the book's buttons and shows each page's screenshot; the credits roll up from the spreadsheet
// beside them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "platform/text/KTextFace.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/minigames/credits/ESceneCredits.h"
#include "source/minigames/strategy_guide/VySceneStrategyGuide.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/DemoGameTest.h"

namespace {

class ExtrasScenesTest : public DemoGameTest {
protected:
    static float number(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }
    static bool near(std::uint32_t pixel, int r, int g, int b) {
        return std::abs(CapturedFrame::channel(pixel, 0) - r) < 16 &&
               std::abs(CapturedFrame::channel(pixel, 1) - g) < 16 &&
               std::abs(CapturedFrame::channel(pixel, 2) - b) < 16;
    }
    bool enter(VyContent* content, VyScene* scene) {
        content->gotoScene(scene, nullptr);
        runUntil([&] { return content->mainScene == scene && content->transitionState == 0; }, 600);
        runTicks(10);
        return content->mainScene == scene;
    }
};

}  // namespace

// From the contents the book's button turns on through every page of every chapter, from the
// harbour to the lantern room, and each page shows a screenshot of its own on the right.
TEST_F(ExtrasScenesTest, TheGuideTurnsThroughEveryChapterEachPageWithItsScreenshot) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* guide = dynamic_cast<VySceneStrategyGuide*>(content->findScene("guide"));
    ASSERT_NE(guide, nullptr) << "data/templates.cfg makes guide a strategy guide";
    ASSERT_TRUE(enter(content, guide));
    ASSERT_TRUE(guide->ready);
    // The harbour, the boathouse, the foot of the lighthouse, the workbench, up the tower and the
    // lantern room, each a line of the contents.
    ASSERT_EQ(guide->chapters.count(), 6);
    EXPECT_EQ(guide->contentsShown, 6);
    EXPECT_EQ(number(guide, "#e_sg_chapter_current_page"), -1.0f) << "the contents first";
    CapturedFrame frame = nextFrame();
    // No screenshot on the contents: the right page's cream shows.
    EXPECT_TRUE(near(sceneAt(frame, 760, 140), 0xEF, 0xE3, 0xC4)) << std::hex << sceneAt(frame, 760, 140);

    const ESceneElement* image = guide->imageElements[0];
    ASSERT_NE(image, nullptr);
    const float left = image->cxValue.payload.number - image->baseWidth / 2.0f;
    const float top = image->cyValue.payload.number - image->baseHeight / 2.0f;
    std::vector<std::uint32_t> previous;
    for (int chapter = 0; chapter < guide->chapters.count(); chapter++) {
        for (int page = 0; page < guide->chapters[chapter]->pages.count(); page++) {
            SCOPED_TRACE("chapter " + std::to_string(chapter + 1) + " page " + std::to_string(page + 1));
            runTicks(80);
            clickScene(1100, 740);  // next
            runTicks(5);
            EXPECT_EQ(number(guide, "#e_sg_current_chapter"), static_cast<float>(chapter));
            EXPECT_EQ(number(guide, "#e_sg_chapter_current_page"), static_cast<float>(page + 1));
            EXPECT_GE(guide->chapters[chapter]->pages[page]->pictures.count(), 1);
            EXPECT_TRUE(image->visible);
            // The screenshot fills its place: hardly any of the page's cream shows through, and it
            // is not the picture of the page before (two pages of one place share most of it).
            frame = nextFrame();
            std::vector<std::uint32_t> samples;
            int cream = 0;
            for (float y = top + 4.0f; y < top + image->baseHeight - 4.0f; y += 8.0f) {
                for (float x = left + 4.0f; x < left + image->baseWidth - 4.0f; x += 8.0f) {
                    samples.push_back(sceneAt(frame, x, y));
                    cream += near(samples.back(), 0xEF, 0xE3, 0xC4);
                }
            }
            EXPECT_LT(cream * 20, static_cast<int>(samples.size())) << cream << " of " << samples.size();
            if (!previous.empty()) {
                int changed = 0;
                for (size_t i = 0; i < samples.size(); i++)
                    changed += colourDistance(samples[i], previous[i]) > 40;
                EXPECT_GT(changed * 20, static_cast<int>(samples.size())) << "the same picture as the page before";
            }
            previous = samples;
        }
    }
    // The last page is the end of the book: the button turns no further.
    runTicks(80);
    clickScene(1100, 740);
    runTicks(5);
    EXPECT_EQ(number(guide, "#e_sg_current_chapter"), static_cast<float>(guide->chapters.count() - 1));
    EXPECT_EQ(number(guide, "#e_sg_chapter_current_page"),
              static_cast<float>(guide->chapters[guide->chapters.count() - 1]->pages.count()));
    runTicks(80);
    clickScene(640, 740);  // back to the contents
    runTicks(5);
    EXPECT_EQ(number(guide, "#e_sg_chapter_current_page"), -1.0f);
}

// Every page's steps fit their place on the left page: laid out in the text's font across its
// box, the last line's box ends inside the text's box, above the book's lower edge.
TEST_F(ExtrasScenesTest, EveryPagesStepsFitTheirPlaceOnThePage) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* guide = dynamic_cast<VySceneStrategyGuide*>(content->findScene("guide"));
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(enter(content, guide));
    ESceneElement* text = guide->textElement;
    ASSERT_NE(text, nullptr);
    KTextFace* face = getFontTable()->getTextFace(text->fontId);
    ASSERT_NE(face, nullptr);
    const float width = text->transform.width.payload.number, height = text->transform.height.payload.number;
    const float left = text->transform.absX.payload.number - text->transform.pivotX.payload.number * width;
    const float top = text->transform.absY.payload.number - text->transform.pivotY.payload.number * height;
    const float bottom = top + height;
    // The cream of the left page (page.svg) ends at 694; text is laid out unscaled here.
    ASSERT_LE(bottom, 694.0f);
    ASSERT_EQ(textScale, 1.0f);
    for (int chapter = 0; chapter < guide->chapters.count(); chapter++) {
        for (int page = 0; page < guide->chapters[chapter]->pages.count(); page++) {
            SCOPED_TRACE("chapter " + std::to_string(chapter + 1) + " page " + std::to_string(page + 1));
            guide->gotoPage(chapter, page);
            ASSERT_EQ(text->textValue.type, vtText);
            const void* encoded = convertUtf8TextForElement(text->textValue.payload.text, face->getDefaultEncoding());
            const int laidOut =
                face->getMultilineHeight(encoded, -1, left, left + width, top, 0, text->characterSpacing, -1.0f);
            EXPECT_LE(top + float(laidOut), bottom)
                << "the last line ends " << top + float(laidOut) - bottom << " px below the text's place";
        }
    }
}

// Each line of the contents opens its chapter at its first page.
TEST_F(ExtrasScenesTest, AContentsLineOpensItsChapter) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* guide = dynamic_cast<VySceneStrategyGuide*>(content->findScene("guide"));
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(enter(content, guide));
    ASSERT_EQ(guide->chapters.count(), 6);
    for (int chapter = guide->chapters.count() - 1; chapter >= 0; chapter--) {
        clickScene(640, 740);  // the contents
        runTicks(5);
        ASSERT_EQ(number(guide, "#e_sg_chapter_current_page"), -1.0f);
        const std::string name = "e_sg_toc_0" + std::to_string(chapter + 1);
        const ESceneElement* line = guide->findElementByText(name.c_str());
        ASSERT_NE(line, nullptr) << name;
        ASSERT_TRUE(line->visible) << name;
        clickScene(line->transform.absX.payload.number, line->transform.absY.payload.number);
        runTicks(5);
        EXPECT_EQ(number(guide, "#e_sg_current_chapter"), static_cast<float>(chapter)) << name;
        EXPECT_EQ(number(guide, "#e_sg_chapter_current_page"), 1.0f) << name;
        runTicks(80);
    }
}

// The code the guide gives for the keeper's cabinet, typed into its lock as the guide says,
// opens it.
TEST_F(ExtrasScenesTest, TheCodeTheGuideGivesOpensTheCabinet) {
    std::ifstream file(std::string(VY_SOURCE_DIR) + "/demo/data/strategy_guide/guide.xml");
    ASSERT_TRUE(file.good());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t typed = text.find("Type ");
    ASSERT_NE(typed, std::string::npos) << "no step says which code to type";
    std::string code;
    for (size_t i = typed + 5; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); i++)
        code += text[i];
    ASSERT_FALSE(code.empty());
    // The logbook's margin, as the guide tells it, gives the same code.
    EXPECT_NE(text.find("a cabinet: " + code + "."), std::string::npos) << code;

    content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(enter(content, base));
    ESceneElement* field = base->findElementByText("KUIEdit_code");
    ASSERT_NE(field, nullptr);
    clickScene(330.0f, 430.0f);  // the cabinet
    runUntil([&] { return field->visible && base->findFocusedEditElement() == field; }, 200);
    ASSERT_TRUE(field->visible);
    typeText(code.c_str());
    pressKey(VK_RETURN);
    runUntil([&] { return !field->visible; }, 200);
    EXPECT_FALSE(field->visible) << code << " did not open the lock";
    ASSERT_NE(content->messageText, nullptr);
    EXPECT_EQ(content->messageText->textKeyValue.payload.text, internString("msg_cabinet_unlocked"));
}

// The book's buttons show what they do (the one that turns back points left), and the HUD's hint
// button and inventory bar, of no use in the book, keep off them; the hint button is back once
// the book is left.
TEST_F(ExtrasScenesTest, TheGuidesButtonsShowWhatTheyDoAndTheHudKeepsOffThem) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* guide = content->findScene("guide");
    VyScene* menu = content->mainScene;
    ASSERT_TRUE(guide && menu);
    ESceneElement* hint = content->hudScene->findElementByText("hint_button");
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(enter(content, guide));
    runTicks(30);
    EXPECT_FALSE(hint->visible);
    // The three buttons stand whole on the screen, their centres at the one height.
    for (const char* name : {"button_prev", "button_toc", "button_next"}) {
        const ESceneElement* button = guide->findElementByText(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GT(button->baseHeight, 0.0f) << name;
        EXPECT_LE(button->transform.absY.payload.number + button->baseHeight / 2.0f, 768.0f) << name;
    }
    const CapturedFrame frame = nextFrame();
    // Where the bulb would lie, left of the button that turns on: the book's dark edge, as
    // further left.
    EXPECT_LT(colourDistance(sceneAt(frame, 1040.0f, 717.0f), sceneAt(frame, 400.0f, 717.0f)), 30)
        << std::hex << sceneAt(frame, 1040.0f, 717.0f);
    // Above its middle, the arrow that points left fills the button's right half; a right-pointing
    // one leaves the brass there.
    EXPECT_TRUE(near(sceneAt(frame, 186.0f, 724.0f), 0x5A, 0x40, 0x10)) << std::hex << sceneAt(frame, 186.0f, 724.0f);
    EXPECT_TRUE(near(sceneAt(frame, 1106.0f, 724.0f), 0xD9, 0xB2, 0x4A)) << std::hex << sceneAt(frame, 1106.0f, 724.0f);

    // The pointer over the button to the contents, at the bottom edge: the empty bar, which
    // slides up there in play, stays down over the book.
    ASSERT_NE(content->inventoryBar, nullptr);
    pointTo(640.0f, 740.0f);
    runTicks(60);
    EXPECT_EQ(content->inventoryBar->state, VyInventoryBar::HIDDEN);

    // The button in the top corner closes the book: back to the menu, which shows the hint again.
    clickScene(1110.0f, 50.0f);
    runUntil([&] { return content->mainScene == menu && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, menu);
    runTicks(10);
    EXPECT_TRUE(hint->visible);
}

TEST_F(ExtrasScenesTest, TheCreditsRollUpFromTheirSpreadsheet) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* credits = dynamic_cast<ESceneCredits*>(content->findScene("credits"));
    ASSERT_NE(credits, nullptr) << "data/templates.cfg makes credits a credits roll";
    ASSERT_EQ(credits->entries.count(), 29);
    ASSERT_EQ(credits->slotCount, 29);
    ASSERT_TRUE(enter(content, credits));
    ASSERT_NE(credits->slots, nullptr);
    // The free software thanked, a run of twelve plain lines, is laid three to a row.
    EXPECT_EQ(credits->entries[15].column, 0);
    EXPECT_EQ(credits->entries[16].column, -1);
    EXPECT_EQ(credits->entries[17].column, 1);
    const float start = credits->slots[0]->yValue.payload.number;
    runTicks(100);
    EXPECT_LT(credits->slots[0]->yValue.payload.number, start - 80.0f);
    EXPECT_GE(number(credits, "#lines_set"), 2.0f * float(credits->entries.count()))
        << "set when made and again on entering";
    EXPECT_GE(number(credits, "#lines_seen"), 1.0f);
}

// The roll need not be watched to its end: a click, or the Escape key, leads back to the menu.
TEST_F(ExtrasScenesTest, AClickOrEscapeEndsTheCredits) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    VyScene* credits = content->findScene("credits");
    VyScene* menu = content->findScene("main_menu");
    ASSERT_TRUE(credits && menu);
    // The key held over a frame, as a player's is: the engine polls it once a frame.
    const std::function<void()> ends[] = {[&] { clickScene(640.0f, 384.0f); },
                                          [&] {
                                              holdKey(VK_ESCAPE, true);
                                              runFrames(2);
                                              holdKey(VK_ESCAPE, false);
                                          }};
    for (const auto& end : ends) {
        ASSERT_TRUE(enter(content, credits));
        runTicks(100);
        end();
        ASSERT_TRUE(waitFor([&] { return content->mainScene == menu && content->transitionState == 0; }));
        EXPECT_EQ(number(credits, "#rolls_ended"), 0.0f) << "left before the roll ended";
    }
}

// Names laid three to a row stay apart and inside the 4:3 window (scene x 128..1152): a name wider
// than the space between columns ran into its neighbours. No line runs over the lighthouse's lit
// lamp on the right of the picture either: a name in the right column ("Match-three boards" of an
// earlier roll) once rolled across it.
TEST_F(ExtrasScenesTest, TheCreditsNamesSideBySideDoNotRunIntoEachOther) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* credits = dynamic_cast<ESceneCredits*>(content->findScene("credits"));
    ASSERT_NE(credits, nullptr);
    ASSERT_TRUE(enter(content, credits));
    ASSERT_TRUE(credits->text && credits->target && credits->title);
    const EValue* offset = credits->horizontalOffset;
    const float spacing = offset && offset->type == vtNumber ? offset->payload.number : 300.0f;
    const float centre = credits->target->cxValue.payload.number;
    // The lamp of the picture (night.svg): a disc of radius 26 at (1120, 290).
    const float lampX = 1120.0f, lampY = 290.0f, lampRadius = 26.0f;
    const float gap = 16.0f;
    int sideBySide = 0;
    for (const CreditsEnty& entry : credits->entries) {
        if (!entry.text || !*entry.text)
            continue;
        SCOPED_TRACE(entry.text);
        // Each line is drawn in its template's font at its template's scale.
        const ESceneElement* look = entry.bold ? credits->title : credits->text;
        KTextFace* face = getFontTable()->getTextFace(look->fontId);
        ASSERT_NE(face, nullptr);
        const float scale = look->scaledText ? look->transform.scaleX.payload.number : 1.0f;
        const float width =
            scale * face->getStringWidth(entry.text, look->characterSpacing, 1.0f, face->getDefaultEncoding());
        const float x = centre + float(entry.column) * spacing;
        if (entry.column != 0) {
            sideBySide++;
            EXPECT_LE(width + gap, spacing) << width << " px is wider than its column of " << spacing;
        }
        EXPECT_GE(x - width / 2, 128.0f);
        EXPECT_LE(x + width / 2, 1152.0f);
        EXPECT_LE(x + width / 2 + gap, lampX - lampRadius) << "the line runs over the lamp";
    }
    EXPECT_GE(sideBySide, 8) << "the free software thanked is laid three to a row";

    // As the roll shows it: with "DejaVu fonts" (right column) level with the lamp, the lamp is
    // whole.
    const auto lampIsWhole = [&](const CapturedFrame& frame) {
        int covered = 0;
        for (float dy = -lampRadius + 4.0f; dy <= lampRadius - 4.0f; dy += 4.0f)
            for (float dx = -lampRadius + 4.0f; dx <= lampRadius - 4.0f; dx += 4.0f)
                if (dx * dx + dy * dy < (lampRadius - 4.0f) * (lampRadius - 4.0f))
                    covered += near(sceneAt(frame, lampX + dx, lampY + dy), 0xFF, 0xD7, 0x6A) ? 0 : 1;
        return covered == 0;
    };
    EXPECT_TRUE(lampIsWhole(nextFrame())) << "the picture's lamp is not where the test looks";
    VyScriptVariable* speed = credits->scriptContext->findVariable(internString("#e_speed"));
    ASSERT_TRUE(speed && speed->value);
    speed->value->setNumber(6.0f);
    const ESceneElement* line = nullptr;
    const auto isLevel = [&] {
        for (int i = 0; i < credits->slotCount && !line; i++) {
            const ESceneElement* slot = credits->slots[i];
            if (slot && slot->textValue.type == vtText && slot->textValue.payload.text &&
                std::strcmp(slot->textValue.payload.text, "DejaVu fonts") == 0)
                line = slot;
        }
        return line && std::abs(line->yValue.payload.number - lampY) < 6.0f;
    };
    // The roll moves the line a few pixels a tick: it is looked at in each frame at the game's
    // rate, as the window shows it (a wait in long frames would step past the lamp).
    bool level = false;
    for (int frame = 0; frame < 400 && !level; frame++) {
        runFrames(1);
        level = isLevel();
    }
    ASSERT_TRUE(level) << (line ? line->yValue.payload.number : -1.0f);
    EXPECT_TRUE(lampIsWhole(nextFrame())) << "the line runs over the lamp";
}
