// The board rules played tick by tick on small boards: falls and slides on every drop side,
// spawners, selection and swaps, matches, settling, possible moves, hints and shuffles, detaching.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "compat/win32/Win32.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "tests/minigames/grid_match3/GridSceneFixture.h"

using namespace NSMatch3;
using m3test::filledTable;
using m3test::levelFile;

namespace {

// A table from rows of text, first row on top: a digit is a field holding that prototype, '.'
// an empty field, '#' a hole, 'L' a locked empty field.
EInfoTable tableOf(const std::vector<std::string>& lines) {
    EInfoTable table;
    table.rows = std::uint32_t(lines.size());
    table.columns = std::uint32_t(lines[0].size());
    for (int r = 0; r < int(lines.size()); r++) {
        for (int c = 0; c < int(lines[std::size_t(r)].size()); c++) {
            EInfoCell& cell = table.cell(r, c);
            const char mark = lines[std::size_t(r)][std::size_t(c)];
            cell.flags = mark == '#' ? 0 : CELL_EXISTS;
            if (mark == 'L')
                cell.flags |= CELL_LOCKED;
            cell.figure = mark >= '0' && mark <= '9' ? mark - '0' : -1;
        }
    }
    for (int i = 0; i < INFO_FIGURE_COUNT; i++)
        table.palette[i].kind = i;
    return table;
}

// A spawner on the cell, active for every side, spawning by the chances given.
void addSpawner(EInfoTable& table, int row, int column, std::vector<float> chances) {
    EInfoCell& cell = table.cell(row, column);
    cell.hasSpawner = 1;
    for (auto& direction : cell.directions)
        direction = 1;
    for (int i = 0; i < INFO_FIGURE_COUNT; i++)
        cell.chances[i] = i < int(chances.size()) ? chances[std::size_t(i)] : 0.0f;
}

}  // namespace

