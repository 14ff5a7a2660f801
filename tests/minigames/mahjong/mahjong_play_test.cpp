// Mahjong play: the free rule, selecting and matching by clicks, the darkening of blocked tiles,
// the selection element, the first board, shuffles, the two-tiles-left move, the hint markers,
// the saved layout, and the board beside a hidden-object scene.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "source/SceneObjects/effects/VyEffect.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "tests/minigames/mahjong/MahjongFixture.h"

namespace {

struct Placement {
    int level, column, row;
};

struct FreeCase {
    const char* what;
    // Placed in this order; the tile asked about is the one at subject.
    std::vector<Placement> tiles;
    bool free;
    std::size_t subject = 0;
};

TEST_F(MahjongTest, TheFreeRule) {
    const FreeCase cases[] = {
        {"alone", {{0, 5, 4}}, true},
        {"both sides covered", {{0, 5, 4}, {0, 4, 4}, {0, 6, 4}}, false},
        {"each side covered on one cell only", {{0, 5, 4}, {0, 4, 5}, {0, 6, 3}}, false},
        {"left side empty, right covered", {{0, 5, 4}, {0, 6, 4}}, true},
        {"right side empty, left covered on one cell", {{0, 5, 4}, {0, 4, 3}}, true},
        {"first column, right covered", {{0, 0, 4}, {0, 1, 4}}, true},
        {"last column, left covered", {{0, 9, 4}, {0, 8, 4}}, true},
        {"a tile above on its second cell only", {{0, 5, 4}, {1, 5, 5}}, false},
        {"a tile above on both cells", {{0, 5, 4}, {1, 5, 4}}, false},
        {"the tile above is free itself", {{0, 5, 4}, {1, 5, 4}, {0, 4, 4}, {0, 6, 4}}, true, 1},
    };
    build(4, 2, 10, 10);
    for (const FreeCase& c : cases) {
        emptyBoard();
        std::vector<EFigure*> placed;
        for (const Placement& p : c.tiles) {
            placed.push_back(put(p.level, p.column, p.row));
            ASSERT_NE(placed.back(), nullptr) << c.what;
        }
        EXPECT_EQ(placed[c.subject]->layer->level, c.tiles[c.subject].level) << c.what;
        EXPECT_EQ(board()->isFree(placed[c.subject]), c.free) << c.what;
    }
}

TEST_F(MahjongTest, ClicksMatchOnlyEqualFacesAndSpecialFlags) {
    build();
    recordEvents();
    emptyBoard();
    EFigure* a = put(0, 1, 0, 1);
    EFigure* b = put(0, 1, 4, 1);
    EFigure* c = put(0, 1, 8, 2);
    EFigure* d = put(0, 13, 0, 1, true);
    EFigure* e = put(0, 13, 4, 1, true);
    EFigure* f = put(0, 13, 8, 2, true);
    tick();

    click(a);
    EXPECT_EQ(board()->selected, a);
    click(c);  // another face: the selection moves
    EXPECT_EQ(board()->selected, c);
    click(d);  // a special tile of the first face's index is not a normal tile
    EXPECT_EQ(board()->selected, d);
    click(f);  // another special face
    EXPECT_EQ(board()->selected, f);
    click(f);  // clicked again: forgotten
    EXPECT_EQ(board()->selected, nullptr);
    EXPECT_EQ(count("e_mj_on_select"), 4);

    click(d);
    click(e);
    EXPECT_EQ(board()->tileCount(), 4);
    EXPECT_EQ(count("e_mj_on_match_special"), 1);
    EXPECT_EQ(count("e_mj_on_match_normal"), 0);
    EXPECT_EQ(d->countdown, 100);
    EXPECT_EQ(d->topCell, nullptr);
    ASSERT_EQ(d->effects.count(), 1);
    EXPECT_EQ(d->effects[0]->kind, EFFECT_EXPLODE);

    click(a);
    click(b);
    EXPECT_EQ(count("e_mj_on_match_normal"), 1);
    EXPECT_EQ(count("e_mj_on_finish"), 0);
    EXPECT_EQ(board()->selected, nullptr);

    // The layout is written after each match: count, columns, rows, then four numbers a tile.
    EArray<EValue*>* saved =
        EValue::asArray(scene->scriptContext->findOrCreateVariable("#e_mahjong_private_saved")->value);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->count(), 3 + 4 * 2);
    const float want[] = {2, 15, 15, 0, float(8 * 15 + 1), 2, 0, 0, float(8 * 15 + 13), 2, 1};
    for (int i = 0; i < 11; i++)
        EXPECT_EQ((*saved)[i]->payload.number, want[i]) << i;

