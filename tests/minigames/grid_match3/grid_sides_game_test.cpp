// End to end: the quiet harbour fixture game grown by a grid match-three scene of four 4 x 4
// boards, one per drop side (up, right, down, left), each fed by spawners on the side its
// figures come from. Each board is played by an injected drag that lines up three figures on
// its downstream edge: they implode and go, the lines behind them fall one cell towards the
// drop side, and the spawners refill the upstream cells. Checked by pixels, the generator
// seeded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compat/win32/Win32.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/game/VyContent.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/VyScriptContext.h"
#include "tests/minigames/grid_match3/LevelBytes.h"
#include "tests/minigames/grid_match3/GridScene.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TgaPicture.h"

namespace {

// Board i (match3, match3_01, ...) drops to side i; its centre's x.
constexpr int BOARD_X[4] = {140, 390, 640, 890};
constexpr int BOARD_Y = 384;

// The boards in their own frame: line d from the upstream side (0) to the downstream edge (3),
// place a across it. Swapping (a 2, d 2) with (a 2, d 3) lines up three 0s on the downstream
// edge (places 0 to 2) and nothing else.
constexpr int FRAME[4][4] = {{2, 1, 2, 0}, {0, 2, 0, 1}, {1, 2, 0, 1}, {0, 0, 1, 2}};
// After the three went, the lines behind fell one cell (the swap's 1 with them) and the
// upstream line of places 0 to 2 came new from the spawners (-1: any kind).
constexpr int AFTER[4][4] = {{-1, -1, -1, 0}, {2, 1, 2, 1}, {0, 2, 0, 1}, {1, 2, 1, 2}};

// The cell (column, row) of frame place a on line d for a drop side.
void cellOf(int side, int a, int d, int* column, int* row) {
    switch (side) {
    case 0: *column = a, *row = 3 - d; break;   // up: the downstream edge is row 0
    case 1: *column = d, *row = a; break;       // right: column 3
    case 2: *column = a, *row = d; break;       // down: row 3
    default: *column = 3 - d, *row = a; break;  // left: column 0
    }
}

class GridSidesGameTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("data/main/scenes.cfg", "quay=data/scenes/quay/quay\ntide_sides=data/scenes/tide_sides/tide_sides\n");
        writeData("data/game.cfg", "startup=tide_sides\n");
        writeData("data/templates.cfg", "tide_sides=NSMatch3::EMatch3\n");
        const std::string folder = "data/scenes/tide_sides/";
        writeData(folder + "board.tga", solidTgaPicture(16, 16, 0xFF000000u | BOARD_COLOUR));
        writeData(folder + "back.tga", solidTgaPicture(16, 16, 0xFF000000u));
        for (int i = 0; i < 3; i++)
            writeData(folder + "figure" + std::to_string(i) + ".tga",
                      solidTgaPicture(16, 16, 0xFF000000u | FIGURE_COLOURS[i]));
        std::string scene = element("back", "back.tga", 1024, 768, 512, 384, 100);
        const char* names[4] = {"match3", "match3_01", "match3_02", "match3_03"};
        for (int i = 0; i < 4; i++)
            scene += element(names[i], "board.tga", 200, 200, BOARD_X[i], BOARD_Y, 50);
        for (int i = 0; i < 3; i++) {
            const std::string name = "figure_0" + std::to_string(i);
            scene += element(name.c_str(), ("figure" + std::to_string(i) + ".tga").c_str(), 36, 36, -200, 100, 10);
        }
        writeData(folder + "tide_sides.scene", scene);
        writeData(folder + "tide_sides.script", "fun e_m3_on_match %board %a %b %n {\n add #matches 1\n}\n");
        std::vector<NSMatch3::EInfoTable> tables;
        for (int side = 0; side < 4; side++) {
            NSMatch3::EInfoTable table = m3test::filledTable(4, 4, 3);
            table.dropSide = std::uint32_t(side);
            for (int d = 0; d < 4; d++) {
                for (int a = 0; a < 4; a++) {
                    int column = 0, row = 0;
                    cellOf(side, a, d, &column, &row);
                    NSMatch3::EInfoCell& cell = table.cell(row, column);
                    cell.figure = FRAME[d][a];
                    if (d == 0) {
                        // The upstream line feeds the board for this side only.
                        cell.hasSpawner = 1;
                        cell.directions[side] = 1;
                        for (int k = 0; k < 3; k++)
                            cell.chances[k] = 1.0f;
                    }
                }
            }
            tables.push_back(table);
        }
        writeData(folder + "tide_sides.m3bin", m3test::levelFile(tables));
        win32::srand(11);
    }

    static std::string hex(std::uint32_t pixel) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X", CapturedFrame::channel(pixel, 0),
                      CapturedFrame::channel(pixel, 1), CapturedFrame::channel(pixel, 2));
        return text;
    }
    static bool near(std::uint32_t pixel, std::uint32_t rgb) {
        for (int i = 0; i < 3; i++) {
            const int want = int((rgb >> (8 * (2 - i))) & 0xFF);
            if (CapturedFrame::channel(pixel, i) < want - 10 || CapturedFrame::channel(pixel, i) > want + 10)
                return false;
        }
        return true;
    }
    // The screen centre of a cell of board i (cells of 50 pixels).
    static int cellX(int board, int column) { return BOARD_X[board] - 100 + 50 * column + 25; }
    static int cellY(int row) { return BOARD_Y - 100 + 50 * row + 25; }
};

