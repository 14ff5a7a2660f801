// Layers and their cells, the layout's growth and the deal of faces.
#include <algorithm>

#include "compat/win32/Win32.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/SceneObjects/elements/VyElementValues.h"

namespace {

// The deal's scratch lists, shared by every board and emptied at every attempt.
struct DealLists {
    // Blocked tiles of the running attempt; a tile moves to the free list once the pairs taken so
    // far have opened it.
    EArray<EFigure*> waiting{10};
    // Tiles that could be removed now. Taking other tiles can only open sides, so a tile in this
    // list stays free until it is drawn.
    EArray<EFigure*> free{10};
    // Two entries a pair, in the order of drawing: entries 2p and 2p + 1 belong together.
    EArray<EFigure*> pairs{10};
};

DealLists& dealLists() {
    // Made at the first deal and kept for the whole run. dealtPairs() hands out a reference into
    // it, so the next deal of any board replaces what a caller sees there.
    static DealLists lists;
    return lists;
}

// Takes the entry at index, the last entry moving into its place.
EFigure* takeAt(EArray<EFigure*>& list, int index) {
    // The order of the list is lost. The deal draws at random, so that does not matter there, but
    // a caller walking the list must look at the same index again.
    EFigure* tile = list[index];
    list.removeAtFast(index);
    return tile;
}

// A stable insertion sort of a layer's tiles by "z", nearest first.
void sortByDepth(EArray<EFigure*>& tiles) {
    for (int i = 1; i < tiles.count(); i++) {
        EFigure* tile = tiles[i];
        const float z = numberOf(tile->zValue);
        int j = i - 1;
        // The strict comparison keeps tiles of equal depth in their old order. Depths 5, 3, 3
        // become 3, 3, 5 with the two threes unswapped.
        while (j >= 0 && numberOf(tiles[j]->zValue) > z) {
            tiles[j + 1] = tiles[j];
            j--;
        }
        tiles[j + 1] = tile;
    }
}

}  // namespace

// ---- Layers ------------------------------------------------------------------------------------

VyMahjongLayer::VyMahjongLayer(VyMahjongBoard* owner, VyMahjongLayer* layerBelow) : below(layerBelow), board(owner) {
    level = below ? below->level + 1 : 0;
    // An upper layer only borrows the three list pointers. The layer without one below makes them,
    // and its destructor is the one that deletes them.
    if (below) {
        below->above = this;
        boardTiles = below->boardTiles;
        spareTiles = below->spareTiles;
        removedTiles = below->removedTiles;
    } else {
        boardTiles = new EArray<EFigure*>(10);
        spareTiles = new EArray<EFigure*>(10);
        removedTiles = new EArray<EFigure*>(10);
    }

    ESceneElement* table = board->table;
    // Each root hangs from the root below, so the offsets add up: the third layer lies two offsets
    // away from the first.
    root = board->copyElement(table, below ? below->root : table);
    root->visible = false;
    if (below) {
        // The bottom root already carries the board's scale, so the upper roots use scale 1 and
        // unscaled offsets; otherwise the scale would be applied once more with every layer.
        root->xValue.setNumber(-board->xOffset);
        root->yValue.setNumber(board->yOffset);
        root->sxValue.setNumber(1.0f);
        root->syValue.setNumber(1.0f);
    } else {
        // Pivot times size leads from the table's pivot back to its edge. With pivot 0.5, width
        // 800, offset 20 and scale 1, x is -400 - 20 = -420.
        root->xValue.setNumber(-(numberOf(table->transform.pivotX) * table->baseWidth) -
                               board->xOffset * board->scaleX);
        root->yValue.setNumber(numberOf(table->transform.pivotY) * table->baseHeight + board->yOffset * board->scaleY);
        root->sxValue.setNumber(board->scaleX);
        root->syValue.setNumber(board->scaleY);
    }
    root->transform.pivotX.setNumber(0.0f);
    root->transform.pivotY.setNumber(0.0f);
    root->baseWidth = board->gridWidth;
    root->baseHeight = board->gridHeight;
    // Smaller depth is nearer. Over a table at depth 10 the bottom layer lies at 9 and the next
    // one at 8.
    root->zValue.setNumber(numberOf(table->zValue) - float(level) - 1.0f);

    const int columns = board->columns;
    const int rows = board->rows;
    // Sized once, before any address is taken. Neighbour cells, the layer below and the tiles all
    // keep pointers into this vector, so it must not grow or move while they are in use.
    cells.resize(std::size_t(columns) * std::size_t(rows));
    for (int row = 0; row < rows; row++) {
        for (int column = 0; column < columns; column++) {
            VyMahjongCell& cell = cells[std::size_t(row * columns + column)];
            cell.column = column;
            cell.row = row;
            // No neighbour at the grid's edge; the free rule reads that as an open side.
            cell.left = column > 0 ? &cells[std::size_t(row * columns + column - 1)] : nullptr;
            cell.right = column + 1 < columns ? &cells[std::size_t(row * columns + column + 1)] : nullptr;
        }
    }
    // Both grids have the board's columns and rows, so the same index is the same place in each.
    if (below) {
        for (std::size_t i = 0; i < cells.size(); i++)
            below->cells[i].above = &cells[i];
    }

    // Needs at least one normal face. The size is one column by two rows: with a grid 600 high and
    // 15 rows, 600 / 15 * 2 = 80.
    templateElement = board->copyElement(board->normalFaces[0], root);
    templateElement->baseWidth = board->gridWidth / float(columns);
    templateElement->baseHeight = board->gridHeight / float(rows) * 2.0f;
    templateElement->visible = false;
}

