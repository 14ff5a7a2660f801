// The strategy guide: the guide read into chapters, pages and contents, the limits, the pages
// shown and turned by the native functions, the contents lines, and the picture list kept in
// memory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyResourceManager.h"
#include "source/minigames/strategy_guide/VySceneStrategyGuide.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/LogText.h"

namespace {

// Two chapters: "Harbour" with pages of 4, 4 and 4 steps, "Lighthouse" with pages of 3 and 2;
// the first page has six pictures.
const char* const GUIDE = R"(<?xml version="1.0" encoding="utf-8"?>
<xml>
  <toc><h2>Contents</h2><ul><li>Harbour</li><li>Lighthouse</li><li>Unwritten</li></ul></toc>
  <guide>
    <intro>not a chapter</intro>
    <chapter><h2>Harbour</h2>
      <note>not a page</note>
      <page><ul><li>h1</li><li>h2</li><li>h3</li><li><![CDATA[h4 & more]]></li></ul>
        <img src="a.png"/><img src="b.png"/><img src="c.png"/><img src="d.png"/><img src="e.png"/><img src="f.png"/></page>
      <page><ul><li>h5</li><li>h6</li><li>h7</li><li>h8</li></ul><img src="g.png"/></page>
      <page><ul><li>h9</li><li>h10</li><li>h11</li><li>h12</li></ul><img src="h.png"/><img src="i.png"/></page>
      <page><ul/><img src="never.png"/></page>
    </chapter>
    <chapter><h2>Lighthouse</h2>
      <page><ul><li>l1</li><li>l2</li><li>l3</li></ul></page>
      <page><ul><li>l4</li><li>l5</li></ul><img src="j.png"/></page>
    </chapter>
    <chapter><h2>Unwritten</h2><page><ul/></page></chapter>
  </guide>
</xml>
)";

// Fixture for a guide scene with its full layout. Tests mount a guide and set the scene up through
// load(), drive it with script run in the scene's own context, and read the result back through
// script variables and elements. The helpers act on whatever scene points to, so a test that
// adopts another scene must reassign it before calling them.
class GuideTest : public SceneTest {
protected:
    GuideTest() {
        scene = adoptScene<VySceneStrategyGuide>("guide");
        // The layout has to exist before load(), which sets the scene up from these elements.
        // There are five image elements, fewer than the six pictures on the guide's first page.
        for (const char* name : {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "sg_image_02",
                                 "sg_image_03", "sg_image_04", "sg_image_05"})
            addElement(scene, name, 500, 300, 400, 40);
    }

    // Mounts the guide, loads the scene, sets it up and applies the limits the script set.
    void load(const std::string& script = "", const char* guide = GUIDE) {
        // A null guide mounts nothing, which is how a test gets a scene whose guide file is
        // missing.
        if (guide)
            harness.mountFiles({{"data/strategy_guide/guide.xml", guide}});
        // The script runs before the content loads, so limits it sets are already in the variables
        // when the guide is read.
        if (!script.empty())
            run(script);
        scene->loadContent();
        scene->setUpAfterLoad();
        scene->onContentInit();
    }
    // Wraps the text in a function and calls it, so the statements run at once in the current
    // scene's script. The counter gives each step its own function name (guide_step_0,
    // guide_step_1), so a later step does not redefine an earlier one. The text must end with a
    // newline, because the closing brace is appended directly after it.
    void run(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        const std::string name = "guide_step_" + std::to_string(runs++);
        context->parseText(("fun " + name + " {\n" + text + "}\n").c_str(), &context->topLevelBlock, "guide_test",
                           false);
        // The parsed function is linked and the script's top level run before the function is
        // looked up by its interned name and called.
        context->link();
        context->runInitBlocks();
        context->run();
        context->findOrCreateFunction(harness.intern(name.c_str()))->call(true, nullptr);
    }
    // Returns -12345 when the variable holds no number. No guide position uses that value, so a
    // test can tell "nothing was shown" from a real page, and from the -1 that stands for the
    // contents.
    float var(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }
    // A value that is not text, or has no text, reads as an empty string. The element itself must
    // exist, since the lookup's result is used unchecked.
    std::string text(const char* element) {
        const EValue& value = scene->findElementByText(element)->textValue;
        return value.type == vtText && value.payload.text ? value.payload.text : "";
    }
    bool shown(const char* element) { return scene->findElementByText(element)->visible; }
    // The chapter and page numbers as the script sees them: "c.p" ("toc" on the contents).
    std::string where() {
        if (var("#e_sg_chapter_current_page") == -1.0f)
            return "toc";
        // The two numbers count differently: chapters from 0 and pages from 1. The first page of
        // the first chapter is therefore "0.1", and the second page of the second chapter is
        // "1.2".
        return std::to_string(int(var("#e_sg_current_chapter"))) + "." +
               std::to_string(int(var("#e_sg_chapter_current_page")));
    }
    // Totals the steps over the kept pages of all chapters, so a test can check a limit that
    // applies across the whole guide. The full test guide gives 12 + 5 = 17.
    int steps() const {
        int count = 0;
        for (const StrategyGuideChapter* chapter : scene->chapters)
            for (const StrategyGuidePage* page : chapter->pages)
                count += page->steps.count();
        return count;
    }