TEST_F(GridSidesGameTest, EachSideFallsTowardsItsDropSideAndRefillsFromItsSpawners) {
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    NSMatch3::EMatch3* scene = nullptr;
    runUntil(
        [&] {
            VyEngine* engine = game->engine();
            VyContent* content = engine ? engine->currentContent : nullptr;
            scene = content && content->transitionState == 0 ? dynamic_cast<NSMatch3::EMatch3*>(content->mainScene)
                                                             : nullptr;
            return scene != nullptr;
        },
        3000);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->boards.count(), 4);
    // The script's way of turning a board: its "drop_side" (the level's side holds until then).
    for (int side = 0; side < 4; side++)
        scene->boards[side]->dropSideValue.setNumber(float(side));
    runTicks(10);

    CapturedFrame frame;
    auto snap = [&] {
        onFrameDrawn([&] { frame = captureFrame(); });
        runFrames(1);
        onFrameDrawn(nullptr);
    };
    auto at = [&](int x, int y) {
        return frame.at(static_cast<int>(float(x) * static_cast<float>(frame.width) / screenWidth),
                        static_cast<int>(float(y) * static_cast<float>(frame.height) / screenHeight));
    };
    snap();
    ASSERT_FALSE(frame.empty());
    for (int side = 0; side < 4; side++) {
        for (int d = 0; d < 4; d++) {
            for (int a = 0; a < 4; a++) {
                int column = 0, row = 0;
                cellOf(side, a, d, &column, &row);
                EXPECT_TRUE(near(at(cellX(side, column), cellY(row)), FIGURE_COLOURS[FRAME[d][a]]))
                    << "side " << side << " cell " << column << "," << row;
            }
        }
    }

    // Each board in turn: press (a 2, d 2) and drag it 30 pixels towards the drop side.
    static const int STEP[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int side = 0; side < 4; side++) {
        int column = 0, row = 0;
        cellOf(side, 2, 2, &column, &row);
        const int x = cellX(side, column), y = cellY(row);
        pressButton(x, y);
        runTicks(2);
        moveMouse(x + 30 * STEP[side][0], y + 30 * STEP[side][1]);
        runTicks(2);
        releaseButton(x + 30 * STEP[side][0], y + 30 * STEP[side][1]);
        moveMouse(4, 4);
        runTicks(2);
    }
    runTicks(300);
    snap();
    VyScriptVariable* matches = scene->scriptContext->findVariable(internString("#matches"));
    ASSERT_NE(matches, nullptr);
    EXPECT_GE(matches->value->payload.number, 4.0f);
    for (int side = 0; side < 4; side++) {
        for (int d = 0; d < 4; d++) {
            for (int a = 0; a < 4; a++) {
                int column = 0, row = 0;
                cellOf(side, a, d, &column, &row);
                const std::uint32_t pixel = at(cellX(side, column), cellY(row));
                const std::string what = "side " + std::to_string(side) + " cell " + std::to_string(column) + "," +
                                         std::to_string(row) + " shows " + hex(pixel);
                if (AFTER[d][a] >= 0) {
                    EXPECT_TRUE(near(pixel, FIGURE_COLOURS[AFTER[d][a]])) << what;
                } else {
                    EXPECT_TRUE(near(pixel, FIGURE_COLOURS[0]) || near(pixel, FIGURE_COLOURS[1]) ||
                                near(pixel, FIGURE_COLOURS[2]))
                        << what << " (spawned)";
                }
            }
        }
        // Between the figures the board shows.
        EXPECT_TRUE(near(at(BOARD_X[side] - 100 + 3, BOARD_Y - 100 + 3), BOARD_COLOUR)) << side;
    }
}

}  // namespace
