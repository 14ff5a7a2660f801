// The arcade's tile table (the mahjong scene "arcade_tiles"), played as a player would: the
// arch at x 770 leads to it; the dealt tiles show their faces, a click on a blocked tile darkens
// it, the End key held shuffles the tiles, pairs of free tiles are taken off down to the last
// pair, the cleared card shows and a click on it deals again; the sign leads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"

namespace {

constexpr std::uint32_t IVORY = 0xF3EAD6;
constexpr std::uint32_t AMBER = 0xF7E3A1;

class ArcadeTilesTest : public DemoGameTest {
protected:
    static int red(std::uint32_t pixel) { return CapturedFrame::channel(pixel, 0); }

    // The face's top-left corner area of a tile, in the scene.
    static float cornerX(const EFigure* tile) { return tile->transform.absX.payload.number + 6.0f; }
    static float cornerY(const EFigure* tile) { return tile->transform.absY.payload.number + 6.0f; }
    // A point of the tile's face that no face of a higher layer lies over (a tile two layers up
    // and a column to the right can hide part of a free tile's face), as a player picks it.
    static void visiblePoint(VyMahjongBoard* board, const EFigure* tile, float* x, float* y) {
        const float left = tile->transform.absX.payload.number;
        const float top = tile->transform.absY.payload.number;
        for (float dy : {32.0f, 10.0f, 54.0f}) {
            for (float dx : {22.0f, 6.0f, 38.0f}) {
                bool hidden = false;
                for (EFigure* other : *board->bottom->boardTiles) {
                    if (other->layer->level <= tile->layer->level)
                        continue;
                    const float ox = other->transform.absX.payload.number;
                    const float oy = other->transform.absY.payload.number;
                    hidden = hidden ||
                             (left + dx >= ox && left + dx <= ox + 44.0f && top + dy >= oy && top + dy <= oy + 64.0f);
                }
                if (!hidden) {
                    *x = left + dx;
                    *y = top + dy;
                    return;
                }
            }
        }
        *x = left + 22.0f;
        *y = top + 32.0f;
    }
    void clickTile(VyMahjongBoard* board, const EFigure* tile) {
        float x = 0.0f;
        float y = 0.0f;
        visiblePoint(board, tile, &x, &y);
        clickScene(x, y);
        // A frame with a tick that sees the button up comes before the next click.
        runTicks(2);
        runTicks(1);
    }
    // The face colour, shaded as its layer is.
    static void expectFace(std::uint32_t pixel, const EFigure* tile) {
        const std::uint32_t face = tile->special ? AMBER : IVORY;
        const float shade = tile->rValue.payload.number;
        EXPECT_NEAR(red(pixel), int(float(face >> 16) * shade), 10);
        EXPECT_NEAR(CapturedFrame::channel(pixel, 1), int(float((face >> 8) & 0xFF) * shade), 10);
    }
    // From the menu through the arcade's arch to the tile table, dealt with the seed; the table,
    // or null (with the failure reported) where it did not come up.
    VySceneMahjong* enterTable(unsigned seed) {
        content = bootToMenu();
        VyScene* arcade = content ? content->findScene("arcade") : nullptr;
        auto* table = arcade ? dynamic_cast<VySceneMahjong*>(content->findScene("arcade_tiles")) : nullptr;
        EXPECT_NE(table, nullptr) << "the scene named arcade_tiles is the mahjong scene";
        if (!table)
            return nullptr;
        content->gotoScene(arcade, nullptr);
        runUntil([&] { return content->mainScene == arcade && content->transitionState == 0; }, 600);
        win32::srand(seed);
        clickScene(770.0f, 430.0f);
        runUntil([&] { return content->mainScene == table && content->transitionState == 0; }, 600);
        EXPECT_EQ(content->mainScene, table);
        if (content->mainScene != table)
            return nullptr;
        runTicks(3);
        return table;
    }
    float number(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -12345.0f;
    }
};

}  // namespace

