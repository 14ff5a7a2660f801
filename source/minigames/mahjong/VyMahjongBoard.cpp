// The board's play: the free rule, clicks and selection, matches, the tick, shuffles, the hint
// markers and the layout written for saving.
#include "source/minigames/mahjong/VyMahjongBoard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compat/win32/Win32.h"
#include "compat/win32/Win32Input.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/effects/VyEffectPieces.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/SceneObjects/elements/VyElementValues.h"

// Both statics are shared by all boards: the first valid board fills the explosion settings from
// its own table size and later boards keep them, and the pulse phase runs on from one board to the
// next.
bool VyMahjongBoard::explodeSettingsSet = false;
float VyMahjongBoard::pulsePhase = 0.0f;

namespace {

// The explosion of a removed tile, shared by every board.
VyExplodeSettings& explodeSettings() {
    static VyExplodeSettings settings;
    return settings;
}

// A scene variable's number, or the fallback when it holds none.
float setting(VyScene* scene, const char* name, float fallback) {
    if (!scene->scriptContext)
        return fallback;
    VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
    return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                            : fallback;
}

// "#e_cols_count" and "#e_rows_count": truncated and clamped, 15 without a number. A tile needs
// two rows.
int gridSetting(VyScene* scene, const char* name, int lowest) {
    // NAN stands for "no number", so a stored 0 is still a real setting: as a row count it is
    // clamped to 2, while a missing one gives 15.
    const float value = setting(scene, name, NAN);
    if (std::isnan(value))
        return 15;
    return truncateToInt(value, lowest, 20);
}

// A stable insertion sort by the "index" value (none counts as 0).
void sortByIndex(EArray<ESceneElement*>& faces) {
    // The strict comparison keeps faces of equal index in scene order. The order matters later:
    // the first normal face gives the tile size, and the first two serve as hint markers.
    for (int i = 1; i < faces.count(); i++) {
        ESceneElement* face = faces[i];
        const float key = numberOf(face->indexValue);
        int j = i - 1;
        while (j >= 0 && numberOf(faces[j]->indexValue) > key) {
            faces[j + 1] = faces[j];
            j--;
        }
        faces[j + 1] = face;
    }
}

VyMahjongBoard* boardOf(VyEffect* effect) {
    auto* tile = effect && effect->element ? dynamic_cast<EFigure*>(effect->element) : nullptr;
    return tile && tile->owner ? tile->owner->board : nullptr;
}

void hideAfterExplosion(VyEffect* effect) {
    if (effect->element)
        effect->element->visible = false;
}

// Every move of a shuffle ends here, but only the one appended last counts. After a gather it only
// asks tick() for the redeal and leaves the shuffling flag set; after the slide home it clears
// that flag.
void moveEnded(VyEffect* effect) {
    VyMahjongBoard* board = boardOf(effect);
    if (!board || board->lastMove != effect)
        return;
    board->lastMove = nullptr;
    if (board->gathering) {
        board->gathering = false;
        board->redealPending = true;
    } else {
        board->shuffling = false;
    }
}

}  // namespace

// ---- Tiles -------------------------------------------------------------------------------------

EFigure::EFigure(VySceneMahjong* scene) : owner(scene) {
    initNamed(scene, internString(""), nullptr);
    visible = false;
}

EFigure::~EFigure() {
    // This has to run in the tile's own destructor: unregisterElement() finds the tile by
    // dynamic_cast, which no longer sees an EFigure once the base destructors run.
    if (owner && owner->board)
        owner->board->unregisterElement(this);
}

void EFigure::leaveCells() {
    // A cell is cleared only while it still names this tile, so another tile that has since taken
    // it stays put. Afterwards the tile has no home: isFree() answers false and homePosition()
    // must not be called on it.
    for (VyMahjongCell* cell : {topCell, bottomCell}) {
        if (cell && cell->tile == this)
            cell->tile = nullptr;
    }
    topCell = bottomCell = nullptr;
}