VyMahjongLayer::~VyMahjongLayer() {
    // The selection may hang below a root that is about to go. The board did not make it, so it is
    // detached rather than deleted with the layer.
    if (board->selection)
        setParent(board->selection, nullptr);
    // The layers above go first, since their roots hang from this one and their cells are linked
    // from these.
    delete above;
    above = nullptr;
    VyMahjongLayer* bottomLayer = this;
    while (bottomLayer->below)
        bottomLayer = bottomLayer->below;
    // The loop ends only because retireTile takes the tile off this list. The tile then waits
    // among the removed ones, with its layer set to the bottom so that it does not point at a
    // deleted layer.
    while (!tiles.isEmpty()) {
        EFigure* tile = tiles[tiles.count() - 1];
        board->retireTile(tile, 0);
        tile->layer = bottomLayer;
    }
    // A retired tile has no cells, which shows here that the selected tile was one of those just
    // retired.
    if (board->selected && !board->selected->topCell)
        board->selected = nullptr;
    // Removed tiles still hanging from this layer's root keep their place under the root's
    // parent.
    for (EFigure* tile : *removedTiles) {
        if (tile->parent == root)
            setParent(tile, root->parent);
    }
    for (EFigure* tile : *spareTiles) {
        if (tile->parent == root)
            setParent(tile, root->parent);
    }
    cells.clear();
    // The layer below outlives this one, so its upward links are cleared; a later free test would
    // otherwise read deleted cells.
    if (below) {
        below->above = nullptr;
        for (VyMahjongCell& cell : below->cells)
            cell.above = nullptr;
    } else {
        // Tiles retired above have reached the removed list by now, so these three lists hold
        // everything still to be deleted.
        for (EArray<EFigure*>* list : {boardTiles, spareTiles, removedTiles}) {
            for (EFigure* tile : *list)
                delete tile;
            delete list;
        }
        board->selected = nullptr;
    }
    // Both elements leave the scene's lists before deletion, and the child goes before its parent
    // root.
    board->unregisterElement(templateElement);
    delete templateElement;
    board->unregisterElement(root);
    delete root;
}

VyMahjongLayer* VyMahjongLayer::top() {
    VyMahjongLayer* layer = this;
    while (layer->above)
        layer = layer->above;
    return layer;
}

VyMahjongCell* VyMahjongLayer::cellAt(int index) {
    // The range check also serves as the test for the first and last row: one row above the first
    // or below the last gives no cell.
    if (index < 0 || index >= cellCount())
        return nullptr;
    return &cells[std::size_t(index)];
}

