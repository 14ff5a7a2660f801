// The credits roll: the spreadsheet read into lines and columns, the slots made and reused as
// lines leave at the top, the script's functions, pause and speed, and entering again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/minigames/credits/ESceneCredits.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/SceneTestSupport.h"
#include "tests/support/LogText.h"

namespace {

struct Row {
    std::string text;  // "-" for a row without a cell
    std::string style = "N";
    int index = 0;
};

// A workbook with the heading style "H" (bold, centred), the names style "N" (plain) and the
// rows given.
std::string workbook(const std::vector<Row>& rows) {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Styles><Style ss:ID=\"Default\"><Alignment ss:Horizontal=\"Center\"/></Style>"
        "<Style ss:ID=\"H\"><Font ss:Bold=\"1\"/><Alignment ss:Horizontal=\"Center\"/></Style>"
        "<Style ss:ID=\"N\"><Alignment ss:Horizontal=\"Left\"/></Style></Styles>\n"
        "<Worksheet ss:Name=\"Credits\"><Table>\n";
    for (const Row& row : rows) {
        xml += "<Row";
        if (row.index)
            xml += " ss:Index=\"" + std::to_string(row.index) + "\"";
        xml += ">";
        if (row.text != "-") {
            xml += "<Cell";
            if (!row.style.empty())
                xml += " ss:StyleID=\"" + row.style + "\"";
            xml += "><Data ss:Type=\"String\">" + row.text + "</Data></Cell>";
        }
        xml += "</Row>\n";
    }
    return xml + "</Table></Worksheet></Workbook>\n";
}

std::vector<Row> names(int count, const char* style = "N") {
    std::vector<Row> rows;
    for (int i = 1; i <= count; i++)
        rows.push_back({"Name " + std::to_string(i), style});
    return rows;
}

class CreditsTest : public SceneTest {
protected:
    CreditsTest() {
        scene = adoptScene<ESceneCredits>("credits");
        target = addElement(scene, "e_credits_target", 512, 700, 10, 10, 3);
        target->cxValue.setNumber(512.0f);
        target->cyValue.setNumber(700.0f);
        title = addElement(scene, "e_credits_title", 0, 0, 600, 30);
        text = addElement(scene, "e_credits_text", 0, 0, 400, 20);
    }

    std::vector<int> columns() const {
        std::vector<int> out;
        for (const CreditsEnty& entry : scene->entries)
            out.push_back(entry.column);
        return out;
    }

    void define(const std::string& text) {
        VyScriptContext* context = scene->scriptContext;
        context->parseText(text.c_str(), &context->topLevelBlock, "credits_test", false);
        context->link();
        context->runInitBlocks();
        context->run();
    }
    float var(const char* name) {
        EValue* value = scene->scriptContext->findOrCreateVariable(name)->value;
        return value && value->type == vtNumber ? value->payload.number : -12345.0f;
    }
    // Counters of the four functions: "#ends", "#enters", "#leaves", "#sets"; "#last" the last
    // text set.
    void countCalls() {
        define(
            "set #ends 0\nset #enters 0\nset #leaves 0\nset #sets 0\n"
            "fun e_on_end_credits {\nadd #ends 1\n}\n"
            "fun e_on_text_enter %line %text {\nadd #enters 1\n}\n"
            "fun e_on_text_leave %line %text {\nadd #leaves 1\n}\n"
            "fun e_on_text_set %line %text {\nadd #sets 1\nset #last %text\n}\n");
    }
    // Mounts the workbook as the scene's "credits.xml" and runs the set-up and preparation.
    void roll(const std::vector<Row>& rows, const std::string& script = "") {
        harness.mountFiles({{std::string(scene->folder) + "/credits.xml", workbook(rows)}});
        countCalls();
        if (!script.empty())
            define(script);
        scene->setUpAfterLoad();
        scene->onContentInit();
    }
    int slotsMade() const {
        int count = 0;
        for (ESceneElement* element : scene->elements)
            count += element->name && std::string(element->name).rfind("e_credits_", 0) == 0 &&
                     std::string(element->name).size() == 12;
        return count;
    }