    // The exploded tiles hide when their effect ends and go 100 ticks after their match.
    tick(98);
    EXPECT_TRUE(a->visible);
    EXPECT_EQ(board()->bottom->removedTiles->count(), 4);
    tick();
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(board()->bottom->removedTiles->count(), 2);
    tick(2);
    EXPECT_EQ(board()->bottom->removedTiles->count(), 0);
    for (ESceneElement* element : scene->elementList())
        EXPECT_TRUE(element != a && element != d);
}

TEST_F(MahjongTest, ABlockedClickDarkensEveryBlockedTileUntilAFreeClick) {
    build();
    recordEvents();
    emptyBoard();
    EFigure* left = put(0, 4, 2, 1);
    EFigure* middle = put(0, 5, 2, 2);
    EFigure* right = put(0, 6, 2, 3);
    EFigure* under = put(0, 9, 6, 4);
    EFigure* over = put(1, 9, 6, 5);
    tick();
    click(left);
    ASSERT_EQ(board()->selected, left);

    click(middle);
    EXPECT_EQ(count("e_mj_on_bad_select"), 1);
    EXPECT_EQ(board()->selected, nullptr);
    EXPECT_EQ(left->highlightValue.payload.number, 0.0f);
    for (EFigure* blocked : {middle, under})
        EXPECT_EQ(blocked->highlightValue.payload.number, -0.7f);
    for (EFigure* free : {right, over})
        EXPECT_EQ(free->highlightValue.payload.number, 0.0f);

    // A click on the upper tile of a stack finds the upper one.
    click(over);
    EXPECT_EQ(board()->selected, over);
    for (EFigure* tile : {middle, under})
        EXPECT_EQ(tile->highlightValue.payload.number, 0.0f);
    // Without a selection element the selected tile pulses.
    const float first = over->highlightValue.payload.number;
    tick();
    EXPECT_NE(over->highlightValue.payload.number, first);
    EXPECT_LE(over->highlightValue.payload.number, 0.4f);

    // A click on no tile forgets the selection; the tile's edge below its face is no tile.
    clickAt(faceX(over) - 19.0f, faceY(over) + 38.0f);
    EXPECT_EQ(board()->selected, nullptr);
    EXPECT_EQ(over->highlightValue.payload.number, 0.0f);
}

TEST_F(MahjongTest, TheSelectionElementFollowsTheSelectedTile) {
    build(6, 3, 15, 15, true);
    emptyBoard();
    EXPECT_EQ(selection->parent, table);
    EXPECT_EQ(selection->baseWidth, 40.0f);
    EXPECT_EQ(selection->baseHeight, 70.0f);
    EFigure* a = put(0, 2, 2, 1);
    EFigure* b = put(0, 8, 2, 2);
    put(0, 12, 8, 1);
    tick();
    EXPECT_FALSE(selection->visible);
    EXPECT_EQ(selection->parent, nullptr);

    click(a);
    EXPECT_EQ(selection->parent, a);
    EXPECT_TRUE(selection->visible);
    EXPECT_TRUE(glow->visible);
    EXPECT_TRUE(glow->isAnimating);
    EXPECT_FLOAT_EQ(selection->zValue.payload.number, a->getDepth() - 0.01f);
    EXPECT_EQ(a->highlightValue.payload.number, 0.0f);
    click(b);
    EXPECT_EQ(board()->selected, b);
    EXPECT_EQ(selection->parent, b);
    // The lower half of a face is the tile as much as the upper half; the edge below the face
    // is no tile (a click there selects nothing and forgets the selection).
    clickAt(faceX(a), faceY(a) + 30.0f);
    EXPECT_EQ(board()->selected, a);
    clickAt(faceX(b) - 19.0f, faceY(b) + 38.0f);
    EXPECT_EQ(board()->selected, nullptr);
    click(b);
    clickAt(10.0f, 10.0f);
    tick();
    EXPECT_FALSE(selection->visible);
    EXPECT_EQ(selection->parent, nullptr);
}

