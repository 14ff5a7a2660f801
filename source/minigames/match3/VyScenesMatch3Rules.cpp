// The rules of the classic board: input and selection, swaps, falls, spawns, patterns and their
// destruction, hints, the reset of a board without moves and the tutorial.
#include <cmath>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/minigames/match3/VyScenesMatch3Effects.h"

// Steps (dx, dy) from the tested cell, each relative to the previous one, the number of real
// steps and the special value (16 for four cells or more).
const std::int8_t VyScenesMatch3::BUILT_IN_PATTERNS[PATTERN_COUNT][PATTERN_BYTES] = {
    {0, 1, 0, 1, 0, -3, 0, -1, 1, 2, 1, 0, 6, 16},   {-1, 0, -1, 0, 2, -2, 0, 1, 1, 1, 1, 0, 6, 16},
    {0, -1, 0, -1, -1, 2, -1, 0, 2, 1, 0, 1, 6, 16}, {-1, 0, -1, 0, 2, 1, 0, 1, 1, -2, 1, 0, 6, 16},
    {0, -1, 1, 1, 1, 0, -2, 1, 0, 1, 0, 0, 5, 16},   {0, 1, 0, -2, 0, -1, 1, 2, 1, 0, 0, 0, 5, 16},
    {-1, 0, 2, 0, 1, 0, -2, 1, 0, 1, 0, 0, 5, 16},   {-1, 0, -1, 0, 3, 0, -1, 1, 0, 1, 0, 0, 5, 16},
    {-1, 0, 2, 0, 1, 0, -2, -1, 0, -1, 0, 0, 5, 16}, {1, 0, -2, 0, -1, 0, 2, -1, 0, -1, 0, 0, 5, 16},
    {0, -1, 0, 2, 0, 1, -1, -2, -1, 0, 0, 0, 5, 16}, {-1, 0, -1, 0, 2, -1, 0, -1, 0, 3, 0, 0, 5, 16},
    {1, 0, 1, 0, -2, 1, 0, 1, 0, 0, 0, 0, 4, 16},    {-1, 0, -1, 0, 2, 1, 0, 1, 0, 0, 0, 0, 4, 16},
    {0, -1, 0, -1, 1, 2, 1, 0, 0, 0, 0, 0, 4, 16},   {-1, 0, -1, 0, 2, -1, 0, -1, 0, 0, 0, 0, 4, 16},
    {-1, 0, 2, 0, -1, 1, 0, 1, 0, 0, 0, 0, 4, 16},   {0, -1, 0, 2, 1, -1, 1, 0, 0, 0, 0, 0, 4, 16},
    {-1, 0, 2, 0, -1, -1, 0, -1, 0, 0, 0, 0, 4, 16}, {0, -1, 0, 2, -1, -1, -1, 0, 0, 0, 0, 0, 4, 16},
    {0, -1, 0, -1, 0, 3, 0, 1, 0, 0, 0, 0, 4, 16},   {-1, 0, -1, 0, 3, 0, 1, 0, 0, 0, 0, 0, 4, 16},
    {-1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 16},    {-1, 0, -1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 3, 16},
    {0, -1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 3, 16},    {0, -1, 0, -1, 0, 3, 0, 0, 0, 0, 0, 0, 3, 16},
    {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},      {-1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
    {-1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},    {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
    {0, -1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},     {0, -1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
};

namespace {

// Queued by swapFigures on the moves of a swap. It ignores the figure it is handed and clears both
// selections, since a swap selects two figures at once.
void dropSelectionCallback(VyScenesMatch3* scene, VyScenesMatch3::Figure*) {
    scene->deselect();
}

// The figure may have been freed between the queuing of this callback and its run, hence the test.
// destroyPattern looks for the pattern afresh instead of trusting the result swapFigures got
// earlier.
void destroyPatternCallback(VyScenesMatch3* scene, VyScenesMatch3::Figure* figure) {
    if (figure && !figure->free)
        scene->destroyPattern(figure);
}

void onMoveCallback(VyScenesMatch3* scene, VyScenesMatch3::Figure*) {
    scene->fireEvent("onMove", nullptr);
}

// A negative hintSpecialKind means there is no picture to show; the test also keeps the index into
// kinds valid. destroyFigure queues this on the last effect before a figure changes into its
// special kind.
void showHintSpecialCallback(VyScenesMatch3* scene, VyScenesMatch3::Figure* figure) {
    if (!figure || scene->hintSpecialKind < 0)
        return;
    figure->layers[VyScenesMatch3::EXTRA_LAYER].show(scene->kinds[std::size_t(scene->hintSpecialKind)].background, 20,
                                                     0);
}

}  // namespace

// ---- Patterns --------------------------------------------------------------------------------

int VyScenesMatch3::findPattern(Figure* figure, int column, int row, bool movingCounts) {
    // Tests the figure as if it stood at the given cell, which need not be its own: swapFigures
    // and findHint ask before anything has moved. The first matching row of the table wins, so the
    // order of the rows is their priority. Returns the row's index, or -1 for no match or no
    // figure.
    if (!figure)
        return -1;
    for (int p = 0; p < PATTERN_COUNT; p++) {
        int x = column;
        int y = row;
        bool matches = true;
        // All six steps are walked whatever the row's own count says. Padding steps of 0, 0 test
        // the previous cell again, which has already matched. The row -1,0, 2,0, 1,0 tested at
        // column 3, row 5 looks at columns 2, 4 and 5 of that row, then three more times at column
        // 5.
        for (int s = 0; s < 6 && matches; s++) {
            x += patterns[p][s * 2];
            y += patterns[p][s * 2 + 1];
            Cell* cell = cellAt(x, y);
            Figure* other = cell && cell->hasFigure ? cell->figure : nullptr;
            // The figure itself does not count as its own neighbour. Without that test, a figure
            // tried at the next cell would match against the cell it is about to leave.
            matches = other && other != figure && other->color == figure->color && (movingCounts || !other->moving);
        }
        if (matches)
            return p;
    }
    return -1;
}

// Destroys the figure and the others of its pattern. The figure itself goes first and carries the
// special value, so a special kind appears where this figure stands and not elsewhere in the
// pattern.
void VyScenesMatch3::destroyPattern(Figure* figure) {
    Cell* origin = figure ? figure->cell : nullptr;
    if (!origin)
        return;
    // Neighbours still on their way count here, unlike in a search that leaves moving figures out.
    const int p = findPattern(figure, origin->column, origin->row, true);
    if (p < 0)
        return;
    const int special = patterns[p][13];
    destroyFigure(figure, special > 0, special);
    int x = origin->column;
    int y = origin->row;
    // The row's count at index 12 bounds the walk, so padding steps are not visited. A row with a
    // count of 3 destroys three neighbours besides the figure, four in all.
    for (int s = 0; s < patterns[p][12] && s < 6; s++) {
        x += patterns[p][s * 2];
        y += patterns[p][s * 2 + 1];
        Cell* cell = cellAt(x, y);
        if (cell && cell->hasFigure && cell->figure)
            destroyFigure(cell->figure, false, 0);
    }
}

// Starts the chain of effects that ends with the figure removed or turned into a special kind. The
// destroying flag makes a second call return at once, so a figure shared by two patterns, or hit
// again by a blast, is counted once.
void VyScenesMatch3::destroyFigure(Figure* figure, bool special, int specialValue) {
    if (!figure || figure->free || figure->destroying)
        return;
    destroyedCount++;
    fireEvent("onStartDestroying", figure);
    figure->destroying = true;
    // A pattern may ask for a special kind that the board does not have for this colour. The
    // replacement is then negative and the figure is removed like an ordinary one.
    const int replacement = special ? kindWith(figure->color, specialValue) : -1;
    // Builds the tail of the chain after the given effect: either the change of kind followed by
    // growing back to full scale, or the removal. The growth is needed because an implosion has
    // come before.
    auto changeOrRemove = [&](Effect* after) {
        if (replacement >= 0) {
            after->callbacks.push_back(showHintSpecialCallback);
            after->then(new EffectChangeFigure(this, figure, replacement))
                ->then(new EffectExpand(this, figure, 1.0f, 0.05f));
        } else {
            after->then(new EffectRemoveFigure(this, figure));
        }
    };
    // A figure flagged both as bomb and as thunderbolt is treated as a bomb. One that leaves
    // nothing behind waits for a timer between imploding and being removed, so its cell stays
    // occupied until the timer has run.
    if (figure->type & BOMB) {
        Effect* bomb = addEffect(figure, new EffectBomb(this, figure, figure->cell));
        Effect* implode = bomb->then(new EffectImplode(this, figure, 0.05f));
        if (replacement >= 0)
            changeOrRemove(implode);
        else
            implode->then(new EffectTimer(this, figure))->then(new EffectRemoveFigure(this, figure));
    } else if (figure->type & THUNDERBOLT) {
        // The bolt joins the scene's own effects, not the figure's. The destroying flag is set
        // before the bolt is built, so a beam that reaches another bolt, whose beam points back
        // here, cannot start this figure a second time.
        auto* bolt = new EffectThunderbolt(this, figure, figure->cell);
        sceneEffects.append(bolt);
        changeOrRemove(bolt->then(new EffectImplode(this, figure, 0.05f)));
    } else {
        // Special figures and ordinary ones both implode, then change or go.
        changeOrRemove(addEffect(figure, new EffectImplode(this, figure, 0.05f)));
    }
}

// ---- Falling and spawning --------------------------------------------------------------------

bool VyScenesMatch3::canBeSupplied(Cell* cell) {
    // Tells whether something can still drop into the cell from straight above. The walk goes up
    // until a spawner, a wall or a figure decides; empty cells are passed over. With row 3 empty
    // and a loose figure in row 2, a cell in row 4 is supplied; if the figure in row 2 is fixed,
    // it is not.
    if (!cell)
        return false;
    if (cell->type & CELL_SPAWNER)
        return true;
    for (int row = cell->row - 1; row >= 0; row--) {
        Cell* above = cellAt(cell->column, row);
        if (above->type & CELL_SPAWNER)
            return true;
        if (above->type & CELL_WALL)
            return false;
        if (above->hasFigure && above->figure)
            return !(above->figure->type & FIXED);
    }
    return false;
}

// Moves the figure one cell at most and tells whether it did; a longer fall takes repeated calls.
// Straight down is preferred, then down and left, then down and right.
bool VyScenesMatch3::fall(Figure* figure) {
    Cell* cell = figure->cell;
    if (!falling || !cell || (figure->type & FIXED) || cell->row >= rows - 1)
        return false;
    auto open = [](Cell* target) {
        return target && !(target->type & CELL_WALL) &&
               (!target->hasFigure || !target->figure || (target->figure->type & PASSABLE));
    };
    Cell* target = cellAt(cell->column, cell->row + 1);
    float speed = movingSpeed;
    if (!open(target)) {
        target = nullptr;
        for (int side : {-1, 1}) {
            Cell* diagonal = cellAt(cell->column + side, cell->row + 1);
            // A diagonal cell that its own column can fill is left to that column, so figures
            // slide sideways just into gaps under walls, fixed figures or columns with no supply.
            if (open(diagonal) && !canBeSupplied(diagonal)) {
                target = diagonal;
                speed = movingSpeed * diagonalFactor;
                break;
            }
        }
    }
    if (!target)
        return false;
    // The cells change hands before the animation starts. The old cell is open at once for the
    // figure above, and the new one is taken, so no other figure picks it while this one is still
    // travelling.
    cell->figure = nullptr;
    cell->hasFigure = false;
    figure->cell = target;
    target->figure = figure;
    target->hasFigure = true;
    addEffect(figure, new EffectMove(this, figure, target->centreX, target->centreY, speed));
    return true;
}

void VyScenesMatch3::spawn(Cell* cell) {
    if (tutorial) {
        auto showTutorial = [this](int i) {
            if (Figure* next = tutorialFigures[i])
                applyKind(next, truncateToInt(next->kindIndex));
        };
        // At most one tutorial figure goes per spawn, by the number destroyed so far: with 4
        // destroyed the first goes and the second is shown, with 8 the second gives way to the
        // third, with 12 the third goes. Clearing the pointer is also the signal tutorialGates
        // waits for.
        if (destroyedCount >= 3 && destroyedCount <= 5 && tutorialFigures[0]) {
            freeFigure(tutorialFigures[0]);
            tutorialFigures[0] = nullptr;
            showTutorial(1);
        } else if (destroyedCount >= 7 && tutorialFigures[1]) {
            freeFigure(tutorialFigures[1]);
            tutorialFigures[1] = nullptr;
            showTutorial(2);
        } else if (destroyedCount > 11 && tutorialFigures[2]) {
            freeFigure(tutorialFigures[2]);
            tutorialFigures[2] = nullptr;
        }
    }
    // An empty bag (every drop chance 0) spawns nothing.
    if (bag.empty())
        return;
    int kind = -1;
    if (tutorial) {
        // Past the sequence, or at a position the bag does not have: a random entry.
        const int position = tutorialPosition < 9 ? TUTORIAL_SPAWNS[tutorialPosition] : -1;
        // The sequence holds positions in the bag, not kinds, so what it yields depends on how the
        // bag was filled. The sequence advances just when its entry was used.
        if (position >= 0 && position < int(bag.size())) {
            kind = bag[std::size_t(position)];
            tutorialPosition++;
        } else {
            kind = bag[std::size_t(win32::rand()) % bag.size()];
        }
    } else {
        // A kind's chance is its share of the bag's entries: with 3 entries out of 10 it comes
        // about three times in ten. Resetting the position lets a later tutorial begin its
        // sequence from the start.
        kind = bag[std::size_t(win32::rand()) % bag.size()];
        tutorialPosition = 0;
    }
    Figure* figure = newFigure(kind);
    if (!figure)
        return;
    placeOnCell(figure, cell);
    // The figure belongs to the cell already but is drawn one cell higher, so it slides in. With a
    // centre at 40 and a cell height of 80 it starts at -40. This comes after placeOnCell so that
    // its start height is the one that holds.
    figure->y = cell->centreY - cellHeight;
    addEffect(figure, new EffectMove(this, figure, cell->centreX, cell->centreY, movingSpeed));
}

// ---- Swaps -----------------------------------------------------------------------------------

void VyScenesMatch3::swapFigures(Figure* a, int column, int row) {
    // Swaps the figure with the one in the given cell, or plays the swap and its return when
    // neither figure would match. A target off the board, empty, disabled, walled or closed to
    // swaps ends the call with nothing changed, so callers may pass a neighbour without checking
    // it.
    Cell* q = cellAt(column, row);
    Cell* own = a ? a->cell : nullptr;
    if (!own || !q || !q->hasFigure || !q->figure || !q->enabled || (q->type & (CELL_WALL | CELL_NO_SWAP)))
        return;
    Figure* b = q->figure;
    if (b == a || (b->type & (FIXED | NOT_SELECTABLE)))
        return;
    Effect* moveA = addEffect(a, new EffectMove(this, a, q->centreX, q->centreY, movingSpeed));
    Effect* moveB = addEffect(b, new EffectMove(this, b, own->centreX, own->centreY, movingSpeed));
    // Each figure is tested at the other's cell while both are still registered at their old ones.
    // The cells must not be exchanged before these two tests.
    const bool bMatches = findPattern(b, own->column, own->row) >= 0;
    const bool aMatches = findPattern(a, q->column, q->row) >= 0;
    if (aMatches || bMatches) {
        // One match is enough to keep the swap. The cells are exchanged now although the figures
        // are still moving; destroyPattern later starts from figure->cell and so finds the new
        // place.
        own->figure = b;
        b->cell = own;
        q->figure = a;
        a->cell = q;
        // The selection is dropped ahead of the destruction, and onMove is queued here just for
        // swaps that last, so a swap that returns does not count as a move.
        moveA->callbacks.push_back(dropSelectionCallback);
        if (aMatches)
            moveA->callbacks.push_back(destroyPatternCallback);
        moveA->callbacks.push_back(onMoveCallback);
        if (bMatches)
            moveB->callbacks.push_back(destroyPatternCallback);
    } else {
        // The cells were not touched, so the way back needs no bookkeeping. The selection stays on
        // until the second figure is home.
        moveA->then(new EffectMove(this, a, own->centreX, own->centreY, movingSpeed));
        moveB->then(new EffectMove(this, b, q->centreX, q->centreY, movingSpeed))
            ->callbacks.push_back(dropSelectionCallback);
    }
    // Setting the second selection also stops handleDrag from starting another swap while the
    // button is still held.
    secondSelected = b;
    showSelection();
    pressed = nullptr;
    // Input is blocked for three times the distance divided by the speed, whether or not the
    // figures return: 80 units at a speed of 8 give 30 ticks.
    const float dx = q->centreX - own->centreX;
    const float dy = q->centreY - own->centreY;
    // Held within a billion ticks, so that the sum stays in range.
    inputBlockTick =
        tickCounter + truncateToInt(3.0f * std::sqrt(dx * dx + dy * dy) / movingSpeed, -1000000000, 1000000000);
}

// ---- Input -----------------------------------------------------------------------------------

void VyScenesMatch3::mapPointer(float screenX, float screenY) {
    // The board lies in scene space, which starts the view's horizontal offset left of the window.
    pointerScreenX = screenX + screenOffsetX;
    pointerScreenY = screenY;
    if (!table)
        return;
    // Turns the pointer back by the table's angle around the table's position, then moves the
    // origin from the centre to the top left corner. With an unturned, unscaled table of 600 by
    // 400 at 400, 300, a pointer at 150, 150 in scene space becomes 50, 50.
    const float dx = pointerScreenX - table->x;
    const float dy = screenY - table->y;
    const unsigned short index = sinCosIndex(-table->angle);
    const float rx = dx * cosTable[index] - dy * sinTable[index];
    const float ry = dx * sinTable[index] + dy * cosTable[index];
    pointerX = rx + table->width * table->scaleX / 2;
    pointerY = ry + table->height * table->scaleY / 2;
    // Must be compared before the last position is overwritten in the next two lines.
    pointerMoved = pointerX != lastPointerX || pointerY != lastPointerY;
    lastPointerX = pointerX;
    lastPointerY = pointerY;
}

VyScenesMatch3::Cell* VyScenesMatch3::cellUnderPointer() {
    if (!table)
        return nullptr;
    const float width = table->width * table->scaleX;
    const float height = table->height * table->scaleY;
    // Written as a negated comparison so that a size that is not a number is refused along with
    // zero and negative ones, before the division below. The far edges are excluded, which keeps
    // the column and row below their counts.
    if (!(width > 0.0f) || !(height > 0.0f) || pointerX < 0 || pointerY < 0 || pointerX >= width || pointerY >= height)
        return nullptr;
    // Scaled sizes match the space of pointerX and pointerY. On a board 600 wide with 10 columns,
    // 130 lies in column 2.
    return cellAt(truncateToInt(pointerX / (width / float(columns))), truncateToInt(pointerY / (height / float(rows))));
}

void VyScenesMatch3::handleHover() {
    Cell* cell = cellUnderPointer();
    Figure* figure = cell && cell->enabled && cell->hasFigure ? cell->figure : nullptr;
    // Staying on the same figure does nothing, so the growth is not started again on each call.
    if (hovered && figure == hovered)
        return;
    if (hovered) {
        if (!hovered->free && hovered->scaleX > 1.0f && hovered->scaleY > 1.0f)
            addEffect(hovered, new EffectExpand(this, hovered, 1.0f, -0.01f));
        hovered = nullptr;
    }
    // A figure that is busy is not taken as hovered, so a later call tries again once its effects
    // are over. This keeps the growth from competing with an implosion or another change of scale.
    if (figure && !figure->moving && !(figure->type & NOT_SELECTABLE) && figure->effects.count == 0) {
        hovered = figure;
        addEffect(figure, new EffectExpand(this, figure, 1.2f, 0.01f));
    }
}

// The tests run in a fixed order. A press outside any usable cell clears the selection, a moving
// figure is ignored and leaves the selection alone, and a fixed one clears it.
void VyScenesMatch3::handlePress() {
    Cell* cell = cellUnderPointer();
    // 1.
    if (!cell || !cell->enabled || !cell->hasFigure || !cell->figure) {
        deselect();
        return;
    }
    Figure* f = cell->figure;
    // 2.
    if (f->moving)
        return;
    if (f->type & FIXED) {
        deselect();
        return;
    }
    // 3.
    if (firstSelected && secondSelected)
        deselect();
    // Read after the pair has been dropped, so a press that follows a swap counts as a first
    // selection.
    Figure* s = firstSelected;
    // 4.
    if (s && !s->free && s != f) {
        if (f->type & NOT_SELECTABLE) {
            deselect();
            addEffect(f, new EffectShake(this, f, 2));
            return;
        }
        Cell* sc = s->cell;
        // Neighbours share a side: column 3, row 4 touches column 4, row 4 but not column 4, row
        // 5.
        const bool next = sc && ((sc->row == cell->row && std::abs(sc->column - cell->column) == 1) ||
                                 (sc->column == cell->column && std::abs(sc->row - cell->row) == 1));
        // A press on a neighbour swaps with the neighbour pressed. Measured as a drag from the
        // first press, a press from corner to corner would swap with another cell, and one just
        // across the border would be too short to swap at all.
        if (next) {
            swapFigures(s, cell->column, cell->row);
            return;
        }
        // A press farther away moves the selection there. The press point is stored because
        // handleDrag measures from it.
        deselect();
        pressed = f;
        firstSelected = f;
        pressX = pointerX;
        pressY = pointerY;
        showSelection();
        return;
    }
    // 5.
    if (s) {
        // A second press on the selected figure takes the selection back. A selected figure that
        // has been freed meanwhile ends up here too.
        deselect();
        return;
    }
    // 6.
    if (f->type & NOT_SELECTABLE) {
        addEffect(f, new EffectShake(this, f, 2));
        return;
    }
    pressed = f;
    firstSelected = f;
    secondSelected = nullptr;
    pressX = pointerX;
    pressY = pointerY;
    showSelection();
}

void VyScenesMatch3::handleDrag() {
    if (!firstSelected || secondSelected || !firstSelected->cell || !table)
        return;
    // The drag must exceed a fifth of the cell's diagonal: with scaled cells of 60 by 80 the
    // diagonal is 100, so more than 20. The longer axis gives the direction, and equal lengths
    // count as vertical. A neighbour off the board is refused in swapFigures.
    const float dx = pointerX - pressX;
    const float dy = pointerY - pressY;
    const float scaledWidth = cellWidth * table->scaleX;
    const float scaledHeight = cellHeight * table->scaleY;
    const float diagonal = std::sqrt(scaledWidth * scaledWidth + scaledHeight * scaledHeight);
    if (std::sqrt(dx * dx + dy * dy) <= 0.2f * diagonal)
        return;
    Cell* own = firstSelected->cell;
    if (std::fabs(dy) < std::fabs(dx))
        swapFigures(firstSelected, own->column + (dx < 0 ? -1 : 1), own->row);
    else
        swapFigures(firstSelected, own->column, own->row + (dy < 0 ? -1 : 1));
}

void VyScenesMatch3::handleRelease() {
    Cell* cell = cellUnderPointer();
    if (cell && cell->enabled && cell->hasFigure && cell->figure)
        fireEvent("onClick", cell->figure);
}

void VyScenesMatch3::showSelection() {
    ESceneElement* picture = selectionKind >= 0 ? kinds[std::size_t(selectionKind)].background : nullptr;
    if (Figure* first = firstSelected) {
        first->layers[BACKGROUND_LAYER].animate = true;
        first->layers[EXTRA_LAYER].show(picture, 0, 0);
        first->layers[EXTRA_LAYER].second = true;
        // drawLayer 2 marks a first selection already announced, so the second call made by
        // swapFigures does not fire the event again. deselect sets it back to 0, and a new
        // selection is announced anew.
        if (first->drawLayer != 2)
            fireEvent("onSelected", first);
        first->drawLayer = 2;
    }
    if (Figure* second = secondSelected) {
        second->layers[BACKGROUND_LAYER].animate = true;
        second->layers[EXTRA_LAYER].show(picture, 0, 0);
        second->layers[EXTRA_LAYER].second = true;
        second->drawLayer = 1;
    }
}

void VyScenesMatch3::deselect() {
    for (Figure* figure : {firstSelected, secondSelected}) {
        // A freed figure is left untouched, but its pointer is still cleared below.
        if (!figure || figure->free)
            continue;
        figure->layers[EXTRA_LAYER].visible = false;
        figure->layers[BACKGROUND_LAYER].animate = false;
        figure->layers[BACKGROUND_LAYER].frame = 0;
        figure->drawLayer = 0;
    }
    firstSelected = secondSelected = nullptr;
    pressed = nullptr;
}

// ---- Hints and the reset ---------------------------------------------------------------------

VyScenesMatch3::Figure* VyScenesMatch3::findHint() {
    if (!configured)
        return nullptr;
    // One bucket for each pattern size: index 0 holds patterns of two steps and index 4 those of
    // six. The scan tries every movable figure at its four neighbours.
    std::vector<int> buckets[5];
    bool openCell = false;
    int chosen = -1;
    for (int column = 0; column < columns && chosen < 0; column++) {
        for (int row = 0; row < rows && chosen < 0; row++) {
            Cell* cell = cellAt(column, row);
            if (!cell->hasFigure || !cell->figure) {
                if (!(cell->type & CELL_WALL))
                    openCell = true;
                continue;
            }
            Figure* figure = cell->figure;
            if (figure->type & (FIXED | NOT_SELECTABLE))
                continue;
            // The figure is lifted from its cell while its moves are tried. The break below leaves
            // just the loop over neighbours, so the cell is always restored.
            cell->hasFigure = false;
            static const int NEIGHBOURS[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
            for (const auto& offset : NEIGHBOURS) {
                Cell* neighbour = cellAt(column + offset[0], row + offset[1]);
                if (!neighbour || !neighbour->hasFigure || !neighbour->figure ||
                    (neighbour->figure->type & NOT_SELECTABLE) || (neighbour->type & (CELL_WALL | CELL_NO_SWAP)))
                    continue;
                const int p = findPattern(figure, neighbour->column, neighbour->row);
                if (p < 0)
                    continue;
                // Entries are indices into cells, row by row: column 3, row 2 on a board of 8
                // columns is 19. A figure with two good moves is entered twice and is more likely
                // to be picked.
                std::vector<int>& bucket = buckets[patterns[p][12] - 2];
                if (int(bucket.size()) < 100)
                    bucket.push_back(row * columns + column);
                if (bucket.size() > 97) {
                    chosen = patterns[p][12] - 2;
                    break;
                }
            }
            cell->hasFigure = true;
        }
    }
    if (chosen < 0) {
        // The largest pattern available is hinted first; the draw is random just within that size.
        for (int b = 4; b >= 0 && chosen < 0; b--)
            if (!buckets[b].empty())
                chosen = b;
    }
    if (chosen >= 0) {
        const std::vector<int>& bucket = buckets[chosen];
        const int index = bucket[std::size_t(win32::rand()) % bucket.size()];
        return cells[std::size_t(index)].figure;
    }
    // An empty cell that is no wall means figures may still be coming, so a lack of moves is not
    // final yet. The board is reset just when it is full.
    if (!openCell)
        resetBoard();
    return nullptr;
}

void VyScenesMatch3::resetBoard() {
    // A hint asked for from the reset's own event finds the board still without moves: the board
    // is cleared once.
    if (resettingBoard)
        return;
    // The event may start a board of its own: it waits until every figure of this one is told.
    resettingBoard = true;
    // The old value is put back at the end instead of false, because the reset may run inside
    // another walk over the board.
    const bool wasWalking = walkingBoard;
    walkingBoard = true;
    for (Cell& cell : cells) {
        Figure* figure = cell.hasFigure ? cell.figure : nullptr;
        if (!figure)
            continue;
        // Clearing the type strips such flags as fixed or bomb. The figure implodes directly
        // without destroyFigure, so a reset sets off no blasts and does not raise destroyedCount.
        figure->type = 0;
        addEffect(figure, new EffectImplode(this, figure, 0.01f))->then(new EffectRemoveFigure(this, figure));
        fireEvent("onResetFigures", nullptr);
    }
    walkingBoard = wasWalking;
    resettingBoard = false;
    applyPendingReset();
}

// ---- Tutorial --------------------------------------------------------------------------------

void VyScenesMatch3::tutorialGates() {
    // The two cells of each tutorial step, as column and row. They are the only enabled cells
    // during their step, so the player can do just the swap being taught.
    static const int STEP_CELLS[3][2][2] = {{{4, 3}, {4, 4}}, {{3, 6}, {3, 7}}, {{5, 5}, {5, 6}}};
    auto setCells = [this](int step, bool enabled) {
        for (const auto& at : STEP_CELLS[step])
            if (Cell* cell = cellAt(at[0], at[1]))
                cell->enabled = enabled;
    };
    if (tutorialStep == 0) {
        // Without a first tutorial figure there is no tutorial, and step 4 is the finished state
        // in which neither block below runs.
        if (!tutorialFigures[0]) {
            tutorialStep = 4;
            return;
        }
        for (Cell& cell : cells)
            cell.enabled = false;
        setCells(0, true);
        tutorial = true;
        tutorialStep = 1;
    }
    // spawn clears a tutorial figure's pointer when its step is over, and this closes that step's
    // pair and opens the next. After the third step every cell opens and spawning becomes random
    // again. A call passes at most one step.
    if (tutorialStep >= 1 && tutorialStep <= 3 && !tutorialFigures[tutorialStep - 1]) {
        setCells(tutorialStep - 1, false);
        if (tutorialStep < 3) {
            setCells(tutorialStep, true);
        } else {
            for (Cell& cell : cells)
                cell.enabled = true;
            tutorial = false;
        }
        tutorialStep++;
    }
}