bool VyMahjongLayer::placeTile(int index) {
    // Each turn of the loop tries one layer and goes down while the place below is empty. Nothing
    // is changed until the final layer is known, so every false leaves the board as it was.
    VyMahjongLayer* layer = this;
    for (;;) {
        if (layer->spareTiles->isEmpty())
            return false;
        VyMahjongCell* cell = layer->cellAt(index);
        if (!cell || cell->tile)
            return false;
        VyMahjongCell* first = nullptr;
        VyMahjongCell* second = nullptr;
        const int columns = board->columns;
        VyMahjongCell* next = layer->cellAt(index + columns);
        VyMahjongCell* previous = layer->cellAt(index - columns);
        // The cell asked for is normally the upper half. If the cell below it is occupied or
        // missing, the tile moves up a row and the cell becomes its lower half. With 15 columns,
        // index 32 pairs with 47, or else with 17.
        if (next && !next->tile) {
            first = cell;
            second = next;
        } else if (previous && !previous->tile) {
            first = previous;
            second = cell;
        } else {
            return false;
        }
        const int topIndex = first->row * columns + first->column;
        // Only the cell under the upper half decides the drop. The layer below then chooses its
        // two cells anew, so the tile can move up another row there, or find no room and fail.
        if (layer->below) {
            VyMahjongCell* under = layer->below->cellAt(topIndex);
            if (under && !under->tile) {
                layer = layer->below;
                index = topIndex;
                continue;
            }
        }

        EFigure* tile = (*layer->spareTiles)[layer->spareTiles->count() - 1];
        layer->spareTiles->truncate(layer->spareTiles->count() - 1);
        layer->boardTiles->append(tile);
        layer->tiles.append(tile);
        // Position, picture and image element are read before initNamed and put back after it, so
        // a tile that is used again keeps its look and the spot it is shown at. Only its depth
        // follows from the new cells here.
        const float x = numberOf(tile->xValue);
        const float y = numberOf(tile->yValue);
        VyRenderable* picture = tile->picture;
        ESceneElement* shown = tile->imageElement;
        tile->initNamed(board->scene, internString(""), nullptr);
        tile->picture = picture;
        tile->imageElement = shown;
        tile->visible = true;
        setParent(tile, layer->root);
        tile->xValue.setNumber(x);
        tile->yValue.setNumber(y);
        tile->baseWidth = board->tileWidth;
        tile->baseHeight = board->tileHeight;
        tile->sxValue.setNumber(1.0f);
        tile->syValue.setNumber(1.0f);
        tile->transform.pivotX.setNumber(0.0f);
        tile->transform.pivotY.setNumber(0.0f);
        // Cells and tile point at each other, and leaveCells has to undo both directions. The
        // links and the layer are set before homeDepth is asked for this tile's depth.
        first->tile = tile;
        second->tile = tile;
        tile->topCell = first;
        tile->bottomCell = second;
        tile->layer = layer;
        tile->zValue.setNumber(board->homeDepth(tile));
        // A tile taken back from the spare list may still be registered, and must not enter the
        // scene's lists twice.
        if (!tile->registered)
            board->registerElement(tile);
        return true;
    }
}

// ---- Layout ------------------------------------------------------------------------------------

VyMahjongLayer* VyMahjongBoard::topLayer() const {
    return bottom ? bottom->top() : nullptr;
}

VyMahjongLayer* VyMahjongBoard::addLayerAbove(VyMahjongLayer* layer) {
    // The constructor links the new layer to the one below, so the result may be ignored; the
    // stack owns it.
    return new VyMahjongLayer(this, layer);
}

bool VyMahjongBoard::placeMirrored(VyMahjongLayer* layer, int row, int column) {
    // False means that nothing was placed. After a success the results of the mirror places are
    // ignored, since they may be occupied or the spare tiles may run out, so one call places one
    // to four tiles.
    if (!layer->placeTile(row * columns + column))
        return false;
    // With 15 rows and 15 columns, row 5 and column 3 mirror to row 9 and column 11.
    const int mirrorRow = rows - 1 - row;
    const int mirrorColumn = columns - 1 - column;
    layer->placeTile(mirrorRow * columns + mirrorColumn);
    layer->placeTile(row * columns + mirrorColumn);
    layer->placeTile(mirrorRow * columns + column);
    return true;
}

