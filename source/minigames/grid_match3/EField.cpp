/*
 * Holds the cells of the board: each field carries at most one figure, and a field with a spawner
 * can create new ones. A figure belongs to its new field at once, while moveX and moveY hold how
 * far from there it is still drawn; stepMove shrinks that distance to zero. moveState is 0 at
 * rest, 1 in a swap, 2 when waiting for the swap partner, 3 on a move that ends at rest, 4 when
 * falling or entering, and 7 when landed. Landed fields go to the board's settledFields, and
 * finished swaps go to its resolveSwap.
 */
#include "source/minigames/grid_match3/EField.h"

#include <algorithm>
#include <cmath>

#include "compat/win32/Win32.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/script/VyScriptContext.h"
#include "source/minigames/grid_match3/EFigure.h"
#include "source/minigames/grid_match3/ETable.h"

namespace NSMatch3 {

// Refills the spawner from the cell and starts its sequence and retry count anew. Without a
// sequence the spawn list is filled with -1, which trySpawn takes as nothing to spawn.
void ESpawner::load(const EInfoCell& cell) {
    for (int i = 0; i < 4; i++)
        directions[i] = cell.directions[i];
    sequence = cell.sequence != 0;
    loop = cell.loop != 0;
    position = 0;
    retries = 0;
    for (int i = 0; i < INFO_FIGURE_COUNT; i++) {
        spawnList[i] = sequence ? cell.spawnList[i] : -1;
        chances[i].kind = i;
        // The file's raw float: one that is no finite number is no chance (an infinite one
        // would turn every chance into NaN or 0, and the spawner would never spawn again).
        chances[i].chance = std::isfinite(cell.chances[i]) ? cell.chances[i] : 0.0f;
    }
    double sum = 0.0;
    for (const CFigureChanse& entry : chances)
        sum += double(entry.chance);
    // Scales the chances to add up to 100, the range spawnRandom draws from: 1 and 3 become 25 and
    // 75. A sum of zero is left alone, as it cannot be divided by.
    if (sum * 0.01 > 0.0) {
        for (CFigureChanse& entry : chances)
            entry.chance = float(double(entry.chance) * 100.0 / sum);
    }
}

// ---- Spawning ---------------------------------------------------------------------------------

bool ESpawner::trySpawn() {
    retries = 0;
    ETable* board = field->board;
    // Spawning needs an active side, an empty field and, below it in the board's fall frame, an
    // existing field at rest.
    if (!board || !isActive(board->dropSide) || field->figure)
        return false;
    EField* below = board->frameNeighbour(field, 0, 1);
    if (!below || !below->exists || below->moveState != 0)
        return false;
    // The figure appears one cell above the field.
    const float startX = below->moveX + (field->x - below->x);
    // With this field at y = 40 and a resting one at 80 below it, the start is 40 - 80 = -40, one
    // cell back along the fall.
    const float startY = below->moveY + (field->y - below->y);
    if (sequence) {
        // Without loop, a list that has run out falls through to the random spawn.
        if (loop && position >= INFO_FIGURE_COUNT)
            position = 0;
        if (position < INFO_FIGURE_COUNT) {
            // The position moves on whatever happens next, so an entry of -1 uses up one attempt
            // and is not tried again.
            const int index = spawnList[position++];
            if (index < 0 || index >= INFO_FIGURE_COUNT || !board->spawnFigureAt(field, index))
                return false;
            return announceSpawn(startX, startY);
        }
    }
    return spawnRandom(startX, startY);
}

bool ESpawner::spawnRandom(float startX, float startY) {
    ETable* board = field->board;
    // The draw lies between 0 and 99.99 and picks the first kind whose running sum reaches it.
    // With chances 25 and 75, a draw of 24 picks kind 0 and 60 picks kind 1.
    const float draw = float(win32::rand() % 10000) * 0.01f;
    int chosen = -1;
    float sum = 0.0f;
    for (int i = 0; i < INFO_FIGURE_COUNT; i++) {
        sum += chances[i].chance;
        if (sum >= draw) {
            chosen = i;
            break;
        }
    }
    // The likeliest kind stands in when rounding leaves the running sum just under the draw; on a
    // tie the lower index wins. If no chance is positive, nothing is spawned.
    int greatest = -1;
    for (int i = 0; i < INFO_FIGURE_COUNT; i++) {
        if (chances[i].chance > 0.0f && (greatest < 0 || chances[i].chance > chances[greatest].chance))
            greatest = i;
    }
    if (greatest < 0)
        return false;
    if (chosen < 0)
        chosen = greatest;
    if (!board->spawnFigureAt(field, chosen))
        return false;
    board->idleCounter = 0;
    return announceSpawn(startX, startY);
}

// Lets the script decide about the figure just placed. A false result from the event takes the
// figure off again and the spawn fails; a finite number left in the reference goes to
// replaceSpawn; otherwise the figure enters as it is.
bool ESpawner::announceSpawn(float startX, float startY) {
    ETable* board = field->board;
    EValue reference;
    ETable::EArgument arguments[3] = {{'T', {}}, {'F', {}}, {'&', {}, &reference}};
    // The cast selects the ESceneElement base before the pointer is stored, since a base can have
    // another address than the whole object.
    arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(field->figure));
    if (!board->fireEvent(EVENT_SPAWN, arguments, 3)) {
        if (EFigure* spawned = field->takeFigure())
            board->releaseFigure(spawned);
        return false;
    }
    if (reference.type == vtNumber && std::isfinite(reference.payload.number))
        return replaceSpawn(truncateToInt(reference.payload.number, -1000000, 1000000), startX, startY);
    enter(startX, startY);
    return true;
}

