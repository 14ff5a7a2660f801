// The arcade's grid match-three level: the tide pool's board reads its level, written from the
// demo's text by tools/m3level, places its starting figures and draws them over its picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/DemoGameTest.h"

namespace {

class ArcadeTidesTest : public DemoGameTest {};

}  // namespace

TEST_F(ArcadeTidesTest, TheTidePoolShowsItsStartingFigures) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* tides = dynamic_cast<NSMatch3::EMatch3*>(content->findScene("arcade_tides"));
    ASSERT_NE(tides, nullptr) << "data/templates.cfg makes arcade_tides a grid match-three scene";
    ASSERT_EQ(tides->boards.count(), 1);
    NSMatch3::ETable* board = tides->boards[0];
    EXPECT_EQ(board->columns, 8);
    EXPECT_EQ(board->rows, 7);
    EXPECT_TRUE(board->started);
    // 56 cells, four of them rock holes; the starfish is locked to its rock.
    int figures = 0;
    for (NSMatch3::EField* field : board->fields)
        figures += field->figure ? 1 : 0;
    EXPECT_EQ(figures, 52);
    NSMatch3::EField* starfish = board->fieldAt(3, 3);
    EXPECT_TRUE(starfish->locked);
    ASSERT_NE(starfish->figure, nullptr);
    EXPECT_EQ(starfish->figure->figureKind, 3);
    VyScriptVariable* placed = tides->scriptContext->findVariable(internString("#figures_placed"));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->value->payload.number, 52.0f);

    content->gotoScene(tides, nullptr);
    runUntil([&] { return content->mainScene == tides && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, tides);
    runTicks(20);
    const CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    // The board's top-left cell lies at (430, 220); cells are 60 pixels.
    auto cell = [&](int column, int row, float dx, float dy) {
        return sceneAt(frame, 430.0f + 60.0f * float(column) + dx, 220.0f + 60.0f * float(row) + dy);
    };
    expectColour(cell(0, 0, 6, -2), 0xF2, 0xC6, 0xA0, "a shell", 14);
    expectColour(cell(1, 0, 0, 4), 0xD9, 0x48, 0x3F, "a crab", 14);
    expectColour(cell(2, 0, 0, 4), 0xB9, 0xC4, 0xCC, "a pebble", 14);
    expectColour(cell(3, 3, 0, 0), 0xC9, 0x7A, 0x1F, "the starfish", 14);
    expectColour(cell(2, 2, 2, 8), 0x5D, 0x56, 0x60, "a rock in a hole", 14);
    // Between figures the board's own picture shows.
    expectColour(cell(0, 0, 22, 22), 0x35, 0x6A, 0x7C, "the board", 14);

    // The pointer over a figure hovers its own cell: the board sees the pointer as the scene
    // shows it, from the visible area's offset in this scene wider than the screen.
    for (const auto& [column, row] : {std::pair{1, 4}, std::pair{6, 0}}) {
        pointTo(430.0f + 60.0f * float(column), 220.0f + 60.0f * float(row));
        runTicks(5);
        EXPECT_EQ(board->input.hoveredField, board->fieldAt(column, row)) << column << ", " << row;
    }
}

namespace {

// Whether every cell of the board (holes aside) holds a figure at rest and nothing moves.
bool settledFull(NSMatch3::ETable* board, int* filled) {
    *filled = 0;
    bool resting = !board->busy && board->settledFields.count() == 0;
    for (NSMatch3::EField* field : board->fields) {
        if (!field->exists)
            continue;
        if (field->figure)
            (*filled)++;
        resting = resting && field->figure && field->moveState == 0;
    }
    return resting && *filled == 52;
}

// The empty cells of the board, as "column,row" words.
std::string emptyCells(NSMatch3::ETable* board) {
    std::string cells;
    for (NSMatch3::EField* field : board->fields) {
        if (field->exists && !field->figure)
            cells += " " + std::to_string(field->column) + "," + std::to_string(field->row);
    }
    return cells;
}

}  // namespace

// The tide pool refills: whichever side the tide comes from, an emptied pool fills every cell
// again from its spawners (none is left empty for good), and a player's swap that makes a match
// is answered, its cascade fallen and the pool full again, within three seconds; the goal and the
// score stand beside the pool.
TEST_F(ArcadeTidesTest, ThePoolRefillsFromEverySideAndASwapSettlesQuickly) {
    VyContent* content = bootToMenu();
    ASSERT_NE(content, nullptr);
    auto* tides = dynamic_cast<NSMatch3::EMatch3*>(content->findScene("arcade_tides"));
    ASSERT_NE(tides, nullptr);
    content->gotoScene(tides, nullptr);
    runUntil([&] { return content->mainScene == tides && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, tides);
    NSMatch3::ETable* board = tides->boards[0];
    int filled = 0;

    for (int side : {2, 3, 0, 1}) {
        SCOPED_TRACE("drop side " + std::to_string(side));
        board->dropSideValue.setNumber(float(side));
        board->setDropSideAndEmpty(side);
        runUntil([&] { return settledFull(board, &filled); }, 1200);
        EXPECT_TRUE(settledFull(board, &filled)) << filled << " of 52 cells filled; empty:" << emptyCells(board);
    }

    // Back to the tide's first side, one swap that matches, played as the player plays it.
    board->dropSideValue.setNumber(2.0f);
    board->setDropSideAndEmpty(2);
    runUntil([&] { return settledFull(board, &filled); }, 1200);
    ASSERT_TRUE(settledFull(board, &filled)) << emptyCells(board);
    board->findPossibleMoves();
    ASSERT_FALSE(board->possibleMoves.empty());
    const NSMatch3::ETable::EPossibleMove move = board->possibleMoves[0];
    VyScriptVariable* matches = tides->scriptContext->findVariable(internString("#matches"));
    ASSERT_NE(matches, nullptr);
    const float matchesBefore = matches->value->payload.number;
    board->selectField(move.field);
    board->selectField(move.neighbour);
    int ticks = 0;
    runUntil([&] { return ++ticks > 30 && settledFull(board, &filled); }, 1000);
    EXPECT_GT(matches->value->payload.number, matchesBefore) << "the swap made no match";
    EXPECT_TRUE(settledFull(board, &filled)) << "empty:" << emptyCells(board);
    EXPECT_LE(ticks, 300) << "the cascade took " << ticks * 10 << " ms";

    // Left of the pool the goal (crabs caught of twenty) and the score (matches made) are shown.
    auto shown = [&](const char* name) -> std::string {
        const ESceneElement* element = tides->findElementByText(name);
        return element && element->visible && element->textValue.type == vtText ? element->textValue.payload.text
                                                                                : "(nothing)";
    };
    auto whole = [&](const char* variable) {
        return std::to_string(int(tides->scriptContext->findVariable(internString(variable))->value->payload.number));
    };
    // The refills above count the crabs of their cascades: the goal may be reached by now.
    if (tides->scriptContext->findVariable(internString("#goal_reached"))->value->payload.number == 1.0f) {
        const ESceneElement* label = tides->findElementByText("goal_label");
        ASSERT_TRUE(label && label->textKeyValue.type == vtText);
        EXPECT_STREQ(label->textKeyValue.payload.text, "m3_tides_goal_reached");
        EXPECT_EQ(shown("goal_count"), "(nothing)");
    } else {
        EXPECT_EQ(shown("goal_count"), whole("#crabs") + "/20");
    }
    EXPECT_EQ(shown("score_count"), whole("#matches"));
    EXPECT_FALSE(content->scriptError);
}