void EFigure::explode() {
    auto* effect = new VyEffectExplode(this, explodeSettings(), 0.98f);
    effect->setFinishNative(hideAfterExplosion);
    effect->append();
}

// ---- The board ---------------------------------------------------------------------------------

VyMahjongBoard::VyMahjongBoard(VySceneMahjong* owner) : scene(owner) {
    for (ESceneElement* element : scene->elementList()) {
        const char* name = element && element->name ? static_cast<const char*>(element->name) : "";
        // Both prefixes are ten characters, but only the normal one includes the last underscore:
        // "mj_special2" is taken as a special face, "mj_normal2" is not a normal one.
        if (std::strncmp(name, "mj_normal_", 10) == 0)
            normalFaces.append(element);
        else if (std::strncmp(name, "mj_special", 10) == 0)
            specialFaces.append(element);
    }
    sortByIndex(normalFaces);
    sortByIndex(specialFaces);
    table = scene->findElementByText("table");

    xOffset = setting(scene, "#e_x_offset", 20.0f);
    yOffset = setting(scene, "#e_y_offset", 10.0f);
    xShadow = setting(scene, "#e_x_shadow", 0.0f);
    yShadow = setting(scene, "#e_y_shadow", 0.0f);
    columns = gridSetting(scene, "#e_cols_count", 1);
    rows = gridSetting(scene, "#e_rows_count", 2);

    selection = scene->findElementByText("selection");
    if (selection) {
        selectionTree.push_back(selection);
        // The list grows while it is walked, so children, then grandchildren, are gathered level
        // by level. It is indexed because push_back may move the storage and would invalidate an
        // iterator.
        for (std::size_t i = 0; i < selectionTree.size(); i++) {
            for (ESceneElement* element : scene->elementList()) {
                if (element && element->parent == selectionTree[i] && element != selectionTree[i])
                    selectionTree.push_back(element);
            }
        }
    }
    if (VyScriptContext* context = scene->scriptContext) {
        // The functions are created if absent, so a pointer alone doesn't mean that a script
        // handles the event; fire() also checks the definition.
        onSelect = context->findOrCreateFunction(internString("e_mj_on_select"));
        onBadSelect = context->findOrCreateFunction(internString("e_mj_on_bad_select"));
        onMatchNormal = context->findOrCreateFunction(internString("e_mj_on_match_normal"));
        onMatchSpecial = context->findOrCreateFunction(internString("e_mj_on_match_special"));
        onFinish = context->findOrCreateFunction(internString("e_mj_on_finish"));
    }

    // On both early returns below, the bottom layer is never created, so code that reaches the
    // layers has to check this flag or the pointer first.
    valid = table && !normalFaces.isEmpty() && !specialFaces.isEmpty();
    if (!valid)
        return;
    ESceneElement* face = normalFaces[0];
    tileWidth = face->baseWidth * numberOf(face->sxValue);
    tileHeight = face->baseHeight * numberOf(face->syValue);
    // A field is the part of a face left after offset and shadow, and it is half a tile high. With
    // an 80 by 110 face and the default offsets of 20 and 10, a field is 60 by 50, and a 15 by 15
    // grid measures 900 by 750.
    fieldWidth = tileWidth - xOffset - xShadow;
    fieldHeight = (tileHeight - yOffset - yShadow) * 0.5f;
    gridWidth = float(columns) * fieldWidth;
    gridHeight = float(rows) * fieldHeight;
    // Faces smaller than their offsets leave no grid to place tiles on.
    if (!(gridWidth > 0.0f) || !(gridHeight > 0.0f)) {
        valid = false;
        return;
    }
    scaleX = table->baseWidth / gridWidth;
    scaleY = table->baseHeight / gridHeight;

    if (!explodeSettingsSet) {
        explodeSettingsSet = true;
        VyExplodeSettings& s = explodeSettings();
        // Half a column and half a row, measured on the table rather than on the tile grid.
        s.offsetX = table->baseWidth / float(columns) * 0.5f;
        s.offsetY = table->baseHeight / float(rows) * 0.5f;
        s.parts = 10.0f;
        s.speedMin = 0.1f;
        s.speedMax = 0.5f;
        s.airFrictionMin = 0.98f;
        s.airFrictionMax = 0.95f;
    }

    if (selection) {
        // The marker is sized to one tile without its offsets: one field wide and two high. Its
        // place is shifted by the pivot, with y negative because rows run downwards: a pivot of
        // 0.5 on a 60 by 100 marker gives 30, -50.
        setParent(selection, table);
        selection->baseWidth = fieldWidth;
        selection->baseHeight = fieldHeight * 2.0f;
        selection->sxValue.setNumber(1.0f);
        selection->syValue.setNumber(1.0f);
        selection->xValue.setNumber(numberOf(selection->transform.pivotX) * selection->baseWidth);
        selection->yValue.setNumber(-(numberOf(selection->transform.pivotY) * selection->baseHeight));
    }
    // The layer is created last, when the grid sizes and scales of the board it receives are
    // already set.
    bottom = new VyMahjongLayer(this, nullptr);
}