// Expects the figure to be in the field already; it sets only the displacement that stepMove will
// reduce and the entering mark, which tick clears once the field is at rest.
void ESpawner::enter(float startX, float startY) {
    field->entering = true;
    field->moveX = startX;
    field->moveY = startY;
    if (field->figure)
        field->figure->tick();
}

bool ESpawner::replaceSpawn(int k, float startX, float startY) {
    ETable* board = field->board;
    // After eleven replacements in a row the figure there is kept where it was spawned: its field
    // is already moving it in (state 4), so it lands in place and is checked like any other.
    if (retries > 10) {
        retries = 0;
        return true;
    }
    // Only the 30 prototypes can be produced: a larger index keeps the figure there, as the
    // replacement cap does, and tells the script's author.
    if (k >= INFO_FIGURE_COUNT) {
        if (board->scene && board->scene->scriptContext)
            reportScriptError(board->scene->scriptContext, "e_m3_on_spawn: no figure %d to spawn", k);
        return true;
    }
    // Only a negative index can lead back here, through spawnRandom and announceSpawn, so this
    // count bounds the recursion. An index from 0 to 29 is placed without firing the event again.
    retries++;
    if (EFigure* spawned = field->takeFigure())
        board->releaseFigure(spawned);
    if (k < 0)
        return spawnRandom(startX, startY);
    if (board->frameNeighbour(field, 0, 1)) {
        field->entering = true;
        field->moveX = startX;
        field->moveY = startY;
    }
    if (board->spawnFigureAt(field, k))
        field->figure->tick();
    return true;
}

// ---- Field ------------------------------------------------------------------------------------

EField::EField(ETable* owner) : EElement(NODE_FIELD), board(owner) {
    // Gives a value from -0.05 to 0.0499.
    jitter = float(win32::rand() % 1000 - 500) * 0.0001f;
}

// The spawner is owned and deleted. The figure is only detached, so that it keeps no pointer to a
// field that is gone.
EField::~EField() {
    delete spawner;
    if (figure)
        takeFigure();
}

void EField::initFromCell(const EInfoCell& cell, ETable* owner) {
    board = owner;
    exists = (cell.flags & CELL_EXISTS) != 0;
    locked = (cell.flags & CELL_LOCKED) != 0;
    noFill = (cell.flags & CELL_NO_FILL) != 0;
    noMatch = (cell.flags & CELL_NO_MATCH) != 0;
    // The flags above are updated even for a busy field, but its figure and spawner are left as
    // they are.
    if (!exists || !isIdle())
        return;
    if (cell.figure != -1) {
        if (!figure && cell.figure >= 0 && cell.figure < INFO_FIGURE_COUNT)
            board->spawnFigureAt(this, cell.figure);
        // The handler may store a number here; a starting figure is not replaced.
        EValue reference;
        ETable::EArgument arguments[3] = {{'T', {}}, {'F', {}}, {'&', {}, &reference}};
        if (figure)
            arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(figure));
        board->fireEvent(EVENT_SPAWN, arguments, 3);
        // setFigure turns a resting field to state 4; a starting figure is already in place and
        // must not fall in or bounce.
        moveState = 0;
    }
    if (cell.hasSpawner) {
        if (!spawner)
            spawner = new ESpawner(this);
        spawner->load(cell);
    }
    red = 1.0f;
    green = 0.0f;
    blue = 0.0f;
    alpha = 1.0f;
}