TEST_F(ArcadeTilesTest, TheTileTablePlayedToAClearedBoardAndDealtAgain) {
    VySceneMahjong* table = enterTable(5);
    ASSERT_NE(table, nullptr);
    VyMahjongBoard* board = table->board;
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->valid);
    EXPECT_TRUE(board->inputEnabled);
    EXPECT_EQ(board->tileCount(), 72);
    EXPECT_EQ(board->normalFaces.count(), 8);
    EXPECT_EQ(board->specialFaces.count(), 4);

    // The free tiles show their faces, shaded by layer.
    EFigure* pair[2] = {};
    ASSERT_TRUE(board->findFreePair(&pair[0], &pair[1]));
    CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    for (EFigure* tile : pair)
        expectFace(sceneAt(frame, cornerX(tile), cornerY(tile)), tile);

    // A blocked tile with nothing on it: a click darkens it.
    EFigure* blocked = nullptr;
    for (EFigure* tile : *board->bottom->boardTiles) {
        const bool covered = (tile->topCell->above && tile->topCell->above->tile) ||
                             (tile->bottomCell->above && tile->bottomCell->above->tile);
        if (!covered && !board->isFree(tile)) {
            blocked = tile;
            break;
        }
    }
    ASSERT_NE(blocked, nullptr);
    const int before = red(sceneAt(frame, cornerX(blocked), cornerY(blocked)));
    clickTile(board, blocked);
    EXPECT_EQ(blocked->highlightValue.payload.number, -0.7f);
    frame = nextFrame();
    EXPECT_LT(red(sceneAt(frame, cornerX(blocked), cornerY(blocked))), before * 6 / 10);

    // The End key held shuffles the tiles.
    holdKey(VK_END, true);
    runTicks(2);
    holdKey(VK_END, false);
    EXPECT_TRUE(board->shuffling);
    runUntil([&] { return !board->shuffling; }, 300);
    EXPECT_FALSE(board->shuffling);
    EXPECT_EQ(board->tileCount(), 72);
    EXPECT_EQ(blocked->highlightValue.payload.number, 0.0f);

    // A free pair taken off: the face under the first tile's corner changes once it has gone.
    ASSERT_TRUE(board->findFreePair(&pair[0], &pair[1]));
    const float x = cornerX(pair[0]);
    const float y = cornerY(pair[0]);
    frame = nextFrame();
    const int shown = red(sceneAt(frame, x, y));
    clickTile(board, pair[0]);
    clickTile(board, pair[1]);
    EXPECT_EQ(board->tileCount(), 70);
    runTicks(110);
    frame = nextFrame();
    EXPECT_GT(std::abs(red(sceneAt(frame, x, y)) - shown), 15);

    // On to the last pair.
    for (int guard = 0; guard < 400 && board->tileCount() > 0; guard++) {
        if (!board->shuffling && board->findFreePair(&pair[0], &pair[1])) {
            clickTile(board, pair[0]);
            clickTile(board, pair[1]);
        } else {
            runTicks(10);
        }
    }
    ASSERT_EQ(board->tileCount(), 0);
    runTicks(110);
    EXPECT_EQ(number(table, "#tiles_cleared"), 1.0f);
    ESceneElement* won = table->findElementByText("won");
    ASSERT_NE(won, nullptr);
    EXPECT_TRUE(won->visible);
    frame = nextFrame();
    const std::uint32_t card = sceneAt(frame, 640.0f - 150.0f, 380.0f - 90.0f);
    EXPECT_NEAR(red(card), int(IVORY >> 16), 10);
    EXPECT_NEAR(CapturedFrame::channel(card, 2), int(IVORY & 0xFF), 10);
    // With no tile left the lamp has nothing to mark.
    clickScene(1070.0f, 700.0f);
    runTicks(3);
    for (const char* name : {"hint_mark_a", "hint_mark_b"})
        EXPECT_FALSE(table->findElementByText(name)->visible) << name;

    // A click on the card deals again.
    clickScene(640.0f, 380.0f);
    runTicks(3);
    ASSERT_NE(table->board, nullptr);
    EXPECT_EQ(table->board->tileCount(), 72);
    EXPECT_TRUE(table->board->inputEnabled);
    EXPECT_FALSE(won->visible);

    // The sign leads back to the arcade; the board goes with the table's scene.
    VyScene* arcade = content->findScene("arcade");
    clickScene(210.0f, 712.0f);
    runUntil([&] { return content->mainScene == arcade && content->transitionState == 0; }, 600);
    EXPECT_EQ(content->mainScene, arcade);
    EXPECT_EQ(table->board, nullptr);
}