VyMahjongLayer* VyMahjongBoard::lowestEmptyOnTop() const {
    // With tiles only at level 0 and empty levels 1 to 3, this gives level 1. It needs a bottom
    // layer.
    VyMahjongLayer* layer = topLayer();
    while (layer->below && layer->tiles.isEmpty() && layer->below->tiles.isEmpty())
        layer = layer->below;
    return layer;
}

bool VyMahjongBoard::placeInFirstRoom() {
    VyMahjongLayer* start = lowestEmptyOnTop();
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            if (placeMirrored(start, r, c))
                return true;
        }
    }
    return false;
}

void VyMahjongBoard::generateLayout(int n, int maxLayers) {
    if (!valid || !bottom)
        return;
    EArray<EFigure*>& board = *bottom->boardTiles;
    EArray<EFigure*>& spare = *bottom->spareTiles;
    if (n == 0)
        n = board.count();
    if (n == 0)
        return;
    if (n > TILE_LIMIT) {
        logMessage("Game: mahjong layout of %d tiles cut down to %d, WARNING", n, TILE_LIMIT);
        n = TILE_LIMIT;
    }
    // Tiles leave in pairs, so the count is made even: 31 becomes 32, and 7 becomes 8 and then the
    // minimum of 10. The limit is even itself, so rounding cannot pass it.
    if (n % 2)
        n++;
    n = std::max(n, 10);

    // Surplus tiles are deleted, spare ones first. A tile on the board must first leave its cells,
    // its layer's list and the selection, or those would keep a pointer to it.
    while (board.count() + spare.count() > n) {
        if (!spare.isEmpty()) {
            EFigure* tile = spare[spare.count() - 1];
            spare.truncate(spare.count() - 1);
            delete tile;
        } else {
            EFigure* tile = board[board.count() - 1];
            tile->leaveCells();
            if (tile->layer)
                tile->layer->tiles.remove(tile);
            board.truncate(board.count() - 1);
            if (selected == tile)
                selected = nullptr;
            delete tile;
        }
    }
    // The remaining tiles are lifted off and used again. Afterwards the spare list holds exactly n
    // tiles, and the growth below is done when it is empty.
    for (EFigure* tile : board) {
        tile->leaveCells();
        if (tile->layer)
            tile->layer->tiles.remove(tile);
        tile->countdown = -1;
        tile->layer = bottom;
        spare.append(tile);
    }
    board.removeAll();
    while (spare.count() < n)
        spare.append(new EFigure(scene));

    // One shift for the whole layout, up to one column and two rows either way, so the upper
    // layers lean in a common direction.
    const int columnShift = win32::rand() % 3 - 1;
    const int rowShift = win32::rand() % 5 - 2;
    bool flags[9] = {};
    // Each flag is set for two of five remainders, and the nine are drawn again until at least two
    // are set. They choose the directions in which this layout spreads.
    for (;;) {
        int set = 0;
        for (bool& flag : flags) {
            flag = win32::rand() % 5 > 2;
            set += flag ? 1 : 0;
        }
        if (set >= 2)
            break;
    }
    // Column and row steps, row by row around the tile. Entry 4 is the tile's own place, which the
    // growth skips.
    static const int OFFSETS[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

    // Only a stack of one layer is seeded in the middle. A retried layout keeps its layers and
    // starts from the scattered tiles or the random tries.
    if (!bottom->above) {
        VyMahjongLayer* first = addLayerAbove(bottom);
        addLayerAbove(first);
        placeMirrored(bottom, rows / 2, columns / 2);
        placeMirrored(first, rows / 2, columns / 2);
    }

    // At most a tenth of n: 144 tiles give 0 to 14 placements. On a 15 x 15 grid they fall in rows
    // and columns 3 to 7, and the mirroring fills the other side.
    const int scatter = (win32::rand() % (n + 1)) / 10;
    for (int i = 0; i < scatter; i++) {
        const int r = rows / 2 - (win32::rand() % rows) / 3;
        const int c = columns / 2 - (win32::rand() % columns) / 3;
        placeMirrored(bottom, r, c);
    }

    // The tries of step 9 have (rows + 1) / 2 x (columns + 1) / 2 places to draw from.
    const int tryLimit = GROWTH_TRIES_BASE + GROWTH_TRIES_PER_PLACE * ((rows + 1) / 2) * ((columns + 1) / 2);
    // Each pass grows around the tiles already placed; random tries follow only when a pass places
    // nothing. On a 15 x 15 grid the try limit is 100 + 10 * 8 * 8 = 740.
    while (!spare.isEmpty()) {
        // The count is fixed before the walk, so tiles placed in this pass become starting points
        // only in the next one.
        const int passTiles = board.count();
        bool placed = false;
        for (int i = 0; i < passTiles; i++) {
            EFigure* tile = board[i];
            const int c = tile->topCell->column;
            const int r = tile->topCell->row;
            VyMahjongLayer* layer = tile->layer;
            for (int d = 0; d < 9; d++) {
                if (d == 4 || !flags[d])
                    continue;
                const int nc = c + OFFSETS[d][0];
                const int nr = r + OFFSETS[d][1];
                if (nc < 0 || nr < 0 || nc >= columns || nr >= rows)
                    continue;
                // The placement stands on the left of the "or" so that it runs even when an
                // earlier one has succeeded.
                placed = placeMirrored(layer, nr, nc) || placed;
            }
            // A limit of 4 layers lets the walk add levels up to 3.
            if (!layer->above && layer->level < maxLayers - 1)
                addLayerAbove(layer);
            if (layer->above)
                placed = placeMirrored(layer->above, r + rowShift, c + columnShift) || placed;
        }
        if (placed)
            continue;
        // A tile placed on an empty layer drops through it to the same cells as from the
        // lowest of the empty layers on top, so the tries start there (a retried layout keeps
        // the layers of the one before, which may be many). A failed try changes nothing.
        VyMahjongLayer* start = lowestEmptyOnTop();
        int failed = 0;
        while (!spare.isEmpty() && failed < tryLimit) {
            const int r = (win32::rand() % rows) / 2;
            const int c = (win32::rand() % columns) / 2;
            // One success is enough: the outer loop goes back to growing around the tiles, the new
            // ones included.
            if (placeMirrored(start, r, c))
                break;
            // A further empty layer on an empty top changes nothing but the memory taken.
            if (++failed % 100 == 0 && !topLayer()->tiles.isEmpty())
                start = addLayerAbove(topLayer());
        }
        // The tries reach only the grid's first half, and tiles drop through empty cells: where
        // every place there ends in a one-cell gap, no try can ever succeed. After enough tries
        // to have met every place there many times over, the cells are tried in order; above a
        // tile of the top layer there is always room, so the growth goes on (and would end
        // here, were there none).
        if (failed == tryLimit && !placeInFirstRoom())
            break;
    }

    // Deleting a layer clears the link from the one below, so the top is looked up anew each time.
    // The bottom layer stays even when empty.
    for (VyMahjongLayer* layer = topLayer(); layer != bottom && layer->tiles.isEmpty(); layer = topLayer())
        delete layer;

    float shade = 0.3f;
    if (scene->scriptContext) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString("mj_floor_shadow"));
        // The type is checked before the number is read; anything else leaves the default of 0.3.
        if (variable && variable->value && variable->value->type == vtNumber)
            shade = std::clamp(variable->value->payload.number, 0.0f, 1.0f);
    }
    const float base = 1.0f - shade;
    // The top layer gets full brightness and lower ones are darker. With shade 0.3 and three
    // layers the step is 0.1, giving 0.8, 0.9 and 1.0 from the bottom up. With shade 0 the colours
    // are left as they are.
    const float step = shade / float(topLayer()->level + 1);
    for (VyMahjongLayer* layer = bottom; layer; layer = layer->above) {
        sortByDepth(layer->tiles);
        if (shade > 0.0f) {
            const float colour = float(layer->level + 1) * step + base;
            for (EFigure* tile : layer->tiles) {
                tile->rValue.setNumber(colour);
                tile->gValue.setNumber(colour);
                tile->bValue.setNumber(colour);
                tile->highlightValue.setNumber(0.0f);
            }
        }
    }
    selected = nullptr;
}