    VySceneStrategyGuide* scene = nullptr;
    int runs = 0;
};

TEST_F(GuideTest, TheGuideReadsIntoChaptersPagesAndContents) {
    ESceneElement* look = scene->findElementByText("sg_toc_text");
    // Depth and depth offset are set before load() because the contents lines are made during it.
    // The last check expects their sum on the line, 4 + 2 = 6.
    look->zValue.setNumber(4.0f);
    look->offsetZValue.setNumber(2.0f);
    load();
    ASSERT_TRUE(scene->ready);
    // The guide has three chapters, but the only page of "Unwritten" has an empty list. That page
    // is dropped, which leaves the chapter with no pages.
    ASSERT_EQ(scene->chapters.count(), 2) << "a chapter without steps is dropped";
    EXPECT_STREQ(scene->chapters[0]->title, "Harbour");
    EXPECT_EQ(scene->chapters[0]->pages.count(), 3) << "a page without steps is dropped";
    EXPECT_STREQ(scene->chapters[0]->pages[0]->steps[3], "h4 & more");
    // Reading keeps all six pictures although the layout can show only five; the cut happens when
    // the page is shown.
    EXPECT_EQ(scene->chapters[0]->pages[0]->pictures.count(), 6);
    ASSERT_NE(scene->contents, nullptr);
    // The contents list in the guide names three chapters. The third was dropped, so its entry
    // gets no line.
    EXPECT_EQ(scene->contentsShown, 2) << "one line per kept chapter";
    ASSERT_EQ(scene->contentsLines.count(), 2);
    ESceneElement* line = scene->findElementByText("e_sg_toc_02");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(scene->scriptContext->findOrCreateVariable("$e_sg_toc_02")->value->payload.pointer, line);
    EXPECT_STREQ(line->textValue.payload.text, "Lighthouse");
    // The index counts from 1, matching the number in the element's name, so the second line has
    // 2.
    EXPECT_EQ(line->indexValue.payload.number, 2.0f);
    // Lines stack down from the top of the contents text, one line height apart, each centred
    // in its own line (no font loaded: the text's height is the line height).
    EXPECT_EQ(line->xValue.payload.number, 500.0f);
    EXPECT_EQ(scene->contentsLines[0]->yValue.payload.number, 300.0f);
    // An element's y is its centre. The contents text is at 300 with height 40, so its top is 280;
    // the first line is centred at 280 + 20 = 300 and the second at 280 + 60 = 340.
    EXPECT_EQ(line->yValue.payload.number, 340.0f);
    EXPECT_EQ(line->baseHeight, 40.0f);
    // The lines take the contents text's depth, its depth offset included.
    EXPECT_EQ(line->zValue.payload.number + line->offsetZValue.payload.number, 6.0f);
}