TEST_F(MahjongTest, TheFirstBoardHas72TilesAnd12SpecialPairs) {
    build();
    scene->startBoard(0);
    ASSERT_TRUE(board()->valid);
    EXPECT_FALSE(board()->inputEnabled);
    EXPECT_EQ(board()->tileCount(), 72);
    EXPECT_EQ(specialTiles(), 24);
    EArray<EFigure*>& tiles = *board()->bottom->boardTiles;
    // The first two tiles lie one on the other at the centre, the special pair of face 0.
    EXPECT_EQ(tiles[0]->topCell->column, 7);
    EXPECT_EQ(tiles[0]->topCell->row, 7);
    EXPECT_EQ(tiles[0]->layer->level, 0);
    EXPECT_EQ(tiles[1]->topCell->column, 7);
    EXPECT_EQ(tiles[1]->layer->level, 1);
    for (EFigure* tile : {tiles[0], tiles[1]}) {
        EXPECT_TRUE(tile->special);
        EXPECT_EQ(tile->faceIndex, 0);
        EXPECT_EQ(tile->imageElement, board()->specialFaces[0]);
    }
    for (EFigure* tile : tiles) {
        EArray<ESceneElement*>& faces = tile->special ? board()->specialFaces : board()->normalFaces;
        ASSERT_GE(tile->faceIndex, 0);
        ASSERT_LT(tile->faceIndex, faces.count());
        EXPECT_EQ(tile->picture, faces[tile->faceIndex]->picture);
    }
    scene->entered();
    EXPECT_TRUE(board()->inputEnabled);
    scene->deactivate();
    EXPECT_EQ(scene->board, nullptr);
    for (ESceneElement* element : scene->elementList())
        EXPECT_EQ(dynamic_cast<EFigure*>(element), nullptr);
}

TEST_F(MahjongTest, ABoardWithoutTableOrFacesStaysInvalid) {
    build(0, 1);
    scene->startBoard(3);
    EXPECT_FALSE(board()->valid);
    EXPECT_EQ(board()->tileCount(), 0);
    clickAt(400, 300);
    EXPECT_EQ(board()->selected, nullptr);
}

TEST_F(MahjongTest, ABoardWithoutAFreePairShufflesItselfAndEndsTheShuffleAtHome) {
    build();
    emptyBoard();
    // Two pairs crossed in two stacks: nothing free matches.
    EFigure* a = put(0, 3, 3, 1);
    put(1, 3, 3, 2);
    put(0, 9, 3, 2);
    put(1, 9, 3, 1);
    (void)a;
    EFigure* pair[2];
    ASSERT_FALSE(board()->findFreePair(&pair[0], &pair[1]));
    tick();
    EXPECT_TRUE(board()->shuffling);
    EXPECT_TRUE(board()->gathering);
    // Gathering (0.3 s), dealing again, sliding home (0.3 s).
    tick(70);
    EXPECT_FALSE(board()->shuffling);
    EXPECT_EQ(board()->tileCount(), 10) << "a layout has at least ten tiles";
    ASSERT_TRUE(board()->findFreePair(&pair[0], &pair[1]));
    for (VyMahjongLayer* layer = board()->bottom; layer; layer = layer->above) {
        for (EFigure* tile : layer->tiles) {
            float x, y;
            board()->homePosition(tile, &x, &y);
            EXPECT_FLOAT_EQ(tile->xValue.payload.number, x);
            EXPECT_FLOAT_EQ(tile->yValue.payload.number, y);
        }
    }
}

