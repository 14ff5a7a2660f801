// Mahjong layouts and deals: sizes, mirrored placements, tiles dropping through empty cells,
// shading by layer, the special pairs, odd boards, and over many seeds the property that the
// dealing order clears the board.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <tuple>

#include "platform/system/KSystem.h"
#include "tests/minigames/mahjong/MahjongFixture.h"
#include "tests/support/LogText.h"
#include "tests/support/Watchdog.h"

namespace {

using Cell = std::tuple<int, int, int>;  // level, column, top row

std::set<Cell> cellsOf(VyMahjongBoard* board) {
    std::set<Cell> cells;
    for (EFigure* tile : *board->bottom->boardTiles)
        cells.insert({tile->layer->level, tile->topCell->column, tile->topCell->row});
    return cells;
}

TEST_F(MahjongTest, LayoutSizes) {
    build();
    emptyBoard();
    board()->generateLayout(7, 3);
    EXPECT_EQ(board()->tileCount(), 10);
    EXPECT_EQ(board()->bottom->spareTiles->count(), 0);
    board()->generateLayout(72, 3);
    EXPECT_EQ(board()->tileCount(), 72);
    board()->generateLayout(0, 3);
    EXPECT_EQ(board()->tileCount(), 72);
    board()->generateLayout(40, 3);
    EXPECT_EQ(board()->tileCount(), 40);
    EXPECT_EQ(board()->bottom->spareTiles->count(), 0);
    EXPECT_LE(board()->topLayer()->level, 2);
    // Every tile is in the scene exactly once.
    int inScene = 0;
    for (ESceneElement* element : scene->elementList())
        inScene += dynamic_cast<EFigure*>(element) ? 1 : 0;
    EXPECT_EQ(inScene, 40);

    // More tiles than a layout holds are cut down, with a log line; a script's huge count of
    // pairs is turned into tiles without overflowing.
    clearLogBuffer();
    board()->generateLayout(1001, 3);
    EXPECT_EQ(board()->tileCount(), VyMahjongBoard::TILE_LIMIT);
    EXPECT_TRUE(logHas("mahjong layout of 1001 tiles cut down to 300")) << logText();
    scene->startBoard(400000000);
    EXPECT_EQ(board()->tileCount(), VyMahjongBoard::TILE_LIMIT);
}

// The faces are taken in element-list order and then by their "index" (none counts as 0); faces
// of one index keep their order. A tile of face f shows the f-th face so sorted.
TEST_F(MahjongTest, FacesAreOrderedByTheirIndex) {
    build(4, 2);
    const char* normal[] = {"mj_normal_00", "mj_normal_01", "mj_normal_02", "mj_normal_03"};
    const float index[] = {3, 1, -1, 1};
    for (int i = 0; i < 4; i++)
        scene->findElementByText(normal[i])->indexValue.setNumber(index[i]);
    scene->findElementByText("mj_special_00")->indexValue.setNumber(5);
    emptyBoard();
    const char* want[] = {"mj_normal_02", "mj_normal_01", "mj_normal_03", "mj_normal_00"};
    ASSERT_EQ(board()->normalFaces.count(), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(static_cast<const char*>(board()->normalFaces[i]->name), want[i]) << i;
    EXPECT_STREQ(static_cast<const char*>(board()->specialFaces[0]->name), "mj_special_01");
    EFigure* tile = put(0, 2, 2, 1);
    EXPECT_EQ(tile->imageElement, scene->findElementByText("mj_normal_01"));
}

TEST_F(MahjongTest, AMirroredPlacementPlacesItsThreeImages) {
    build(4, 2, 10, 10);
    emptyBoard();
    for (int i = 0; i < 8; i++)
        board()->bottom->spareTiles->append(new EFigure(scene));
    ASSERT_TRUE(board()->placeMirrored(board()->bottom, 2, 3));
    // Rows 2-3 mirror to rows 6-7 (a tile's second row lies below its top row).
    EXPECT_EQ(cellsOf(board()), (std::set<Cell>{{0, 3, 2}, {0, 6, 7}, {0, 6, 2}, {0, 3, 7}}));
    // A placement that fails places no image.
    EXPECT_FALSE(board()->placeMirrored(board()->bottom, 2, 3));
    EXPECT_EQ(board()->tileCount(), 4);
}

TEST_F(MahjongTest, ATileDropsThroughEmptyCells) {
    build(4, 2, 10, 10);
    emptyBoard();
    put(0, 5, 5);
    EXPECT_EQ(put(2, 5, 5)->layer->level, 1) << "rests on the tile below";
    EXPECT_EQ(put(2, 2, 2)->layer->level, 0) << "falls to the bottom";
    // Resting on the tile's top cell is enough: the cell under its second cell stays empty.
    put(0, 8, 5);
    EFigure* half = put(2, 8, 6);
    EXPECT_EQ(half->layer->level, 1);
    EXPECT_EQ(half->topCell->row, 6);
    EXPECT_EQ(board()->bottom->cellAt(7 * 10 + 8)->tile, nullptr);
}

TEST_F(MahjongTest, LowerLayersAreShaded) {
    build();
    set("mj_floor_shadow", 0.3f);
    emptyBoard();
    for (unsigned seed = 1; seed < 50 && (!board()->bottom->above || board()->topLayer()->level < 2); seed++) {
        win32::srand(seed);
        emptyBoard();
        board()->generateLayout(72, 3);
    }
    ASSERT_EQ(board()->topLayer()->level, 2);
    const float want[] = {0.8f, 0.9f, 1.0f};
    for (EFigure* tile : *board()->bottom->boardTiles) {
        EXPECT_FLOAT_EQ(tile->rValue.payload.number, want[tile->layer->level]);
        EXPECT_FLOAT_EQ(tile->bValue.payload.number, want[tile->layer->level]);
    }
    // Each layer lists its tiles nearest first.
    for (VyMahjongLayer* layer = board()->bottom; layer; layer = layer->above)
        for (int i = 1; i < layer->tiles.count(); i++)
            EXPECT_LE(layer->tiles[i - 1]->zValue.payload.number, layer->tiles[i]->zValue.payload.number);
}

TEST_F(MahjongTest, TenTilesWithoutSpecialPairsMakeEveryPairSpecial) {
    build();
    emptyBoard();
    board()->generateLayout(10, 3);
    board()->assignFaces(5, 0);
    EArray<EFigure*>& tiles = *board()->bottom->boardTiles;
    ASSERT_EQ(tiles.count(), 10);
    for (int i = 0; i < tiles.count(); i++) {
        EXPECT_TRUE(tiles[i]->special) << i;
        if (i < 2) {
            EXPECT_EQ(tiles[i]->faceIndex, 0);
        } else {
            EXPECT_GE(tiles[i]->faceIndex, 1);
        }
    }
}

TEST_F(MahjongTest, AnOddBoardDealsAllButTheLastTileOfTheHighestLayer) {
    build(4, 2, 12, 12);
    // The upper tile placed last, and placed before a last tile of the bottom layer: either way
    // it is the one taken off.
    for (bool upperLast : {true, false}) {
        emptyBoard();
        EFigure* last = nullptr;
        for (int i = 0; i < 10; i++) {
            if (i == 9 && !upperLast)
                last = put(1, 3, 5);
            put(0, i, (i % 2) * 5);
        }
        if (upperLast)
            last = put(1, 3, 5);
        ASSERT_EQ(last->layer->level, 1) << upperLast;
        ASSERT_EQ(board()->tileCount(), 11) << upperLast;
        board()->assignFaces(5, 1);
        EXPECT_EQ(board()->tileCount(), 10) << upperLast;
        ASSERT_EQ(board()->bottom->removedTiles->count(), 1) << upperLast;
        EXPECT_EQ((*board()->bottom->removedTiles)[0], last) << upperLast;
        EXPECT_EQ(last->countdown, 0) << upperLast;
    }
}

// A shuffle's deal, asked for no special pairs, keeps as many special pairs as the deal before.
TEST_F(MahjongTest, ARedealKeepsTheSpecialPairsOfTheDealBefore) {
    build();
    emptyBoard();
    board()->generateLayout(40, 3);
    board()->assignFaces(5, 3);
    ASSERT_EQ(specialTiles(), 6);
    board()->redeal();
    EXPECT_EQ(board()->tileCount(), 40);
    EXPECT_EQ(specialTiles(), 6);
}

// Within a layer the tiles lie nearer column by column, and row by row within a column, so a
// tile's edge and shadow lie under the tile of the next column whatever their rows.
TEST_F(MahjongTest, TilesOfALayerLieNearerColumnByColumn) {
    build(4, 2, 10, 10);
    emptyBoard();
    EFigure* left = put(0, 2, 8);
    EFigure* right = put(0, 3, 0);
    const float rootZ = board()->bottom->root->zValue.payload.number;
    EXPECT_FLOAT_EQ(left->zValue.payload.number, rootZ - float(2 * 10 + 8) / 100.0f);
    EXPECT_FLOAT_EQ(right->zValue.payload.number, rootZ - float(3 * 10 + 0) / 100.0f);
    EXPECT_LT(right->zValue.payload.number, left->zValue.payload.number);
}

TEST_F(MahjongTest, DealsEndWithOneSpecialFaceManySpecialPairsOrOneRow) {
    build(5, 1);
    emptyBoard();
    board()->generateLayout(72, 3);
    board()->assignFaces(5, 12);
    EXPECT_EQ(specialTiles(), 24);
    for (EFigure* tile : *board()->bottom->boardTiles) {
        if (tile->special) {
            EXPECT_EQ(tile->faceIndex, 0);
        }
    }

    // More special pairs than the board holds: every pair is special.
    board()->generateLayout(12, 3);
    board()->assignFaces(5, 40);
    EXPECT_EQ(specialTiles(), 12);

    set("#e_rows_count", 1);
    emptyBoard();
    EXPECT_EQ(board()->rows, 2);
    board()->generateLayout(20, 3);
    board()->assignFaces(5, 0);
    EXPECT_EQ(board()->tileCount(), 20);
}

// Every grid the settings let through up to 5 x 5 (one column, two rows at the least), with the
// fewest tiles and with the scene's own 72: each board deals, so that removing its pairs in
// dealing order clears it, or is refused with its log line and keeps no tile in play. A board
// one column wide and lower than four rows holds one tile a layer, so only the top of its stack
// is ever free: it is the one that is refused.
TEST_F(MahjongTest, EveryGridTheSettingsAllowDealsOrIsRefused) {
    build(6, 3, 5, 5);
    Watchdog watchdog(std::chrono::seconds(120));
    for (int columns = 1; columns <= 5; columns++) {
        for (int rows = 1; rows <= 5; rows++) {
            for (int tiles : {10, 72}) {
                const std::string name = std::to_string(columns) + " x " + std::to_string(rows) + " with " +
                                         std::to_string(tiles) + " tiles";
                watchdog.doing("dealing a board of " + name);
                this->columns = columns;
                this->rows = std::max(rows, 2);
                set("#e_cols_count", float(columns));
                set("#e_rows_count", float(rows));
                win32::srand(unsigned(columns * 100 + rows * 10 + tiles));
                clearLogBuffer();
                emptyBoard();
                board()->generateLayout(tiles, 3);
                board()->assignFaces(5, 0);
                const bool refused = columns == 1 && rows < 4;
                ASSERT_EQ(board()->valid, !refused) << name;
                if (refused) {
                    EXPECT_EQ(board()->tileCount(), 0) << name;
                    EXPECT_TRUE(logHas("found no deal of")) << name << ": " << logText();
                    // No layout of such a grid can be dealt: it is refused without growing more.
                    EXPECT_EQ(board()->dealLayouts, 0) << name;
                    continue;
                }
                EArray<EFigure*>& dealt = *board()->bottom->boardTiles;
                ASSERT_GE(dealt.count(), 2) << name;
                ASSERT_EQ(dealt.count() % 2, 0) << name;
                EXPECT_EQ(dealt.count(), tiles) << name;
                const EArray<EFigure*>& pairs = VyMahjongBoard::dealtPairs();
                ASSERT_EQ(pairs.count(), dealt.count() - 2) << name;
                for (int i = 0; i < pairs.count(); i += 2) {
                    ASSERT_EQ(pairs[i]->faceIndex, pairs[i + 1]->faceIndex) << name;
                    ASSERT_TRUE(board()->isFree(pairs[i]) && board()->isFree(pairs[i + 1]))
                        << name << " pair " << i / 2;
                    pairs[i]->leaveCells();
                    pairs[i + 1]->leaveCells();
                }
            }
        }
    }
}

// Over many seeds: the layout's size and layers, the dealt pairs' faces, the mirror images, and
// removing the pairs in dealing order, each pair free when its turn comes, clears every tile but
// the two set aside.
TEST_F(MahjongTest, OverAThousandSeedsTheDealingOrderClearsTheBoard) {
    build();
    int tiles = 0;
    int mirrored = 0;
    for (unsigned seed = 1; seed <= 1000; seed++) {
        win32::srand(seed);
        emptyBoard();
        board()->generateLayout(72, 3);
        board()->assignFaces(5, 12);
        EArray<EFigure*>& board = *this->board()->bottom->boardTiles;
        ASSERT_EQ(board.count(), 72) << seed;
        ASSERT_EQ(specialTiles(), 24) << seed;

        const std::set<Cell> cells = cellsOf(this->board());
        for (const Cell& cell : cells) {
            const auto [level, column, row] = cell;
            tiles++;
            mirrored += cells.count({level, columns - 1 - column, rows - 1 - row}) ? 1 : 0;
        }

        const EArray<EFigure*>& pairs = VyMahjongBoard::dealtPairs();
        ASSERT_EQ(pairs.count(), 70) << seed;
        for (int i = 0; i < pairs.count(); i += 2) {
            EFigure* a = pairs[i];
            EFigure* b = pairs[i + 1];
            ASSERT_EQ(a->faceIndex, b->faceIndex) << seed;
            ASSERT_EQ(a->special, b->special) << seed;
            ASSERT_TRUE(this->board()->isFree(a) && this->board()->isFree(b)) << seed << " pair " << i / 2;
            a->leaveCells();
            b->leaveCells();
        }
        for (int i = 0; i < board.count(); i++)
            EXPECT_EQ(board[i]->topCell != nullptr, i < 2) << seed;
    }
    // The images of a placement land where they can: most tiles have theirs.
    EXPECT_GT(double(mirrored) / double(tiles), 0.6);
}

}  // namespace