TEST_F(GuideTest, PagesTurnAcrossChaptersAndStopAtBothEnds) {
    load();
    scene->enter();
    EXPECT_EQ(where(), "toc");
    EXPECT_TRUE(shown("sg_toc_title"));
    EXPECT_TRUE(shown("e_sg_toc_01"));
    EXPECT_FALSE(shown("sg_title"));
    EXPECT_EQ(text("sg_toc_title"), "Contents");

    // From the contents, the first page; a page of six pictures shows five.
    run("call e_sg_next_page\n");
    EXPECT_EQ(where(), "0.1");
    EXPECT_EQ(var("#e_sg_chapter_total_pages"), 3.0f);
    EXPECT_EQ(text("sg_title"), "Harbour");
    // Each step is followed by a newline, the last one included.
    EXPECT_EQ(text("sg_text"), "h1\nh2\nh3\nh4 & more\n");
    EXPECT_TRUE(shown("sg_image_05"));
    EXPECT_FALSE(shown("sg_toc_title"));
    EXPECT_FALSE(shown("e_sg_toc_01"));
    EXPECT_EQ(scene->findElementByText("sg_image_01")->picture, scene->pictures[0]);
    // The guide names only "a.png"; the folder is put in front when the guide is read into
    // pictures.
    EXPECT_STREQ(scene->pictures[0]->name, "data/strategy_guide/screens/a.png");

    // Starts from 0.1. The step from 0.3 to 1.1 crosses into the next chapter, and the repeated
    // 1.2 shows that turning past the last page stays there.
    const char* forward[] = {"0.2", "0.3", "1.1", "1.2", "1.2"};
    for (const char* expected : forward) {
        run("call e_sg_next_page\n");
        EXPECT_EQ(where(), expected);
    }
    EXPECT_EQ(text("sg_text"), "l4\nl5\n");
    EXPECT_TRUE(shown("sg_image_01"));
    // The page has one picture, so image elements filled by earlier pages must be hidden again.
    EXPECT_FALSE(shown("sg_image_02"));
    // Starts from 1.2. Going back into a chapter lands on its last page (1.1 to 0.3), and the
    // repeated 0.1 shows that going back from the first page does not open the contents.
    const char* back[] = {"1.1", "0.3", "0.2", "0.1", "0.1"};
    for (const char* expected : back) {
        run("call e_sg_prev_page\n");
        EXPECT_EQ(where(), expected);
    }

    // Both arguments count from 0 while the page variable counts from 1, so chapter 1, page 1
    // reads back as "1.2".
    run("call e_sg_goto_page 1 1\n");
    EXPECT_EQ(where(), "1.2");
    run("call e_sg_goto_page 0 7\n");
    EXPECT_EQ(where(), "0.1") << "a page beyond the chapter's last: its first page";
    run("call e_sg_goto_page 5 0\n");
    EXPECT_EQ(where(), "0.1") << "a chapter out of range changes nothing";
    run("call e_sg_goto_toc\n");
    EXPECT_EQ(where(), "toc");
    run("call e_sg_prev_page\n");
    EXPECT_EQ(where(), "toc");
}

// Chapters are the children of "guide" from its first "chapter" on and pages the children of a
// chapter from its first "page" on, whatever the names that follow; a page without steps takes
// none of the pictures the limit allows.
TEST_F(GuideTest, ChaptersAndPagesRunFromTheFirstOfTheirNameOn) {
    struct Case {
        const char* what;
        const char* script;
        const char* guide;
        std::vector<int> pages;  // pages of each kept chapter
        int picturesOfLastPage;
    };
    // In the last case the limit is one picture. The dropped page's x.png must not use it up, so
    // y.png is kept and z.png is cut, giving 1; had x.png counted, the result would be 0.
    const Case cases[] = {
        {"a differently named chapter after the first",
         "",
         "<xml><guide><chapter><h2>A</h2><page><ul><li>a</li></ul></page></chapter>"
         "<appendix><h2>B</h2><page><ul><li>b</li></ul></page></appendix></guide></xml>",
         {1, 1},
         0},
        {"a differently named page after the first",
         "",
         "<xml><guide><chapter><h2>A</h2><page><ul><li>a</li></ul></page>"
         "<extra><ul><li>b</li></ul><img src=\"x.png\"/></extra></chapter></guide></xml>",
         {2},
         1},
        {"a page without steps spends none of the pictures limit",
         "set #e_limit_guide_imgs 1\n",
         "<xml><guide><chapter><h2>A</h2><page><ul/><img src=\"x.png\"/></page>"
         "<page><ul><li>a</li></ul><img src=\"y.png\"/><img src=\"z.png\"/></page></chapter></guide></xml>",
         {1},
         1},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new scene under its own name, so neither chapters nor a limit set by
        // script carry over. No layout is added, because readGuide() is called directly and
        // nothing is shown.
        scene = adoptScene<VySceneStrategyGuide>(("guide_case_" + std::to_string(made++)).c_str());
        if (*c.script)
            run(c.script);
        ASSERT_TRUE(scene->readGuide(c.guide, std::strlen(c.guide)));
        std::vector<int> pages;
        for (const StrategyGuideChapter* chapter : scene->chapters)
            pages.push_back(chapter->pages.count());
        EXPECT_EQ(pages, c.pages);
        // Stops the test here if no chapter was kept, since the next line would index the list
        // with -1.
        ASSERT_GT(scene->chapters.count(), 0);
        const StrategyGuideChapter* last = scene->chapters[scene->chapters.count() - 1];
        EXPECT_EQ(last->pages[last->pages.count() - 1]->pictures.count(), c.picturesOfLastPage);
    }
}

