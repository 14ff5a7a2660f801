/*
 * Checks how atlas description text becomes entries and pages, how textures cut from those pages
 * load and draw, and how the sprite batch, blend modes and atlas settings behave. The atlas tests
 * share one path: description text is parsed into an atlas, the atlas joins the list that the
 * manager's settings point to, and a texture taken from the manager finds its entry there when it
 * is first retained. That retain also takes a reference on the page, whose picture the texture
 * borrows. Releases therefore have to balance retains, which the tests confirm through page
 * reference counts and the number of live recording pictures.
 */
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyAtlasSettings.h"
#include "source/core/services/VySpriteBatch.h"
#include "tests/core/services/resources/ResourceManagerFixture.h"

namespace {

// Adds an atlas list to the manager fixture. The list and the manager refer to each other, so
// set-up and tear-down run in opposite orders.
class AtlasTest : public ResourceManagerTest {
protected:
    void SetUp() override {
        ResourceManagerTest::SetUp();
        atlases = std::make_unique<VyAtlasList>(manager.get());
        // Without this pointer the manager has no list to search, and textures from
        // getAtlasTexture would find no entry when retained.
        manager->settings().atlases = atlases.get();
    }
    void TearDown() override {
        // The list was built on the manager's raw pointer, so it goes while the manager still
        // exists; the base class destroys the manager next.
        atlases.reset();
        ResourceManagerTest::TearDown();
    }
    // An atlas parsed from description text, appended to the engine's list.
    VyAtlas* addAtlas(const char* name, const char* text) {
        // Appending directly skips the map files and the check for pages that loadAtlasMaps makes.
        // The test keeps no ownership: the raw pointer passes to the list, and tests reach the
        // atlas through it afterwards.
        auto* atlas = new VyAtlas(manager.get(), name);
        atlas->parseDescription(text);
        atlases->atlases().append(atlas);
        return atlas;
    }
    std::unique_ptr<VyAtlasList> atlases;
};

// One description line and the fields it must produce. Width and height are the untrimmed size,
// the kept size plus the trims on both sides: for "a" that is 30 + 2 + 4 = 36 by 40 + 3 + 5 = 48,
// while x and y stay as written.
struct EntryCase {
    const char* line;
    int x, y, width, height, page, left, top, right, bottom;
};

}  // namespace

TEST_F(AtlasTest, DescriptionLinesGiveEntriesInFileOrder) {
    const EntryCase cases[] = {
        {"a=10,20,30,40,1:2,3,4,5", 10, 20, 36, 48, 1, 2, 3, 4, 5},
        {"b=1,2,3,4,2", 1, 2, 3, 4, 2, 0, 0, 0, 0},
        {"c=5,,7", 5, 0, 7, 0, 0, 0, 0, 0, 0},         // missing numbers read 0
        {"d=1,2,3,4,1:1", 1, 2, 4, 4, 1, 1, 0, 0, 0},  // missing trims read 0
        {"e=-4,x,3,4,1", -4, 0, 3, 4, 1, 0, 0, 0, 0},  // not a number: 0
        {"path/f.png=0,0,8,8,1:0,0,0,0", 0, 0, 8, 8, 1, 0, 0, 0, 0},
    };
    // The line without an equals sign must vanish without making an entry, or the count and the
    // indexes below would shift by one.
    std::string text = "pages=2\nno equals sign here\n";
    for (const EntryCase& c : cases)
        text += std::string(c.line) + "\n";
    // The kept width is already the largest 32-bit int, and the right trim of 1 pushes the sum
    // past it. The line comes last, so wrongly keeping it would show in the count alone.
    text += "huge=0,0,2147483647,1,1:0,0,1,0\n";  // an untrimmed width beyond any int: dropped
    VyAtlas* atlas = addAtlas("ui", text.c_str());
    EXPECT_NE(logText().find("Atlas ui: entry huge has sizes out of range, ignored"), std::string::npos) << logText();
    // Asserted rather than expected, because the loop uses the same index for the entries and for
    // the cases.
    ASSERT_EQ(atlas->entries.count(), int(std::size(cases)));
    for (int i = 0; i < atlas->entries.count(); ++i) {
        const EntryCase& c = cases[i];
        const VyAtlasTextureInfo* e = atlas->entries[i];
        SCOPED_TRACE(c.line);
        EXPECT_EQ(std::string(e->name), std::string(c.line).substr(0, std::string(c.line).find('=')));
        // Compares the addresses, not the characters: the entry must hold the string table's own
        // copy of the name.
        EXPECT_EQ(e->name, findInternedString(e->name));
        EXPECT_EQ(e->x, c.x);
        EXPECT_EQ(e->y, c.y);
        EXPECT_EQ(e->width, c.width);
        EXPECT_EQ(e->height, c.height);
        EXPECT_EQ(e->page, c.page);
        EXPECT_EQ(e->left, c.left);
        EXPECT_EQ(e->top, c.top);
        EXPECT_EQ(e->right, c.right);
        EXPECT_EQ(e->bottom, c.bottom);
        EXPECT_EQ(e->atlas, atlas);
    }
    // The lookup returns the entry object stored in the atlas itself, and null for an unknown
    // name.
    EXPECT_EQ(atlases->findAtlasTextureInfo("b"), atlas->entries[1]);
    EXPECT_EQ(atlases->findAtlasTextureInfo("zzz"), nullptr);
}