// The lamp button asks for a hint: the engine marks a free pair of tiles, the first tile's marker
// as the hint and the second as its companion, and the table shows the two marks over them.
TEST_F(ArcadeTilesTest, TheLampMarksAFreePair) {
    VySceneMahjong* table = enterTable(11);
    ASSERT_NE(table, nullptr);
    VyMahjongBoard* board = table->board;
    ASSERT_NE(board, nullptr);

    clickScene(1070.0f, 700.0f);
    runTicks(3);
    ASSERT_NE(content->hudScene, nullptr);
    auto hudElement = [&](const char* name) -> ESceneElement* {
        VyScriptVariable* variable = content->hudScene->scriptContext->findVariable(internString(name));
        EValue* value = variable ? variable->value : nullptr;
        return value && value->type == vtElement ? static_cast<ESceneElement*>(value->payload.pointer) : nullptr;
    };
    ASSERT_NE(content->hintShownValue, nullptr);
    EXPECT_EQ(content->hintShownValue->payload.number, 1.0f);
    ESceneElement* marks[2] = {hudElement("#hint_element"), hudElement("#hint_element_2")};
    ASSERT_NE(marks[0], nullptr);
    ASSERT_NE(marks[1], nullptr);
    EXPECT_TRUE(marks[0]->hintTarget);
    EXPECT_EQ(marks[0]->hintCompanion, marks[1]);
    // Each mark lies over a tile; the two tiles are free and show the same face.
    EFigure* tiles[2] = {};
    for (int i = 0; i < 2; i++) {
        for (EFigure* tile : *board->bottom->boardTiles) {
            const float x =
                tile->transform.absX.payload.number - board->xOffset + tile->transform.width.payload.number / 2;
            const float y =
                tile->transform.absY.payload.number - board->yOffset + tile->transform.height.payload.number / 2;
            if (std::abs(marks[i]->xValue.payload.number - x) < 0.5f &&
                std::abs(marks[i]->yValue.payload.number - y) < 0.5f)
                tiles[i] = tile;
        }
        ASSERT_NE(tiles[i], nullptr) << "mark " << i << " lies over a tile";
        EXPECT_TRUE(board->isFree(tiles[i]));
    }
    EXPECT_NE(tiles[0], tiles[1]);
    EXPECT_EQ(tiles[0]->faceIndex, tiles[1]->faceIndex);
    EXPECT_EQ(tiles[0]->special, tiles[1]->special);

    // The player sees a blue mark over the middle of each of the two faces.
    CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    for (const char* name : {"hint_mark_a", "hint_mark_b"})
        EXPECT_TRUE(table->findElementByText(name)->visible) << name;
    for (EFigure* tile : tiles) {
        // The frame's left edge, halfway down the face.
        const std::uint32_t pixel =
            sceneAt(frame, tile->transform.absX.payload.number + 3.0f, tile->transform.absY.payload.number + 32.0f);
        EXPECT_GT(CapturedFrame::channel(pixel, 2), red(pixel) + 60) << "blue over the face's edge";
    }
    // The marked pair is taken off like any pair.
    clickTile(board, tiles[0]);
    clickTile(board, tiles[1]);
    EXPECT_EQ(board->tileCount(), 70);
}

// Asked again while its marks still fade, the lamp marks the next pair as large as the first: a
// fade begun over a fading mark must not keep the smaller size it had then.
TEST_F(ArcadeTilesTest, TheLampsMarksKeepTheirSizeWhenItIsAskedAgainSoon) {
    VySceneMahjong* table = enterTable(11);
    ASSERT_NE(table, nullptr);
    ESceneElement* mark = table->findElementByText("hint_mark_a");
    ASSERT_NE(mark, nullptr);
    // Three quick asks, each while the last marks still fade, then the fades run out.
    for (int i = 0; i < 3; i++) {
        clickScene(1070.0f, 700.0f);
        runTicks(40);
    }
    runTicks(400);
    EXPECT_NEAR(mark->sxValue.payload.number, 1.0f, 1e-3f);
    EXPECT_NEAR(mark->syValue.payload.number, 1.0f, 1e-3f);

    // Asked once more, the blue frame spans the whole face of the marked tile.
    clickScene(1070.0f, 700.0f);
    runTicks(2);
    CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    // The mark is placed by its centre, the middle of the face (44 wide).
    const float centreX = mark->transform.absX.payload.number;
    const float centreY = mark->transform.absY.payload.number;
    int first = 99;
    int last = -99;
    for (int dx = -40; dx <= 40; dx++) {
        const std::uint32_t pixel = sceneAt(frame, centreX + float(dx), centreY);
        if (CapturedFrame::channel(pixel, 2) > red(pixel) + 90) {
            first = std::min(first, dx);
            last = std::max(last, dx);
        }
    }
    ASSERT_LE(first, last) << "the mark is drawn";
    EXPECT_GE(last - first, 36) << "from " << first << " to " << last;
}