TEST_F(GuideTest, LimitsCutStepsAndPicturesInReadingOrder) {
    load("set #e_limit_guide_steps 10\nset #e_limit_guide_imgs 7\n");
    // Ten steps are used up as 4 + 4 + 2, all in "Harbour". "Lighthouse" is left without steps and
    // is dropped. Seven pictures go 6 + 1, leaving none for the third page.
    EXPECT_EQ(steps(), 10);
    ASSERT_EQ(scene->chapters.count(), 1);
    ASSERT_EQ(scene->chapters[0]->pages.count(), 3);
    EXPECT_EQ(scene->chapters[0]->pages[2]->steps.count(), 2);
    EXPECT_EQ(scene->chapters[0]->pages[0]->pictures.count(), 6);
    EXPECT_EQ(scene->chapters[0]->pages[1]->pictures.count(), 1);
    EXPECT_EQ(scene->chapters[0]->pages[2]->pictures.count(), 0);
    EXPECT_EQ(scene->contentsShown, 1);

    // Limits the script sets after the load apply at content start.
    auto* other = adoptScene<VySceneStrategyGuide>("guide_late");
    for (const char* name : {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "sg_image_02",
                             "sg_image_03", "sg_image_04", "sg_image_05"})
        addElement(other, name, 500, 300, 400, 40);
    scene = other;
    scene->loadContent();
    scene->setUpAfterLoad();
    // All 17 steps are here: no limit is set yet, and those set in the first scene's script do not
    // reach this one.
    EXPECT_EQ(steps(), 17);
    run("set #e_limit_guide_steps 6\nset #e_limit_guide_imgs 2\n");
    scene->onContentInit();
    // Content start cuts what was already read: six steps are 4 + 2 over two pages, and both
    // pictures go to the first page.
    EXPECT_EQ(steps(), 6);
    ASSERT_EQ(scene->chapters[0]->pages.count(), 2);
    EXPECT_EQ(scene->chapters[0]->pages[0]->pictures.count(), 2);
    EXPECT_EQ(scene->chapters[0]->pages[1]->pictures.count(), 0);
    scene->enter();
    EXPECT_TRUE(shown("e_sg_toc_01"));
    // The line was made at set-up for two chapters, so the element still exists after the cut and
    // has to be hidden.
    EXPECT_FALSE(shown("e_sg_toc_02")) << "one line per kept chapter";
}

// The contents lines and the image pictures come from the scene's pools: a scene whose content
// goes and is read again makes them anew.
TEST_F(GuideTest, AReloadedSceneMakesItsContentsLinesAndPicturesAnew) {
    load();
    scene->enter();
    run("call e_sg_next_page\n");
    scene->leave();
    scene->unloadContent();
    EXPECT_EQ(scene->contentsLines.count(), 0);
    EXPECT_FALSE(scene->ready);

    for (const char* name : {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "sg_image_02",
                             "sg_image_03", "sg_image_04", "sg_image_05"})
        addElement(scene, name, 500, 300, 400, 40);
    load();
    ASSERT_TRUE(scene->ready);
    ASSERT_EQ(scene->contentsLines.count(), 2);
    // The lookup by name must find the newly made line, not one left from before the unload.
    EXPECT_EQ(scene->contentsLines[1], scene->findElementByText("e_sg_toc_02"));
    // The page read last shows again, with its pictures, and the contents with their lines.
    scene->enter();
    EXPECT_EQ(where(), "0.1");
    EXPECT_TRUE(shown("sg_image_05"));
    EXPECT_NE(scene->findElementByText("sg_image_05")->picture, nullptr);
    run("call e_sg_goto_toc\n");
    EXPECT_EQ(where(), "toc");
    EXPECT_TRUE(shown("e_sg_toc_02"));
}