VyMahjongBoard::~VyMahjongBoard() {
    delete bottom;
    bottom = nullptr;
    // Puts back the base sizes that collectHintTargets() overwrote on the normal faces. An empty
    // slot means that no face was borrowed for it.
    for (int i = 0; i < 2; i++) {
        if (ESceneElement* face = markerFaces[i]) {
            face->baseWidth = markerFaceSizes[i][0];
            face->baseHeight = markerFaceSizes[i][1];
        }
    }
}

ESceneElement* VyMahjongBoard::copyElement(ESceneElement* source, ESceneElement* parent) {
    auto* copy = new ESceneElement(*source);
    copy->scene = scene;
    // The copy constructor also brings over the source's identity. Name, file and self value are
    // replaced here; otherwise the copy's self value could still lead scripts to the source.
    copy->name = internString("");
    copy->file = nullptr;
    copy->nameValue.setText(copy->name);
    copy->selfValue.setPointer(vtElement, copy);
    copy->changed = true;
    setParent(copy, parent);
    registerElement(copy);
    return copy;
}

void VyMahjongBoard::registerElement(ESceneElement* element) {
    // An element is entered in two scene lists, and unregisterElement() has to take it out of
    // both. The tile's flag records this, so that a tile is taken out only once.
    scene->elementList().append(element);
    scene->updateOrder.append(element);
    element->ordered = true;
    if (auto* tile = dynamic_cast<EFigure*>(element))
        tile->registered = true;
}

void VyMahjongBoard::unregisterElement(ESceneElement* element) {
    if (!element)
        return;
    if (auto* tile = dynamic_cast<EFigure*>(element)) {
        if (!tile->registered)
            return;
        tile->registered = false;
    }
    scene->elementList().remove(element);
    scene->updateOrder.remove(element);
    // The pointer's records of this tick forget it.
    VyInteractionState& input = scene->content->interaction;
    // These slots would otherwise keep naming an element that is about to be deleted. A new slot
    // in the interaction state that can hold a board element has to be added to this list.
    for (ELiveRef<ESceneElement>* slot : {&input.hoveredElement,
                                          &input.previousHoveredElement,
                                          &input.highlightedElements[0],
                                          &input.highlightedElements[1],
                                          &input.highlightedElements[2],
                                          &input.clickedElement,
                                          &input.enteredElement,
                                          &input.leftElement,
                                          &input.rotatedElement,
                                          &input.pressedElement,
                                          &input.lookTarget,
                                          &input.pickTarget,
                                          &input.useTarget,
                                          &input.slideTarget,
                                          &input.gotoElement,
                                          &input.moveTarget,
                                          &input.dropTarget,
                                          &input.pressedLook,
                                          &input.pressedPick,
                                          &input.pressedUse,
                                          &input.pressedSlide,
                                          &input.pressedGoto,
                                          &input.pressedMove,
                                          &input.pressedDrop,
                                          &input.dragStartedElement,
                                          &input.dragEndedElement,
                                          &input.dragSeen}) {
        if (*slot == element)
            *slot = nullptr;
    }
    for (ESceneElement*& marker : hintMarkers) {
        if (marker == element)
            marker = nullptr;
    }
}