// Links the figure to this field and unlinks it from its former parent, so that two nodes do not
// both tick it. A figure already here has to be removed with takeFigure first, since its own links
// are not cleared.
void EField::setFigure(EFigure* newFigure) {
    figure = newFigure;
    if (!figure)
        return;
    figure->field = this;
    figure->rowValue.setNumber(float(row));
    figure->columnValue.setNumber(float(column));
    if (figure->parentNode && figure->parentNode != this)
        figure->parentNode->nodeChildren.remove(figure);
    figure->parentNode = this;
    if (nodeChildren.indexOf(figure) < 0)
        nodeChildren.append(figure);
    // A state set beforehand is kept, which is how moveFigureFrom marks a swap before it calls
    // this.
    if (moveState == 0)
        moveState = 4;
}

// Clears the links on both sides and leaves the figure itself alive for the caller to place or
// release.
EFigure* EField::takeFigure() {
    EFigure* taken = figure;
    if (taken) {
        taken->field = nullptr;
        nodeChildren.remove(taken);
        if (taken->parentNode == this)
            taken->parentNode = nullptr;
    }
    figure = nullptr;
    moveState = 0;
    return taken;
}

// Abandons a move at once: the figure's effects are deleted without their finish, and a timer of
// -1 means that no wait is pending.
void EField::resetMove() {
    if (figure)
        figure->EElement::deleteEffects();
    moveState = 0;
    offsetX = offsetY = 0.0f;
    moveX = moveY = 0.0f;
    sleepTime.setNumber(-1.0f);
    timer = -1;
    matchList.removeAll();
}

bool EField::isFallSource() const {
    return isIdle() && figure && moveState == 0 && !locked && EFigure::allows(figure->isAllowedDrop) && timer < 0;
}

// A locked field can still match, although it cannot give up its figure to a fall; noMatch and a
// sleeping figure rule out the match only.
bool EField::isMatchCandidate() const {
    return isIdle() && figure && moveState == 0 && !noMatch && EFigure::allows(figure->isAllowedMatch) &&
           !figure->isSleeping() && timer < 0;
}

void EField::moveFigureFrom(EField* source, bool quiet) {
    if (!source || source == this || !source->figure)
        return;
    // Where the figure is drawn now, before the other figure's move changes the source.
    const float fromX = source->x + source->moveX;
    const float fromY = source->y + source->moveY;
    // Read before the nested call, which overwrites the source's speedFactor with this field's
    // own.
    const float factor = source->speedFactor;
    EFigure* moving = source->takeFigure();
    const bool wasEmpty = figure == nullptr;
    // The source is empty by now, so the nested call takes the simple path and the recursion ends
    // there. It also makes this field the source's partner, so both sides of a swap know each
    // other.
    if (!wasEmpty)
        source->moveFigureFrom(this, quiet);
    if (wasEmpty || quiet) {
        moveState = 4;
    } else {
        moveState = 1;
        source->moveState = 1;
    }
    setFigure(moving);
    partner = source;
    // A figure from a resting field at x = 100 moved to one at 140 starts with moveX = -40, so it
    // is still drawn at its old place.
    moveX = fromX - x;
    moveY = fromY - y;
    moveAngle = std::atan2(moveY, moveX);
    speedFactor = factor;
}