const EArray<EFigure*>& VyMahjongBoard::dealtPairs() {
    return dealLists().pairs;
}

// ---- Deal --------------------------------------------------------------------------------------

bool VyMahjongBoard::isFreeIgnoringTaken(const EFigure* tile) const {
    auto present = [](const VyMahjongCell* cell) { return cell && cell->tile && !cell->tile->taken; };
    const VyMahjongCell* top = tile->topCell;
    const VyMahjongCell* second = tile->bottomCell;
    // A tile without cells is not on the board and so never counts as free.
    if (!top || !second)
        return false;
    // One covered half is enough to block the tile.
    if ((top->above && present(top->above)) || (second->above && present(second->above)))
        return false;
    // A side is open only when it is clear beside both halves; a neighbour touching just one of
    // them closes it. Both cells share a column, so a missing neighbour at the top cell means the
    // grid's edge for both.
    const bool leftOpen = !top->left || (!present(top->left) && !present(second->left));
    const bool rightOpen = !top->right || (!present(top->right) && !present(second->right));
    return leftOpen || rightOpen;
}

void VyMahjongBoard::setFace(EFigure* tile, int face, bool isSpecial) {
    EArray<ESceneElement*>& faces = isSpecial ? specialFaces : normalFaces;
    // Index and kind are stored even when the index is outside the list; only the picture then
    // stays as it was.
    tile->faceIndex = face;
    tile->special = isSpecial;
    if (face >= 0 && face < faces.count()) {
        tile->picture = faces[face]->picture;
        tile->imageElement = faces[face];
    }
}