TEST_F(MahjongTest, WithTwoTilesLeftTheUpperOneMovesAside) {
    struct Case {
        int column;
        int movedTo;  // -1: no room on either side, a shuffle
    } cases[] = {{5, 7}, {13, 11}, {14, 12}};
    build();
    for (const Case& c : cases) {
        emptyBoard();
        put(0, c.column, 6, 1);
        EFigure* upper = put(1, c.column, 6, 1);
        tick();
        ASSERT_TRUE(board()->shuffling) << c.column;
        EXPECT_FALSE(board()->gathering) << c.column;
        EXPECT_EQ(upper->topCell->column, c.movedTo) << c.column;
        EXPECT_EQ(upper->layer->level, 1);
        tick(40);
        EXPECT_FALSE(board()->shuffling);
        float x, y;
        board()->homePosition(upper, &x, &y);
        EXPECT_FLOAT_EQ(upper->xValue.payload.number, x);
        EFigure* pair[2];
        EXPECT_TRUE(board()->findFreePair(&pair[0], &pair[1])) << c.column;
    }
    // A grid of three columns has room on neither side: the tiles are shuffled.
    set("#e_cols_count", 3);
    columns = 3;
    emptyBoard();
    put(0, 1, 6, 1);
    put(1, 1, 6, 1);
    tick();
    EXPECT_TRUE(board()->gathering);
}

TEST_F(MahjongTest, HintMarkersLieOverAFreePair) {
    build();
    emptyBoard();
    EArray<ESceneElement*> hints{10};
    put(0, 2, 2, 1);
    put(0, 9, 2, 2);
    // A special tile of the same face index is no partner for a normal one.
    ASSERT_NE(put(0, 12, 2, 1, true), nullptr);
    EXPECT_FALSE(scene->handleSceneClick(&hints));
    EXPECT_EQ(hints.count(), 0);

    EFigure* b = put(0, 6, 8, 1);
    tick();
    ASSERT_TRUE(scene->handleSceneClick(&hints));
    ASSERT_EQ(hints.count(), 1);
    EXPECT_EQ(hints[0], board()->normalFaces[0]);
    EXPECT_EQ(board()->hintMarkers[1], board()->normalFaces[1]);
    // The pair's first is the earlier tile, the second the last free one.
    ESceneElement* second = board()->hintMarkers[1];
    EXPECT_FLOAT_EQ(second->xValue.payload.number,
                    b->transform.absX.payload.number - 20.0f + b->transform.width.payload.number / 2.0f);
    EXPECT_FLOAT_EQ(second->yValue.payload.number,
                    b->transform.absY.payload.number - 10.0f + b->transform.height.payload.number / 2.0f);
    EXPECT_EQ(second->baseWidth, 60.0f);
    EXPECT_FALSE(second->visible);
}

// A script that handles normal matches only hears of special ones through that handler.
TEST_F(MahjongTest, ASpecialPairWithoutItsOwnHandlerFiresTheNormalOne) {
    build();
    define("fun e_mj_on_match_normal {\n add #n_e_mj_on_match_normal 1\n}\n");
    emptyBoard();
    EFigure* a = put(0, 2, 2, 1, true);
    EFigure* b = put(0, 9, 2, 1, true);
    put(0, 2, 8, 2);
    put(0, 9, 8, 2);
    tick();
    click(a);
    click(b);
    EXPECT_EQ(board()->tileCount(), 2);
    EXPECT_EQ(count("e_mj_on_match_normal"), 1);
}

// The hint's markers are the first two faces, sized as the tiles are on screen; a table larger
// than the grid draws the tiles larger than the faces. A board made after a hint still takes its
// tiles' size from the faces as the scene gave them.
TEST_F(MahjongTest, ANewBoardAfterAHintKeepsTheTilesSize) {
    build();
    table->baseWidth *= 2.0f;
    table->baseHeight *= 2.0f;
    scene->startBoard(0);
    tick();
    ASSERT_TRUE(board()->valid);
    const float tileWidth = board()->tileWidth;
    const float tileHeight = board()->tileHeight;
    const float scaleX = board()->scaleX;
    EArray<ESceneElement*> hints{10};
    ASSERT_TRUE(scene->handleSceneClick(&hints));
    scene->startBoard(0);
    ASSERT_TRUE(board()->valid);
    EXPECT_EQ(board()->tileWidth, tileWidth);
    EXPECT_EQ(board()->tileHeight, tileHeight);
    EXPECT_EQ(board()->scaleX, scaleX);
}

TEST_F(MahjongTest, AResetFromAnEventWaitsForTheBoardTick) {
    build();
    define("fun e_mj_on_finish {\n call e_mahjong_reset 2\n}\n");
    emptyBoard();
    EFigure* a = put(0, 2, 2, 1);
    EFigure* b = put(0, 9, 2, 1);
    tick();
    click(a);
    click(b);
    EXPECT_EQ(board()->tileCount(), 12);
    EXPECT_TRUE(board()->inputEnabled);
    EXPECT_EQ(specialTiles(), 4);
}

