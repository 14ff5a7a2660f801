// End to end: the quiet harbour fixture game started in its classic match-three scene
// ("match3_cogs", an 8 x 8 board of 40-pixel cells centred on the screen). The real engine reads
// the scene's settings object; injected presses and drags play the built-in tutorial's two
// swaps (three in a line, then five leaving a special figure); then the script starts a board
// without moves, which the hint search clears and the top row refills, and hints shake. The
// frames are checked by pixels; the generator is seeded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compat/win32/Win32.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/game/VyContent.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"

namespace {

constexpr std::uint32_t RED = 0xE03020, GREEN = 0x20C040, BLUE = 0x3050E0, YELLOW = 0xE0D020;
constexpr std::uint32_t STAR = 0xE040E0, BOARD = 0x404040, WHITE = 0xFFFFFF;
constexpr std::uint32_t KIND_COLOURS[4] = {RED, GREEN, BLUE, YELLOW};

// The board as the fixture's script lays it out: (column + 2 x row) mod 4, but for the two
// tutorial moves.
int startingKind(int column, int row) {
    if (column == 3 && row == 4)
        return 2;
    if (row == 7) {
        static const int LAST_ROW[8] = {2, 3, 3, 1, 3, 3, 0, 1};
        return LAST_ROW[column];
    }
    return (column + 2 * row) % 4;
}

class ClassicGameTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        writeData("data/game.cfg", "startup=match3_cogs\nscenes.paths.inventory=inventory/\n");
        win32::srand(7);
    }

    // Boots the game and runs until the board is configured.
    VyScenesMatch3* start() {
        VyGame* game = boot();
        if (!game)
            return nullptr;
        VyScenesMatch3* scene = nullptr;
        runUntil(
            [&] {
                VyEngine* engine = game->engine();
                VyContent* content = engine ? engine->currentContent : nullptr;
                scene = content && content->transitionState == 0 ? dynamic_cast<VyScenesMatch3*>(content->mainScene)
                                                                 : nullptr;
                return scene && scene->configured;
            },
            3000);
        m_scene = scene;
        return scene;
    }

    void snap() {
        onFrameDrawn([&] { m_frame = captureFrame(); });
        runFrames(1);
        onFrameDrawn(nullptr);
        ASSERT_FALSE(m_frame.empty());
    }
    std::uint32_t at(float x, float y) const {
        return m_frame.at(static_cast<int>(x * static_cast<float>(m_frame.width) / screenWidth),
                          static_cast<int>(y * static_cast<float>(m_frame.height) / screenHeight));
    }
    static bool near(std::uint32_t pixel, std::uint32_t rgb) {
        for (int i = 0; i < 3; i++) {
            const int want = int((rgb >> (8 * (2 - i))) & 0xFF);
            if (CapturedFrame::channel(pixel, i) < want - 10 || CapturedFrame::channel(pixel, i) > want + 10)
                return false;
        }
        return true;
    }
    static std::string hex(std::uint32_t pixel) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X", CapturedFrame::channel(pixel, 0),
                      CapturedFrame::channel(pixel, 1), CapturedFrame::channel(pixel, 2));
        return text;
    }
    // The centre of a cell on the screen.
    static int cellX(int column) { return 372 + 40 * column; }
    static int cellY(int row) { return 244 + 40 * row; }
    // True when the cell's centre shows one of the four kinds.
    bool showsAFigure(int column, int row) const {
        const std::uint32_t pixel = at(float(cellX(column)), float(cellY(row)));
        for (std::uint32_t colour : KIND_COLOURS)
            if (near(pixel, colour))
                return true;
        return false;
    }
    float number(const char* name) const {
        VyScriptVariable* variable = m_scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    }
    // Presses a cell, drags the pointer 16 pixels towards a neighbour and lets go, a few ticks
    // each; the pointer then leaves the board.
    void drag(int column, int row, int dx, int dy) {
        pressButton(cellX(column), cellY(row));
        runTicks(3);
        moveMouse(cellX(column) + 16 * dx, cellY(row) + 16 * dy);
        runTicks(3);
        releaseButton(cellX(column) + 16 * dx, cellY(row) + 16 * dy);
        runTicks(2);
        moveMouse(40, 40);
    }
    void expectFullBoard(const char* when) {
        for (int row = 0; row < 8; row++)
            for (int column = 0; column < 8; column++)
                EXPECT_TRUE(showsAFigure(column, row)) << when << ": cell " << column << "," << row << " shows "
                                                       << hex(at(float(cellX(column)), float(cellY(row))));
    }

    // The tutorial figure of a step is there and shows its picture.
    bool tutorialShows(int step) const {
        VyScenesMatch3::Figure* figure = m_scene->tutorialFigures[step];
        return figure && !figure->free && figure->layers[VyScenesMatch3::BACKGROUND_LAYER].visible;
    }

    VyScenesMatch3* m_scene = nullptr;
    CapturedFrame m_frame;
};