TEST_F(GuideTest, AMissingGuideOrLayoutElementShowsNothing) {
    load("", nullptr);
    EXPECT_EQ(scene->chapters.count(), 0);
    EXPECT_EQ(scene->contents, nullptr);
    scene->enter();
    run("call e_sg_next_page\n");
    // The page variable still has no number, not even the -1 of the contents, so neither entering
    // nor turning a page showed anything.
    EXPECT_EQ(var("#e_sg_chapter_current_page"), -12345.0f) << "nothing shown";
    EXPECT_EQ(text("sg_title"), "");

    auto* bare = adoptScene<VySceneStrategyGuide>("guide_bare");
    // Four of the five image elements are left out. The guide is mounted this time, so the
    // incomplete layout is what keeps the scene from being ready.
    for (const char* name : {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01"})
        addElement(bare, name, 500, 300, 400, 40);
    scene = bare;
    load();
    EXPECT_FALSE(scene->ready);
    scene->enter();
    run("call e_sg_next_page\n");
    EXPECT_EQ(var("#e_sg_chapter_current_page"), -12345.0f) << "nothing shown";
    EXPECT_EQ(text("sg_title"), "");
}

TEST_F(GuideTest, ThePicturePathsGoIntoTheLoadedListOnly) {
    VyResourceSettings settings;
    settings.useGameWindow = false;
    VyResourceManager manager(settings);
    VyResourceManager* previous = harness.engine()->resourceManager;
    // The engine uses this local manager for the test. The previous one is put back at the end,
    // because the local one is destroyed when the test returns.
    harness.engine()->resourceManager = &manager;
    // The list starts with an unrelated entry, which must survive, and an outdated value for
    // a.png, which loading the guide must replace with "file". The entry for j.png is absent and
    // must be added.
    harness.mountFiles({{"data/textures.cfg", "kept=file\ndata/strategy_guide/screens/a.png=old\n"}});
    const std::string onDisk = makeDataPathString("data/textures.cfg");
    // The file may already be there in the data folder, so the test compares its presence before
    // and after instead of expecting it to be absent.
    const bool existed = std::filesystem::exists(onDisk);
    // The engine loads the list at start-up.
    VyConfiguration* list = manager.getConfiguration("data/textures.cfg", true);
    ASSERT_NE(list, nullptr);
    list->load(&manager);
    load();
    ASSERT_NE(list->findValue("data/strategy_guide/screens/a.png"), nullptr);
    EXPECT_STREQ(list->findValue("data/strategy_guide/screens/a.png")->getText(), "file");
    ASSERT_NE(list->findValue("data/strategy_guide/screens/j.png"), nullptr);
    EXPECT_NE(list->findValue("kept"), nullptr);
    EXPECT_EQ(std::filesystem::exists(onDisk), existed) << "nothing written to " << onDisk;
    EXPECT_FALSE(logHas("cannot save configuration"));
    manager.release(list);
    harness.engine()->resourceManager = previous;
}

}  // namespace

TEST_F(GuideTest, TheContentsFontFallsBackToFontOneOnlyWhenTheTableHasNoSuchFont) {
    // Fonts of the table, not loaded yet (a font loads when a shown element takes it).
    VyFont one, two;
    EArray<VyFont*>& table = harness.engine()->fonts.table();
    // Pads the table with empty entries so that indexes 1 and 2 can be assigned below.
    while (table.count() < 3)
        table.append(nullptr);
    struct Case {
        const char* scene;
        int font;
        bool tableHasFontOne;
        int used;
        const char* warning;  // none: no warning
    };
    // The cases are a font that exists, a missing one replaced by font 1, and a missing font 1.
    // The last has nothing to fall back to, so the id stays 1 and the warning is worded
    // differently.
    const Case cases[] = {
        {"guide_listed", 2, true, 2, nullptr},
        {"guide_missing", 5, true, 1, "sg_toc_text uses font 5 which does not exist. Using font 1"},
        {"guide_no_font", 1, false, 1,
         "sg_toc_text uses font 1 which does not exist, and there is no font 1 to use instead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        table[1] = c.tableHasFontOne ? &one : nullptr;
        table[2] = &two;
        scene = adoptScene<VySceneStrategyGuide>(c.scene);
        for (const char* name : {"sg_title", "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01", "sg_image_02",
                                 "sg_image_03", "sg_image_04", "sg_image_05"})
            addElement(scene, name, 500, 300, 400, 40);
        // Set before load(), which checks the font and makes the contents lines with the resulting
        // id.
        scene->findElementByText("sg_toc_text")->fontId = c.font;
        // Empties the log so that a warning from the previous case cannot satisfy or fail this
        // one.
        clearLogBuffer();
        load();
        ASSERT_TRUE(scene->ready);
        // The replacement is written to the contents text itself as well as to its lines, so both
        // must agree.
        EXPECT_EQ(scene->findElementByText("sg_toc_text")->fontId, c.used);
        EXPECT_EQ(scene->findElementByText("e_sg_toc_01")->fontId, c.used);
        if (c.warning)
            EXPECT_TRUE(logHas(std::string(c.warning) + "\n")) << logText();
        else
            EXPECT_FALSE(logHas("which does not exist")) << logText();
    }
    // The table outlives the two local fonts, so its pointers to them are cleared before they go
    // out of scope.
    table[1] = nullptr;
    table[2] = nullptr;
}