void VyMahjongBoard::refuseDeal() {
    EArray<EFigure*>& board = *bottom->boardTiles;
    // One is added for the layout the deal began with, which dealLayouts does not count.
    logMessage("Game: mahjong board of %d x %d cells found no deal of %d tiles in %d layouts, WARNING", columns, rows,
               board.count(), dealLayouts + 1);
    for (EFigure* tile : board) {
        // The tiles go to the spare list instead of being deleted, so the bottom layer still owns
        // them and deletes them with itself.
        tile->leaveCells();
        if (tile->layer)
            tile->layer->tiles.remove(tile);
        tile->layer = bottom;
        tile->taken = false;
        tile->visible = false;
        bottom->spareTiles->append(tile);
    }
    board.removeAll();
    selected = nullptr;
    // From here on generateLayout and assignFaces return at once.
    valid = false;
}

void VyMahjongBoard::assignFaces(int retries, int specialPairs) {
    if (!valid || !bottom)
        return;
    EArray<EFigure*>& board = *bottom->boardTiles;
    DealLists& lists = dealLists();
    // Undecided until the first attempt and then kept for all later ones: each attempt clears the
    // tiles' special marks, so the number could not be counted from them again.
    int special = -1;
    dealAttempts = 0;
    dealLayouts = 0;
    // A tile takes two cells of a column: a grid one column wide and lower than four rows holds
    // one tile a layer, so only the top of its stack is ever free and no layout of it can be
    // dealt. It is refused at once, not after a hundred layouts (of up to 300 tiles each).
    if (!board.isEmpty() && columns * (rows / 2) < 2) {
        refuseDeal();
        return;
    }
    for (;;) {
        if (retries < 0) {
            if (dealLayouts >= DEAL_LAYOUT_LIMIT) {
                refuseDeal();
                return;
            }
            // The top level plus 2 allows one layer more than the stack has now, so layouts may
            // grow taller as the deal goes on failing. Retries of 5 down to 0 then give six
            // attempts on each new layout.
            generateLayout(board.count(), topLayer()->level + 2);
            retries = 5;
            dealLayouts++;
        }
        if (board.isEmpty())
            return;
        lists.waiting.removeAll();
        lists.free.removeAll();
        lists.pairs.removeAll();
        dealAttempts++;

        if (special < 0) {
            const int unfound = unfoundItems();
            if (unfound >= 0) {
                special = unfound;
            } else {
                // Without a main scene the caller's number counts; 0 means as many pairs as the
                // tiles already show. If that is 0 too, small boards get half their tiles, so 24
                // tiles give 12, and larger ones get 12 as well.
                special = specialPairs;
                if (special == 0) {
                    for (EFigure* tile : board)
                        special += tile->special ? 1 : 0;
                    special /= 2;
                }
            }
            if (special == 0)
                special = board.count() < 25 ? board.count() / 2 : 12;
        }

        // An odd tile could never be matched, so one leaves from the highest layer that has any.
        if (board.count() % 2) {
            VyMahjongLayer* highest = topLayer();
            while (highest && highest->tiles.isEmpty())
                highest = highest->below;
            if (highest)
                retireTile(highest->tiles[highest->tiles.count() - 1], 0);
        }
        for (EFigure* tile : board) {
            tile->taken = false;
            tile->special = false;
        }
        // More special pairs than pairs on the board can never be given out.
        const int specialLeft = std::min(special, board.count() / 2);
        // The first two tiles of the board are kept out of the simulation for the first special
        // pair. They are never marked taken there, so they go on blocking their neighbours and the
        // other pairs must clear around them.
        const int first = specialLeft > 0 ? 2 : 0;
        for (int i = first; i < board.count(); i++) {
            if (isFreeIgnoringTaken(board[i]))
                lists.free.append(board[i]);
            else
                lists.waiting.append(board[i]);
        }

        // Both tiles are free before either is taken, so the pair can be removed at this point in
        // play as well. The index of the second is drawn after the first has left the list.
        while (lists.free.count() > 1) {
            EFigure* a = takeAt(lists.free, win32::rand() % lists.free.count());
            EFigure* b = takeAt(lists.free, win32::rand() % lists.free.count());
            lists.pairs.append(a);
            lists.pairs.append(b);
            // Needs at least one normal face, since the remainder is taken by their count.
            const int face = win32::rand() % normalFaces.count();
            for (EFigure* tile : {a, b}) {
                tile->taken = true;
                setFace(tile, face, false);
            }
            // The index stays put after a take, because the last entry has moved into that place
            // and has not been looked at yet.
            for (int k = 0; k < lists.waiting.count();) {
                if (isFreeIgnoringTaken(lists.waiting[k]))
                    lists.free.append(takeAt(lists.waiting, k));
                else
                    k++;
            }
        }

        // A single free tile left over, or tiles still blocked, mean that the attempt failed. Its
        // faces and marks are overwritten by the next one.
        if (lists.free.isEmpty() && lists.waiting.isEmpty()) {
            int left = specialLeft;
            if (left > 0) {
                // The two tiles set aside get special face 0, and marking them taken completes the
                // simulation.
                for (int i = 0; i < 2 && i < board.count(); i++) {
                    board[i]->taken = true;
                    setFace(board[i], 0, true);
                }
                left--;
            }
            const int pairCount = lists.pairs.count() / 2;
            // Pairs that are already special are drawn again. This ends because the number was
            // capped: 20 tiles allow 10 special pairs, one is set aside, and 9 dealt pairs remain
            // for the other 9.
            while (left > 0 && pairCount > 0) {
                const int p = win32::rand() % pairCount;
                EFigure* a = lists.pairs[2 * p];
                EFigure* b = lists.pairs[2 * p + 1];
                if (a->special)
                    continue;
                left--;
                // With a single special face every special pair shows it.
                const int face = specialFaces.count() > 1 ? win32::rand() % (specialFaces.count() - 1) + 1 : 0;
                // With several special faces, face 0 is left to the pair set aside: four faces
                // give 1 to 3 here. Both tiles change together, so they still match and the
                // clearing order holds.
                setFace(a, face, true);
                setFace(b, face, true);
            }
            return;
        }
        retries--;
    }
}
