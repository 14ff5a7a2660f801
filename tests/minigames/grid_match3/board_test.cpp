/*
 * Drives a grid match-three scene from its level file to its boards, figures, scripts and pointer,
 * and checks the state it leaves behind. A usual run makes the scene's elements, mounts level
 * bytes, calls setUpAndStart to build the boards, then ticks. Loading script text runs its init
 * blocks at once, so event handlers that must see the start are loaded before setUpAndStart, while
 * init blocks that use a board or its figures are loaded after it. The fixture holds the current
 * scene and its elements. Tests that build several scenes in a loop empty its board list between
 * passes, because makeScene appends to it. Random results are made repeatable by seeding the win32
 * generator just before the step that draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/core/services/VyResourceManager.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "tests/minigames/grid_match3/GridSceneFixture.h"

using namespace NSMatch3;
using m3test::filledTable;
using m3test::levelFile;

namespace {

// Gives null for a cell outside the board as well as for an empty one. The figure is converted to
// its ESceneElement base because script values hold that pointer, and a comparison with
// payload.pointer needs the address of the same base.
ESceneElement* figureElementAt(ETable* board, int column, int row) {
    EField* field = board->fieldAt(column, row);
    return field && field->figure ? static_cast<ESceneElement*>(field->figure) : nullptr;
}

}  // namespace

// ---- Scene kind and set-up ---------------------------------------------------------------------

TEST_F(GridSceneTest, TemplateTableMakesTheGridSceneBeforeTheNameRule) {
    // The template line names a class for match3_tides and none for match3_other. Both names start
    // alike, so the differing scene kinds show that the table's entry decides and not the name's
    // beginning.
    harness.mountFiles({{"data/templates.cfg", "match3_tides=NSMatch3::EMatch3\n"}});
    VyResourceManager manager;
    harness.engine()->resourceManager = &manager;
    VyScene* tides = registerScene("match3_tides");
    VyScene* plain = registerScene("match3_other");
    EXPECT_NE(dynamic_cast<EMatch3*>(tides), nullptr);
    EXPECT_EQ(dynamic_cast<EMatch3*>(plain), nullptr);
    // The manager is a local of this test, so the engine's pointer to it is cleared before it goes
    // out of scope and the fixture is torn down.
    harness.engine()->resourceManager = nullptr;
}

TEST_F(GridSceneTest, BoardsAreOrderedByNameIndexAndTakeTheirOwnTables) {
    // The boards are added out of order on purpose. "match3" has no two-digit ending, gets no
    // index from addGridElement, and still comes before _01 and _02.
    makeScene({"match3_02", "match3", "match3_01"});
    mountLevel(levelFile({filledTable(3, 3), filledTable(4, 5), filledTable(6, 2)}));
    setUpAndStart();
    ASSERT_EQ(grid->boards.count(), 3);
    EXPECT_STREQ(board(0)->boardElement->name, "match3");
    EXPECT_STREQ(board(1)->boardElement->name, "match3_01");
    EXPECT_STREQ(board(2)->boardElement->name, "match3_02");
    // Tables go to boards by sorted place, not by the order of adding: "match3" was added second
    // but takes the file's first table of 3 x 3, and "match3_02", added first, takes the last one
    // of 6 x 2.
    const int sizes[3][2] = {{3, 3}, {4, 5}, {6, 2}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(board(i)->columns, sizes[i][0]) << i;
        EXPECT_EQ(board(i)->rows, sizes[i][1]) << i;
        EXPECT_TRUE(board(i)->started);
    }
    // "table" holds the board values in the same order, and a script reads them.
    EValue* table = grid->getProperty(harness.intern("table"));
    ASSERT_NE(table, nullptr);
    EArray<EValue*>* values = EValue::asArray(table);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ((*values)[i]->type, vtFunction);
        // A board travels through scripts as a function value, so the expected pointer is
        // converted to the VyScriptFunction base. The address of the ETable itself could differ
        // from that of its base.
        EXPECT_EQ((*values)[i]->payload.pointer, static_cast<VyScriptFunction*>(board(i)));
    }
    // The variable is set before the script is loaded, since loadScript runs the init block
    // straight away and that block reads #grid.
    variable("#grid")->setPointer(vtScene, grid);
    loadScript("init {\n set #second #grid.table[1]\n set #name #second.name\n set #cols #second.columns_count\n}\n");
    EXPECT_EQ(variable("#second")->payload.pointer, static_cast<VyScriptFunction*>(board(1)));
    EXPECT_STREQ(variable("#name")->payload.text, "match3_01");
    EXPECT_EQ(numberOf("#cols"), 4.0f);
}

TEST_F(GridSceneTest, OneTableServesEveryBoard) {
    makeScene({"match3", "match3_01", "match3_02"});
    mountLevel(levelFile({filledTable(6, 4)}));
    setUpAndStart();
    // The file holds one table, yet the loaded level has three: the list is filled up to the
    // number of boards, one table for each board.
    ASSERT_EQ(grid->level->tables.count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(board(i)->columns, 6);
        EXPECT_EQ(board(i)->rows, 4);
        EXPECT_EQ(int(board(i)->fields.size()), 24);
    }
    // The added tables are objects of their own, so a change made to one board's table does not
    // reach another's.
    EXPECT_NE(grid->level->tables[1], grid->level->tables[0]);
}

TEST_F(GridSceneTest, BoardsPastTheFilesTablesPlayCopiesOfItsLastTable) {
    makeScene({"match3", "match3_01", "match3_02"});
    // Boards 0 and 1 take the two tables of the file. Board 2 has none left and gets a copy of the
    // last, 5 x 3, rather than of the first, 6 x 4.
    mountLevel(levelFile({filledTable(6, 4), filledTable(5, 3)}));
    setUpAndStart();
    ASSERT_EQ(grid->level->tables.count(), 3);
    const int sizes[3][2] = {{6, 4}, {5, 3}, {5, 3}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(board(i)->columns, sizes[i][0]) << i;
        EXPECT_EQ(board(i)->rows, sizes[i][1]) << i;
    }
    EXPECT_NE(grid->level->tables[2], grid->level->tables[1]);
}

TEST_F(GridSceneTest, WithoutAReadableLevelEveryBoardPlaysTheDefaultTable) {
    // The case that mounts nothing comes first, so no earlier pass can have left a level file for
    // it to find. The other two mount a file whose header is refused: one states a size that is
    // not its real length, the other a version that is neither 1 nor 2.
    for (const char* level : {"none", "size word off", "unknown version"}) {
        SCOPED_TRACE(level);
        makeScene({"match3", "match3_01"});
        if (std::string(level) == "size word off")
            mountLevel(levelFile({filledTable(4, 4), filledTable(4, 4)}, 2, -1, 211745));
        else if (std::string(level) == "unknown version")
            mountLevel(levelFile({filledTable(4, 4)}, 7));
        setUpAndStart();
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(board(i)->columns, 9);
            EXPECT_EQ(board(i)->rows, 9);
            // Spawners round the border, no starting figure.
            EXPECT_NE(board(i)->fieldAt(0, 0)->spawner, nullptr);
            // Cell (4, 4) is the middle of the 9 x 9 default table, away from the border where the
            // spawners stand. The chance of 20 checked below is what five equal shares of 100 come
            // to.
            EXPECT_EQ(board(i)->fieldAt(4, 4)->spawner, nullptr);
            EXPECT_EQ(board(i)->fieldAt(4, 4)->figure, nullptr);
            EXPECT_FLOAT_EQ(board(i)->fieldAt(0, 0)->spawner->chances[2].chance, 20.0f);
        }
        // makeScene appends to this list, so without the clearing the next pass would still find
        // the elements of this pass's scene at its front.
        boards.clear();
    }
}

TEST_F(GridSceneTest, TheLevelFileIsAmongTheScenesDataFiles) {
    makeScene();
    // The level's path is made from the folder and file name given here, with .m3bin added. The
    // scene's own name, "grid", does not appear in it.
    grid->loadSceneFile("data/scenes/pool", "grid_level");
    std::vector<std::string> files;
    grid->collectDataFiles(&files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "data/scenes/pool/grid_level.m3bin");
}

TEST_F(GridSceneTest, PatternAndMarkersAreNeverPrototypes) {
    grid = adoptScene<EMatch3>("grid");
    boards.push_back(addGridElement("match3", 512, 384, 300, 300));
    // "figure_pattern" shares its beginning with the prototypes but does not end in two digits. It
    // must end up as the pattern element and in no prototype slot.
    pattern = addGridElement("figure_pattern");
    ESceneElement* first = addGridElement("figure_00");
    ESceneElement* seventh = addGridElement("figure_07");
    addGridElement("figure_07");  // a later element of the index replaces an earlier one
    // Taken before the next element is added, while the second figure_07 is still the last in the
    // list.
    ESceneElement* later = grid->elementList()[grid->elementList().count() - 1];
    addGridElement("figure_31");
    setUpAndStart();
    EXPECT_EQ(grid->prototypes[0], first);
    EXPECT_NE(grid->prototypes[7], seventh);
    EXPECT_EQ(grid->prototypes[7], later);
    for (ESceneElement* prototype : grid->prototypes)
        EXPECT_NE(prototype, pattern);
    EXPECT_EQ(grid->patternElement, pattern);
}

TEST_F(GridSceneTest, StartingFiguresAreCopiesOfThePrototypesOnTheirFields) {
    makeScene();
    EInfoTable table = filledTable(4, 3);
    // EInfoTable::cell takes the row first, ETable::fieldAt the column first. The hole at cell(1,
    // 2) is therefore checked below as fieldAt(2, 1), and cell(2, 3) as fieldAt(3, 2).
    table.cell(1, 2).flags = 0;  // a hole has no figure
    table.cell(2, 3).figure = -1;
    table.cell(0, 1).figure = 25;  // no prototype element: a blank figure
    // A cell's figure number is an index into the palette, and the entry there gives the kind.
    // Cell (1, 1) holds (1 + 1) % 5 = 2, so its figure is copied from prototype 2, with that
    // picture, but is of kind 7.
    table.palette[2].kind = 7;
    mountLevel(levelFile({table}));
    // Loaded before the start because the starting figures raise their spawn events during it; a
    // handler loaded later would count none of them.
    loadScript("fun e_m3_on_spawn %t %f %r {\n add #spawned 1\n set #last %f\n set #board %t\n}\n");
    setUpAndStart();
    ETable* b = board(0);
    // 4 x 3 makes 12 cells. The hole and the cell with figure -1 spawn nothing, which leaves 10;
    // the blank figure without a prototype counts like the others.
    EXPECT_EQ(numberOf("#spawned"), 10.0f);
    EXPECT_EQ(variable("#board")->payload.pointer, static_cast<VyScriptFunction*>(b));
    EXPECT_EQ(b->fieldAt(2, 1)->figure, nullptr);
    EXPECT_FALSE(b->fieldAt(2, 1)->exists);
    EXPECT_EQ(b->fieldAt(3, 2)->figure, nullptr);
    EFigure* figure = b->fieldAt(1, 1)->figure;
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->figureKind, 7);
    EXPECT_EQ(figure->picture, prototypes[2]->picture);
    EXPECT_FLOAT_EQ(figure->baseWidth, 30.0f);
    EXPECT_EQ(b->fieldAt(1, 1)->moveState, 0);
    EXPECT_EQ(figure->rowValue.payload.number, 1.0f);
    EXPECT_EQ(figure->columnValue.payload.number, 1.0f);
    EXPECT_EQ(figure->parentNode, b->fieldAt(1, 1));
    EXPECT_EQ(b->fieldAt(1, 0)->figure->figureKind, 25);
    // Figures on fields, the two markers and the pattern are drawn.
    EXPECT_EQ(b->activeFigures.count(), 10 + 3);
    // A figure's scene element is placed through the chain figure, field, board.
    tick();
    // The cells are 90 x 120 and the board's top left corner is (200 - 180, 384 - 180) = (20,
    // 204). The centre of cell (1, 1) is then (20 + 135, 204 + 180) = (155, 384).
    const float cell = 360.0f / 4.0f, cellH = 360.0f / 3.0f;
    EXPECT_NEAR(figure->transform.absX.payload.number, 200.0f - 180.0f + cell * 1.5f, 0.01f);
    EXPECT_NEAR(figure->transform.absY.payload.number, 384.0f - 180.0f + cellH * 1.5f, 0.01f);
    // The figure's own values are kept: the chain is added only for its refresh.
    EXPECT_FLOAT_EQ(figure->xValue.payload.number, 0.0f);
}

TEST_F(GridSceneTest, FieldsKeepTheFlagsOfTheirCells) {
    makeScene();
    EInfoTable table = filledTable(3, 3);
    table.cell(0, 0).flags = CELL_EXISTS | CELL_LOCKED;
    table.cell(0, 1).flags = CELL_EXISTS | CELL_NO_FILL | CELL_NO_MATCH;
    table.cell(0, 2).hasSpawner = 1;
    table.cell(0, 2).directions[1] = 1;
    table.cell(0, 2).sequence = 1;
    table.cell(0, 2).spawnList[0] = 4;
    // Chances in the file are weights and become shares of 100 in the spawner: 1, 1 and 2 add up
    // to 4, which gives 25, 25 and 50.
    table.cell(0, 2).chances[0] = 1.0f;
    table.cell(0, 2).chances[1] = 1.0f;
    table.cell(0, 2).chances[2] = 2.0f;
    table.cell(1, 0).flags = 0;
    table.cell(1, 0).hasSpawner = 1;  // a hole has no spawner
    mountLevel(levelFile({table}));
    setUpAndStart();
    ETable* b = board(0);
    EXPECT_TRUE(b->fieldAt(0, 0)->locked);
    EXPECT_FALSE(b->fieldAt(0, 0)->noFill);
    EXPECT_TRUE(b->fieldAt(1, 0)->noFill);
    EXPECT_TRUE(b->fieldAt(1, 0)->noMatch);
    ESpawner* spawner = b->fieldAt(2, 0)->spawner;
    ASSERT_NE(spawner, nullptr);
    EXPECT_TRUE(spawner->isActive(1));
    EXPECT_FALSE(spawner->isActive(2));
    EXPECT_TRUE(spawner->sequence);
    EXPECT_EQ(spawner->spawnList[0], 4);
    EXPECT_FLOAT_EQ(spawner->chances[0].chance, 25.0f);
    EXPECT_FLOAT_EQ(spawner->chances[1].chance, 25.0f);
    EXPECT_FLOAT_EQ(spawner->chances[2].chance, 50.0f);
    EXPECT_EQ(b->fieldAt(0, 1)->spawner, nullptr);
    // Field centres in board units.
    EXPECT_FLOAT_EQ(b->fieldAt(0, 0)->x, -120.0f);
    EXPECT_FLOAT_EQ(b->fieldAt(2, 2)->y, 120.0f);
    EXPECT_FLOAT_EQ(b->fieldAt(1, 1)->width, 120.0f);
}

TEST_F(GridSceneTest, FieldJitterDrawsFromTheCLibraryGenerator) {
    makeScene();
    mountLevel(levelFile({filledTable(2, 2)}));
    win32::srand(7);
    setUpAndStart();
    // The same seed replays the draws made during the start. The start must take one draw for each
    // field, in the order of the fields list, with no other draw before them; an extra call to
    // rand on that path would shift the whole sequence.
    win32::srand(7);
    for (int i = 0; i < 4; i++) {
        // The remainder lies in 0 to 999, so the jitter runs from -0.05 to 0.0499.
        const float expected = float(win32::rand() % 1000 - 500) * 0.0001f;
        const EField* field = board(0)->fields[std::size_t(i)];
        EXPECT_FLOAT_EQ(field->jitter, expected) << i;
    }
}

TEST_F(GridSceneTest, ALazilyLoadedSceneFillsItsBoardsAtSetUp) {
    makeScene();
    mountLevel(levelFile({filledTable(5, 5)}));
    // The content started before the scene's tree was loaded.
    grid->onContentInit();
    // The usual order is turned round here, so setUpAfterLoad has to finish the start that
    // onContentInit could not make without the tree.
    grid->buildUpdateOrder();
    grid->setUpAfterLoad();
    EXPECT_EQ(board(0)->columns, 5);
    EXPECT_TRUE(board(0)->started);
    EXPECT_NE(board(0)->fieldAt(4, 4)->figure, nullptr);
}

TEST_F(GridSceneTest, PermissionsComeFromThePrototypesAllowProperties) {
    makeScene();
    prototypes[0]->findCustomProperty("allow_drop", true)->value.setNumber(0.0f);
    prototypes[0]->findCustomProperty("allow_match", true)->value.setText(harness.intern("no"));
    prototypes[1]->findCustomProperty("allow_select", true)->value.setNumber(2.0f);
    // One row of five cells puts kind c in column c, so the fields at columns 0 and 1 hold copies
    // of prototypes 0 and 1, whose properties were set before the start made the figures.
    mountLevel(levelFile({filledTable(5, 1)}));
    setUpAndStart();
    EFigure* zero = board(0)->fieldAt(0, 0)->figure;
    EFigure* one = board(0)->fieldAt(1, 0)->figure;
    auto read = [&](EFigure* figure, const char* key) {
        return figure->getProperty(harness.intern(key))->payload.number;
    };
    // A permission reads back as 0 or 1 whatever was written. The number 0 and the text "no" both
    // forbid, 2 allows and is read as 1, and a property that the prototype lacks counts as
    // allowed.
    EXPECT_EQ(read(zero, "isAllowedDrop"), 0.0f);
    EXPECT_EQ(read(zero, "isAllowedMatch"), 0.0f);
    EXPECT_EQ(read(zero, "isAllowedSelect"), 1.0f);
    EXPECT_EQ(read(one, "isAllowedDrop"), 1.0f);
    EXPECT_EQ(read(one, "isAllowedSelect"), 1.0f);
    EXPECT_EQ(read(one, "isAllowedMatch"), 1.0f);
}

// ---- Properties and values ---------------------------------------------------------------------

TEST_F(GridSceneTest, BoardPropertiesReadAndWrite) {
    makeScene();
    mountLevel(levelFile({filledTable(7, 6)}));
    setUpAndStart();
    variable("#b")->setPointer(vtFunction, static_cast<VyScriptFunction*>(board(0)));
    // The script writes 99 to columns_count and then reads it. The 7 found below is the table's
    // width, so the write had no effect on the board.
    loadScript(
        "init {\n set #b.columns_count 99\n set #cols #b.columns_count\n set #rows #b.rows_count\n"
        " set #speed #b.drop_speed\n set #index #b.index\n}\n");
    EXPECT_EQ(numberOf("#cols"), 7.0f);
    EXPECT_EQ(numberOf("#rows"), 6.0f);
    EXPECT_EQ(numberOf("#speed"), 4.0f);
    EXPECT_EQ(numberOf("#index"), 0.0f);
}

TEST_F(GridSceneTest, TheBoardTakesItsPlacementFromItsElementEveryTick) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    ESceneElement* element = boards[0];
    element->xValue.setNumber(300.0f);
    element->yValue.setNumber(200.0f);
    element->sxValue.setNumber(2.0f);
    element->syValue.setNumber(0.5f);
    element->angleValue.setNumber(90.0f);
    // The pivot at the left bottom corner: the board's centre lies half a size right and up.
    element->transform.pivotX.setNumber(0.0f);
    element->transform.pivotY.setNumber(1.0f);
    tick();
    ETable* b = board(0);
    EXPECT_FLOAT_EQ(b->x, 300.0f);
    EXPECT_FLOAT_EQ(b->y, 200.0f);
    EXPECT_FLOAT_EQ(b->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(b->scaleY, 0.5f);
    EXPECT_NEAR(b->angle, -1.5707963f, 1e-5f);
    EXPECT_FLOAT_EQ(b->offsetX, 180.0f);
    EXPECT_FLOAT_EQ(b->offsetY, -180.0f);
}

// A board whose element is hidden stands still: only the shown boards tick.
TEST_F(GridSceneTest, AHiddenBoardDoesNotTick) {
    makeScene({"match3", "match3_01"});
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    boards[1]->visible = false;
    tick(3);
    EXPECT_EQ(board(0)->tickCounter, 3);
    EXPECT_EQ(board(1)->tickCounter, 0);
    boards[1]->visible = true;
    tick();
    // The hidden board goes on from where it stood and does not make up the three ticks it missed.
    EXPECT_EQ(board(1)->tickCounter, 1);
}

// "disable_input" switches the pointer off when it rounds to 1; any other value leaves it on.
TEST_F(GridSceneTest, DisableInputSwitchesThePointerOffWhenItRoundsToOne) {
    const struct {
        const char* what;
        float value;  // NaN: a text
        bool inputOn;
    } cases[] = {{"0.4", 0.4f, true},  {"0.6", 0.6f, false}, {"1", 1.0f, false},
                 {"1.4", 1.4f, false}, {"1.6", 1.6f, true},  {"a text", std::nanf(""), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeScene();
        mountLevel(levelFile({filledTable(3, 3)}));
        setUpAndStart();
        ETable* b = board(0);
        // Brings the board element's transform up to date before the pointer is tested against it,
        // as the scene has not ticked yet.
        boards[0]->updateTransform();
        if (std::isnan(c.value))
            b->disableInputValue.setText(harness.intern("yes"));
        else
            b->disableInputValue.setNumber(c.value);
        // The pointer rests over the middle cell (the board covers (20, 204) to (380, 564)).
        grid->mappedPointer.x = 200.0f;
        grid->mappedPointer.y = 384.0f;
        tick(3);
        EXPECT_EQ(b->input.hoveredField, c.inputOn ? b->fieldAt(1, 1) : nullptr);
        boards.clear();
    }
}

TEST_F(GridSceneTest, DropSideIsTheIntegerPartModuloFourRaisedIntoRange) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    // The fraction is cut off towards zero and the remainder keeps the sign, so negative results
    // are raised by 4. For example -6.5 becomes -6, -6 % 4 is -2, and -2 + 4 gives 2; -4 leaves 0
    // and needs no raising.
    const struct {
        float value;
        int side;
    } cases[] = {{6.0f, 2}, {-1.0f, 3}, {1.9f, 1}, {-4.0f, 0}, {3.0f, 3}, {-6.5f, 2}};
    for (const auto& c : cases) {
        board(0)->dropSideValue.setNumber(c.value);
        tick();
        EXPECT_EQ(board(0)->dropSide, c.side) << c.value;
    }
    board(0)->dropSideValue.setText(harness.intern("up"));
    tick();
    EXPECT_EQ(board(0)->dropSide, 2);
}

TEST_F(GridSceneTest, ArrowPeriodBelowOneReadsAsOne) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    loadScript("fun e_m3_on_arrow_needed %t {\n add #arrows 1\n}\nfun e_m3_on_idle_reset %t {\n add #idle 1\n}\n");
    setUpAndStart();
    board(0)->hintDownArrowTimeValue.setNumber(0.0f);
    tick(5);
    EXPECT_EQ(numberOf("#arrows"), 5.0f);
    EXPECT_EQ(numberOf("#idle"), 1.0f);
    // The idle counter stands at 5 here and the four ticks take it to 9. An arrow falls on
    // multiples of 3, so two more come. The arrow event must leave the counter running, or it
    // would start over and not reach 9.
    board(0)->hintDownArrowTimeValue.setNumber(3.0f);
    tick(4);
    EXPECT_EQ(numberOf("#arrows"), 7.0f);  // idle counters 6 and 9
}

TEST_F(GridSceneTest, DisableLogicHidesTheHintFigureForGood) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    EFigure* hintFigure = board(0)->hintFigure;
    ASSERT_NE(hintFigure, nullptr);
    EXPECT_TRUE(hintFigure->visible);
    // Below 0.01 the logic runs on.
    grid->getProperty(harness.intern("disable_logic"))->setNumber(0.005f);
    tick();
    EXPECT_FALSE(board(0)->hintHidden);
    // The limit itself already counts as disabled. The hint is marked hidden for good on this
    // tick, so setting the property back to 0 later does not show the figure again.
    grid->getProperty(harness.intern("disable_logic"))->setNumber(0.01f);
    tick();
    EXPECT_TRUE(board(0)->hintHidden);
    grid->getProperty(harness.intern("disable_logic"))->setNumber(1.0f);
    tick();
    EXPECT_FALSE(hintFigure->visible);
    EXPECT_EQ(hintFigure->aValue.payload.number, 0.0f);
    grid->getProperty(harness.intern("disable_logic"))->setNumber(0.0f);
    tick(3);
    EXPECT_FALSE(hintFigure->visible);
    EXPECT_EQ(hintFigure->aValue.payload.number, 0.0f);
}

// ---- Events ---------------------------------------------------------------------------------------

TEST_F(GridSceneTest, EventsAreRefusedByZeroOrByAnythingButANumber) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    loadScript(
        "fun e_m3_on_select %t %f {\n set #seen %f\n set #e_m3_return #answer\n}\n"
        "fun e_m3_on_drag %t %f %d {\n set #direction %d\n}\n");
    setUpAndStart();
    ETable* b = board(0);
    EFigure* figure = b->fieldAt(1, 1)->figure;
    // Fires a select event whose handler copies #answer into #e_m3_return. The result of fireEvent
    // is therefore the verdict on whatever value #answer has at that moment.
    auto select = [&] {
        ETable::EArgument arguments[2] = {{'T', {}}, {'F', {}}};
        arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(figure));
        return b->fireEvent(EVENT_SELECT, arguments, 2);
    };
    variable("#answer")->setNumber(0.0f);
    EXPECT_FALSE(select());
    EXPECT_EQ(variable("#seen")->payload.pointer, static_cast<ESceneElement*>(figure));
    variable("#answer")->setText(harness.intern("yes"));
    EXPECT_FALSE(select());
    variable("#answer")->setNumber(2.0f);
    EXPECT_TRUE(select());
    // An event without a handler, or whose handler leaves the result alone, is accepted.
    ETable::EArgument drag[3] = {{'T', {}}, {'F', {}}, {'d', {}}};
    drag[2].value.setNumber(3.0f);
    EXPECT_TRUE(b->fireEvent(EVENT_DRAG, drag, 3));
    EXPECT_EQ(numberOf("#direction"), 3.0f);
    EXPECT_TRUE(b->fireEvent(EVENT_MIX, drag, 3));
    // Events but the idle and arrow events make the board busy again.
    b->idleCounter = 40;
    b->fireEvent(EVENT_MIX, drag, 3);
    EXPECT_EQ(b->idleCounter, 0);
}

TEST_F(GridSceneTest, AnEventArrayKeptByAScriptStaysReadableAfterTheNextTick) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    loadScript("fun e_m3_on_match %t %a %b %n {\n set #kept %a\n set #first %a[0]\n set #kind %n\n}\n");
    setUpAndStart();
    ETable* b = board(0);
    // Event arrays and their values come from the board, which keeps and reuses them, so the test
    // frees neither.
    EArray<EValue*>* array = b->newEventArray();
    EValue* entry = b->newEventValue();
    entry->setPointer(vtElement, static_cast<ESceneElement*>(b->fieldAt(0, 0)->figure));
    array->append(entry);
    ETable::EArgument arguments[4] = {{'T', {}}, {'A', {}}, {'A', {}}, {'d', {}}};
    arguments[1].value.setPointer(vtArray, array);
    arguments[2].value.setPointer(vtArray, b->newEventArray());
    arguments[3].value.setNumber(1.0f);
    b->fireEvent(EVENT_MATCH, arguments, 4);
    EXPECT_EQ(variable("#first")->payload.pointer, static_cast<ESceneElement*>(b->fieldAt(0, 0)->figure));
    EXPECT_EQ(numberOf("#kind"), 1.0f);
    // The handler stored the array itself in #kept, not a copy. After these ticks the same pointer
    // must still be valid, with its entries gone, so that reading element 0 gives none.
    tick(2);
    // Emptied, never freed: the kept array reads as empty.
    EArray<EValue*>* kept = EValue::asArray(variable("#kept"));
    ASSERT_EQ(kept, array);
    EXPECT_EQ(kept->count(), 0);
    loadScript("init {\n set #again #kept[0]\n}\n");
    EXPECT_TRUE(variable("#again")->isNone());
    // The next event reuses it.
    EXPECT_EQ(b->newEventArray(), array);
}

// ---- Commands ----------------------------------------------------------------------------------------

TEST_F(GridSceneTest, BoardCommandsAreTheSecondTable) {
    makeScene();
    const VyScriptCommandDescription* table = boardCommandTable();
    const struct {
        const char* name;
        const char* letters;
    } rows[] = {{"drop_side", "e*"},      {"detach_figure", "fe*"}, {"fire_light_surf", "f*"},
                {"get_figures", "vf*"},   {"get_figure", "vf**"},   {"emit_pulse", "f****"},
                {"reset", "f"},           {"effect_whirl", "***"},  {"effect_end", "**"},
                {"count_by_index", "vf*"}};
    for (int i = 0; i < 10; i++) {
        EXPECT_STREQ(table[i].name, rows[i].name);
        EXPECT_STREQ(table[i].types, rows[i].letters);
        EXPECT_EQ(table[i].parameterCount, int(std::strlen(rows[i].letters)));
        // Looking up the name must lead back to this very row. A command of the same name in a
        // table searched earlier would be found instead and fail the check.
        EXPECT_EQ(findScriptCommand(harness.intern(rows[i].name)), &table[i]);
    }
    // A row with an empty name closes the table, so a new command has to go before it.
    EXPECT_STREQ(table[10].name, "");
    EXPECT_GE(scriptCommandTables().indexOf(const_cast<VyScriptCommandDescription*>(table)), 1);
}

TEST_F(GridSceneTest, QueryCommandsReadTheBoard) {
    makeScene();
    EInfoTable table = filledTable(4, 4);
    mountLevel(levelFile({table}));
    setUpAndStart();
    variable("#b")->setPointer(vtFunction, static_cast<VyScriptFunction*>(board(0)));
    variable("#other")->setPointer(vtFunction, grid->scriptContext->findOrCreateFunction(harness.intern("plain")));
    // The -5 tells an answer of zero from no answer. Kind 31 has no figures and overwrites it with
    // 0, while a function that is not a board leaves the variable untouched.
    variable("#n31")->setNumber(-5.0f);
    variable("#nother")->setNumber(-5.0f);
    loadScript(
        "init {\n count_by_index #n3 #b 3\n count_by_index #n31 #b 31\n count_by_index #nother #other 3\n"
        " get_figure #f #b 2 1\n get_figure #none #b 4 0\n get_figures #twos #b 2\n get_figures #bad #b 30\n"
        " set #row #f.row\n}\n");
    // Kind 3 lies where row + column is 3 or 7: four cells.
    EXPECT_EQ(numberOf("#n3"), 4.0f);
    EXPECT_EQ(numberOf("#n31"), 0.0f);
    EXPECT_EQ(numberOf("#nother"), -5.0f);
    EXPECT_EQ(variable("#f")->payload.pointer, figureElementAt(board(0), 2, 1));
    // get_figure takes the column and then the row: "2 1" is column 2, row 1, and the figure's own
    // row property confirms it. Column 4 lies outside a board of four columns and gives none.
    EXPECT_EQ(numberOf("#row"), 1.0f);
    EXPECT_TRUE(variable("#none")->isNone());
    EXPECT_TRUE(variable("#bad")->isNone());
    // get_figures compares the figure element's name index: prototype figure_02's copies.
    EArray<EValue*>* twos = EValue::asArray(variable("#twos"));
    ASSERT_NE(twos, nullptr);
    // In a 4 x 4 board row + column is at most 6, so remainder 2 comes from the sum 2 alone: three
    // cells.
    EXPECT_EQ(twos->count(), 3);
    for (EValue* value : *twos)
        EXPECT_EQ(static_cast<EFigure*>(static_cast<ESceneElement*>(value->payload.pointer))->figureKind, 2);
}

TEST_F(GridSceneTest, DropSideCommandSetsTheSideAndEmptiesTheBoard) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    // The side -1 is raised to 3 as for the property. The second line names a prototype, which is
    // not a board, and must not disturb the side just set.
    loadScript("init {\n drop_side $match3 -1\n drop_side $figure_00 1\n}\n");
    EXPECT_EQ(board(0)->dropSide, 3);
    for (EField* field : board(0)->fields)
        EXPECT_EQ(field->figure, nullptr);
    // The two markers and the pattern stay in the drawing list after the fields are emptied.
    EXPECT_EQ(board(0)->activeFigures.count(), 3);
    // The next tick takes the side from the property again.
    tick();
    EXPECT_EQ(board(0)->dropSide, 2);
}

// "reset" from a script shuffles the board: the same draws give the same board as the board's
// own shuffle, and every figure is still there, gliding to its new field.
TEST_F(GridSceneTest, ResetCommandShufflesTheBoard) {
    // Lists the kinds in the order of the fields, with -1 for an empty one, so that two boards can
    // be compared field by field.
    const auto arrangement = [this] {
        std::vector<int> kinds;
        for (EField* field : board(0)->fields)
            kinds.push_back(field->figure ? field->figure->figureKind : -1);
        return kinds;
    };
    const auto startBoard = [this] {
        boards.clear();
        makeScene();
        mountLevel(levelFile({filledTable(4, 4)}));
        setUpAndStart();
    };
    startBoard();
    const std::vector<int> before = arrangement();
    variable("#b")->setPointer(vtFunction, static_cast<VyScriptFunction*>(board(0)));
    harness.content()->scriptError = false;
    // Seeded after the start, because the start draws the fields' jitter from the same generator.
    // The second half seeds at the same point, right before the shuffle.
    win32::srand(5);
    loadScript("init {\n reset #b\n}\n");
    EXPECT_FALSE(harness.content()->scriptError);
    const std::vector<int> shuffled = arrangement();
    EXPECT_NE(shuffled, before);
    std::vector<int> sortedBefore = before;
    std::vector<int> sortedAfter = shuffled;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    EXPECT_EQ(sortedAfter, sortedBefore);
    for (std::size_t i = 0; i < before.size(); i++) {
        // A figure replaced by another of the same kind cannot be told from the list, so the
        // gliding state is checked just where the kind has changed.
        if (shuffled[i] != before[i]) {
            EXPECT_EQ(board(0)->fields[i]->moveState, 4) << i;
        }
    }

    startBoard();
    ASSERT_EQ(arrangement(), before);
    win32::srand(5);
    board(0)->shuffle();
    EXPECT_EQ(arrangement(), shuffled);
}

TEST_F(GridSceneTest, CommandsOnANonBoardOrANonFigureDoNothing) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    variable("#fn")->setPointer(vtFunction, grid->scriptContext->findOrCreateFunction(harness.intern("plain")));
    variable("#num")->setNumber(3.0f);
    // Each line gets a value of the wrong sort: a plain function or a number in place of a board,
    // and plain scene elements, a prototype and the board's own, in place of a figure.
    loadScript(
        "init {\n detach_figure #fn $figure_00 1\n fire_light_surf #num 5\n emit_pulse #fn 1 1 5 0\n"
        " effect_whirl $figure_00 10 1\n effect_end $match3 5\n get_figure #g #num 0 0\n}\n");
    EXPECT_TRUE(variable("#g")->isNone());
    for (EField* field : board(0)->fields) {
        EXPECT_NE(field->figure, nullptr);
        EXPECT_EQ(field->lightCounter, 0.0f);
    }
    EXPECT_TRUE(board(0)->detachedFigures.empty());
}

TEST_F(GridSceneTest, EmitPulsePushesTheNeighboursOnceAndReadsBackZero) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    EFigure* centre = board(0)->fieldAt(1, 1)->figure;
    EFigure* right = board(0)->fieldAt(2, 1)->figure;
    centre->getProperty(harness.intern("emit_pulse"))->setNumber(5.0f);
    tick();
    EXPECT_EQ(centre->getProperty(harness.intern("emit_pulse"))->payload.number, 0.0f);
    EXPECT_EQ(centre->x, 0.0f);
    // The push may still be in the velocity or already in the position when the tick ends, so the
    // sum of both is tested. The centre figure itself stays where it is.
    EXPECT_GT(right->x + right->velocityX, 0.0f);
    // The spring brings it back.
    tick(400);
    EXPECT_NEAR(right->x, 0.0f, 0.01f);
    // The command form from a cell.
    EFigure* left = board(0)->fieldAt(0, 1)->figure;
    variable("#b")->setPointer(vtFunction, static_cast<VyScriptFunction*>(board(0)));
    // The command acts as soon as the script runs, so the left neighbour has its outward velocity
    // without a tick.
    loadScript("init {\n emit_pulse #b 1 1 5 0\n}\n");
    EXPECT_LT(left->velocityX, 0.0f);
}

TEST_F(GridSceneTest, DetachedFiguresLiveAThousandTicks) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    EFigure* figure = board(0)->fieldAt(2, 0)->figure;
    variable("#b")->setPointer(vtFunction, static_cast<VyScriptFunction*>(board(0)));
    variable("#f")->setPointer(vtElement, static_cast<ESceneElement*>(figure));
    loadScript("init {\n detach_figure #b #f 0.5\n}\n");
    EField* field = board(0)->fieldAt(2, 0);
    EXPECT_EQ(field->figure, nullptr);
    // The command's last number becomes the sleep time of the field that lost its figure.
    EXPECT_FLOAT_EQ(field->sleepTime.payload.number, 0.5f);
    EXPECT_EQ(figure->parent, boards[0]);
    EXPECT_GE(board(0)->activeFigures.indexOf(figure), 0);
    // Figures are drawn deepest first: the table keeps them sorted by depth, largest first.
    EFigure* near = board(0)->fieldAt(0, 1)->figure;
    EFigure* deep = board(0)->fieldAt(1, 2)->figure;
    near->zValue.setNumber(3.0f);
    deep->zValue.setNumber(5.0f);
    tick();
    ASSERT_GE(board(0)->activeFigures.count(), 2);
    EXPECT_EQ(board(0)->activeFigures[0], deep);
    EXPECT_EQ(board(0)->activeFigures[1], near);
    // With the tick above this makes 999, and the detached figure is still drawn. The next tick is
    // the thousandth and removes it from both lists.
    tick(998);
    EXPECT_GE(board(0)->activeFigures.indexOf(figure), 0);
    tick();
    EXPECT_LT(board(0)->activeFigures.indexOf(figure), 0);
    EXPECT_TRUE(board(0)->detachedFigures.empty());
}

TEST_F(GridSceneTest, LightWaveCrossesFromTheUpstreamCorner) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    variable("#b")->setPointer(vtFunction, static_cast<VyScriptFunction*>(board(0)));
    loadScript("init {\n fire_light_surf #b 10\n}\n");
    // Drop side 2: the top-left cell starts.
    EXPECT_EQ(board(0)->fieldAt(0, 0)->lightCounter, 10.0f);
    tick(4);
    EXPECT_GT(board(0)->fieldAt(1, 0)->lightCounter, 0.0f);
    EXPECT_GT(board(0)->fieldAt(0, 1)->lightCounter, 0.0f);
    // The light passes to side neighbours first. The middle cell is two steps from the corner, so
    // it must still be dark when the cells at one step are lit.
    EXPECT_LE(board(0)->fieldAt(1, 1)->lightCounter, 0.0f);
}

TEST_F(GridSceneTest, WhirlAndEffectEndFromScripts) {
    makeScene();
    mountLevel(levelFile({filledTable(3, 3)}));
    setUpAndStart();
    EFigure* figure = board(0)->fieldAt(0, 0)->figure;
    // With the spring on, the figure would be pulled back towards its field and the whirl's path
    // could not be measured.
    figure->spring = false;
    variable("#f")->setPointer(vtElement, static_cast<ESceneElement*>(figure));
    loadScript("init {\n effect_whirl #f 12 1\n}\n");
    ASSERT_NE(figure->findEffect(EFFECT_WHIRL), nullptr);
    EXPECT_EQ(figure->findEffect(EFFECT_WHIRL)->length, 100);
    // 25 of 100 ticks is a quarter of the whirl: the figure is then the full radius of 12 away
    // along y and back at 0 along x. The sign of y depends on the turning direction, hence the
    // absolute value.
    tick(25);
    EXPECT_NEAR(std::fabs(figure->y), 12.0f, 0.01f);
    EXPECT_NEAR(figure->x, 0.0f, 0.01f);
    loadScript("init {\n effect_end #f 5\n}\n");
    EXPECT_EQ(figure->findEffect(EFFECT_WHIRL), nullptr);
}

// ---- Input --------------------------------------------------------------------------------------

TEST_F(GridSceneTest, ThePointerHoversPressesAndReleasesOverTheBoard) {
    makeScene();
    mountLevel(levelFile({filledTable(4, 4)}));
    loadScript(
        "fun e_m3_on_drag_in %t %f {\n add #drag_in 1\n}\nfun e_m3_on_drag_in_figure %t %f {\n add #drag_in_figure 1\n"
        " set #figure %f\n}\nfun e_m3_on_mouse_up {\n add #mouse_up 1\n}\n");
    setUpAndStart();
    ETable* b = board(0);
    // The board element covers (20, 204) to (380, 564); its cells are 90 pixels.
    boards[0]->updateTransform();
    for (EField* field : b->fields)
        static_cast<ESceneElement*>(field->figure)->baseWidth = 60.0f;
    tick();
    // Hovering without the button: the field is hovered, no event.
    b->inputStep(20.0f + 45.0f, 204.0f + 45.0f, false);
    EXPECT_EQ(b->input.hoveredField, b->fieldAt(0, 0));
    // The first step over a field notes it, and the hover value begins to grow on the step after,
    // by 0.2.
    EXPECT_FLOAT_EQ(b->fieldAt(0, 0)->hover, 0.0f);
    b->inputStep(20.0f + 45.0f, 204.0f + 45.0f, false);
    EXPECT_NEAR(b->fieldAt(0, 0)->hover, 0.2f, 1e-5f);
    EXPECT_EQ(numberOf("#drag_in"), -12345.0f);
    // A press records its field; dragging with the button down onto the next figure reports it.
    b->inputStep(20.0f + 45.0f, 204.0f + 45.0f, true);
    EXPECT_EQ(b->input.pressedField, b->fieldAt(0, 0));
    EXPECT_TRUE(b->input.pressed);
    // The press reports the figure under the pointer but no drag into a field, as the pointer has
    // not left its cell. Moving on to the next cell raises both events, which gives the counts 1
    // and 2 below.
    EXPECT_EQ(numberOf("#drag_in_figure"), 1.0f);
    // (The drag is far enough to swap the two figures: the report names the one that was there.)
    ESceneElement* next = figureElementAt(b, 1, 0);
    b->inputStep(20.0f + 135.0f, 204.0f + 45.0f, true);
    EXPECT_EQ(numberOf("#drag_in"), 1.0f);
    EXPECT_EQ(numberOf("#drag_in_figure"), 2.0f);
    EXPECT_EQ(variable("#figure")->payload.pointer, next);
    // Releasing reports once; outside the board the hover is forgotten.
    b->inputStep(20.0f + 135.0f, 204.0f + 45.0f, false);
    b->inputStep(20.0f + 135.0f, 204.0f + 45.0f, false);
    EXPECT_EQ(numberOf("#mouse_up"), 1.0f);
    EXPECT_FALSE(b->input.pressed);
    b->inputStep(700.0f, 700.0f, false);
    EXPECT_EQ(b->input.hoveredField, nullptr);
    EXPECT_FLOAT_EQ(b->input.hover, 1.0f);
    // A press selects its field; a press outside the board drops the selection.
    b->inputStep(20.0f + 225.0f, 204.0f + 225.0f, true);
    b->inputStep(20.0f + 225.0f, 204.0f + 225.0f, false);
    EXPECT_EQ(b->selectedField, b->fieldAt(2, 2));
    b->inputStep(700.0f, 700.0f, true);
    EXPECT_EQ(b->selectedField, nullptr);
}