class MahjongBesideHiddenObjectsTest : public MahjongTest {
protected:
    MahjongBesideHiddenObjectsTest() {
        ho = adoptScene<VySceneHo>("ho_attic");
        ho->isHiddenObject = true;
        for (const char* name : {"ho_cup", "ho_fan", "ho_key"}) {
            ESceneElement* element = addElement(ho, name, 100, 100, 40, 40, 1);
            element->hoInfo = ho->hoInfoPool.produce();
            element->hoInfo->reset(element);
        }
        ho->buildUpdateOrder();
        ho->setUpAfterLoad();
        ho->initGame(0, 3, 0, 0);
        for (int i = 0; i < 4; i++)
            ho->tick();
        mainScene = ho;
    }
    VySceneHo* ho = nullptr;
};

TEST_F(MahjongBesideHiddenObjectsTest, TheBoardFollowsTheUnfoundObjectsAndSpecialPairsCollectThem) {
    build();
    recordEvents();
    ASSERT_EQ(ho->countUnfoundItems(), 3);
    content()->mainScene = ho;
    scene->startBoard(0);
    EXPECT_EQ(board()->tileCount(), 18);
    EXPECT_EQ(specialTiles(), 6);

    emptyBoard();
    EFigure* normal[2] = {put(0, 2, 2, 1), put(0, 9, 2, 1)};
    EFigure* special[2] = {put(0, 2, 8, 1, true), put(0, 9, 8, 1, true)};
    tick();
    click(normal[0]);
    click(normal[1]);
    EXPECT_EQ(ho->countUnfoundItems(), 3);
    click(special[0]);
    click(special[1]);
    EXPECT_EQ(ho->countUnfoundItems(), 2);
    EXPECT_EQ(count("e_mj_on_match_special"), 1);
    EXPECT_EQ(count("e_mj_on_match_normal"), 1);
    EXPECT_EQ(count("e_mj_on_finish"), 1);

    // Without objects left a new board has ten tiles.
    mainScene = nullptr;
    content()->mainScene = nullptr;
    ho->clearObjects();
    content()->mainScene = ho;
    scene->startBoard(0);
    EXPECT_EQ(board()->tileCount(), 10);
    EXPECT_EQ(specialTiles(), 10);
}

// The attic's own script restarts the tile scene from inside the special match's find: the
// board that made the match is not freed under it.
TEST_F(MahjongBesideHiddenObjectsTest, TheAtticRestartingTheTilesFromItsFindLeavesTheMatchWhole) {
    build();
    VyScriptContext* attic = ho->scriptContext;
    attic->parseText("fun ho_on_find_random_item {\n goto_clean mahjong\n}\n", &attic->topLevelBlock, "attic_test",
                     false);
    attic->link();
    attic->runInitBlocks();
    emptyBoard();
    EFigure* special[2] = {put(0, 2, 8, 1, true), put(0, 9, 8, 1, true)};
    put(0, 2, 2, 1);
    put(0, 9, 2, 1);
    tick();
    click(special[0]);
    click(special[1]);
    EXPECT_EQ(ho->countUnfoundItems(), 2);
    ASSERT_NE(board(), nullptr);
    EXPECT_EQ(board()->tileCount(), 2);
    EXPECT_EQ(special[0]->countdown, 100);
    tick(3);
    EXPECT_EQ(board()->tileCount(), 2);
}

TEST_F(MahjongBesideHiddenObjectsTest, TheLastPairBringsANewBoardWhileObjectsRemain) {
    build();
    emptyBoard();
    EFigure* a = put(0, 2, 2, 1);
    EFigure* b = put(0, 9, 2, 1);
    tick();
    click(a);
    click(b);
    EXPECT_EQ(board()->tileCount(), 0);
    tick(100);
    EXPECT_EQ(board()->tileCount(), 0) << "removed tiles pending";
    tick(2);
    EXPECT_EQ(board()->tileCount(), 18);
    EXPECT_EQ(specialTiles(), 6);
}

}  // namespace
