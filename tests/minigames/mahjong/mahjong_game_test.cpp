// A mahjong board opened over the quiet_harbour fixture's attic (a hidden-object scene), played
// through the whole engine by injected clicks: its size follows the attic's unfound objects,
// every special pair finds the attic's next object, after the last pair a new board is dealt while
// objects remain, and the attic is finished once the last is found.
#include <gtest/gtest.h>

#include <algorithm>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Input.h"
#include "platform/window/KWindow.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/ContentTicks.h"
#include "tests/support/EngineHarness.h"

namespace {

class MahjongGame : public FixtureContentTest {
protected:
    // A click on the middle of a tile's face (window pixels from scene units).
    void clickTile(const EFigure* tile) {
        KWindow* window = game()->getWindow();
        const float kx = float(window->getWindowWidth()) / screenWidth;
        const float ky = float(window->getWindowHeight()) / screenHeight;
        const int x = int((tile->transform.absX.payload.number + 18.0f - screenOffsetX) * kx);
        const int y = int((tile->transform.absY.payload.number + 28.0f - screenOffsetY) * ky);
        click(float(x), float(y));
        tick();
    }
};

TEST_F(MahjongGame, SpecialPairsFindTheAtticsObjectsUntilTheAtticIsFinished) {
    auto* attic = dynamic_cast<VySceneHo*>(content->findScene("quay_ho_attic"));
    auto* tiles = dynamic_cast<VySceneMahjong*>(content->findScene("mg_tiles"));
    ASSERT_NE(attic, nullptr);
    ASSERT_NE(tiles, nullptr) << "templates.cfg makes mg_tiles a mahjong scene";
    settle();
    content->gotoScene(attic, nullptr);
    settle();
    ASSERT_EQ(content->mainScene, attic);
    ASSERT_TRUE(attic->started);
    const int objects = attic->countUnfoundItems();
    ASSERT_EQ(objects, 2);

    win32::srand(7);
    content->openMiniScene(tiles, nullptr, false);
    for (int i = 0; i < 300 && !(tiles->board && tiles->board->inputEnabled); i++)
        ticks(1);
    VyMahjongBoard* board = tiles->board;
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->valid);
    ASSERT_TRUE(board->inputEnabled) << "the opened mini-scene takes clicks";
    EXPECT_EQ(board->tileCount(), 6 * objects);
    int special = 0;
    for (EFigure* tile : *board->bottom->boardTiles)
        special += tile->special ? 1 : 0;
    EXPECT_EQ(special, 2 * objects);

    // Holding End gathers the tiles and deals them again, special pairs included.
    holdKey(VK_END, true);
    tick();
    holdKey(VK_END, false);
    EXPECT_TRUE(board->shuffling) << "End held: the tiles gather for a new deal";
    for (int i = 0; i < 200 && board->shuffling; i++)
        tick();
    EXPECT_FALSE(board->shuffling);
    EXPECT_EQ(board->tileCount(), 6 * objects);
    special = 0;
    for (EFigure* tile : *board->bottom->boardTiles)
        special += tile->special ? 1 : 0;
    EXPECT_EQ(special, 2 * objects);

    // Pairs are taken off, special ones first while they are free; each special pair finds the
    // attic's next object. After the last pair a new board of six tiles an unfound object (at
    // least ten) is dealt, and play goes on until the attic is finished.
    int specialPairs = 0;
    int boards = 1;
    for (int guard = 0; guard < 600 && !attic->finished; guard++) {
        board = tiles->board;
        if (!board || board->tileCount() == 0) {
            ticks(10);
            continue;
        }
        EFigure* pair[2] = {};
        bool found = false;
        for (EFigure* a : *board->bottom->boardTiles) {
            for (EFigure* b : *board->bottom->boardTiles) {
                if (!found && a != b && a->special && b->special && a->faceIndex == b->faceIndex && board->isFree(a) &&
                    board->isFree(b)) {
                    pair[0] = a;
                    pair[1] = b;
                    found = true;
                }
            }
        }
        if (board->shuffling || (!found && !board->findFreePair(&pair[0], &pair[1]))) {
            ticks(10);
            continue;
        }
        const bool isSpecial = pair[0]->special;
        const int before = attic->countUnfoundItems();
        const float foundBefore = global("##ho_found");
        clickTile(pair[0]);
        clickTile(pair[1]);
        if (isSpecial) {
            specialPairs++;
            // One more instance is found; an object of two instances counts as found with its second.
            EXPECT_EQ(global("##ho_found"), foundBefore + 1.0f) << "special pair " << specialPairs;
            EXPECT_LE(attic->countUnfoundItems(), before) << "special pair " << specialPairs;
            EXPECT_GE(attic->countUnfoundItems(), before - 1) << "special pair " << specialPairs;
        }
        if (board->tileCount() == 0) {
            EXPECT_EQ(global("##tiles_finished"), float(boards));
            // A new board follows while the attic has objects left.
            if (attic->countUnfoundItems() > 0) {
                ticks(110);
                ASSERT_NE(tiles->board, nullptr);
                EXPECT_EQ(tiles->board->tileCount(), std::max(10, 6 * attic->countUnfoundItems()));
                boards++;
            }
        }
        if (attic->countUnfoundItems() == 0)
            ticks(200);
    }
    int instances = 0;
    for (VySceneHOItem* object : attic->objects)
        instances += object->instances.count();
    EXPECT_EQ(specialPairs, instances);
    EXPECT_GE(boards, 2) << "the first board holds a special pair per object, not per instance";
    EXPECT_EQ(attic->countUnfoundItems(), 0);
    EXPECT_TRUE(attic->finished) << "the attic is finished once its last object is found";
    EXPECT_EQ(global("##ho_finished"), 1.0f);
    EXPECT_EQ(global("##ho_found"), float(instances));
}

}  // namespace