int VyMahjongBoard::unfoundItems() const {
    auto* ho = dynamic_cast<VySceneHo*>(scene->content ? scene->content->mainScene : nullptr);
    // -1 means that the main scene isn't a hidden object scene. tick() deals again only for a
    // count above 0, so -1 and 0 both leave an emptied board empty.
    return ho ? ho->countUnfoundItems() : -1;
}

void VyMahjongBoard::fire(VyScriptFunction* event) {
    if (event && event->definition)
        event->call(true, nullptr);
}

// A null tile is accepted, so callers can pass the selected tile without checking it.
void VyMahjongBoard::setHighlight(EFigure* tile, float value) {
    if (tile)
        tile->highlightValue.setNumber(value);
}

void VyMahjongBoard::homePosition(const EFigure* tile, float* x, float* y) const {
    *x = float(tile->topCell->column) * fieldWidth;
    *y = -(float(tile->topCell->row) * fieldHeight);
}

float VyMahjongBoard::homeDepth(const EFigure* tile) const {
    // Cells are counted down each column here, unlike the row by row index used for saving. The
    // fraction stays below 1, so a tile lies less than one unit under its layer root's z: on a 15
    // by 15 grid, column 2, row 3 is cell 33 and gives 33/225, about 0.147.
    const float cell = float(tile->topCell->column * rows + tile->topCell->row);
    return numberOf(tile->layer->root->zValue) - cell / float(columns * rows);
}

void VyMahjongBoard::retireTile(EFigure* tile, int countdown) {
    // The cells are emptied at once, so neighbours can become free while this tile is still
    // exploding. The tile moves from the board's list to the removed list and lives on until
    // tick() has run its countdown out.
    tile->leaveCells();
    if (tile->layer)
        tile->layer->tiles.remove(tile);
    bottom->boardTiles->remove(tile);
    tile->countdown = countdown;
    bottom->removedTiles->append(tile);
    tile->layer = bottom;
}

// ---- The free rule and pairs -------------------------------------------------------------------

bool VyMahjongBoard::isFree(const EFigure* tile) const {
    // A tile fills two cells, one above the other. It is free when no tile of the layer above lies
    // on either cell and at least one whole side is open. A tile that has left its cells is never
    // free.
    const VyMahjongCell* top = tile->topCell;
    const VyMahjongCell* second = tile->bottomCell;
    if (!top || !second)
        return false;
    auto covered = [](const VyMahjongCell* cell) { return cell->above && cell->above->tile; };
    if (covered(top) || covered(second))
        return false;
    auto empty = [](const VyMahjongCell* cell) { return !cell || !cell->tile; };
    // A missing left neighbour means the grid's edge, and testing the top cell is enough because
    // both cells share a column. Otherwise both neighbours must be empty: a tile on rows 3 and 4
    // blocks one on rows 2 and 3 through the second cell.
    const bool leftOpen = !top->left || (empty(top->left) && empty(second->left));
    const bool rightOpen = !top->right || (empty(top->right) && empty(second->right));
    return leftOpen || rightOpen;
}