    ESceneCredits* scene = nullptr;
    ESceneElement* target = nullptr;
    ESceneElement* title = nullptr;
    ESceneElement* text = nullptr;
};

TEST_F(CreditsTest, ColumnsFollowTheStylesAndTheSplit) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<int> columns;
    };
    std::vector<Row> headed = names(8);
    headed.insert(headed.begin(), Row{"Makers", "H"});
    std::vector<Row> eleven = names(11);
    eleven.push_back({""});
    const Case cases[] = {
        {"8 names under a centred heading", headed, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"12 names: rows of centre, left, right", names(12), {0, -1, 1, 0, -1, 1, 0, -1, 1, 0, -1, 1}},
        {"11 names and an empty row: the final pair right and left", eleven, {0, -1, 1, 0, -1, 1, 0, -1, 1, 1, -1, 0}},
        {"a heading ends the run",
         [] {
             std::vector<Row> rows = names(11);
             rows.push_back({"End", "H"});
             return rows;
         }(),
         {0, -1, 1, 0, -1, 1, 0, -1, 1, 1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = workbook(c.rows);
        ASSERT_TRUE(scene->readCredits(xml.data(), xml.size()));
        EXPECT_EQ(columns(), c.columns);
    }
    // Bold comes from the style.
    const std::string xml = workbook(headed);
    ASSERT_TRUE(scene->readCredits(xml.data(), xml.size()));
    EXPECT_EQ(scene->entries[0].bold, 1);
    EXPECT_EQ(scene->entries[1].bold, 0);
}

// A style id declared twice, centred and then not, with no split allowed: the second style
// sends the pass back to the start of a run that begins after the line, which for the last line
// is past the end of the list; the pass ends there instead of reading beyond it.
TEST_F(CreditsTest, AStyleDeclaredTwiceNeverTakesTheLayoutPastTheLastLine) {
    std::string xml =
        "<Workbook><Styles><Style ss:ID=\"H\"><Font ss:Bold=\"1\"/><Alignment ss:Horizontal=\"Center\"/></Style>"
        "<Style ss:ID=\"H\"/><Style ss:ID=\"Default\"/></Styles><Worksheet><Table>"
        "<Row><Cell ss:StyleID=\"Unknown\"><Data>First</Data></Cell></Row>";
    for (int i = 1; i < 10; i++)
        xml += "<Row><Cell ss:StyleID=\"H\"><Data>Name " + std::to_string(i) + "</Data></Cell></Row>";
    xml += "</Table></Worksheet></Workbook>";
    define("set #e_split_num 0\n");
    ASSERT_TRUE(scene->readCredits(xml.data(), xml.size()));
    ASSERT_EQ(scene->entries.count(), 10);
    EXPECT_EQ(columns(), std::vector<int>(10, 0));
    // Every other line is reached, and takes the second style's look last.
    EXPECT_EQ(scene->entries[1].bold, 0);
    EXPECT_EQ(scene->entries[9].bold, 0);
}

TEST_F(CreditsTest, RowIndexesInsertEmptyLinesWithinTheFormatsLimit) {
    std::vector<Row> rows = {{"One"}, {"Two"}, {"Five", "N", 5}, {"No style", ""}};
    std::string xml = workbook(rows);
    ASSERT_TRUE(scene->readCredits(xml.data(), xml.size()));
    ASSERT_EQ(scene->entries.count(), 6);
    EXPECT_EQ(scene->entries[2].text, nullptr);
    EXPECT_EQ(scene->entries[3].text, nullptr);
    EXPECT_EQ(scene->entries[2].row, 3);
    EXPECT_STREQ(scene->entries[4].text, "Five");
    EXPECT_EQ(scene->entries[4].row, 5);
    EXPECT_STREQ(scene->entries[5].styleId, "Default");
    EXPECT_EQ(scene->slotCount, 6);

    // A billion would be a billion empty lines: an index beyond the format's last row is ignored.
    rows = {{"One"}, {"Far", "N", 1000000000}};
    xml = workbook(rows);
    ASSERT_TRUE(scene->readCredits(xml.data(), xml.size()));
    EXPECT_EQ(scene->entries.count(), 2);
    EXPECT_TRUE(logHas("row index 1000000000 is beyond the last row"));
    // Not XML at all.
    EXPECT_FALSE(scene->readCredits("<Workbook", 9));
    EXPECT_EQ(scene->entries.count(), 0);
}

// Cells the way spreadsheets also write them: character data, rich text, entities, an index or a
// style after another attribute, the cell not the row's first child and the data not the cell's,
// text around the elements, line ends of another system, and the whole file in UTF-16: the
// sheet gives the same lines.
TEST_F(CreditsTest, CellTextsAreReadHoweverTheSheetWritesThem) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\r\n<Workbook><Styles><Style ss:ID=\"H\"><Font ss:Bold=\"1\"/>"
        "<Alignment ss:Horizontal=\"Center\"/></Style></Styles>\r\n<Worksheet><Table><Column/>"
        "<Row><Cell><Data><![CDATA[A & B]]></Data></Cell></Row>\r\n"
        "<Row><Cell><Data xmlns=\"html\"><Font>Red</Font> tail</Data></Cell></Row>"
        "<Row><Cell><Data>Tom &amp; Jerry</Data></Cell></Row>"
        "<Row ss:Height=\"12\" ss:Index=\"6\">lead<Comment/><Cell ss:MergeAcross=\"1\" ss:StyleID=\"H\">"
        "x<Comment/><Data>Head</Data></Cell>"
        "<Cell><Data>Second cell</Data></Cell></Row>"
        "<Row><Cell><Data><![CDATA[first]]>second</Data></Cell></Row>"
        "<Row><Cell ss:StyleID=\"Other\"><Data/></Cell></Row>"
        "<Row><Cell/></Row>"
        "<Row><Cell><Data>Line\r\nTwo</Data></Cell></Row>"
        "stray"
        "<Row><Cell><Data>Last</Data></Cell></Row>"
        "</Table></Worksheet></Workbook>";
    std::string utf16 = "\xFF\xFE";
    for (const char c : xml)
        utf16 += std::string{c, '\0'};
    // Row, style and text ("-" for none) of each line.
    const std::vector<std::string> expected = {
        "1 Default A & B",      "2 Default  tail", "3 Default Tom & Jerry",
        "4 Default -",          "4 Default -",     "6 H Head",
        "7 Default first",      "8 Other ",        "9 Default ",
        "10 Default Line\nTwo", "11 Default -",    "12 Default Last",
    };
    auto lines = [&] {
        std::vector<std::string> out;
        for (const CreditsEnty& entry : scene->entries)
            out.push_back(std::to_string(entry.row) + " " + entry.styleId + " " + (entry.text ? entry.text : "-"));
        return out;
    };
    const std::string* files[] = {&xml, &utf16};
    for (const std::string* file : files) {
        SCOPED_TRACE(file == &xml ? "UTF-8" : "UTF-16");
        ASSERT_TRUE(scene->readCredits(file->data(), file->size()));
        EXPECT_EQ(lines(), expected);
        EXPECT_EQ(scene->entries[5].bold, 1);
    }
}

