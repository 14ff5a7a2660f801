// The rules of the classic board: the pattern table, swaps by presses, falls, special figures,
// bombs and thunderbolts, hints, the reset of a board without moves and the tutorial.
#include <gtest/gtest.h>

#include "source/core/base/VyScreenGlobals.h"
#include "tests/minigames/match3/Match3Fixture.h"

namespace {

using Figure = VyScenesMatch3::Figure;

// The cells each pattern tests, relative to the tested cell, in step order.
const std::vector<std::pair<int, int>> TESTED_CELLS[32] = {
    {{0, 1}, {0, 2}, {0, -1}, {0, -2}, {1, 0}, {2, 0}},
    {{-1, 0}, {-2, 0}, {0, -2}, {0, -1}, {1, 0}, {2, 0}},
    {{0, -1}, {0, -2}, {-1, 0}, {-2, 0}, {0, 1}, {0, 2}},
    {{-1, 0}, {-2, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}},
    {{0, -1}, {1, 0}, {2, 0}, {0, 1}, {0, 2}},
    {{0, 1}, {0, -1}, {0, -2}, {1, 0}, {2, 0}},
    {{-1, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}},
    {{-1, 0}, {-2, 0}, {1, 0}, {0, 1}, {0, 2}},
    {{-1, 0}, {1, 0}, {2, 0}, {0, -1}, {0, -2}},
    {{1, 0}, {-1, 0}, {-2, 0}, {0, -1}, {0, -2}},
    {{0, -1}, {0, 1}, {0, 2}, {-1, 0}, {-2, 0}},
    {{-1, 0}, {-2, 0}, {0, -1}, {0, -2}, {0, 1}},
    {{1, 0}, {2, 0}, {0, 1}, {0, 2}},
    {{-1, 0}, {-2, 0}, {0, 1}, {0, 2}},
    {{0, -1}, {0, -2}, {1, 0}, {2, 0}},
    {{-1, 0}, {-2, 0}, {0, -1}, {0, -2}},
    {{-1, 0}, {1, 0}, {0, 1}, {0, 2}},
    {{0, -1}, {0, 1}, {1, 0}, {2, 0}},
    {{-1, 0}, {1, 0}, {0, -1}, {0, -2}},
    {{0, -1}, {0, 1}, {-1, 0}, {-2, 0}},
    {{0, -1}, {0, -2}, {0, 1}, {0, 2}},
    {{-1, 0}, {-2, 0}, {1, 0}, {2, 0}},
    {{-1, 0}, {1, 0}, {2, 0}},
    {{-1, 0}, {-2, 0}, {1, 0}},
    {{0, -1}, {0, 1}, {0, 2}},
    {{0, -1}, {0, -2}, {0, 1}},
    {{1, 0}, {2, 0}},
    {{-1, 0}, {1, 0}},
    {{-1, 0}, {-2, 0}},
    {{0, 1}, {0, 2}},
    {{0, -1}, {0, 1}},
    {{0, -1}, {0, -2}},
};

TEST(Match3Patterns, TheTableTestsTheCellsOfEachPatternInOrder) {
    for (int p = 0; p < 32; p++) {
        const std::int8_t* pattern = VyScenesMatch3::BUILT_IN_PATTERNS[p];
        const auto& cells = TESTED_CELLS[p];
        ASSERT_EQ(pattern[12], int(cells.size())) << p;
        EXPECT_EQ(pattern[13], cells.size() >= 3 ? 16 : 0) << p;
        int x = 0;
        int y = 0;
        for (int s = 0; s < 6; s++) {
            x += pattern[s * 2];
            y += pattern[s * 2 + 1];
            if (s < int(cells.size())) {
                EXPECT_EQ(std::make_pair(x, y), cells[std::size_t(s)]) << p << " step " << s;
            } else {
                EXPECT_EQ(pattern[s * 2], 0) << p;
                EXPECT_EQ(pattern[s * 2 + 1], 0) << p;
            }
        }
    }
}

TEST_F(Match3Test, TheFirstMatchingPatternWinsAndATOfSevenIsPatternZero) {
    Match3Board board;
    // A T around (2, 2): the column 0..4 at x 2 and the arm (3, 2), (4, 2).
    board.figures = {"..1", "..1", "..011", "..1", "..1"};
    configure(board);
    Figure* centre = figureAt(2, 2);
    ASSERT_NE(centre, nullptr);
    // Its own colour is 0: nothing around it matches.
    EXPECT_EQ(scene->findPattern(centre, 2, 2), -1);
    centre->color = 1;
    EXPECT_EQ(scene->findPattern(centre, 2, 2), 0);
    // From the foot of the column only the line of three up matches.
    EXPECT_EQ(scene->findPattern(figureAt(2, 4), 2, 4), 31);
    // A moving figure breaks a pattern, unless moving figures count.
    figureAt(2, 3)->moving = true;
    EXPECT_EQ(scene->findPattern(figureAt(2, 4), 2, 4), -1);
    EXPECT_EQ(scene->findPattern(figureAt(2, 4), 2, 4, true), 31);
}

class Match3PlayTest : public Match3Test {
protected:
    // Stops the figures of the stuck board from falling into empty cells while a test runs.
    Match3Board stuckBoard() {
        Match3Board board;
        board.figures = stuckRows();
        board.extra = "set #mg_match3Properties.hintTime 0\n";
        return board;
    }
};

TEST_F(Match3PlayTest, ASwapWithoutAMatchMovesBackAndDropsTheSelectionWhenTheSecondIsBack) {
    configure(stuckBoard());
    define("fun onSelected %type %kind %x %y %column %row {\n set #selected_column %column\n}\n");
    Figure* a = figureAt(0, 0);
    Figure* b = figureAt(1, 0);
    press(cellX(0), cellY(0));
    EXPECT_EQ(scene->firstSelected, a);
    EXPECT_EQ(a->drawLayer, 2);
    EXPECT_EQ(number("#selected_column"), 0.0f);
    press(cellX(1), cellY(0));
    EXPECT_EQ(scene->secondSelected, b);
    EXPECT_EQ(b->drawLayer, 1);
    // Input is ignored for 3 x 40 / 20 ticks after the swap.
    EXPECT_EQ(scene->inputBlockTick, scene->tickCounter - 1 + 6);
    bool dropped = false;
    for (int i = 0; i < 10; i++) {
        tick();
        if (!scene->firstSelected && !dropped) {
            dropped = true;
            EXPECT_FLOAT_EQ(b->x, cellX(1));
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(figureAt(0, 0), a);
    EXPECT_EQ(figureAt(1, 0), b);
    EXPECT_FLOAT_EQ(a->x, cellX(0));
    EXPECT_EQ(a->drawLayer, 0);
    EXPECT_EQ(b->drawLayer, 0);
}

TEST_F(Match3PlayTest, ASwapThatMatchesDestroysThePatternAndTellsTheScript) {
    Match3Board board = stuckBoard();
    board.figures[0] = "1011012301";
    configure(board);
    define("fun onMove {\n add #moves 1\n}\nfun onStartDestroying {\n add #destroying 1\n}\n");
    run("set #moves 0\nset #destroying 0\n");
    Figure* a = figureAt(0, 0);
    // A drag to the right swaps as well as a press on the neighbour does.
    pointerX = cellX(0);
    pointerY = cellY(0);
    button = true;
    tick();
    pointerX = cellX(0) + 15.0f;
    tick();
    button = false;
    tick();
    EXPECT_EQ(figureAt(1, 0), a);
    tick(60);
    EXPECT_EQ(number("#moves"), 1.0f);
    EXPECT_EQ(number("#destroying"), 3.0f);
    EXPECT_EQ(scene->destroyedCount, 3);
    EXPECT_EQ(figureAt(1, 0), nullptr);
    EXPECT_EQ(figureAt(2, 0), nullptr);
    EXPECT_EQ(figureAt(3, 0), nullptr);
    EXPECT_EQ(colorAt(0, 0), 0);
}

TEST_F(Match3PlayTest, AMatchOfFourTurnsItsOriginIntoTheSpecialFigureOfItsColour) {
    Match3Board board = stuckBoard();
    board.figures[0] = "1101012301";
    board.figures[1] = "2311230123";
    board.kinds.push_back({1, 16, 0});
    configure(board);
    press(cellX(2), cellY(1));
    press(cellX(2), cellY(0));
    pointerX = 0.0f;
    tick(100);
    Figure* special = figureAt(2, 0);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->type, 16);
    EXPECT_EQ(special->color, 1);
    EXPECT_FLOAT_EQ(special->scaleX, 1.0f);
    EXPECT_EQ(figureAt(0, 0), nullptr);
    EXPECT_EQ(figureAt(1, 0), nullptr);
    EXPECT_EQ(figureAt(3, 0), nullptr);
    EXPECT_EQ(colorAt(2, 1), 0);
}

TEST_F(Match3PlayTest, APressOnAFigureThatCannotBeSelectedShakesItAndSelectsNothing) {
    Match3Board board = stuckBoard();
    board.kinds.push_back({7, 0x100, 0});
    board.figures[0][0] = '4';
    configure(board);
    press(cellX(0), cellY(0));
    EXPECT_EQ(scene->firstSelected, nullptr);
    ASSERT_EQ(figureAt(0, 0)->effects.count, 1);
    EXPECT_EQ(figureAt(0, 0)->effects.first->kind, VyScenesMatch3::EFFECT_SHAKE);
    // A disabled cell ignores presses.
    run("call match3_fieldInputEnable 1 0 0\n");
    press(cellX(1), cellY(0));
    EXPECT_EQ(scene->firstSelected, nullptr);
}

// With a figure selected, a press on one of its neighbours swaps with the figure pressed, wherever
// in the two cells the presses fell: a press from corner to corner or just across the border is
// no drag away from the first press.
TEST_F(Match3PlayTest, APressOnANeighbourOfTheSelectedFigureSwapsWithThatNeighbour) {
    // The cell (2, 2) spans 180..220 on both axes; (3, 2) lies right of it, (2, 3) below it.
    const struct {
        const char* what;
        float firstX, firstY, secondX, secondY;
        int column, row;
    } cases[] = {
        {"bottom-right corner to the right neighbour's top-left", 219, 219, 221, 181, 3, 2},
        {"just across the right border", 219, 200, 221, 200, 3, 2},
        {"bottom-right corner to the lower neighbour's top-left", 219, 219, 181, 221, 2, 3},
    };
    configure(stuckBoard());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh board for every case.
        run("call match3_reset #mg_match3Properties\n");
        Figure* s = figureAt(2, 2);
        Figure* f = figureAt(c.column, c.row);
        press(c.firstX, c.firstY);
        ASSERT_EQ(scene->firstSelected, s);
        press(c.secondX, c.secondY);
        EXPECT_EQ(scene->firstSelected, s);
        EXPECT_EQ(scene->secondSelected, f);
        tick(20);
        EXPECT_EQ(figureAt(2, 2), s);
        EXPECT_EQ(figureAt(c.column, c.row), f);
        EXPECT_EQ(scene->firstSelected, nullptr);
    }
}

// Swaps that must not happen or must not count: a fixed figure is never selected, a line that only the other figure's
// own cell would complete is no match (the figures go back), and a cell that refuses swaps takes none.
TEST_F(Match3PlayTest, ASwapCountsNoLineThroughTheFigureItselfAndSkipsCellsThatRefuseSwaps) {
    Match3Board board = stuckBoard();
    board.figures[0] = "1011230123";      // (1, 0) and (2, 0) swapped would read 1 1 0 1
    board.types = {"0000400000"};         // (4, 0) refuses swaps
    board.kinds.push_back({0, 0x01, 0});  // 4: fixed
    board.figures[8][8] = '4';
    configure(board);
    // A fixed figure is never selected.
    press(cellX(8), cellY(8));
    EXPECT_EQ(scene->firstSelected, nullptr);
    Figure* a = figureAt(1, 0);
    Figure* b = figureAt(2, 0);
    press(cellX(1), cellY(0));
    press(cellX(2), cellY(0));
    EXPECT_EQ(scene->secondSelected, b);
    tick(20);
    EXPECT_EQ(figureAt(1, 0), a);
    EXPECT_EQ(figureAt(2, 0), b);
    EXPECT_FLOAT_EQ(b->x, cellX(2));

    Figure* left = figureAt(3, 0);
    Figure* refusing = figureAt(4, 0);
    press(cellX(3), cellY(0));
    ASSERT_EQ(scene->firstSelected, left);
    press(cellX(4), cellY(0));
    EXPECT_EQ(scene->secondSelected, nullptr);
    tick(2);
    EXPECT_FLOAT_EQ(left->x, cellX(3));
    EXPECT_FLOAT_EQ(refusing->x, cellX(4));
    tick(20);
    EXPECT_EQ(figureAt(3, 0), left);
    EXPECT_EQ(figureAt(4, 0), refusing);

    // A drag swaps only once the pointer is more than 0.2 of a cell's diagonal (40 x 40: 11.3)
    // away from the press.
    press(cellX(0), cellY(9));
    press(cellX(0), cellY(9));  // pressed again: nothing selected
    ASSERT_EQ(scene->firstSelected, nullptr);
    Figure* dragged = figureAt(6, 5);
    pointerX = cellX(6);
    pointerY = cellY(5);
    button = true;
    tick(2);
    ASSERT_EQ(scene->firstSelected, dragged);
    pointerX += 8.0f;
    tick(2);
    EXPECT_EQ(scene->secondSelected, nullptr);
    EXPECT_FLOAT_EQ(dragged->x, cellX(6));
    pointerX += 8.0f;
    tick(2);
    EXPECT_EQ(scene->secondSelected, figureAt(7, 5));
    button = false;
    tick();
}

// Hover looks at the pointer mapped at the tick before: a figure grows one tick after the pointer
// came onto it and shrinks back one tick after it left.
TEST_F(Match3PlayTest, HoverFollowsThePointerOneTickLate) {
    configure(stuckBoard());
    Figure* figure = figureAt(3, 3);
    pointerX = cellX(3);
    pointerY = cellY(3);
    tick();
    // Nothing was mapped before: nothing is hovered, not even the top-left figure.
    EXPECT_EQ(scene->hovered, nullptr);
    EXPECT_EQ(figureAt(0, 0)->effects.count, 0);
    tick();
    EXPECT_EQ(scene->hovered, figure);
    ASSERT_EQ(figure->effects.count, 1);
    EXPECT_EQ(figure->effects.first->kind, VyScenesMatch3::EFFECT_EXPAND);
    tick(4);
    EXPECT_GT(figure->scaleX, 1.0f);
    pointerX = 10.0f;
    pointerY = 10.0f;
    tick();
    EXPECT_EQ(scene->hovered, figure);
    tick();
    EXPECT_EQ(scene->hovered, nullptr);
    tick(100);
    EXPECT_FLOAT_EQ(figure->scaleX, 1.0f);
}

TEST_F(Match3Test, FiguresFallStraightStopOnWallsAndSlideOnlyIntoCellsWithoutSupply) {
    Match3Board board;
    board.kinds = {{0, 0, 0}, {1, 0, 0}};
    board.figures = {"0", "", "", "", "", "", "", "", "", ""};
    board.types = {"", "", "", "", "", "02"};
    configure(board);
    tick(200);
    EXPECT_EQ(colorAt(0, 9), 0);

    // Above the wall in column 1: nothing below-left is supplied, so it slides there and down.
    scene->freeBoard();
    board.figures = {".1"};
    configure(board);
    tick(200);
    EXPECT_EQ(colorAt(1, 4), -1);
    EXPECT_EQ(colorAt(0, 9), 1);

    // A spawner over column 0 supplies it: the figure takes the free cell below-right.
    scene->freeBoard();
    board.types = {"1", "", "", "", "", "02"};
    configure(board);
    tick(200);
    EXPECT_EQ(colorAt(0, 9), -1);
    EXPECT_EQ(colorAt(2, 9), 1);

    // A figure on a wall's top stays.
    scene->freeBoard();
    board.types = {"", "", "", "", "", "222"};
    configure(board);
    tick(200);
    EXPECT_EQ(colorAt(1, 4), 1);

    // Two figures on walls with one free cell between them below: the walk goes from the last
    // column to the first, so the right one takes it first; the left one follows it and, with no
    // supply under the walls, slides on to the left.
    scene->freeBoard();
    board.figures = {"", "", "", "", "0.1"};
    board.types = {"", "", "", "", "", "202"};
    configure(board);
    tick(200);
    EXPECT_EQ(colorAt(1, 9), 1);
    EXPECT_EQ(colorAt(0, 9), 0);

    // A fixed figure never falls and cuts the supply of the cells under it: the figure on the
    // wall beside it slides below it, not to the right.
    scene->freeBoard();
    board.kinds = {{0, 0, 0}, {1, 0, 0}, {2, 0x01, 0}};
    board.figures = {"", "", "", "", "21"};
    board.types = {"", "", "", "", "", "02"};
    configure(board);
    tick(200);
    EXPECT_EQ(colorAt(0, 4), 2);
    EXPECT_EQ(colorAt(0, 9), 1);
    EXPECT_EQ(colorAt(2, 9), -1);
}

TEST_F(Match3PlayTest, BombsClearTheirNeighboursAndThunderboltsTheirLinesButIndestructibleFiguresStay) {
    Match3Board board = stuckBoard();
    board.kinds.push_back({8, 0x20, 0});   // 4 bomb
    board.kinds.push_back({9, 0x02, 0});   // 5 indestructible
    board.kinds.push_back({10, 0x40, 0});  // 6 thunderbolt
    board.figures[5][5] = '4';
    board.figures[4][4] = '5';
    configure(board);
    scene->destroyFigure(figureAt(5, 5), false, 0);
    tick(3);
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            Figure* figure = figureAt(5 + dx, 5 + dy);
            ASSERT_NE(figure, nullptr);
            EXPECT_EQ(figure->destroying, !(dx == -1 && dy == -1)) << dx << "," << dy;
        }
    EXPECT_FALSE(figureAt(7, 5)->destroying);