TEST_F(ClassicGameTest, TheTutorialLeadsTwoSwapsByPressesAndDragsAndTheBoardRefills) {
    VyScenesMatch3* scene = start();
    ASSERT_NE(scene, nullptr);
    runTicks(3);
    snap();
    // The starting board, the board picture between the figures, and the first tutorial figure.
    for (int row = 0; row < 8; row++)
        for (int column = 0; column < 8; column++)
            EXPECT_TRUE(near(at(float(cellX(column)), float(cellY(row))), KIND_COLOURS[startingKind(column, row)]))
                << "cell " << column << "," << row << " " << hex(at(float(cellX(column)), float(cellY(row))));
    EXPECT_TRUE(near(at(354.0f, 226.0f), BOARD)) << hex(at(354.0f, 226.0f));
    // The tutorial runs, showing its first figure only.
    ASSERT_TRUE(scene->tutorial);
    EXPECT_TRUE(tutorialShows(0));
    EXPECT_FALSE(tutorialShows(1));

    // Only the tutorial's cells answer: a press on the corner selects nothing.
    pressButton(cellX(0), cellY(0));
    runTicks(2);
    releaseButton(cellX(0), cellY(0));
    runTicks(2);
    snap();
    EXPECT_EQ(number("#selected"), 0.0f);
    EXPECT_TRUE(near(at(float(cellX(0) - 14), float(cellY(0))), RED)) << "no ring";

    // Step one: (4,3) pressed shows the ring; dragged down it swaps with (4,4), three blues line
    // up in row 4 and go; the columns above fall and the top row refills them.
    pressButton(cellX(4), cellY(3));
    runTicks(3);
    snap();
    EXPECT_EQ(number("#selected"), 1.0f);
    EXPECT_TRUE(near(at(float(cellX(4) - 15), float(cellY(3))), WHITE))
        << hex(at(float(cellX(4) - 15), float(cellY(3))));
    EXPECT_TRUE(near(at(float(cellX(4)), float(cellY(3))), BLUE)) << "the ring's middle is clear";
    moveMouse(cellX(4), cellY(3) + 16);
    runTicks(3);
    releaseButton(cellX(4), cellY(3) + 16);
    moveMouse(40, 40);
    runTicks(150);
    snap();
    EXPECT_EQ(number("#moves"), 1.0f);
    EXPECT_GE(number("#destroyed"), 3.0f);
    expectFullBoard("after the first swap");
    EXPECT_EQ(scene->tutorialFigures[0], nullptr) << "the first tutorial figure is gone";
    EXPECT_TRUE(tutorialShows(1));
    // The first step's cells answer no more.
    pressButton(cellX(4), cellY(3));
    runTicks(2);
    releaseButton(cellX(4), cellY(3));
    moveMouse(40, 40);
    runTicks(2);
    EXPECT_EQ(number("#selected"), 1.0f);
    // The rows below the match stayed as they were.
    EXPECT_TRUE(near(at(float(cellX(3)), float(cellY(6))), YELLOW));
    EXPECT_TRUE(near(at(float(cellX(3)), float(cellY(7))), GREEN));

    // Step two: (3,6) dragged down lines up five yellows in row 7; the one moved in turns into
    // the yellow star, the other four go.
    drag(3, 6, 0, 1);
    runTicks(150);
    snap();
    EXPECT_EQ(number("#moves"), 2.0f);
    EXPECT_GE(number("#destroyed"), 8.0f);
    EXPECT_TRUE(near(at(float(cellX(3)), float(cellY(7))), STAR)) << hex(at(float(cellX(3)), float(cellY(7))));
    for (int column = 0; column < 8; column++) {
        if (column != 3) {
            EXPECT_TRUE(showsAFigure(column, 7)) << "column " << column;
        }
    }
    EXPECT_EQ(scene->tutorialFigures[1], nullptr) << "the second tutorial figure is gone";
    EXPECT_EQ(number("#selected"), 2.0f);
}