bool VyMahjongBoard::findFreePair(EFigure** first, EFigure** second) const {
    if (!bottom)
        return false;
    // The buffer keeps its capacity between calls, as tick() may ask on every tick. Either output
    // pointer may be null when only the answer is wanted.
    thread_local std::vector<EFigure*> free;
    free.clear();
    for (EFigure* tile : *bottom->boardTiles) {
        if (isFree(tile))
            free.push_back(tile);
    }
    // Each round compares the last free tile with all earlier ones and then drops it, so a pair is
    // tested only once. Face index and kind must both agree, since normal and special faces are
    // numbered separately.
    while (free.size() >= 2) {
        EFigure* last = free.back();
        free.pop_back();
        for (EFigure* other : free) {
            if (other->faceIndex == last->faceIndex && other->special == last->special) {
                if (first)
                    *first = other;
                if (second)
                    *second = last;
                return true;
            }
        }
    }
    return false;
}

// ---- Clicks ------------------------------------------------------------------------------------

void VyMahjongBoard::handleClick() {
    VyInteractionState& input = scene->content->interaction;
    if (!input.pressEdge)
        return;
    // Another element that has already claimed this press wins, and the current selection stays as
    // it is.
    for (ESceneElement* taken : {input.lookTarget, input.pickTarget, input.clickedElement, input.useTarget,
                                 input.gotoElement, input.moveTarget}) {
        if (taken)
            return;
    }
    // The pointer is mapped through the scene's own view, as the scene's hit walk maps it.
    VyHitView storage;
    const VyHitView* view = sceneHitView(scene, &storage);
    // Layers are searched from the top down and the first hit ends the search, so an upper tile
    // takes the click from those beneath it. A blocked tile takes it too and is passed on as not
    // free.
    for (VyMahjongLayer* layer = topLayer(); layer; layer = layer->below) {
        float faceWidth = numberOf(layer->templateElement->transform.width);
        float faceHeight = numberOf(layer->templateElement->transform.height);
        for (EFigure* tile : layer->tiles) {
            // When the template has no computed width yet, the size is worked out from the first
            // tile tested and kept for the rest of the layer.
            if (faceWidth <= 0.0f) {
                faceWidth = layer->templateElement->baseWidth * numberOf(tile->transform.scaleX);
                faceHeight = layer->templateElement->baseHeight * numberOf(tile->transform.scaleY);
            }
            float x = 0.0f;
            float y = 0.0f;
            if (!tile->hitTest(input.pointerX, input.pointerY, &x, &y, view))
                continue;
            if (x < 0.0f || y < 0.0f || x > faceWidth || y > faceHeight)
                continue;
            select(tile, isFree(tile));
            return;
        }
    }
    // A press that hits no tile drops the selection. The selection element is hidden on the next
    // tick, because tick() deals with it before it handles clicks.
    setHighlight(selected, 0.0f);
    selected = nullptr;
}

void VyMahjongBoard::select(EFigure* tile, bool free) {
    EArray<EFigure*>& board = *bottom->boardTiles;
    if (!free) {
        // A click on a blocked tile darkens all blocked tiles, which shows the player what can't
        // be taken. They stay dark until a free tile is clicked.
        for (EFigure* other : board) {
            if (!isFree(other))
                setHighlight(other, -0.7f);
        }
        setHighlight(selected, 0.0f);
        selected = nullptr;
        fire(onBadSelect);
        return;
    }
    for (EFigure* other : board) {
        if (!isFree(other))
            setHighlight(other, 0.0f);
    }
    // Marks the chosen tile and reports it. With a selection element, its whole tree is shown, its
    // animation restarts and it is hung on the tile at a slightly smaller depth; without one, the
    // tile itself is highlighted.
    auto take = [&](EFigure* chosen) {
        selected = chosen;
        if (!selection) {
            setHighlight(chosen, 0.4f);
        } else {
            for (ESceneElement* element : selectionTree) {
                element->visible = true;
                element->isAnimating = true;
                element->frameTime = 0.0f;
            }
            selection->zValue.setNumber(chosen->getDepth() - 0.01f);
            setParent(selection, chosen);
        }
        fire(onSelect);
    };
    if (!selected) {
        take(tile);
        return;
    }
    if (selected == tile) {
        setHighlight(tile, 0.0f);
        selected = nullptr;
        return;
    }
    // A free tile that doesn't match simply becomes the new selection. This fires the select
    // event, not the bad select one, which is kept for blocked tiles.
    if (selected->faceIndex != tile->faceIndex || selected->special != tile->special) {
        setHighlight(selected, 0.0f);
        take(tile);
        return;
    }
    // The selection is cleared before the removal, so it never names a tile that is waiting to be
    // deleted.
    EFigure* first = selected;
    selected = nullptr;
    removePair(first, tile);
}