    // Without a beam figure a thunderbolt destroys nothing.
    scene->freeBoard();
    board.figures = stuckRows();
    board.figures[5][5] = '6';
    board.figures[5][8] = '5';
    board.types = {"", "", "0000020000"};
    configure(board);
    const int before = scene->destroyedCount;
    scene->destroyFigure(figureAt(5, 5), false, 0);
    EXPECT_EQ(scene->destroyedCount, before + 1);

    scene->freeBoard();
    board.extra += "set #mg_match3Properties.effectThunderbolt 0\n";
    configure(board);
    scene->destroyFigure(figureAt(5, 5), false, 0);
    for (int row = 0; row < 10; row++)
        EXPECT_EQ(figureAt(5, row)->destroying, row >= 3) << row;
    for (int column = 0; column < 10; column++)
        EXPECT_EQ(figureAt(column, 5)->destroying, column != 8) << column;
    EXPECT_FALSE(figureAt(4, 4)->destroying);
}

TEST_F(Match3PlayTest, ABoardWithoutMovesIsClearedAndRefilledWhenAHintIsDue) {
    Match3Board board;
    board.figures = stuckRows();
    board.types = {"1111111111"};
    board.extra = "set #mg_match3Properties.hintTime 5\n";
    board.kinds.push_back({3, 0x02, 0});  // 4: indestructible, of the colour (3, 0) has
    board.figures[0][3] = '4';
    configure(board);
    define("fun onResetFigures {\n add #resets 1\n}\n");
    run("set #resets 0\n");
    tick(5);
    EXPECT_EQ(number("#resets"), 0.0f);
    tick();
    EXPECT_EQ(number("#resets"), 100.0f);
    EXPECT_EQ(figureAt(3, 3)->type, 0);
    EXPECT_EQ(figureAt(3, 0)->type, 0);  // every figure loses its type flags
    tick(150);
    int empty = 0;
    for (int column = 0; column < 10; column++)
        for (int row = 0; row < 10; row++)
            empty += figureAt(column, row) ? 0 : 1;
    EXPECT_GT(empty, 0);
    tick(3000);
    empty = 0;
    for (int column = 0; column < 10; column++)
        for (int row = 0; row < 10; row++)
            empty += figureAt(column, row) ? 0 : 1;
    EXPECT_EQ(empty, 0);
}