TEST_F(CreditsTest, FewLinesMakeFewSlotsAndManyReuseFifty) {
    roll(names(30, "H"));
    EXPECT_EQ(slotsMade(), 30);
    EXPECT_EQ(var("#sets"), 30.0f);

    auto* other = adoptScene<ESceneCredits>("credits_long");
    ESceneElement* t = addElement(other, "e_credits_target", 512, 700, 10, 10, 3);
    t->cyValue.setNumber(700.0f);
    addElement(other, "e_credits_title", 0, 0, 600, 30);
    addElement(other, "e_credits_text", 0, 0, 400, 20);
    other->folder = harness.intern("data/long");
    scene = other;
    roll(names(80, "H"));
    EXPECT_EQ(slotsMade(), 50);
    EXPECT_EQ(other->nextEntry, 50);
    // Lines 70 apart (height 30 x 2 + 10) leave the top at -10 one by one and come back below.
    for (int i = 0; i < 8000 && other->nextEntry < 80; i++)
        other->tick();
    EXPECT_EQ(other->nextEntry, 80);
    EXPECT_EQ(var("#sets"), 80.0f);
    EXPECT_STREQ(other->slots[other->lastSlot]->textValue.payload.text, "Name 80");
}

// A side line joins the row of the line before unless that line stands in the same column: the
// centre line moved right after a full row starts a row of its own, and its left partner joins it.
TEST_F(CreditsTest, SideLinesShareARowUntilAColumnRepeats) {
    std::vector<Row> rows = names(5);
    rows.push_back({""});
    // The lines lie at the target's depth, its offset included.
    target->offsetZValue.setNumber(2.0f);
    roll(rows, "set #e_split_num 2\nset #e_vertical_offset 50\nset #e_horizontal_offset 100\n");
    ASSERT_EQ(columns(), (std::vector<int>{0, -1, 1, 1, -1, 0}));
    const float expected[][2] = {{512, 750}, {412, 750}, {612, 750}, {612, 800}, {412, 800}, {512, 850}};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene->slots[i]->xValue.payload.number, expected[i][0]);
        EXPECT_EQ(scene->slots[i]->yValue.payload.number, expected[i][1]);
        EXPECT_EQ(scene->slots[i]->zValue.payload.number, 5.0f);
    }
}