void VyMahjongBoard::removePair(EFigure* first, EFigure* second) {
    const bool isSpecial = first->special;
    // The selection element is detached first, since both possible parents will be deleted when
    // their countdown ends.
    if (selection && (selection->parent == first || selection->parent == second))
        setParent(selection, nullptr);
    for (EFigure* tile : {first, second}) {
        // The countdown is lowered once per tick and the tile is deleted when it falls below 0, so
        // 100 keeps it for 101 ticks, during which its explosion can play.
        retireTile(tile, 100);
        tile->explode();
    }
    // Saving comes after both tiles have left the board list, because saveLayout() reads the layer
    // and cells of every tile still in it.
    if (tileCount() > 0)
        saveLayout();
    if (isSpecial) {
        if (auto* ho = dynamic_cast<VySceneHo*>(scene->content ? scene->content->mainScene : nullptr))
            ho->pickNextItem();
    }
    // A special match without a script of its own falls back to the normal match event.
    if (isSpecial && onMatchSpecial && onMatchSpecial->definition)
        fire(onMatchSpecial);
    else
        fire(onMatchNormal);
    if (tileCount() == 0)
        fire(onFinish);
}

// ---- The tick ----------------------------------------------------------------------------------

void VyMahjongBoard::tick() {
    if (!valid)
        return;
    // A pending redeal comes first, so the steps below already see the new layout.
    if (redealPending) {
        redealPending = false;
        redeal();
    }
    if (selection && !selected) {
        setParent(selection, nullptr);
        selection->visible = false;
    }
    EArray<EFigure*>& removed = *bottom->removedTiles;
    // The index moves on only when a tile is kept, since a removal shifts the next one into its
    // place. Deleting the tile also takes it out of the scene lists.
    for (int i = 0; i < removed.count();) {
        EFigure* tile = removed[i];
        if (--tile->countdown < 0) {
            removed.remove(tile);
            delete tile;
            continue;
        }
        i++;
    }
    // The board is tested for a dead end only when no removed tile is waiting and no shuffle is
    // running. Two last tiles are first tried with a sideways move, which keeps the layout; a full
    // gather and redeal follows only if there is no room.
    if (tileCount() > 0 && removed.isEmpty() && !shuffling && !findFreePair(nullptr, nullptr)) {
        if (tileCount() == 2) {
            if (moveLastTileAside()) {
                shuffling = true;
                slideTilesHome();
            } else {
                gatherTiles();
            }
        } else {
            gatherTiles();
        }
    }
    // The high bit means that the key is down now, so holding End starts a new shuffle as soon as
    // the last one is over.
    if ((GetAsyncKeyState(VK_END) & 0x8000) && !shuffling)
        gatherTiles();
    if (inputEnabled)
        handleClick();
    // An emptied board is dealt again when the last removed tiles are gone, as long as items
    // remain to be found. With 4 unfound items, generateLayout() is called with 24. The tiles are
    // placed at once, without a slide.
    if (tileCount() == 0 && removed.isEmpty()) {
        const int unfound = unfoundItems();
        if (unfound > 0) {
            generateLayout(6 * unfound, 3);
            assignFaces(5, 0);
            placeTilesHome();
        }
    }
    if (selected && !selection) {
        // The absolute sine swings the highlight between 0 and 0.4. One pulse takes pi / 0.03,
        // about 105 ticks.
        pulsePhase += 0.03f;
        setHighlight(selected, std::fabs(std::sin(pulsePhase) * 0.4f));
    }
}