// The script asks for the hint outside the board's tick, on a board without moves, and its
// "onResetFigures" answers by starting a larger board or by asking for the hint once more.
TEST_F(Match3PlayTest, AResetsEventMayStartAnotherBoardOrAskForTheHintAgain) {
    defineLargerBoard();
    const struct {
        const char* answer;
        int columns;
        int emptyAtTheEnd;
    } cases[] = {
        {"call match3_reset #larger\n", 12, 144 - 3},
        {"if #resets < 300 {\n call match3_hintPosition #again #ax #ay\n }\n", 10, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        scene->freeBoard();
        configure(stuckBoard());
        define(std::string("fun onResetFigures {\n add #resets 1\n ") + c.answer + "}\n");
        run("set #resets 0\nset #found 5\n");
        run("call match3_hintPosition #found #hx #hy\n");
        EXPECT_EQ(number("#found"), 0.0f);
        // Each figure of the board without moves is told once.
        EXPECT_EQ(number("#resets"), 100.0f);
        ASSERT_TRUE(scene->configured);
        EXPECT_EQ(scene->columns, c.columns);
        // The new board's figures are not touched by the reset of the old one.
        int imploding = 0;
        for (Figure& figure : scene->figures)
            if (!figure.free && figure.effects.count > 0 &&
                figure.effects.first->kind == VyScenesMatch3::EFFECT_IMPLODE)
                imploding++;
        EXPECT_EQ(imploding, c.columns == 10 ? 100 : 0);
        tick(3000);
        int empty = 0;
        for (int column = 0; column < scene->columns; column++)
            for (int row = 0; row < scene->rows; row++)
                empty += figureAt(column, row) ? 0 : 1;
        EXPECT_EQ(empty, c.emptyAtTheEnd);
        define("fun onResetFigures {\n}\n");
    }
}

TEST_F(Match3PlayTest, HintsShakeTheFigureThatCanMoveAndTheScriptCanAskForItWithHintsOff) {
    Match3Board board = stuckBoard();
    board.figures[0] = "1011012301";
    configure(board);
    tick(300);
    EXPECT_EQ(figureAt(0, 0)->effects.count, 0);
    win32::srand(5);
    run("call match3_hintPosition #found #hx #hy\n");
    win32::srand(5);
    Figure* hint = scene->findHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(number("#found"), 1.0f);
    EXPECT_FLOAT_EQ(number("#hx"), hint->screenX);
    EXPECT_FLOAT_EQ(number("#hy"), hint->screenY);
    // The figure a hint picks can make a match with one of its neighbours.
    bool canMatch = false;
    VyScenesMatch3::Cell* own = hint->cell;
    own->hasFigure = false;
    for (auto [dx, dy] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
        if (figureAt(own->column + dx, own->row + dy))
            canMatch = canMatch || scene->findPattern(hint, own->column + dx, own->row + dy) >= 0;
    own->hasFigure = true;
    EXPECT_TRUE(canMatch);

    scene->freeBoard();
    board.extra = "set #mg_match3Properties.hintTime 10\n";
    configure(board);
    auto shaking = [&] {
        int count = 0;
        for (Figure& figure : scene->figures)
            if (!figure.free && figure.effects.count == 1 && figure.effects.first->kind == VyScenesMatch3::EFFECT_SHAKE)
                count++;
        return count;
    };
    // The idle counter reaches 10 on the eleventh tick of play.
    tick(10);
    EXPECT_EQ(shaking(), 0);
    tick();
    EXPECT_EQ(shaking(), 1);
}

TEST_F(Match3PlayTest, TheTutorialOpensItsCellsStepByStepAndPointsAtThem) {
    Match3Board board = stuckBoard();
    board.extra +=
        "set #mg_match3Properties.tutorial1 0\nset #mg_match3Properties.tutorial2 1\n"
        "set #mg_match3Properties.tutorial3 2\n";
    configure(board);
    tick();
    ASSERT_TRUE(scene->tutorial);
    auto enabled = [&] {
        std::vector<std::pair<int, int>> open;
        for (int row = 0; row < 10; row++)
            for (int column = 0; column < 10; column++)
                if (scene->cellAt(column, row)->enabled)
                    open.emplace_back(column, row);
        return open;
    };
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(enabled(), (Cells{{4, 3}, {4, 4}}));
    run("call match3_hintPosition #found #hx #hy\n");
    EXPECT_EQ(number("#found"), 1.0f);
    EXPECT_FLOAT_EQ(number("#hx"), cellX(4));
    EXPECT_FLOAT_EQ(number("#hy"), cellY(4));
    // Only the first tutorial figure shows at first.
    EXPECT_TRUE(scene->tutorialFigures[0]->layers[VyScenesMatch3::BACKGROUND_LAYER].element == nullptr ||
                scene->tutorialFigures[0]->layers[VyScenesMatch3::BACKGROUND_LAYER].visible);

    scene->freeFigure(scene->tutorialFigures[0]);
    scene->tutorialFigures[0] = nullptr;
    tick();
    EXPECT_EQ(enabled(), (Cells{{3, 6}, {3, 7}}));
    run("call match3_hintPosition #found #hx #hy\n");
    EXPECT_FLOAT_EQ(number("#hy"), cellY(7));
    scene->freeFigure(scene->tutorialFigures[1]);
    scene->tutorialFigures[1] = nullptr;
    tick();
    EXPECT_EQ(enabled(), (Cells{{5, 5}, {5, 6}}));
    run("call match3_skipTutorial\n");
    tick();
    EXPECT_EQ(enabled().size(), 100u);
    EXPECT_FALSE(scene->tutorial);
}

TEST_F(Match3PlayTest, AResetStartsTheTutorialsDestroyedCountAgain) {
    Match3Board board = stuckBoard();
    board.types = {"1"};
    board.figures[0][0] = '.';
    board.extra +=
        "set #mg_match3Properties.tutorial1 0\nset #mg_match3Properties.tutorial2 1\n"
        "set #mg_match3Properties.tutorial3 2\n";
    const std::string settings = settingsText(board);
    configure(board);
    tick();
    ASSERT_TRUE(scene->tutorial);
    // Eight figures of a first game destroyed, then the game is started again.
    for (int column = 1; column < 9; column++)
        scene->destroyFigure(figureAt(column, 5), false, 0);
    run(settings + "call match3_reset #mg_match3Properties\n");
    ASSERT_TRUE(scene->configured);
    tick();
    ASSERT_TRUE(scene->tutorial);
    // Three destroyed in the new game: the next spawn ends the first tutorial step only.
    for (int column = 1; column < 4; column++)
        scene->destroyFigure(figureAt(column, 5), false, 0);
    EXPECT_EQ(scene->destroyedCount, 3);
    scene->spawn(scene->cellAt(0, 0));
    EXPECT_EQ(scene->tutorialFigures[0], nullptr);
    EXPECT_NE(scene->tutorialFigures[1], nullptr);
}

TEST_F(Match3PlayTest, ThePointerAndTheDestroyedFiguresPlaceIncludeTheViewsOffset) {
    configure(stuckBoard());
    define("fun onDestroyed %type %kind %x %y {\n set #gone_x %x\n set #gone_y %y\n}\n");
    const float savedX = screenOffsetX;
    const float savedY = screenOffsetY;
    screenOffsetX = 64.0f;
    screenOffsetY = 16.0f;
    // The window's x 64 left of cell (2, 1) in scene space presses that cell.
    press(cellX(2) - 64.0f, cellY(1));
    EXPECT_EQ(scene->firstSelected, figureAt(2, 1));
    run("call match3_changeFigure 3 0 5 5\n");
    tick();
    EXPECT_FLOAT_EQ(number("#gone_x"), cellX(5) + 64.0f);
    EXPECT_FLOAT_EQ(number("#gone_y"), cellY(5) + 16.0f);
    screenOffsetX = savedX;
    screenOffsetY = savedY;
}

TEST_F(Match3Test, TheTutorialSpawnsFromItsSequenceThenAtRandom) {
    Match3Board board;
    board.kinds = {{0, 0, 200}, {1, 0, 200}, {2, 0, 200}};
    configure(board);
    scene->tutorial = true;
    VyScenesMatch3::Cell* cell = scene->cellAt(0, 0);
    std::vector<int> colours;
    for (int i = 0; i < 30; i++) {
        scene->spawn(cell);
        ASSERT_TRUE(cell->hasFigure) << i;
        colours.push_back(cell->figure->color);
        scene->freeFigure(cell->figure);
    }
    // Positions 120, 5, 230, 501, 501, 1, 340, 120, 5 of a bag of 200 x 0, 200 x 1, 200 x 2.
    EXPECT_EQ(std::vector<int>(colours.begin(), colours.begin() + 9), (std::vector<int>{0, 0, 1, 2, 2, 0, 1, 0, 0}));
    EXPECT_EQ(scene->tutorialPosition, 9);

    // A bag shorter than the positions: random entries, the position kept.
    scene->freeBoard();
    board.kinds = {{0, 0, 1}, {1, 0, 3}};
    configure(board);
    scene->tutorial = true;
    for (int i = 0; i < 5; i++) {
        scene->spawn(cell);
        ASSERT_TRUE(cell->hasFigure);
        scene->freeFigure(cell->figure);
    }
    EXPECT_EQ(scene->tutorialPosition, 0);
}

}  // namespace