TEST_F(ClassicGameTest, ABoardWithoutMovesIsClearedAndRefilledAndHintsShake) {
    VyScenesMatch3* scene = start();
    ASSERT_NE(scene, nullptr);
    // The script starts the board without moves through match3_reset.
    scene->scriptContext->findOrCreateFunction(internString("stuck_board"))->call(true, nullptr);
    runTicks(2);
    ASSERT_TRUE(scene->configured);
    EXPECT_FALSE(scene->tutorial);
    snap();
    for (int row = 0; row < 8; row++)
        for (int column = 0; column < 8; column++)
            EXPECT_TRUE(near(at(float(cellX(column)), float(cellY(row))), KIND_COLOURS[(column + 2 * row) % 4]))
                << "cell " << column << "," << row << " " << hex(at(float(cellX(column)), float(cellY(row))));

    // The hint falls due after 40 idle ticks: no move, no open cell: every figure shrinks away.
    runTicks(40 + 30);
    snap();
    EXPECT_EQ(number("#resets"), 64.0f);
    // Shrinking by 0.01 a tick (to 0.7 by now): the middle still shows the figure, 12 pixels out
    // the board shows.
    EXPECT_TRUE(near(at(float(cellX(2)), float(cellY(2))), KIND_COLOURS[(2 + 4) % 4]))
        << hex(at(float(cellX(2)), float(cellY(2))));
    EXPECT_TRUE(near(at(float(cellX(2) + 12), float(cellY(2))), BOARD))
        << hex(at(float(cellX(2) + 12), float(cellY(2))));

    // Removed, and the top row feeds the board full again.
    runTicks(250);
    snap();
    expectFullBoard("refilled");

    // Idle again: the next hint shakes a figure that can make a match, to the right first.
    VyScenesMatch3::Figure* shaking = nullptr;
    runUntil(
        [&] {
            for (VyScenesMatch3::Cell& cell : scene->cells)
                if (cell.figure && cell.figure->effects.first &&
                    cell.figure->effects.first->kind == VyScenesMatch3::EFFECT_SHAKE)
                    shaking = cell.figure;
            return shaking != nullptr;
        },
        400);
    ASSERT_NE(shaking, nullptr);
    const int column = shaking->cell->column;
    const int row = shaking->cell->row;
    const std::uint32_t colour = KIND_COLOURS[shaking->color];
    runUntil([&] { return shaking->x - shaking->cell->centreX >= 8.0f; }, 20);
    snap();
    // Figures are 32 wide in cells of 40: 20 pixels right of the centre is the board, unless
    // the figure has moved at least 5 pixels right.
    EXPECT_TRUE(near(at(float(cellX(column) + 20), float(cellY(row))), colour))
        << "cell " << column << "," << row << " shows " << hex(at(float(cellX(column) + 20), float(cellY(row))));
    runTicks(80);
    snap();
    EXPECT_TRUE(near(at(float(cellX(column) + 20), float(cellY(row))), BOARD)) << "back where it started";
}

}  // namespace