bool VyMahjongBoard::moveLastTileAside() {
    // Needs at least two tiles on the board. Only the cells change here; the caller has to slide
    // the tile to its new home.
    EFigure* tile = (*bottom->boardTiles)[1];
    VyMahjongLayer* layer = tile->layer;
    const int column = tile->topCell->column;
    const int row = tile->topCell->row;
    for (int shift : {2, -2}) {
        const int target = column + shift;
        // The column must be checked before the index is formed, or it would wrap into another
        // row: with 15 columns, column 14 plus 2 would land on column 1 of the next row.
        if (target < 0 || target >= columns)
            continue;
        VyMahjongCell* top = layer->cellAt(row * columns + target);
        VyMahjongCell* second = layer->cellAt((row + 1) * columns + target);
        if (!top || !second || top->tile || second->tile)
            continue;
        tile->leaveCells();
        top->tile = second->tile = tile;
        tile->topCell = top;
        tile->bottomCell = second;
        return true;
    }
    return false;
}

// ---- Shuffles ----------------------------------------------------------------------------------

void VyMahjongBoard::gatherTiles() {
    // First half of a shuffle: all tiles move to the middle of the grid, moveEnded() requests the
    // redeal, and tick() carries it out. Clearing the last move makes the end of any older,
    // unfinished move count for nothing.
    shuffling = true;
    gathering = true;
    lastMove = nullptr;
    for (VyMahjongLayer* layer = bottom; layer; layer = layer->above) {
        for (EFigure* tile : layer->tiles) {
            auto* move = new VyEffectMove(tile, gridWidth * 0.5f, -gridHeight * 0.5f, 0.0f, 0.3f);
            move->setFinishNative(moveEnded);
            lastMove = move->append();
        }
    }
    // Nothing to gather: the board is dealt again at once.
    if (!lastMove) {
        gathering = false;
        redealPending = true;
    }
}

void VyMahjongBoard::redeal() {
    // The selection is dropped before the layout is generated again, so no highlight or selected
    // tile is carried over from the old deal.
    setHighlight(selected, 0.0f);
    selected = nullptr;
    generateLayout(0, 3);
    assignFaces(5, 0);
    slideTilesHome();
}

void VyMahjongBoard::slideTilesHome() {
    // With gathering cleared, the end of the last move finishes the shuffle. Depth is set at once
    // and only x and y slide, so the tiles already overlap in their final order on the way.
    gathering = false;
    lastMove = nullptr;
    for (VyMahjongLayer* layer = bottom; layer; layer = layer->above) {
        for (EFigure* tile : layer->tiles) {
            tile->zValue.setNumber(homeDepth(tile));
            float x = 0.0f;
            float y = 0.0f;
            homePosition(tile, &x, &y);
            auto* move = new VyEffectMove(tile, x, y, 0.0f, 0.3f);
            move->setFinishNative(moveEnded);
            lastMove = move->append();
        }
    }
    // With no tiles to move, no callback would come to end the shuffle.
    if (!lastMove)
        shuffling = false;
}

void VyMahjongBoard::placeTilesHome() {
    if (!bottom)
        return;
    for (VyMahjongLayer* layer = bottom; layer; layer = layer->above) {
        for (EFigure* tile : layer->tiles) {
            float x = 0.0f;
            float y = 0.0f;
            homePosition(tile, &x, &y);
            tile->xValue.setNumber(x);
            tile->yValue.setNumber(y);
            tile->zValue.setNumber(homeDepth(tile));
        }
    }
}

// ---- Saving and hints --------------------------------------------------------------------------