void EField::stepMove(float dropSpeed) {
    if (moveState == 0)
        return;
    board->idleCounter = 0;
    if (moveState == 1 || moveState == 3 || moveState == 4) {
        // The displacement shrinks by a fixed length in any direction: 40 long with a step of 4 is
        // scaled by 0.9 to 36. Once no more than a step is left it becomes exactly zero.
        const float step = speedFactor * dropSpeed;
        const float length = std::sqrt(moveX * moveX + moveY * moveY);
        if (length > step) {
            moveX *= (length - step) / length;
            moveY *= (length - step) / length;
            return;
        }
        moveX = moveY = 0.0f;
        if (moveState == 1) {
            moveState = 2;
            speedFactor = 1.0f;
        } else if (moveState == 3) {
            moveState = 0;
            partner = nullptr;
            speedFactor = 1.0f;
        } else {
            // A figure that can fall on goes to state 0, where isFallSource can accept it, and
            // keeps its speedFactor for moveFigureFrom to carry along. Above a moving field it
            // stays in state 4, and with no room below it lands.
            EField* below = board->frameNeighbour(this, 0, 1);
            if (!below)
                moveState = 7;
            else if (below->moveState != 0)
                return;  // looks again next tick
            else if (below->canReceiveFall())
                moveState = 0;  // falls on
            else
                moveState = 7;
        }
        return;
    }
    if (moveState == 2) {
        if (partner && partner->moveState == 2) {
            // Whichever field first sees both arrived resolves the swap for the pair; clearing
            // both states before the call keeps the other from doing it again. The field marked
            // swapLead is passed first.
            moveState = 0;
            partner->moveState = 0;
            EField* lead = partner->swapLead ? partner : this;
            board->resolveSwap(lead, lead == this ? partner : this);
        }
        return;
    }
    if (moveState == 7) {
        moveState = 0;
        moveX = moveY = 0.0f;
        speedFactor = 1.0f;
        // The check keeps a field from being listed twice for settling.
        if (board->settledFields.indexOf(this) < 0)
            board->settledFields.append(this);
        new EEffectBounce(this, moveAngle, win32::rand() % 5 + 1);
    }
}

void EField::tick() {
    // 1. Timer and sleep.
    timer--;
    if (sleepTime.type == vtNumber && sleepTime.payload.number > 0.0f) {
        // Falls by 0.01 a tick, so a value of 0.5 lasts about 50 ticks. The busy count is raised
        // before EElement::tick, so the flag already shows it this tick.
        sleepTime.setNumber(sleepTime.payload.number - 0.01f);
        busyCount++;
    }
    // 2. Every 2000 ticks an idle field is looked at again by the settling rules.
    if (timer % 2000 == 0 && exists && !busy && busyCount == 0) {
        // The timer runs on below zero: from -1 it reaches -2000 after 1999 ticks. A wait that
        // counts down to 0 passes the same test, so its end also sends an idle field to settling.
        moveState = 0;
        offsetX = offsetY = 0.0f;
        moveX = moveY = 0.0f;
        if (board && board->settledFields.indexOf(this) < 0)
            board->settledFields.append(this);
        sleepTime.setNumber(-1.0f);
        timer = -1;
        noDropEvents = true;
        matchList.removeAll();
    }
    // 3. Effects, the figure, busy flag.
    EElement::tick();
    // 4. Hover.
    const bool hoverable =
        exists && !busy && figure && moveState == 0 && !locked && EFigure::allows(figure->isAllowedSelect) && timer < 0;
    if (hoverable) {
        // A hover of 1 enlarges the field by 5% and moves it by 5% of its height.
        scaleX = scaleY = 1.0f + 0.05f * hover;
        offsetY = -0.05f * height * hover;
    } else {
        scaleX = scaleY = 1.0f;
    }
    // Fades the highlight unless hover is set again: after ten ticks about 35% is left.
    hover *= 0.9f;
    // 5.
    if (board)
        stepMove(board->dropSpeedValue.type == vtNumber ? board->dropSpeedValue.payload.number : 4.0f);
    // 6. Light wave: passes on to the next cells across the fall frame at 0.7 of its period.
    if (truncateToInt(lightCounter) == truncateToInt(0.7f * lightPeriod) && board) {
        // With a period of 10 the wave passes on when the counter has dropped to 7, so neighbours
        // light up about three ticks later, one step sideways and one along the fall.
        static constexpr int STEPS[2][2] = {{1, 0}, {0, 1}};
        for (const auto& step : STEPS) {
            if (EField* next = board->frameNeighbour(this, step[0], step[1])) {
                next->lightCounter = lightPeriod;
                next->lightPeriod = lightPeriod;
            }
        }
    }
    lightCounter -= 1.0f;
    // 7.
    if (moveState == 0)
        entering = false;
}

}  // namespace NSMatch3