class GridRulesTest : public GridSceneTest {
protected:
    ETable* play(const EInfoTable& table, const std::string& script = "") {
        makeScene();
        mountLevel(levelFile({table}));
        if (!script.empty())
            loadScript(script);
        setUpAndStart();
        // No hints or shuffles unless a test asks for them.
        grid->disableLogicValue.setNumber(1.0f);
        return board(0);
    }
    // Ticks until every field rests and no effect runs (at most limit ticks); false on the limit.
    bool settle(ETable* b, int limit = 2000) {
        for (int i = 0; i < limit; i++) {
            tick();
            bool resting = b->settledFields.count() == 0;
            for (EField* field : b->fields)
                resting = resting && field->moveState == 0 && field->nodeEffects.count() == 0;
            if (resting)
                return true;
        }
        return false;
    }
    // The field at frame position (line across, depth in the fall direction) from the upstream
    // corner where the walk across starts.
    EField* frameField(ETable* b, int line, int depth) {
        static constexpr int CORNER_B[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
        EField* field =
            b->fieldAt(CORNER_B[b->dropSide][0] ? b->columns - 1 : 0, CORNER_B[b->dropSide][1] ? b->rows - 1 : 0);
        for (int i = 0; i < line && field; i++)
            field = b->frameNeighbour(field, 1, 0);
        for (int j = 0; j < depth && field; j++)
            field = b->frameNeighbour(field, 0, 1);
        return field;
    }
    void setSide(ETable* b, int side) {
        b->dropSideValue.setNumber(float(side));
        b->dropSide = side;
    }
    void slideUnderAHole(bool rightBlocked);
    void sequenceSpawns(bool loop);
    void lineOfFourOrMore(const std::vector<std::string>& lines);
    void removeFigure(ETable* b, EField* field) {
        if (EFigure* figure = field->takeFigure())
            b->releaseFigure(figure);
    }
};

// ---- The fall frame ---------------------------------------------------------------------------------

TEST_F(GridRulesTest, TheFallFrameTurnsWithTheDropSide) {
    ETable* b = play(filledTable(3, 3));
    EField* middle = b->fieldAt(1, 1);
    // Per side: the cell below, the upper-right diagonal, and the screen directions up, right,
    // down, left in the frame.
    struct Case {
        int side;
        int below[2];
        int upperRight[2];
        int frame[4];
    } cases[] = {
        {0, {1, 0}, {0, 2}, {2, 3, 0, 1}},
        {1, {2, 1}, {0, 0}, {1, 2, 3, 0}},
        {2, {1, 2}, {2, 0}, {0, 1, 2, 3}},
        {3, {0, 1}, {2, 2}, {3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        setSide(b, c.side);
        EXPECT_EQ(b->frameNeighbour(middle, 0, 1), b->fieldAt(c.below[0], c.below[1]));
        EXPECT_EQ(b->frameNeighbour(middle, 1, -1), b->fieldAt(c.upperRight[0], c.upperRight[1]));
        for (int screen = 0; screen < 4; screen++) {
            EXPECT_EQ(b->toFallFrame(screen), c.frame[screen]) << screen;
            // The frame direction found points where the screen direction points.
            static constexpr int SCREEN[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            EXPECT_EQ(b->directionNeighbour(middle, b->toFallFrame(screen)),
                      b->fieldAt(1 + SCREEN[screen][0], 1 + SCREEN[screen][1]));
        }
        // The corner of the first line lies off the grid one step upstream.
        EXPECT_EQ(b->frameNeighbour(frameField(b, 0, 0), 0, -1), nullptr);
    }
}

// ---- Falls and slides ---------------------------------------------------------------------------------

TEST_F(GridRulesTest, FiguresFallTogetherOneCellPerStepOnEverySide) {
    for (int side = 0; side < 4; side++) {
        SCOPED_TRACE(side);
        ETable* b = play(filledTable(4, 4));
        setSide(b, side);
        tick();
        // Every line keeps its two upstream figures; the two cells downstream are emptied.
        std::vector<std::vector<EFigure*>> kept(4);
        for (int line = 0; line < 4; line++) {
            for (int depth = 0; depth < 4; depth++) {
                EField* field = frameField(b, line, depth);
                ASSERT_NE(field, nullptr);
                if (depth < 2)
                    kept[std::size_t(line)].push_back(field->figure);
                else
                    removeFigure(b, field);
            }
        }
        // One step: both figures of each line move one cell down together.
        tick();
        for (int line = 0; line < 4; line++) {
            EXPECT_EQ(frameField(b, line, 0)->figure, nullptr);
            EXPECT_EQ(frameField(b, line, 1)->figure, kept[std::size_t(line)][0]);
            EXPECT_EQ(frameField(b, line, 2)->figure, kept[std::size_t(line)][1]);
            EXPECT_EQ(frameField(b, line, 2)->moveState, 4);
        }
        ASSERT_TRUE(settle(b));
        for (int line = 0; line < 4; line++) {
            EXPECT_EQ(frameField(b, line, 1)->figure, nullptr);
            EXPECT_EQ(frameField(b, line, 2)->figure, kept[std::size_t(line)][0]);
            EXPECT_EQ(frameField(b, line, 3)->figure, kept[std::size_t(line)][1]);
            EXPECT_FLOAT_EQ(frameField(b, line, 3)->moveX, 0.0f);
            EXPECT_FLOAT_EQ(frameField(b, line, 3)->moveY, 0.0f);
        }
        boards.clear();
    }
}

// Column 1 has a hole; the cells under it take figures from the upper right, else the left.
// (Each level file is mounted once per test: the first mounted file is the one read.)
void GridRulesTest::slideUnderAHole(bool rightBlocked) {
    ETable* b = play(tableOf({"012", std::string("1#") + (rightBlocked ? "#" : "0"), "2.1", "3.2"}));
    EFigure* right = b->fieldAt(2, 1)->figure;
    EFigure* left = b->fieldAt(0, 1)->figure;
    tick();
    EXPECT_EQ(b->fieldAt(1, 2)->figure, rightBlocked ? left : right);
    ASSERT_TRUE(settle(b));
    EXPECT_NE(b->fieldAt(1, 2)->figure, nullptr);
    EXPECT_NE(b->fieldAt(1, 3)->figure, nullptr);
    int figures = 0;
    for (EField* field : b->fields)
        figures += field->figure ? 1 : 0;
    EXPECT_EQ(figures, rightBlocked ? 8 : 9);
}

TEST_F(GridRulesTest, CellsUnderAHoleFillByDiagonalSlidesFromTheUpperRightFirst) {
    slideUnderAHole(false);
}

TEST_F(GridRulesTest, CellsUnderAHoleFillFromTheUpperLeftWhenTheRightIsAHole) {
    slideUnderAHole(true);
}

// Column 1 is fed across its hole by the spawner of a column beside it: while a figure can still
// reach the upper right or the upper left of the cell under the hole, nothing slides sideways into
// the cells below it, so the figure resting in the other column keeps its place.
TEST_F(GridRulesTest, NothingSlidesUnderACellThatAFigureCanStillReach) {
    ETable* b = nullptr;
    for (int fed : {2, 0}) {
        SCOPED_TRACE(fed);
        const int other = 2 - fed;
        EInfoTable table = tableOf({".#.", "0.1", "2.3"});
        addSpawner(table, 0, fed, {0, 0, 0, 0, 0, 0, 1});
        // One level file per test: the second table is applied to the board directly.
        if (!b)
            b = play(table);
        else
            b->applyInfoTable(table);
        EFigure* resting = b->fieldAt(other, 1)->figure;
        b->fallStep();
        ASSERT_NE(b->fieldAt(fed, 0)->figure, nullptr);  // spawned, still moving in
        EXPECT_EQ(b->fieldAt(1, 2)->figure, nullptr);
        ASSERT_TRUE(settle(b));
        EXPECT_EQ(b->fieldAt(other, 1)->figure, resting);
        for (int r = 1; r < 3; r++) {
            ASSERT_NE(b->fieldAt(1, r)->figure, nullptr) << r;
            EXPECT_EQ(b->fieldAt(1, r)->figure->figureKind, 6) << r;
        }
    }
}

// A figure falling over several empty cells moves on from each without landing: it lands (one
// drop event, one bounce) only at the bottom.
TEST_F(GridRulesTest, AFigureFallingSeveralCellsLandsOnceAtTheBottom) {
    ETable* b = play(tableOf({"0", ".", ".", "."}), "fun e_m3_on_drop %t %f {\n add #drops 1\n}\n");
    EFigure* figure = b->fieldAt(0, 0)->figure;
    int bounces = 0;
    for (int i = 0; i < 400 && b->fieldAt(0, 3)->figure != figure; i++) {
        tick();
        for (int r = 0; r < 3; r++)
            bounces += b->fieldAt(0, r)->findEffect(EFFECT_BOUNCE) ? 1 : 0;
    }
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(b->fieldAt(0, 3)->figure, figure);
    EXPECT_EQ(bounces, 0);
    EXPECT_EQ(numberOf("#drops"), 1.0f);
}

TEST_F(GridRulesTest, AnEmptiedLargestBoardWithoutSpawnersStepsInBoundedTime) {
    EInfoTable table = filledTable(20, 20);
    for (EInfoCell& cell : table.cells)
        cell.figure = -1;
    ETable* b = play(table);
    // Nothing can reach any cell: the reach question must not explode.
    for (int i = 0; i < 50; i++)
        b->fallStep();
    for (EField* field : b->fields)
        EXPECT_EQ(field->figure, nullptr);
    b->reachQuestion++;
    EXPECT_FALSE(b->canBeReached(b->fieldAt(10, 19)));
}

// ---- Spawners ---------------------------------------------------------------------------------------

TEST_F(GridRulesTest, SpawnersFeedTheirColumnButNotFromTheLastRow) {
    // Column 1 is all holes, so nothing slides from one column to the other.
    EInfoTable table = tableOf({".#.", ".#.", ".#."});
    addSpawner(table, 0, 0, {0, 1});
    addSpawner(table, 2, 2, {0, 1});  // nothing below it: never spawns
    win32::srand(7);
    ETable* b = play(table);
    ASSERT_TRUE(settle(b));
    for (int r = 0; r < 3; r++) {
        ASSERT_NE(b->fieldAt(0, r)->figure, nullptr) << r;
        EXPECT_EQ(b->fieldAt(0, r)->figure->figureKind, 1);
        EXPECT_EQ(b->fieldAt(2, r)->figure, nullptr) << r;
    }
    EXPECT_FALSE(b->fieldAt(2, 2)->spawner->trySpawn());
    // The spawned figure enters from one cell above, clipped to its field.
    removeFigure(b, b->fieldAt(0, 0));
    tick();
    EXPECT_TRUE(b->fieldAt(0, 0)->entering);
    EXPECT_NEAR(b->fieldAt(0, 0)->moveY, -b->fieldAt(0, 0)->height, b->dropSpeedValue.payload.number + 0.01f);
}

TEST_F(GridRulesTest, ChancesAreNormalisedAndADrawPicksTheFirstSumReachingIt) {
    EInfoTable table = tableOf({".", "."});
    addSpawner(table, 0, 0, {1, 1, 2});
    ETable* b = play(table);
    ESpawner* spawner = b->fieldAt(0, 0)->spawner;
    ASSERT_NE(spawner, nullptr);
    EXPECT_FLOAT_EQ(spawner->chances[0].chance, 25.0f);
    EXPECT_FLOAT_EQ(spawner->chances[1].chance, 25.0f);
    EXPECT_FLOAT_EQ(spawner->chances[2].chance, 50.0f);
    // Seeds whose first draw is 30.0, and exactly 25.0: a running sum equal to the draw reaches it.
    for (auto [draw, kind] : {std::pair{3000, 1}, std::pair{2500, 0}}) {
        SCOPED_TRACE(draw);
        unsigned seed = 0;
        for (;; seed++) {
            win32::srand(seed);
            if (win32::rand() % 10000 == draw)
                break;
        }
        removeFigure(b, b->fieldAt(0, 0));
        win32::srand(seed);
        EXPECT_TRUE(spawner->spawnRandom(0.0f, 0.0f));
        ASSERT_NE(b->fieldAt(0, 0)->figure, nullptr);
        EXPECT_EQ(b->fieldAt(0, 0)->figure->figureKind, kind);
    }
    // All chances 0: nothing is spawned.
    removeFigure(b, b->fieldAt(0, 0));
    for (auto& entry : spawner->chances)
        entry.chance = 0.0f;
    EXPECT_FALSE(spawner->spawnRandom(0.0f, 0.0f));
    EXPECT_EQ(b->fieldAt(0, 0)->figure, nullptr);
}

// A level file's chances are raw floats: one that is no finite number counts as no chance, so
// that the others still share the draws (an infinite one made every chance NaN or 0, and the
// spawner never spawned again).
TEST(GridSpawner, ChancesThatAreNoFiniteNumberCountAsNone) {
    struct Case {
        std::vector<float> chances;
        std::vector<float> normalised;
    } cases[] = {
        {{INFINITY, 1.0f}, {0.0f, 100.0f}},
        {{1.0f, -INFINITY, 3.0f}, {25.0f, 0.0f, 75.0f}},
        {{std::nanf(""), 1.0f, 1.0f}, {0.0f, 50.0f, 50.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chances[0]);
        EInfoCell cell;
        cell.clear();
        cell.hasSpawner = 1;
        for (std::size_t i = 0; i < c.chances.size(); i++)
            cell.chances[i] = c.chances[i];
        ESpawner spawner(nullptr);
        spawner.load(cell);
        for (std::size_t i = 0; i < c.normalised.size(); i++)
            EXPECT_FLOAT_EQ(spawner.chances[i].chance, c.normalised[i]) << i;
    }
}

void GridRulesTest::sequenceSpawns(bool loop) {
    EInfoTable table = tableOf({".", "."});
    addSpawner(table, 0, 0, {0, 0, 0, 0, 1});
    EInfoCell& cell = table.cell(0, 0);
    cell.sequence = 1;
    cell.loop = loop ? 1 : 0;
    for (int i = 0; i < INFO_FIGURE_COUNT; i++)
        cell.spawnList[i] = i < 28 ? -1 : i - 27;  // entries 28, 29: prototypes 1, 2
    ETable* b = play(table);
    EField* field = b->fieldAt(0, 0);
    ESpawner* spawner = field->spawner;
    ASSERT_TRUE(spawner->sequence);
    std::vector<int> kinds;
    for (int i = 0; i < 31; i++) {
        if (spawner->trySpawn())
            kinds.push_back(field->figure->figureKind);
        removeFigure(b, field);
    }
    // Empty entries spawn nothing; after the list a loop starts over (28 empty entries),
    // without loop the chances take over.
    const std::vector<int> expected = loop ? std::vector<int>{1, 2} : std::vector<int>{1, 2, 4};
    EXPECT_EQ(kinds, expected);
}

TEST_F(GridRulesTest, ASequenceSpawnerWithoutLoopGoesOnByChance) {
    sequenceSpawns(false);
}

TEST_F(GridRulesTest, ALoopingSequenceSpawnerStartsItsListOver) {
    sequenceSpawns(true);
}

TEST_F(GridRulesTest, ASpawnHandlerReplacesTheFigureAtMostElevenTimes) {
    struct Case {
        const char* stored;
        int events;
        int kind;  // -1: any kind the chances give
        bool error;
        bool enters;
    } cases[] = {
        {"3", 1, 3, false, true},
        {"-1", 12, -1, false, false},  // random again, each with its event: the 12th keeps the figure
        {"35", 1, 0, true, false},     // no such prototype: the figure there stays
    };
    // A replacement enters from one cell above, clipped to its field; a figure kept where it was
    // spawned lands in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EInfoTable table = tableOf({".", "."});
        addSpawner(table, 0, 0, {1});
        ETable* b =
            play(table, std::string("fun e_m3_on_spawn %t %f %r {\n add #spawns 1\n set %r ") + c.stored + "\n}\n");
        EField* field = b->fieldAt(0, 0);
        removeFigure(b, field);
        variable("#spawns")->setNumber(0.0f);
        harness.content()->scriptError = false;
        EXPECT_TRUE(field->spawner->trySpawn());
        EXPECT_EQ(numberOf("#spawns"), float(c.events));
        ASSERT_NE(field->figure, nullptr);
        if (c.kind >= 0) {
            EXPECT_EQ(field->figure->figureKind, c.kind);
        }
        EXPECT_EQ(harness.content()->scriptError, c.error);
        EXPECT_EQ(field->entering, c.enters);
        EXPECT_FLOAT_EQ(field->moveX, 0.0f);
        EXPECT_FLOAT_EQ(field->moveY, c.enters ? field->y - b->fieldAt(0, 1)->y : 0.0f);
        EXPECT_EQ(field->moveState, 4);
        boards.clear();
    }
}

// ---- Selection, swaps and matches ------------------------------------------------------------------

namespace {

// Row 0 lines up three 0s when (1, 0) and (1, 1) swap; nothing matches at the start.
const std::vector<std::string> THREE_BOARD = {"0103", "2034", "3412"};

const char* MATCH_COUNTER =
    "fun e_m3_on_match %t %a %b %n {\n add #matches 1\n set #n %n\n}\n"
    "fun e_m3_on_diselect %t %f {\n add #diselects 1\n}\n";

}  // namespace

TEST_F(GridRulesTest, ASwapThatLinesUpThreeImplodesThemAndTheFiguresAreRemoved) {
    ETable* b = play(tableOf(THREE_BOARD), MATCH_COUNTER);
    tick();
    EField* a = b->fieldAt(1, 1);
    EField* other = b->fieldAt(1, 0);
    EFigure* moving = a->figure;
    b->selectField(a);
    EXPECT_EQ(b->selectedField, a);
    b->selectField(other);
    // The predicted fields are held; both halves move.
    EXPECT_EQ(a->moveState, 1);
    EXPECT_EQ(other->moveState, 1);
    EXPECT_EQ(other->figure, moving);
    EXPECT_EQ(b->fieldAt(0, 0)->timer, 200);
    EXPECT_EQ(b->selectedField, nullptr);
    EXPECT_EQ(numberOf("#diselects"), 1.0f);
    int ticks = 0;
    while (b->fieldAt(0, 0)->findEffect(EFFECT_IMPLODE) == nullptr && ticks++ < 200)
        tick();
    EXPECT_EQ(numberOf("#matches"), 1.0f);
    EXPECT_EQ(numberOf("#n"), 1.0f);
    for (int c = 0; c < 3; c++)
        EXPECT_NE(b->fieldAt(c, 0)->findEffect(EFFECT_IMPLODE), nullptr) << c;
    EXPECT_EQ(b->fieldAt(1, 1)->findEffect(EFFECT_IMPLODE), nullptr);
    ASSERT_TRUE(settle(b));
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(b->fieldAt(c, 0)->figure, nullptr) << c;
    EXPECT_NE(b->fieldAt(3, 0)->figure, nullptr);
}

// A handler may empty, shuffle or detach from the board inside the event of a swap: the swap goes
// on over what is left, and every figure stays where the board's lists say it is.
TEST_F(GridRulesTest, HandlersThatChangeTheBoardInsideASwapsEventsLeaveItWhole) {
    // Each handler, and the figures left on the board (12 at the start, no spawners).
    struct Case {
        const char* script;
        int figures;
    } cases[] = {
        {"fun e_m3_on_select %t %f {\n detach_figure %t %f\n}\n", 11},  // nothing left to swap
        {"fun e_m3_on_drag %t %f %n {\n drop_side $match3 2\n}\n", 0},
        {"fun e_m3_on_mix %t %a %b {\n drop_side $match3 2\n}\n", 0},
        {"fun e_m3_on_mix %t %a %b {\n detach_figure %t %b\n}\n", 11},  // the swap finds no partner
        {"fun e_m3_on_match %t %a %b %n {\n drop_side $match3 2\n}\n", 0},
        {"fun e_m3_on_match %t %a %b %n {\n reset %t\n}\n", 9},  // the matched fields' new figures go
    };
    for (const auto& [script, figures] : cases) {
        SCOPED_TRACE(script);
        ETable* b = play(tableOf(THREE_BOARD), script);
        tick();
        b->selectField(b->fieldAt(1, 1));
        b->selectField(b->fieldAt(1, 0));
        tick(1200);
        for (EField* field : b->fields) {
            if (!field->figure)
                continue;
            EXPECT_EQ(field->figure->field, field) << field->column << "," << field->row;
            EXPECT_EQ(field->figure->parentNode, field) << field->column << "," << field->row;
            EXPECT_FALSE(field->figure->inFreeList) << field->column << "," << field->row;
            EXPECT_GE(b->activeFigures.indexOf(field->figure), 0) << field->column << "," << field->row;
        }
        for (EFigure* figure : b->activeFigures)
            EXPECT_FALSE(figure->inFreeList);
        EXPECT_TRUE(b->detachedFigures.empty());
        int left = 0;
        for (EField* field : b->fields)
            left += field->figure ? 1 : 0;
        EXPECT_EQ(left, figures);
        boards.clear();
    }
}

TEST_F(GridRulesTest, ADragPastTheRequiredDistanceSwapsWithTheNeighbourThatWay) {
    ETable* b = play(tableOf(THREE_BOARD), MATCH_COUNTER);
    boards[0]->updateTransform();
    tick();
    // The board covers (20, 204) to (380, 564); cells are 90 x 120. Press on (1, 1) and drag up.
    const float x = 20.0f + 135.0f, y = 204.0f + 180.0f;
    b->inputStep(x, y, true);
    EXPECT_EQ(b->selectedField, b->fieldAt(1, 1));
    b->inputStep(x, y - 10.0f, true);  // not far enough
    EXPECT_EQ(b->fieldAt(1, 1)->moveState, 0);
    b->inputStep(x + 5.0f, y - 30.0f, true);
    EXPECT_EQ(b->fieldAt(1, 1)->moveState, 1);
    EXPECT_EQ(b->fieldAt(1, 0)->moveState, 1);
    b->inputStep(x + 5.0f, y - 30.0f, false);
}

// The drag's direction: the longer of its two distances decides, and a drag as far across as
// along goes across (left or right).
TEST_F(GridRulesTest, ADragTurnsIntoTheDirectionOfItsLongerDistance) {
    const struct {
        float dx, dy;
        int direction;
    } cases[] = {{30, 0, 1}, {-30, 5, 3}, {5, -30, 0}, {-5, 30, 2}, {25, 25, 1}, {-25, -25, 3}, {-25, 25, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // The handler refuses the swap: only the direction asked for is seen.
        ETable* b =
            play(filledTable(3, 3), "fun e_m3_on_drag %t %f %d {\n set #direction %d\n set #e_m3_return 0\n}\n");
        boards[0]->updateTransform();
        tick();
        // The middle cell's centre: the board covers (20, 204) to (380, 564).
        b->inputStep(200.0f, 384.0f, true);
        ASSERT_EQ(b->selectedField, b->fieldAt(1, 1));
        b->inputStep(200.0f + c.dx, 384.0f + c.dy, true);
        EXPECT_EQ(numberOf("#direction"), float(c.direction));
        boards.clear();
    }
}

TEST_F(GridRulesTest, ASwapWithoutAMatchGoesBack) {
    ETable* b = play(tableOf(THREE_BOARD), MATCH_COUNTER);
    tick();
    EField* upper = b->fieldAt(0, 1);
    EField* lower = b->fieldAt(0, 2);
    EFigure* upperFigure = upper->figure;
    EFigure* lowerFigure = lower->figure;
    b->selectField(upper);
    b->selectField(lower);
    EXPECT_EQ(upper->figure, lowerFigure);
    bool wentBack = false;
    for (int i = 0; i < 200 && !wentBack; i++) {
        tick();
        wentBack = upper->moveState == 3 && lower->moveState == 3;
    }
    EXPECT_TRUE(wentBack);
    EXPECT_EQ(numberOf("#matches"), 1.0f);  // reported with two empty lists
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(upper->figure, upperFigure);
    EXPECT_EQ(lower->figure, lowerFigure);
    // A field not beside the selected one is selected instead.
    b->selectField(upper);
    b->selectField(b->fieldAt(2, 2));
    EXPECT_EQ(b->selectedField, b->fieldAt(2, 2));
    EXPECT_EQ(upper->moveState, 0);
}

TEST_F(GridRulesTest, FiguresOfOneKindNeverMatchBySwapping) {
    ETable* b = play(tableOf({"000", "012"}));
    EArray<EField*> found{10};
    EXPECT_FALSE(b->findMatches(b->fieldAt(1, 0), b->fieldAt(1, 1), false, &found));
    EXPECT_TRUE(b->findMatches(b->fieldAt(1, 0), nullptr, false, &found));
    EXPECT_EQ(found.count(), 3);
}

// The arriving figure's kind is sought on f; the run away from o and the two runs across the
// line from o to f count, and the cell of o itself never does.
TEST_F(GridRulesTest, APredictedMatchWalksAwayFromTheArrivingFigureAndAcrossIt) {
    struct Case {
        std::vector<std::string> lines;
        int f[2];
        int o[2];
        std::vector<std::pair<int, int>> found;  // in list order; empty: no match
    } cases[] = {
        {{"000", "102"}, {1, 0}, {1, 1}, {}},                              // the same kind arrives
        {{"0", "0", "1", "0"}, {0, 2}, {0, 3}, {{0, 2}, {0, 1}, {0, 0}}},  // up, away from o below
        {{"0", "1", "0", "0"}, {0, 1}, {0, 0}, {{0, 1}, {0, 2}, {0, 3}}},  // down, away from o above
        {{"01", "10", "01"}, {0, 1}, {1, 1}, {{0, 1}, {0, 2}, {0, 0}}},    // o beside: the column
        {{"010", "101"}, {1, 1}, {1, 0}, {{1, 1}, {2, 1}, {0, 1}}},        // o above: the row
        {{"0100"}, {1, 0}, {0, 0}, {{1, 0}, {2, 0}, {3, 0}}},              // o left: right run only
    };
    ETable* b = play(tableOf(cases[0].lines));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0] + "/" + std::to_string(c.f[0]) + "," + std::to_string(c.f[1]));
        // One level file per test: each case's table is applied to the board directly.
        b->applyInfoTable(tableOf(c.lines));
        EArray<EField*> found{10};
        EXPECT_EQ(b->findMatches(b->fieldAt(c.f[0], c.f[1]), b->fieldAt(c.o[0], c.o[1]), false, &found),
                  !c.found.empty());
        ASSERT_EQ(found.count(), int(c.found.size()));
        for (int i = 0; i < found.count(); i++) {
            EXPECT_EQ(found[i]->column, c.found[std::size_t(i)].first) << i;
            EXPECT_EQ(found[i]->row, c.found[std::size_t(i)].second) << i;
        }
    }
}

// Swapping (2, 1) up lines up the top row: one match-4 effect takes the whole line.
void GridRulesTest::lineOfFourOrMore(const std::vector<std::string>& lines) {
    const int length = int(lines[0].size());
    ETable* b = play(tableOf(lines), MATCH_COUNTER);
    tick();
    b->selectField(b->fieldAt(2, 1));
    b->selectField(b->fieldAt(2, 0));
    int ticks = 0;
    while (b->fieldAt(2, 0)->findEffect(EFFECT_MATCH4) == nullptr && ticks++ < 200)
        tick();
    ASSERT_NE(b->fieldAt(2, 0)->findEffect(EFFECT_MATCH4), nullptr);
    for (int c = 0; c < length; c++)
        EXPECT_EQ(b->fieldAt(c, 0)->findEffect(EFFECT_IMPLODE), nullptr) << c;
    ASSERT_TRUE(settle(b));
    for (int c = 0; c < length; c++)
        EXPECT_EQ(b->fieldAt(c, 0)->figure, nullptr) << c;
}

TEST_F(GridRulesTest, FiveInARowMakeOneMatchOfFour) {
    lineOfFourOrMore({"00100", "23033", "41414"});
}

TEST_F(GridRulesTest, FourInARowMakeOneMatchOfFour) {
    lineOfFourOrMore({"0010", "2303", "4141"});
}

TEST_F(GridRulesTest, ARefusedMixHoldsThePredictedFieldsFor200Ticks) {
    // The line forms on the neighbour's field, or (selected the other way round) on the selected
    // field's own: both are predicted.
    for (bool fromBelow : {true, false}) {
        SCOPED_TRACE(fromBelow);
        ETable* b = play(tableOf(THREE_BOARD), "fun e_m3_on_mix %t %a %b {\n set #e_m3_return 0\n}\n");
        tick();
        EFigure* moving = b->fieldAt(1, 1)->figure;
        b->selectField(b->fieldAt(1, fromBelow ? 1 : 0));
        b->selectField(b->fieldAt(1, fromBelow ? 0 : 1));
        EXPECT_EQ(b->fieldAt(1, 1)->figure, moving);
        EXPECT_EQ(b->fieldAt(1, 1)->moveState, 0);
        tick(150);
        EXPECT_FALSE(b->canSwap(b->fieldAt(0, 0)));
        EXPECT_FALSE(b->canSwap(b->fieldAt(1, 0)));
        EXPECT_TRUE(b->canSwap(b->fieldAt(3, 0)));
        tick(60);
        EXPECT_TRUE(b->canSwap(b->fieldAt(0, 0)));
        boards.clear();
    }
}

TEST_F(GridRulesTest, ARefusedMatchRemovesNothingAndLeavesTheSwap) {
    ETable* b = play(tableOf(THREE_BOARD), "fun e_m3_on_match %t %a %b %n {\n set #e_m3_return 0\n}\n");
    tick();
    EFigure* moving = b->fieldAt(1, 1)->figure;
    b->selectField(b->fieldAt(1, 1));
    b->selectField(b->fieldAt(1, 0));
    ASSERT_TRUE(settle(b));
    EXPECT_EQ(b->fieldAt(1, 0)->figure, moving);
    for (int c = 0; c < 4; c++)
        EXPECT_NE(b->fieldAt(c, 0)->figure, nullptr) << c;
}

TEST_F(GridRulesTest, VetoedSelectionsAndDragsStartNoSwap) {
    for (const char* handler : {"e_m3_on_select %t %f", "e_m3_on_drag %t %f %n"}) {
        SCOPED_TRACE(handler);
        ETable* b = play(tableOf(THREE_BOARD), std::string("fun ") + handler + " {\n set #e_m3_return 0\n}\n");
        tick();
        b->selectField(b->fieldAt(1, 1));
        b->selectField(b->fieldAt(1, 0));
        EXPECT_EQ(b->fieldAt(1, 1)->moveState, 0);
        EXPECT_EQ(b->fieldAt(1, 0)->moveState, 0);
        boards.clear();
    }
}

// ---- Settling --------------------------------------------------------------------------------------

TEST_F(GridRulesTest, LandedFiguresAreReportedAndTheirMatchesLeftToTheScript) {
    ETable* b = play(tableOf({"202", "0.0"}), std::string(MATCH_COUNTER) +
                                                  "fun e_m3_on_drop %t %f {\n add #drops 1\n}\n"
                                                  "fun e_m3_on_drop_to_border %t %f {\n add #borders 1\n}\n");
    ASSERT_TRUE(settle(b));
    // The 0 of row 0 falls into the bottom row and lines up three 0s there.
    EXPECT_GE(numberOf("#drops"), 1.0f);
    EXPECT_GE(numberOf("#borders"), 1.0f);
    EXPECT_EQ(numberOf("#n"), 0.0f);
    int figures = 0;
    for (EField* field : b->fields)
        figures += field->figure ? 1 : 0;
    EXPECT_EQ(figures, 5);  // the board removes nothing
}

TEST_F(GridRulesTest, RestingFieldsAreCheckedAgainEvery2000Ticks) {

    play(tableOf({"000", "123"}), std::string(MATCH_COUNTER) + "fun e_m3_on_drop %t %f {\n add #drops 1\n}\n");
    tick(1990);
    EXPECT_EQ(numberOf("#matches"), -12345.0f);
    tick(20);
    EXPECT_GE(numberOf("#matches"), 1.0f);
    EXPECT_EQ(numberOf("#n"), 0.0f);
    EXPECT_EQ(numberOf("#drops"), -12345.0f);
}

// ---- Possible moves, hints, shuffles ---------------------------------------------------------------

TEST_F(GridRulesTest, AtMostTwentyPossibleMovesAreFound) {
    ETable* b = play(filledTable(20, 20, 2));
    tick();
    b->findPossibleMoves();
    ASSERT_EQ(b->possibleMoves.size(), 20u);
    for (const ETable::EPossibleMove& move : b->possibleMoves) {
        EXPECT_EQ(b->directionNeighbour(move.field, move.direction), move.neighbour);
        EXPECT_GE(move.matched, 3);
    }
}

TEST_F(GridRulesTest, ABoardWithoutMovesShufflesAfter100IdleTicksAndMakesNoMatch) {
    win32::srand(11);
    ETable* b = play(filledTable(4, 4, 9));
    grid->disableLogicValue.setNumber(0.0f);
    b->findPossibleMoves();
    ASSERT_TRUE(b->possibleMoves.empty());
    std::vector<EFigure*> before;
    for (EField* field : b->fields)
        before.push_back(field->figure);
    tick(100);
    for (std::size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(b->fields[i]->figure, before[i]);
    tick();
    int moved = 0;
    for (std::size_t i = 0; i < before.size(); i++)
        moved += b->fields[i]->figure != before[i] ? 1 : 0;
    EXPECT_GT(moved, 0);
    grid->disableLogicValue.setNumber(1.0f);
    ASSERT_TRUE(settle(b));
    EArray<EField*> found{10};
    for (EField* field : b->fields)
        EXPECT_FALSE(b->findMatches(field, nullptr, true, &found)) << field->column << "," << field->row;
}

// Whatever cells the draws pair, a shuffle leaves no line of three: a swap that makes one is
// taken back.
TEST_F(GridRulesTest, AShuffleTakesBackEverySwapThatLinesUpThree) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        ETable* b = play(tableOf({"0101", "1010", "0101", "1010"}));
        win32::srand(seed);
        b->shuffle();
        EArray<EField*> found{10};
        int zeros = 0;
        for (EField* field : b->fields) {
            ASSERT_NE(field->figure, nullptr);
            zeros += field->figure->figureKind == 0 ? 1 : 0;
            EXPECT_FALSE(b->findMatches(field, nullptr, true, &found)) << field->column << "," << field->row;
        }
        EXPECT_EQ(zeros, 8);
        boards.clear();
    }
}

TEST_F(GridRulesTest, TheHintShowsOnAPossibleMoveFadesInAndOut) {
    ETable* b = play(tableOf(THREE_BOARD));
    grid->disableLogicValue.setNumber(0.0f);
    b->hintTimeValue.setNumber(300.0f);
    b->hintDurationValue.setNumber(100.0f);
    while (b->idleCounter < 299)
        tick();
    EXPECT_LT(b->hintFigure->aValue.payload.number, 0.01f);
    tick();
    ASSERT_EQ(b->idleCounter, 300);
    ASSERT_FALSE(b->possibleMoves.empty());
    EXPECT_FLOAT_EQ(b->hintFigure->aValue.payload.number, 0.1f);
    // Halfway between the move's two fields, turned its way (up, right, down, left).
    static constexpr float TURNS[4] = {1.5707964f, 0.0f, 4.712389f, 3.1415927f};
    bool onAMove = false;
    for (const ETable::EPossibleMove& move : b->possibleMoves) {
        onAMove =
            onAMove || (std::fabs(b->hintFigure->EElement::x - (move.field->x + move.neighbour->x) * 0.5f) < 1e-3f &&
                        std::fabs(b->hintFigure->EElement::y - (move.field->y + move.neighbour->y) * 0.5f) < 1e-3f &&
                        std::fabs(b->hintFigure->EElement::angle - TURNS[move.direction]) < 1e-4f);
    }
    EXPECT_TRUE(onAMove);
    // Each of the four directions turns the hint its own way. (A hint period of at most 100 idle
    // ticks leaves the move list as given.)
    {
        const std::vector<ETable::EPossibleMove> saved = b->possibleMoves;
        const float savedA = b->hintFigure->aValue.payload.number;
        const int savedIdle = b->idleCounter;
        EField* middle = b->fieldAt(1, 1);
        b->hintTimeValue.setNumber(50.0f);
        for (int direction = 0; direction < 4; direction++) {
            EField* neighbour = b->directionNeighbour(middle, direction);
            b->possibleMoves = {{middle, neighbour, 3, direction}};
            b->idleCounter = 50;
            b->hintStep();
            EXPECT_NEAR(b->hintFigure->EElement::angle, TURNS[direction], 1e-4f) << direction;
            EXPECT_NEAR(b->hintFigure->EElement::y, (middle->y + neighbour->y) * 0.5f, 1e-3f) << direction;
        }
        b->hintTimeValue.setNumber(300.0f);
        b->possibleMoves = saved;
        b->hintFigure->aValue.setNumber(savedA);
        b->idleCounter = savedIdle;
    }
    tick(12);
    EXPECT_FLOAT_EQ(b->hintFigure->aValue.payload.number, 1.0f);
    tick(100);
    EXPECT_LT(b->hintFigure->aValue.payload.number, 0.5f);
}

// ---- Detached figures --------------------------------------------------------------------------------

TEST_F(GridRulesTest, ADetachedFigureLivesAThousandTicksWhileItsFieldSleeps) {
    ETable* b = play(tableOf({"012", "120"}));
    EField* field = b->fieldAt(1, 1);
    EFigure* figure = field->figure;
    ASSERT_TRUE(b->detachFigure(figure, 2.0f));
    EXPECT_EQ(field->figure, nullptr);
    tick(100);
    EXPECT_FALSE(field->isIdle());
    EXPECT_EQ(field->figure, nullptr);
    EXPECT_GE(b->activeFigures.indexOf(figure), 0);
    tick(901);
    EXPECT_LT(b->activeFigures.indexOf(figure), 0);
    EXPECT_TRUE(figure->inFreeList);
}

TEST_F(GridRulesTest, ADetachWithAPositionWrittenOffTheBoardDetachesNothing) {
    ETable* b = play(tableOf({"012", "120"}));
    EFigure* figure = b->fieldAt(0, 0)->figure;
    for (float row : {50.0f, -3.0f, 1.0e30f, -1.0e30f}) {
        figure->rowValue.setNumber(row);
        EXPECT_FALSE(b->detachFigure(figure, 0.0f)) << row;
        EXPECT_EQ(b->fieldAt(0, 0)->figure, figure);
    }
    figure->rowValue.setNumber(0.0f);
    figure->columnValue.setNumber(std::nanf(""));
    EXPECT_FALSE(b->detachFigure(figure, 0.0f));
    EXPECT_TRUE(b->detachedFigures.empty());
}

// ---- Pulses and the light wave -------------------------------------------------------------------

TEST_F(GridRulesTest, APulsePushesNeighboursLessWithDistanceAndTheySpringBack) {
    ETable* b = play(filledTable(5, 5));
    tick();
    b->emitPulse(2, 2, 10.0f, 0.0f);
    EFigure* near = b->fieldAt(3, 2)->figure;
    EFigure* far = b->fieldAt(4, 2)->figure;
    EXPECT_GT(near->velocityX, far->velocityX);
    EXPECT_GT(far->velocityX, 0.0f);
    EXPECT_FLOAT_EQ(near->velocityY, 0.0f);
    EXPECT_LT(b->fieldAt(1, 2)->figure->velocityX, 0.0f);
    EXPECT_FLOAT_EQ(b->fieldAt(2, 2)->figure->velocityX, 0.0f);
    tick(3);
    EXPECT_GT(near->EElement::x, 1.0f);
    tick(300);
    EXPECT_NEAR(near->EElement::x, 0.0f, 0.05f);
}

TEST_F(GridRulesTest, APulseOfNoFiniteStrengthLeavesEveryFigureOnItsField) {
    // A figure's "emit_pulse" is the script's to write, NaN and infinity included.
    for (float strength : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(strength);
        ETable* b = play(filledTable(3, 3));
        tick();
        EFigure* centre = b->fieldAt(1, 1)->figure;
        centre->emitPulse.setNumber(strength);
        tick(400);
        EXPECT_EQ(centre->emitPulse.payload.number, 0.0f);
        for (EField* field : b->fields) {
            ASSERT_NE(field->figure, nullptr);
            EXPECT_NEAR(field->figure->EElement::x, 0.0f, 0.05f) << field->column << "," << field->row;
            EXPECT_NEAR(field->figure->EElement::y, 0.0f, 0.05f) << field->column << "," << field->row;
        }
        boards.clear();
    }
}

TEST_F(GridRulesTest, TheLightWaveCrossesTheBoardDiagonallyFromTheUpstreamCorner) {
    ETable* b = play(filledTable(4, 4));
    tick();
    b->fireLightSurf(10.0f);
    EXPECT_GT(b->fieldAt(0, 0)->lightCounter, 0.0f);
    // The cells of one diagonal light up together, each diagonal after the one before it.
    int litAt[4][4];
    for (auto& row : litAt)
        for (int& t : row)
            t = -1;
    for (int t = 0; t < 40; t++) {
        for (EField* field : b->fields) {
            if (litAt[field->row][field->column] < 0 && field->lightCounter > 0.0f)
                litAt[field->row][field->column] = t;
        }
        tick();
    }
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_GE(litAt[r][c], 0) << c << "," << r;
            if (r > 0 && c < 3) {
                EXPECT_EQ(litAt[r][c], litAt[r - 1][c + 1]) << c << "," << r;
            }
            if (c > 0) {
                EXPECT_GT(litAt[r][c], litAt[r][c - 1]) << c << "," << r;
            }
        }
    }
}
