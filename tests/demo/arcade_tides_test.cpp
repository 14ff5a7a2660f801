// The arcade's grid match-three level: the tide pool's board reads its level, written from the
// demo's text by tools/m3level, places its starting figures and draws them over its picture.
#include <gtest/gtest.h>

#include <cstdint>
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

// A channel within a tolerance of the expected value.
void expectColour(std::uint32_t pixel, int red, int green, int blue, const char* what) {
    EXPECT_NEAR(CapturedFrame::channel(pixel, 0), red, 14) << what;
    EXPECT_NEAR(CapturedFrame::channel(pixel, 1), green, 14) << what;
    EXPECT_NEAR(CapturedFrame::channel(pixel, 2), blue, 14) << what;
}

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
    expectColour(cell(0, 0, 6, -2), 0xF2, 0xC6, 0xA0, "a shell");
    expectColour(cell(1, 0, 0, 4), 0xD9, 0x48, 0x3F, "a crab");
    expectColour(cell(2, 0, 0, 4), 0xB9, 0xC4, 0xCC, "a pebble");
    expectColour(cell(3, 3, 0, 0), 0xC9, 0x7A, 0x1F, "the starfish");
    expectColour(cell(2, 1, 2, 8), 0x5D, 0x56, 0x60, "a rock in a hole");
    // Between figures the board's own picture shows.
    expectColour(cell(0, 0, 22, 22), 0x35, 0x6A, 0x7C, "the board");

    // The pointer over a figure hovers its own cell: the board sees the pointer as the scene
    // shows it, from the visible area's offset in this scene wider than the screen.
    for (const auto& [column, row] : {std::pair{1, 4}, std::pair{6, 0}}) {
        pointTo(430.0f + 60.0f * float(column), 220.0f + 60.0f * float(row));
        runTicks(5);
        EXPECT_EQ(board->input.hoveredField, board->fieldAt(column, row)) << column << ", " << row;
    }
}