TEST_F(AtlasTest, PagesAreNamedByNumberAndFormat) {
    // Page names are built from the atlas name, a two-digit page number starting at 1, and that
    // page's item in the format list. Pages past the end of the list get dds: "format=jpg" with
    // two pages gives ui_01.jpg and ui_02.dds. A null logged text means the log must stay empty,
    // not that it goes unchecked.
    struct Case {
        const char* text;
        std::vector<std::string> pages;
        const char* logged;
    } cases[] = {
        {"pages=2\n", {"data/atlas/ui_01.dds", "data/atlas/ui_02.dds"}, nullptr},
        {"pages=3\nformat=png,tga,bid\nscale=2\n",
         {"data/atlas/ui_01.png", "data/atlas/ui_02.tga", "data/atlas/ui_03.bid"},
         nullptr},
        {"pages=2\nformat=jpg\n", {"data/atlas/ui_01.jpg", "data/atlas/ui_02.dds"}, nullptr},
        {"pages=2\nformat=gif,pvr\n",
         {"data/atlas/ui_01.dds", "data/atlas/ui_02.pvr"},
         "Atlas ui: unknown page format \"gif\" for page 1, \"dds\" assumed"},
        // A format line before the page count is kept until the pages are known.
        {"format=pkm,png\npages=2\n",
         {"data/atlas/ui_01.pkm", "data/atlas/ui_02.png"},
         "Atlas ui: \"format\" line before the \"pages\" line, applied when the pages are known"},
        {"format=png\n", {}, "Atlas ui: \"format\" line for an atlas without pages, ignored"},
        {"pages=0\n", {}, nullptr},
        {"pages=-3\nformat=png\n", {}, "Atlas ui: \"format\" line for an atlas without pages, ignored"},
        {"pages=100000000\n", {}, "Atlas ui: 100000000 pages is more than 999, the atlas is not used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, since a message left by the previous one would break the cases
        // that expect an empty log.
        clearLogBuffer();
        // This atlas never joins the list; parsing needs just the manager, which supplies the page
        // textures.
        VyAtlas atlas(manager.get(), "ui");
        atlas.parseDescription(c.text);
        ASSERT_EQ(atlas.pages.count(), int(c.pages.size()));
        for (int i = 0; i < atlas.pages.count(); ++i) {
            EXPECT_STREQ(atlas.pages[i]->name, c.pages[size_t(i)].c_str());
            EXPECT_EQ(atlas.pages[i]->kind, RESOURCE_KIND_TEXTURE);
            EXPECT_EQ(atlas.pages[i]->referenceCount, 0);  // found, not retained
        }
        if (c.logged) {
            EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
        } else {
            EXPECT_EQ(logText(), "");
        }
    }
    // A fractional scale must survive parsing, and its line may come before the page count.
    VyAtlas scaled(manager.get(), "s");
    scaled.parseDescription("scale=0.5\npages=1\n");
    EXPECT_FLOAT_EQ(scaled.scale, 0.5f);
}

TEST_F(AtlasTest, AtlasMapsKeepOnlyAtlasesWithPages) {
    // The map names four atlases, one a line. "empty" has an entry but no pages and "missing" has
    // no map file, so both drop out and the other two keep their order. "button" is in both
    // survivors, to test which one the lookup prefers.
    mount({{"data/atlas/atlas_map.cfg", "ui\nempty\nmissing\nhud", false, "", false},
           {"data/atlas/ui.map", "pages=1\nbutton=0,0,4,4,1\n", false, "", false},
           {"data/atlas/empty.map", "button=0,0,4,4,1\n", false, "", false},
           {"data/atlas/hud.map", "pages=1\nbutton=8,8,4,4,1\nicon=0,0,2,2,1\n", false, "", false},
           {"data/atlas/atlas.cfg", "x=1\n", false, "", false}});
    atlases->loadAtlasMaps();
    ASSERT_EQ(atlases->atlases().count(), 2);
    EXPECT_STREQ(atlases->atlases()[0]->name, "ui");
    EXPECT_STREQ(atlases->atlases()[1]->name, "hud");
    // First atlas in load order wins.
    EXPECT_EQ(atlases->findAtlasTextureInfo("button")->atlas, atlases->atlases()[0]);
    EXPECT_EQ(atlases->findAtlasTextureInfo("icon")->atlas, atlases->atlases()[1]);
    ASSERT_NE(atlases->atlasConfiguration, nullptr);
    // The list holds its own reference on the configuration, which keeps it loaded.
    EXPECT_EQ(atlases->atlasConfiguration->referenceCount, 1);
    EXPECT_TRUE(atlases->atlasConfiguration->isLoaded());

    // Without a map the list stays as it was.
    removeResourceArchives();
    // Removing the archives takes the fallback archive away too, so it is made again, as in the
    // fixture's set-up.
    createFallbackArchive();
    atlases->loadAtlasMaps();
    EXPECT_EQ(atlases->atlases().count(), 2);
    // Emptying the list takes an explicit clear; the failed load above left both atlases in place.
    atlases->clear();
    EXPECT_EQ(atlases->atlases().count(), 0);
}

TEST_F(AtlasTest, TheEngineChoosesBetweenAtlasEntriesAndFiles) {
    mount({{"data/textures.cfg", "forced=1\n", false, "", false}});
    VyConfiguration* plain = manager->getConfiguration("data/textures.cfg", true);
    // Names listed in this configuration are served as loose files even if an atlas has them.
    // "forced" is in both places, so its case shows that the configuration wins.
    atlases->plainTextures = plain;
    addAtlas("ui", "pages=1\npacked=0,0,4,4,1\nforced=0,0,4,4,1\n");
    // An atlas texture comes back only if the caller allows it, the game uses atlases, an atlas
    // has the name and the configuration does not list it. Each later case breaks one of these
    // conditions. "packed" also shows that one name can stand for two resources of different
    // kinds.
    struct Case {
        const char* name;
        bool atlasAllowed;
        bool atlasUse;
        int kind;
    } cases[] = {
        {"packed", true, true, RESOURCE_KIND_ATLAS_TEXTURE},
        {"packed", false, true, RESOURCE_KIND_TEXTURE},  // the caller asks for the file
        {"packed", true, false, RESOURCE_KIND_TEXTURE},  // the game uses no atlases
        {"forced", true, true, RESOURCE_KIND_TEXTURE},   // listed in textures.cfg
        {"loose", true, true, RESOURCE_KIND_TEXTURE},    // in no atlas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.atlasAllowed ? " allowed" : "") + (c.atlasUse ? " used" : ""));
        // The flag belongs to the list shared by the cases, so each case sets it afresh.
        atlases->atlasUse = c.atlasUse;
        VyTexture* texture = atlases->getTexture(c.name, c.atlasAllowed);
        EXPECT_EQ(texture->kind, c.kind);
        // getTexture hands out the resource without a reference; loading waits until the caller
        // retains it.
        EXPECT_EQ(texture->referenceCount, 0);
    }
}

TEST_F(AtlasTest, AtlasTexturesShareTheirPage) {
    mount({{"data/atlas/ui_01.dds", "page", false, "", false}});
    addAtlas("ui", "pages=1\na=10,20,30,40,1:2,3,4,5\nb=0,0,8,8,1\n");
    VyAtlasTexture* a = manager->getAtlasTexture("a");
    VyAtlasTexture* b = manager->getAtlasTexture("b");
    // Page numbers start at 1, as in the description lines.
    VyTexture* page = atlases->atlases()[0]->getPage(1);
    // The first reference loads the texture: it finds its entry, retains the page, which loads the
    // file, and then points at the page's picture rather than making its own.
    manager->retain(a);
    ASSERT_NE(a->picture, nullptr);
    EXPECT_EQ(a->picture, page->picture);
    EXPECT_EQ(page->referenceCount, 1);
    // The size is the untrimmed one, 30 + 2 + 4 by 40 + 3 + 5, so callers can lay out the picture
    // as if nothing had been cut off.
    EXPECT_EQ(a->width, 36);
    EXPECT_EQ(a->height, 48);
    EXPECT_EQ(a->pageX, 10);
    EXPECT_EQ(a->pageY, 20);
    EXPECT_EQ(static_cast<fixtures::RecordingGraphic*>(page->picture)->loads,
              std::vector<std::string>{makeDataPath("data/atlas/ui_01.dds")});
    manager->retain(b);
    EXPECT_EQ(page->referenceCount, 2);

    // The last release of an atlas texture clears its borrowed picture and entry and gives back
    // one page reference. The count goes from 2 to 1 here, so the page stays loaded.
    manager->release(a);
    EXPECT_EQ(a->picture, nullptr);
    EXPECT_EQ(a->entry, nullptr);
    EXPECT_NE(page->picture, nullptr);  // b still holds the page
    manager->release(b);
    EXPECT_EQ(page->referenceCount, 0);
    EXPECT_EQ(page->picture, nullptr);
    EXPECT_EQ(fixtures::RecordingGraphic::liveCount(), 0);
}

TEST_F(AtlasTest, AtlasTexturesWithoutAUsableEntryStayEmpty) {
    // The atlas has one page, so 7 lies past the end and 0 lies before the first. Both lines parse
    // into entries; the page number is checked when the texture loads.
    addAtlas("ui", "pages=1\nfar=0,0,4,4,7\nzero=0,0,4,4,0\n");
    struct Case {
        const char* name;
        const char* logged;
    } cases[] = {
        {"nowhere", nullptr},
        {"far", "Atlas texture far names page 7, which its atlas does not have"},
        {"zero", "Atlas texture zero names page 0, which its atlas does not have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLogBuffer();
        VyAtlasTexture* texture = manager->getAtlasTexture(c.name);
        manager->retain(texture);
        EXPECT_EQ(texture->picture, nullptr);
        // A bad page leaves the entry null as well, so later calls treat the texture just like one
        // whose name is in no atlas.
        EXPECT_EQ(texture->entry, nullptr);
        if (c.logged) {
            EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
        }
        float x1 = 0, y1 = 0, x2 = 4, y2 = 4;
        // With no entry the call returns false, meaning nothing to draw, and logs the texture's
        // name; it also accepts a null quad.
        EXPECT_FALSE(texture->adjustSourceRect(&x1, &y1, &x2, &y2, nullptr));
        manager->release(texture);
        EXPECT_NE(logText().find(std::string("No AtlasInfo for texture: ") + c.name), std::string::npos) << logText();
    }
    // The failed loads must not have left a reference on the one page that does exist.
    EXPECT_EQ(atlases->atlases()[0]->getPage(1)->referenceCount, 0);
}

TEST_F(AtlasTest, TrimmedSourcesMapOntoThePage) {
    mount({{"data/atlas/ui_01.dds", "page", false, "", false}});
    // 100 x 100 untrimmed, kept 80 x 70 at (200, 300): left 10, top 20, right 10, bottom 10.
    addAtlas("ui", "pages=1\nscale=2\nt=200,300,80,70,1:10,20,10,10\nplain=50,60,16,16,1\n");
    VyAtlasTexture* trimmed = manager->getAtlasTexture("t");
    manager->retain(trimmed);
    // Sources are in untrimmed coordinates, where the kept area runs from (10, 20) to (90, 90). A
    // kept point moves to the page as 200 + x - 10 and 300 + y - 20, so (20, 30) becomes (210,
    // 310). For the whole picture the margins are divided by the scale before they shrink the
    // quad: 10 / 2 = 5 on the left, 20 / 2 = 10 on top. A partial source clipped from 0..50 to
    // 10..50 loses a fifth, so the quad's left edge moves from 0 to 20.
    struct Case {
        const char* what;
        float source[4];
        bool drawn;
        float mapped[4];
        float quad[8];
    } cases[] = {
        // The whole picture into a 100 x 100 quad: the quad loses the margins at scale 2.
        {"whole", {0, 0, 100, 100}, true, {200, 300, 280, 370}, {5, 10, 95, 10, 95, 95, 5, 95}},
        {"inside the left margin", {0, 0, 8, 100}, false, {}, {}},
        {"inside the top margin", {0, 0, 100, 15}, false, {}, {}},
        {"beyond the kept width", {95, 0, 100, 100}, false, {}, {}},
        {"beyond the kept height", {0, 95, 100, 100}, false, {}, {}},
        // Inside the kept area: moved by the page position less the margins.
        {"inner part", {20, 30, 60, 70}, true, {210, 310, 250, 350}, {0, 0, 100, 0, 100, 100, 0, 100}},
        // Crossing the left margin: the source is clipped and the quad keeps the same share.
        {"crossing the left margin", {0, 20, 50, 70}, true, {200, 300, 240, 350}, {20, 0, 100, 0, 100, 100, 20, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // adjustSourceRect changes the rectangle and the quad in place, so each case works on
        // fresh copies.
        float x1 = c.source[0], y1 = c.source[1], x2 = c.source[2], y2 = c.source[3];
        float quad[8] = {0, 0, 100, 0, 100, 100, 0, 100};
        ASSERT_EQ(trimmed->adjustSourceRect(&x1, &y1, &x2, &y2, quad), c.drawn);
        // A false result promises nothing about the rectangle or quad, so those values are not
        // compared.
        if (!c.drawn)
            continue;
        EXPECT_FLOAT_EQ(x1, c.mapped[0]);
        EXPECT_FLOAT_EQ(y1, c.mapped[1]);
        EXPECT_FLOAT_EQ(x2, c.mapped[2]);
        EXPECT_FLOAT_EQ(y2, c.mapped[3]);
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(quad[i], c.quad[i]) << "corner value " << i;
    }

    // A plain texture takes every rectangle unchanged.
    VyTexture* file = manager->getTexture("whatever.png");
    float x1 = -5, y1 = -5, x2 = 500, y2 = 500;
    EXPECT_TRUE(file->adjustSourceRect(&x1, &y1, &x2, &y2, nullptr));
    EXPECT_EQ(x1, -5);
    EXPECT_EQ(x2, 500);
    manager->release(trimmed);
}

// A scale that is not a positive finite number (a damaged description) draws as scale 1: the
// trimmed picture keeps its place instead of growing past its quad or losing its margins.
TEST_F(AtlasTest, AScaleThatIsNoPositiveNumberDrawsAsOne) {
    mount({{"data/atlas/ui_01.dds", "page", false, "", false}});
    // 10 to the power 40 is past the largest float, about 3.4e38. The last scale in the list, 10
    // to the power -45, is at the opposite end: a margin divided by it would overflow a float.
    const std::string huge = "1" + std::string(40, '0');
    const std::string scales[] = {"0", "-2", huge, "0." + std::string(44, '0') + "1"};
    for (const std::string& scale : scales) {
        SCOPED_TRACE(scale);
        // The first atlas in the list wins a lookup, so without this each round would find "t" in
        // the first round's atlas and its scale.
        atlases->clear();
        addAtlas("ui", ("pages=1\nscale=" + scale + "\nt=200,300,80,70,1:10,20,10,10\n").c_str());
        VyAtlasTexture* trimmed = manager->getAtlasTexture("t");
        manager->retain(trimmed);
        float x1 = 0, y1 = 0, x2 = 100, y2 = 100;
        float quad[8] = {0, 0, 100, 0, 100, 100, 0, 100};
        ASSERT_TRUE(trimmed->adjustSourceRect(&x1, &y1, &x2, &y2, quad));
        // At scale 1 the margins come off undivided: left 10, top 20, and right and bottom 100 -
        // 10 = 90.
        const float expected[8] = {10, 20, 90, 20, 90, 90, 10, 90};
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(quad[i], expected[i]) << "corner value " << i;
        manager->release(trimmed);
    }
}

TEST_F(AtlasTest, BatchedQuadsOfAtlasTexturesLandOnThePage) {
    mount({{"data/atlas/ui_01.dds", "page", false, "", false}});
    addAtlas("ui", "pages=1\nscale=1\nt=200,300,80,70,1:10,20,10,10\nplain=50,60,16,16,1\n");
    VyAtlasTexture* trimmed = manager->getAtlasTexture("t");
    VyAtlasTexture* untrimmed = manager->getAtlasTexture("plain");
    manager->retain(trimmed);
    manager->retain(untrimmed);
    fixtures::RecordingBatch batch;
    const float quad[8] = {0, 0, 100, 0, 100, 100, 0, 100};

    const float whole[8] = {0, 0, 100, 0, 100, 100, 0, 100};
    // A recorded quad holds four source corners on the page, then four target corners. The source
    // is cut to the kept area and the target loses the same margins, since the scale is 1 and both
    // squares are 100 wide.
    trimmed->batchQuad(&batch, whole, quad);
    ASSERT_EQ(batch.quads.size(), 1u);
    const std::array<float, 16> expectedWhole = {200, 300, 280, 300, 280, 370, 200, 370,
                                                 10,  20,  90,  20,  90,  90,  10,  90};
    EXPECT_EQ(batch.quads[0], expectedWhole);

    const float inMargin[8] = {0, 0, 5, 0, 5, 100, 0, 100};  // right corners left of x = 10
    trimmed->batchQuad(&batch, inMargin, quad);
    // Still one quad: a cell that lies wholly in a margin adds nothing to the batch.
    EXPECT_EQ(batch.quads.size(), 1u);
    // A side is left out only when both its corners lie in the margin: one bottom corner above
    // y = 20 and the other below it still draws.
    const float slanted[8] = {0, 0, 100, 0, 100, 30, 0, 10};
    trimmed->batchQuad(&batch, slanted, quad);
    EXPECT_EQ(batch.quads.size(), 2u);
    // The same for the right side: a cell whose top-right corner lies in the left margin but
    // whose bottom-right one does not (a warped grid) still draws.
    const float leaning[8] = {0, 0, 5, 0, 100, 100, 0, 100};
    trimmed->batchQuad(&batch, leaning, quad);
    EXPECT_EQ(batch.quads.size(), 3u);
    // Drops the two warped quads, whose exact corners are not checked, so that the next one lands
    // at index 1.
    batch.quads.resize(1);

    // Without trims every corner just moves by the page position.
    const float skewed[8] = {1, 2, 15, 1, 16, 16, 0, 14};
    // The entry sits at (50, 60), so corner (1, 2) becomes (51, 62) and (15, 1) becomes (65, 61).
    // The target corners pass through untouched.
    untrimmed->batchQuad(&batch, skewed, quad);
    ASSERT_EQ(batch.quads.size(), 2u);
    const std::array<float, 16> expectedSkewed = {51, 62, 65, 61, 66, 76, 50, 74, 0, 0, 100, 0, 100, 100, 0, 100};
    EXPECT_EQ(batch.quads[1], expectedSkewed);

    // Stretched draws move the source by the page position.
    untrimmed->stretchDraw(1, 2, 3, 4, 10, 20, 30, 40);
    auto* picture = static_cast<fixtures::RecordingGraphic*>(untrimmed->picture);
    ASSERT_EQ(picture->stretched.size(), 1u);
    const std::array<float, 8> expectedStretch = {51, 62, 53, 64, 10, 20, 30, 40};
    EXPECT_EQ(picture->stretched[0], expectedStretch);
    manager->release(trimmed);
    manager->release(untrimmed);
}

// ---- The sprite batch ------------------------------------------------------------------------

TEST_F(ResourceManagerTest, TheSpriteBatchKeepsOneRunPerPictureAndBlendMode) {
    // Static so that the lambda can reach it without a capture. It merely watches the batch that
    // the sprite batch uses.
    static fixtures::RecordingBatch* made = nullptr;
    setSpriteBatchFactory([]() -> KBatch* { return made = new fixtures::RecordingBatch; });
    VySpriteBatch sprites;
    sprites.createSpriteBatch();
    // The factory is a global setting; resetting it at once keeps this test's batch from reaching
    // later ones.
    setSpriteBatchFactory(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->quadCapacity, SPRITE_BATCH_QUADS);

    VyTexture* first = manager->getTexture(writeLoose("first.png", "x", 1000000000).c_str());
    VyTexture* second = manager->getTexture(writeLoose("second.png", "x", 1000000000).c_str());
    // A file that does not exist: retaining this texture leaves it without a picture, which
    // beginBatch has to cope with below.
    VyTexture* empty = manager->getTexture((folder + "/missing.png").c_str());
    manager->retain(first);
    manager->retain(second);
    manager->retain(empty);

    sprites.endBatch();  // nothing bound: nothing happens
    EXPECT_TRUE(made->events.empty());
    sprites.beginBatch(first, 0);
    sprites.beginBatch(first, 0);  // same picture and mode: the run goes on
    EXPECT_EQ(made->events, (std::vector<std::string>{"begin"}));
    EXPECT_EQ(made->bound, first->picture);
    sprites.beginBatch(empty, 2);  // no picture: binding unchanged
    sprites.beginBatch(nullptr, 2);
    EXPECT_EQ(sprites.boundPicture(), first->picture);
    sprites.beginBatch(first, 2);  // same picture, another mode: drawn, then a new run
    EXPECT_EQ(made->events, (std::vector<std::string>{"begin", "end", "begin"}));
    EXPECT_EQ(recorded(first)->sourceFactor, 4);  // source alpha, one
    EXPECT_EQ(recorded(first)->destinationFactor, 1);
    sprites.beginBatch(second, 2);  // another picture
    // Changing the picture closes the open run and starts another, so "end" and "begin" join the
    // three earlier events.
    EXPECT_EQ(made->events.size(), 5u);
    EXPECT_EQ(sprites.boundPicture(), second->picture);
    sprites.endBatch();
    EXPECT_EQ(made->events.back(), "end");
    // Ending the batch also forgets the picture, so nothing stays bound when the textures are
    // released below.
    EXPECT_EQ(sprites.boundPicture(), nullptr);
    manager->release(first);
    manager->release(second);
    manager->release(empty);
}

TEST_F(ResourceManagerTest, BlendModesSetThePictureFactors) {
    VyTexture* texture = manager->getTexture(writeLoose("blend.png", "x", 1000000000).c_str());
    texture->setBlendMode(1);  // no picture: nothing happens
    manager->retain(texture);
    // Each row is a mode, then its source and destination factors. Mode 0 comes after mode 3 on
    // purpose of the check: factors left over would read 2 and 3, so the default pair 4 and 5 must
    // really be set. The unlisted mode 7 gets that same pair.
    const int expected[][3] = {{1, 0, 5}, {2, 4, 1}, {3, 2, 3}, {0, 4, 5}, {7, 4, 5}};
    for (const auto& e : expected) {
        texture->setBlendMode(e[0]);
        EXPECT_EQ(recorded(texture)->sourceFactor, e[1]) << "mode " << e[0];
        EXPECT_EQ(recorded(texture)->destinationFactor, e[2]) << "mode " << e[0];
    }
    manager->release(texture);
}

TEST_F(ResourceManagerTest, AtlasSettingsComeFromGameCfg) {
    // Atlases are used when the setting is absent or 1, and not for 0 or 2. The format is matched
    // without regard to case, and one that is not accepted, such as jpg or pvr, falls back to DDS.
    // storedFormat is what the configuration holds afterwards: the text is put into lower case
    // there even when it was not accepted. Null leaves it unchecked.
    struct Case {
        const char* text;
        bool atlasUse;
        int format;
        const char* storedFormat;
    } cases[] = {
        {"", true, ATLAS_FORMAT_DDS, nullptr},
        {"textures.atlas=1\ntextures.atlas_format=PNG\n", true, ATLAS_FORMAT_PNG, "png"},
        {"textures.atlas=2\n", false, ATLAS_FORMAT_DDS, nullptr},
        {"textures.atlas=0\ntextures.atlas_format=pvrt\n", false, ATLAS_FORMAT_PVRT, "pvrt"},
        {"textures.atlas_format=Pkm\n", true, ATLAS_FORMAT_PKM, "pkm"},
        {"textures.atlas_format=TGA\n", true, ATLAS_FORMAT_TGA, "tga"},
        {"textures.atlas_format=JPG\n", true, ATLAS_FORMAT_DDS, "jpg"},
        {"textures.atlas_format=pvr\n", true, ATLAS_FORMAT_DDS, "pvr"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Earlier packs stay mounted, so each case needs its own file name to get its own
        // configuration. The first case reads data/game0.cfg from game1.zip, because n has already
        // moved on when the pack is named.
        std::string name = "data/game" + std::to_string(n++) + ".cfg";
        mount({{name, c.text, false, "", false}}, "game" + std::to_string(n) + ".zip");
        VyConfiguration* configuration = manager->getConfiguration(name.c_str(), true);
        VyAtlasSettings settings = readAtlasSettings(configuration);
        EXPECT_EQ(settings.atlasUse, c.atlasUse);
        EXPECT_EQ(settings.atlasTextureFormat, c.format);
        if (c.storedFormat) {
            EXPECT_STREQ(configuration->getText("textures.atlas_format", ""), c.storedFormat);
        }
    }
    // Without a configuration the default applies, and atlases are used.
    EXPECT_TRUE(readAtlasSettings(nullptr).atlasUse);
}

TEST_F(AtlasTest, AtlasTexturesAndTheirPageFromTwoThreads) {
    // The loader retains atlas textures (each retaining the shared page inside its own load)
    // while the main thread takes and drops the page itself and runs the HD switch's passes.
    mount({{"data/atlas/ui_01.dds", "page", false, "", false}});
    std::string text = "pages=1\n";
    for (int i = 0; i < 20; ++i)
        text += "e" + std::to_string(i) + "=" + std::to_string(i) + ",0,4,4,1\n";
    addAtlas("ui", text.c_str());
    // Taken before the loader starts; neither thread changes the atlas list while both run.
    VyTexture* page = atlases->atlases()[0]->getPage(1);
    std::thread loader([&] {
        for (int round = 0; round < 200; ++round) {
            // The 200 rounds go through the 20 names ten times, so the same textures are loaded
            // and dropped again and again.
            VyAtlasTexture* texture = manager->getAtlasTexture(("e" + std::to_string(round % 20)).c_str());
            manager->retain(texture);
            manager->release(texture);
        }
    });
    for (int round = 0; round < 200; ++round) {
        manager->retain(page);
        // The passes run in rounds 0, 50, 100 and 150, while this thread holds its own page
        // reference.
        if (round % 50 == 0) {
            manager->unloadTextures();
            manager->reloadTextures();
        }
        manager->release(page);
    }
    // The counts below mean something only once the loader has finished its last release.
    loader.join();
    EXPECT_EQ(page->referenceCount, 0);
    EXPECT_EQ(page->picture, nullptr);
    // Released resources stay registered, and asking for a name again returns the same one, so 200
    // rounds leave just 20 atlas textures.
    EXPECT_EQ(manager->resourceCount(), 1 + 1 + 20);  // volumes, page, entries
    EXPECT_EQ(fixtures::RecordingGraphic::liveCount(), 0);
}

TEST_F(AtlasTest, AnAtlasTextureFirstTakenBetweenTheHdSwitchPassesHoldsItsPageOnce) {
    // The interleaving of the test above, in order on one thread: the loader's first reference
    // to an atlas texture lands after the unload pass and before the reload pass, which loads
    // that texture once more.
    mount({{"data/atlas/ui_01.dds", "page", false, "", false}});
    addAtlas("ui", "pages=1\ne0=0,0,4,4,1\n");
    VyTexture* page = atlases->atlases()[0]->getPage(1);
    VyAtlasTexture* texture = manager->getAtlasTexture("e0");
    manager->retain(page);
    manager->unloadTextures();
    manager->retain(texture);
    EXPECT_EQ(page->referenceCount, 2);
    manager->reloadTextures();
    // The reload pass loads a texture that already holds its page. Taking a second reference would
    // make this 3, and the page would keep its picture after both releases at the end.
    EXPECT_EQ(page->referenceCount, 2);
    ASSERT_NE(page->picture, nullptr);
    EXPECT_EQ(texture->picture, page->picture);
    EXPECT_EQ(texture->page, page);
    manager->release(texture);
    EXPECT_EQ(page->referenceCount, 1);
    EXPECT_NE(page->picture, nullptr);
    manager->release(page);
    EXPECT_EQ(page->referenceCount, 0);
    EXPECT_EQ(page->picture, nullptr);
    EXPECT_EQ(fixtures::RecordingGraphic::liveCount(), 0);
}

TEST_F(AtlasTest, TheHdSwitchFindsPicturesInTheNewPacks) {
    // Both packs use the same file names and differ in the entry line, so a changed position can
    // only come from reading the new map.
    auto pack = [](const char* page, const char* entry) {
        return std::vector<fixtures::ZipItem>{
            {"data/atlas/atlas_map.cfg", "ui", false, "", false},
            {"data/atlas/ui.map", std::string("pages=1\nformat=png\n") + entry + "\n", false, "", false},
            {page, "page", false, "", false},
            {"data/pictures/plain.png", "plain", false, "", false}};
    };
    mount(pack("data/atlas/ui_01.png", "button=4,4,8,8,1"), "data_sd.zip");
    atlases->loadAtlasMaps();
    VyAtlasTexture* button = manager->getAtlasTexture("button");
    VyTexture* plain = manager->getTexture("data/pictures/plain.png");
    manager->retain(button);
    manager->retain(plain);
    ASSERT_NE(button->picture, nullptr);
    EXPECT_EQ(button->pageX, 4);

    // The HD pack places the entry elsewhere on its page.
    removeResourceArchives();
    createFallbackArchive();
    mount(pack("data/atlas/ui_01.png", "button=40,44,8,8,1"), "data_hd.zip");
    // Called while both textures are still retained: they must pick up pictures from the new pack
    // without the holder releasing them. The atlas list is rebuilt rather than extended, hence the
    // count of 1.
    atlases->followPackSwitch();
    ASSERT_EQ(atlases->atlases().count(), 1);
    ASSERT_NE(button->picture, nullptr);
    EXPECT_EQ(button->pageX, 40);
    EXPECT_EQ(button->pageY, 44);
    // The entry must be the one in the rebuilt list, not one kept from the atlas it replaced.
    EXPECT_EQ(button->entry, atlases->findAtlasTextureInfo("button"));
    EXPECT_NE(plain->picture, nullptr);
    // Fetched from the rebuilt atlas, so the checks below apply to the page the button should now
    // be using.
    VyTexture* page = atlases->atlases()[0]->getPage(1);
    EXPECT_EQ(page->referenceCount, 1);  // the one reference of the button, not two
    EXPECT_EQ(button->picture, page->picture);
    manager->release(button);
    manager->release(plain);
    EXPECT_EQ(page->picture, nullptr);
    EXPECT_EQ(fixtures::RecordingGraphic::liveCount(), 0);
}