TEST_F(CreditsTest, PauseSpeedBandAndEndingEnteredAgain) {
    roll(names(3, "H"), "set #e_paused 1\nset #e_top_limit 100\nset #e_bottom_limit 600\n");
    ESceneElement* first = scene->slots[0];
    const float start = first->yValue.payload.number;
    EXPECT_EQ(start, 710.0f);
    scene->tick();
    EXPECT_EQ(first->yValue.payload.number, start) << "paused";
    define("set #e_paused 0\nset #e_speed 2\n");
    scene->tick();
    EXPECT_EQ(first->yValue.payload.number, start - 2.0f);
    EXPECT_EQ(var("#enters"), 0.0f);
    for (int i = 0; i < 60; i++)
        scene->tick();
    EXPECT_EQ(var("#enters"), 1.0f) << "the first line entered the band below 600";
    for (int i = 0; i < 400; i++)
        scene->tick();
    EXPECT_EQ(var("#enters"), 3.0f);
    EXPECT_EQ(var("#leaves"), 3.0f);
    EXPECT_EQ(var("#ends"), 1.0f);
    for (int i = 0; i < 100; i++)
        scene->tick();
    EXPECT_EQ(var("#ends"), 1.0f) << "once";

    // The roll starts again at the target; the first line steps down by its own height, which
    // it has by now (30 x 2 + 10).
    scene->enter();
    EXPECT_EQ(first->yValue.payload.number, 770.0f);
    EXPECT_EQ(scene->nextEntry, 3);
    for (int i = 0; i < 500; i++)
        scene->tick();
    EXPECT_EQ(var("#ends"), 2.0f);
}

// A lazily loaded credits scene is unloaded when the player leaves it and loaded again when he
// comes back: its line elements and the records of its variables went with the old content, so
// the roll is made again from the new one, and runs to its end.
TEST_F(CreditsTest, LoadedAgainAfterAnUnloadTheRollIsMadeAnew) {
    roll(names(3, "H"), "set #e_speed 5\n");
    ASSERT_NE(scene->slots, nullptr);
    scene->unloadContent();
    target = addElement(scene, "e_credits_target", 512, 700, 10, 10, 3);
    target->cyValue.setNumber(700.0f);
    title = addElement(scene, "e_credits_title", 0, 0, 600, 30);
    text = addElement(scene, "e_credits_text", 0, 0, 400, 20);
    roll(names(3, "H"));
    scene->enter();
    ASSERT_NE(scene->slots, nullptr);
    EXPECT_EQ(slotsMade(), 3);
    EXPECT_EQ(scene->slots[0]->yValue.payload.number, 770.0f);
    scene->tick();
    EXPECT_EQ(scene->slots[0]->yValue.payload.number, 769.0f) << "the old speed went with its script";
    for (int i = 0; i < 1000; i++)
        scene->tick();
    EXPECT_EQ(var("#ends"), 1.0f);
}

TEST_F(CreditsTest, AnEmptySheetOrMissingPartsMakeNoSlots) {
    roll({});
    EXPECT_EQ(scene->slots, nullptr);
    EXPECT_EQ(slotsMade(), 0);
    for (int i = 0; i < 50; i++)
        scene->tick();
    scene->enter();
    scene->tick();
    EXPECT_EQ(var("#ends"), 0.0f);

    auto* other = adoptScene<ESceneCredits>("credits_bare");
    addElement(other, "e_credits_target", 512, 700, 10, 10, 3);
    addElement(other, "e_credits_text", 0, 0, 400, 20);
    other->folder = harness.intern("data/bare");
    scene = other;
    roll(names(5));
    EXPECT_EQ(other->slots, nullptr) << "no title element";
}

}  // namespace