void VyMahjongBoard::saveLayout() {
    VyScriptContext* context = scene->scriptContext;
    if (!context)
        return;
    VyScriptVariable* variable = context->findOrCreateVariable("#e_mahjong_private_saved");
    if (!variable || !variable->value)
        return;
    // An array already in the variable is reused and resized; a value of another kind is replaced
    // by a new array.
    EArray<EValue*>* array = EValue::asArray(variable->value);
    if (!array) {
        array = context->newArray();
        if (!array)
            return;
        variable->value->setPointer(vtArray, array);
    }
    EArray<EFigure*>& board = *bottom->boardTiles;
    // Three header values (tile count, columns, rows) come before four values per tile, so 24
    // tiles take 99 entries.
    const int wanted = 3 + 4 * board.count();
    if (array->count() > wanted)
        array->truncate(wanted);
    while (array->count() < wanted) {
        EValue* entry = scene->valuePool.produce();
        entry->setNumber(0.0f);
        array->append(entry);
    }
    (*array)[0]->setNumber(float(board.count()));
    (*array)[1]->setNumber(float(columns));
    (*array)[2]->setNumber(float(rows));
    for (int i = 0; i < board.count(); i++) {
        const EFigure* tile = board[i];
        // Tile i starts at 3 + 4 * i, so tile 2 begins at entry 11. Its values are layer level,
        // cell index counted row by row, face index and the special flag. The cell index depends
        // on the column count, which is why the header holds it.
        EValue** entry = array->data() + 3 + 4 * i;
        entry[0]->setNumber(float(tile->layer->level));
        entry[1]->setNumber(float(tile->topCell->row * columns + tile->topCell->column));
        entry[2]->setNumber(float(tile->faceIndex));
        entry[3]->setNumber(tile->special ? 1.0f : 0.0f);
    }
}

bool VyMahjongBoard::collectHintTargets(EArray<ESceneElement*>* hintTargets) {
    EFigure* pair[2] = {};
    if (!valid || !findFreePair(&pair[0], &pair[1]) || normalFaces.count() < 1)
        return false;
    for (int i = 0; i < 2; i++) {
        // With a single normal face both markers are the same element: it marks the second tile.
        ESceneElement* marker = normalFaces[i < normalFaces.count() ? i : 0];
        const EFigure* tile = pair[i];
        const float w = numberOf(tile->transform.width);
        const float h = numberOf(tile->transform.height);
        // The size is recorded only the first time a face is borrowed. On a later hint its base
        // size is already that of a tile, and recording it again would lose the original that the
        // destructor restores.
        if (marker != markerFaces[0] && marker != markerFaces[1]) {
            const int slot = markerFaces[0] ? 1 : 0;
            markerFaces[slot] = marker;
            markerFaceSizes[slot][0] = marker->baseWidth;
            markerFaceSizes[slot][1] = marker->baseHeight;
        }
        // The marker is placed from the tile's absolute position, moved back by the offset and on
        // by half the size: a tile at x 300, 80 wide, with offset 20, puts it at 320.
        marker->xValue.setNumber(numberOf(tile->transform.absX) - xOffset + w / 2.0f);
        marker->yValue.setNumber(numberOf(tile->transform.absY) - yOffset + h / 2.0f);
        marker->baseWidth = w;
        marker->baseHeight = h;
        marker->visible = false;
        // The hidden marker is updated here so that its transform already matches the new position
        // and size when the hint is shown.
        marker->tick();
        marker->updateTransform();
        hintMarkers[i] = marker;
    }
    // The first marker is the hint target and shows the second with it.
    hintMarkers[0]->hintTarget = true;
    hintMarkers[0]->hintCompanion = hintMarkers[1];
    // The list is optional: without one, the markers are still set up and the result still tells
    // that a pair exists.
    if (hintTargets)
        hintTargets->append(hintMarkers[0]);
    return true;
}
