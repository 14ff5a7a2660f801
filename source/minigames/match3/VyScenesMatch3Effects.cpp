/*
 * Animates the figures and the table of a match-three board, and carries out removal, change of
 * kind, bombs and thunderbolts on the way. An effect advances in step() until it sets done;
 * finish() then runs its callbacks and hands the figure to the follow-up, so a chain such as
 * explosion, wait, removal plays in order. Effects on one figure share its position, scale and
 * flags, which is why some kinds end the others in its list. The beam figure and the current table
 * shake are shared through the scene.
 */
#include "source/minigames/match3/VyScenesMatch3Effects.h"

#include <algorithm>
#include <cmath>

#include "compat/win32/Win32.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyTextNumbers.h"

// ---- The common mechanism -------------------------------------------------------------------

VyScenesMatch3::Effect::~Effect() {
    // A started follow-up belongs to the figure's effect list, so deleting it here as well would
    // free it twice. An unstarted one takes the rest of its chain with it.
    if (followUp && !followUpStarted)
        delete followUp;
}

// Returns the new link, not this effect, so a->then(b)->then(c) hangs c on b and plays a, b, c.
// Set it before finish() starts a follow-up, because followUpStarted is never reset.
VyScenesMatch3::Effect* VyScenesMatch3::Effect::then(Effect* effect) {
    if (followUp && !followUpStarted)
        delete followUp;
    followUp = effect;
    return effect;
}

void VyScenesMatch3::Effect::finish() {
    if (!callbacks.empty()) {
        // Emptying the list before the first call keeps a callback that reaches finish() again
        // from running them twice, and one that adds a callback from disturbing this loop.
        const std::vector<Callback> running = std::move(callbacks);
        callbacks.clear();
        for (Callback callback : running)
            callback(scene, target);
    }
    // Tested after the callbacks because they may free the figure. The follow-up then stays
    // unstarted and goes with this effect's destructor.
    if (target && !target->free && followUp && !followUpStarted) {
        // The target can differ from the one the chain was built with: a thunderbolt points its
        // own at whatever stands on its cell when it ends.
        followUp->target = target;
        followUp->endOthers();
        target->effects.append(followUp);
        followUpStarted = true;
    }
}

void VyScenesMatch3::Effect::endOthers() {
    if (!target || (kind != EFFECT_MOVE && kind != EFFECT_IMPLODE && kind != EFFECT_EXPAND && kind != EFFECT_PING_PONG))
        return;
    // Effects are only marked here, not unlinked or deleted, so the list stays intact for a walk
    // in progress.
    for (Effect* effect = target->effects.first; effect && effect != target->effects.last; effect = effect->next)
        effect->done = true;
}

// ---- Move ------------------------------------------------------------------------------------

VyScenesMatch3::EffectMove::EffectMove(VyScenesMatch3* owner, Figure* figure, float x, float y, float moveSpeed)
    : Effect(owner, figure, EFFECT_MOVE), targetX(x), targetY(y), speed(moveSpeed > 0.0f ? moveSpeed : 20.0f) {
    // Set at construction, so the figure already counts as moving before the first step.
    figure->moving = true;
}

void VyScenesMatch3::EffectMove::step() {
    const float dx = targetX - target->x;
    const float dy = targetY - target->y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (firstStep) {
        firstStep = false;
        // Allows three times the steps a straight run needs, so the move ends even if something
        // else keeps shifting the figure. Distance 100 at speed 20 gives 15 steps, while the run
        // itself takes 5.
        const float limit = 3.0f * distance / speed;
        stepLimit = std::isnan(limit) ? 1000000 : truncateToInt(limit, std::numeric_limits<int>::min(), 1000000);
    }
    if (ticks < stepLimit) {
        ticks++;
        target->moving = true;
        // Snapping within one and a half steps avoids overshooting and swinging around the target.
        // At speed 20 the figure goes 100, 80, 60, 40, 20 away and then lands exactly. It also
        // keeps a zero distance out of the division below.
        if (distance < 1.5f * speed) {
            target->x = targetX;
            target->y = targetY;
            done = true;
        } else {
            target->x += dx / distance * speed;
            target->y += dy / distance * speed;
        }
        return;
    }
    // Reached when the steps run out, or at once when the distance is under a third of the speed
    // and the limit truncates to 0.
    target->x = targetX;
    target->y = targetY;
    done = true;
}

void VyScenesMatch3::EffectMove::finish() {
    // The flags change before the callbacks and the follow-up run: a landing bounce gives up as
    // soon as it sees a moving figure.
    target->moving = false;
    target->landed = true;
    Effect::finish();
}

// ---- Shake -----------------------------------------------------------------------------------

VyScenesMatch3::EffectShake::EffectShake(VyScenesMatch3* owner, Figure* figure, int amplitude)
    : Effect(owner, figure, EFFECT_SHAKE),
      swingLimit(2 * amplitude + 1),
      counter(amplitude),
      stepSize(amplitude > 0 ? 10.0f / float(amplitude) : 0.0f),
      figureX(figure->x) {
    // The step size divides by the amplitude: a shake of none is over at once.
    if (amplitude <= 0)
        done = true;
}

// Swings sideways in ever shorter runs, with one motionless tick at each turn. Amplitude 5 gives
// steps of 2 units and runs of 6, 10, 9, 8 down to 2 steps, so the offsets are 12, -8, 10, -6 and
// so on (mirrored if direction starts negative). The runs cancel out and the last ends at the
// starting x, so changing a start value or the end test would leave the figure displaced.
void VyScenesMatch3::EffectShake::step() {
    if (swingLimit > counter) {
        target->x += stepSize * float(direction);
        counter++;
        return;
    }
    counter = 0;
    direction = -direction;
    swingLimit--;
    if (swingLimit < 2)
        done = true;
}

// ---- Implode and expand ----------------------------------------------------------------------

void VyScenesMatch3::EffectImplode::step() {
    bool shrinking = false;
    for (float* scale : {&target->scaleX, &target->scaleY}) {
        // An axis at or below 0.1 counts as gone and keeps its value. From 1 at a rate of 0.25 the
        // scale takes four steps to 0, and the fifth step, finding nothing to shrink, ends the
        // effect.
        if (*scale > 0.1f) {
            *scale = std::max(0.0f, *scale - rate);
            shrinking = true;
        }
    }
    if (!shrinking)
        done = true;
}

void VyScenesMatch3::EffectExpand::step() {
    // The sign of the rate picks the direction, and the scale is held at the target so it cannot
    // overshoot. A rate of 0, or one pointing away from the target, changes nothing and ends the
    // effect at once.
    bool changed = false;
    for (float* scale : {&target->scaleX, &target->scaleY}) {
        if (rate > 0.0f && *scale < targetScale) {
            *scale = std::min(targetScale, *scale + rate);
            changed = true;
        } else if (rate < 0.0f && *scale > targetScale) {
            *scale = std::max(targetScale, *scale + rate);
            changed = true;
        }
    }
    if (!changed)
        done = true;
}

// ---- Removal ---------------------------------------------------------------------------------

void VyScenesMatch3::EffectRemoveFigure::finish() {
    Figure* figure = target;
    // Read first, because the event's script and the callbacks run before the cell is needed.
    Cell* cell = figure->cell;
    // Fired while the figure still stands on its cell, so the script is told of it before the
    // record is freed.
    scene->fireEvent("onDestroyed", figure, true);
    Effect::finish();
    // The record is freed after the walk of its effect list (this effect is still in it).
    if (cell && cell->hasFigure && cell->figure)
        scene->freeFigure(cell->figure);
    if (cell) {
        cell->figure = nullptr;
        cell->hasFigure = false;
    }
}

// ---- Landing bounce --------------------------------------------------------------------------

void VyScenesMatch3::EffectPingPong::step() {
    // A new move takes over the position, so the bounce stops without putting y back.
    if (target->moving) {
        done = true;
        return;
    }
    if (!started) {
        started = true;
        // The height and speed are the script's: a bounce without a speed above 0, or of no real
        // size, has nowhere to go and would never reach its end.
        if (!(speed > 0.0f) || !std::isfinite(speed) || !std::isfinite(height)) {
            done = true;
            return;
        }
        // Measured on the first step, when the figure rests where it landed. Smaller y is higher.
        // With base 100, height 10 and speed 4, top is 90: y climbs 96, 93, 91, 90, top becomes
        // 95, and y falls back to 100. The next climb passes 95, top reaches 100 and the bounce is
        // over.
        top = target->y - height;
        base = target->y;
        currentSpeed = speed;
    }
    if (currentSpeed > 0.0f) {
        if (target->y > top) {
            target->y -= currentSpeed;
            currentSpeed -= 1.0f;
            // A climb too slow to reach its top turns at its peak, which counts as the top: the
            // bounces still shrink by 5 until they are over. So does one whose speed runs out just
            // as it reaches the top (it would go down without the top moving, and bounce for ever).
            if (!(currentSpeed > 0.0f) && target->y >= top)
                top = target->y + 5.0f;
        } else {
            currentSpeed = 0.0f;
            top += 5.0f;
        }
    } else {
        if (target->y < base) {
            target->y += -currentSpeed;
            currentSpeed -= 1.0f;
        } else {
            // Back at the base: the next climb starts at full speed, and only the lowered top
            // makes it shorter.
            currentSpeed = speed;
        }
    }
    if (top >= base) {
        // A fall can run past the base and a climb can stop above it, so the figure is put back
        // exactly.
        target->y = base;
        done = true;
    }
}

// ---- Change of kind --------------------------------------------------------------------------

void VyScenesMatch3::EffectChangeFigure::step() {
    done = true;
    if (newKind < 0 || newKind >= int(scene->kinds.size()))
        return;
    // Fired before the kind is applied, so the script still sees the old figure.
    scene->fireEvent("onDestroyed", target, true);
    const float x = target->x;
    const float y = target->y;
    scene->applyKind(target, newKind);
    // Keeps the figure where it was on screen, whatever applying the kind does to its position.
    target->x = x;
    target->y = y;
    target->destroying = false;
    target->landed = false;
    if (scene->kinds[std::size_t(newKind)].type & SPECIAL) {
        // One shake at a time: a second would save the already displaced table as its rest
        // position. The running one is lengthened by 50 changes instead.
        if (scene->tableShake) {
            static_cast<EffectShakeTable*>(scene->tableShake)->counts += 50;
        } else {
            scene->tableShake = new EffectShakeTable(scene);
            scene->sceneEffects.append(scene->tableShake);
        }
    }
}

// ---- Thunderbolt -----------------------------------------------------------------------------

VyScenesMatch3::EffectThunderbolt::EffectThunderbolt(VyScenesMatch3* owner, Figure* figure, Cell* figureCell)
    : Effect(owner, figure, EFFECT_THUNDERBOLT), cell(figureCell) {
    Figure* beam = scene->thunderboltFigure;
    if (!beam || !cell) {
        done = true;
        return;
    }
    beam->layers[BACKGROUND_LAYER].visible = beam->layers[BACKGROUND_LAYER].element != nullptr;
    static const int DIRECTIONS[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int d = 0; d < 4; d++) {
        int column = cell->column + DIRECTIONS[d][0];
        int row = cell->row + DIRECTIONS[d][1];
        if (!scene->cellAt(column, row))
            continue;
        // The line is cleared here in the constructor; step() only shows the beam. An
        // indestructible figure is spared but does not stop the line, while a wall does.
        reaches[d] = true;
        int walked = 0;
        while (Cell* next = scene->cellAt(column, row)) {
            if (next->type & CELL_WALL)
                break;
            if (next->hasFigure && next->figure && !(next->figure->type & INDESTRUCTIBLE))
                scene->destroyFigure(next->figure, false, 0);
            walked++;
            column += DIRECTIONS[d][0];
            row += DIRECTIONS[d][1];
        }
        // From column 2 of 10 with cells 50 wide, the way right covers 7 cells, so reach is 350; a
        // beam 100 high gets scale 3.5.
        reach[d] = float(walked) * (d % 2 == 0 ? scene->cellHeight : scene->cellWidth);
        scale[d] = beam->height > 0.0f ? reach[d] / beam->height : 0.0f;
    }
}

void VyScenesMatch3::EffectThunderbolt::step() {
    Figure* beam = scene->thunderboltFigure;
    if (!beam) {
        done = true;
        return;
    }
    if (firstStep) {
        firstStep = false;
        // Timed by the clock, so the beam shows for about 200 ms whatever the tick rate.
        endTime = getMilliseconds() + 200;
    }
    if (getMilliseconds() >= endTime) {
        done = true;
        beam->layers[BACKGROUND_LAYER].visible = false;
        // The figure on the cell may have changed meanwhile. With an empty cell the target is null
        // and no follow-up starts.
        target = cell->hasFigure ? cell->figure : nullptr;
        return;
    }
    // The beam over each reach, half a reach away from the cell.
    static const int DIRECTIONS[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    Layer& picture = beam->layers[BACKGROUND_LAYER];
    if (!picture.element || !scene->table)
        return;
    const float savedWidth = beam->width;
    const float savedHeight = beam->height;
    for (int d = 0; d < 4; d++) {
        if (!reaches[d] || reach[d] <= 0.0f)
            continue;
        // Distance from the cell's centre to the beam's centre. A reach of 350 with cells of 50
        // gives 200, so the beam spans 25 to 375 and starts at the cell's edge.
        const float half = reach[d] / 2 + (d % 2 == 0 ? scene->cellHeight : scene->cellWidth) / 2;
        beam->x = cell->centreX + float(DIRECTIONS[d][0]) * half;
        beam->y = cell->centreY + float(DIRECTIONS[d][1]) * half;
        // Sideways the beam lies turned by 90 degrees: its length goes along x.
        beam->width = d % 2 == 0 ? savedWidth : savedHeight * scale[d];
        beam->height = d % 2 == 0 ? savedHeight * scale[d] : savedWidth;
        scene->computeScreenPlacement(beam);
        scene->drawFigureLayer(beam, &picture, 1.0f);
    }
    // The beam figure is shared by all four directions and by other thunderbolts, whose scales are
    // worked out from its own height.
    beam->width = savedWidth;
    beam->height = savedHeight;
}

// ---- Bomb and timer --------------------------------------------------------------------------

void VyScenesMatch3::EffectBomb::step() {
    if (firstStep) {
        firstStep = false;
        if (cell && cell->hasFigure && cell->figure) {
            Figure* figure = cell->figure;
            ESceneElement* explosion =
                scene->explosionKind >= 0 ? scene->kinds[std::size_t(scene->explosionKind)].background : nullptr;
            figure->layers[EXTRA_LAYER].show(explosion, 50, getMilliseconds());
            figure->drawLayer = 2;
            if (!(figure->type & INDESTRUCTIBLE) && !followUp)
                then(new EffectTimer(scene, figure))->then(new EffectRemoveFigure(scene, figure));
        }
    }
    // Neighbours are checked on each of 100 steps, so figures that drop in beside the bomb are
    // cleared too. The destroying test keeps one figure from being destroyed again on every step.
    if (ticks < 100 && cell) {
        ticks++;
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                Cell* neighbour = (dx || dy) ? scene->cellAt(cell->column + dx, cell->row + dy) : nullptr;
                if (neighbour && neighbour->hasFigure && neighbour->figure &&
                    !(neighbour->figure->type & INDESTRUCTIBLE) && !neighbour->figure->destroying)
                    scene->destroyFigure(neighbour->figure, false, 0);
            }
        }
    }
    if (ticks >= 100 || !cell)
        done = true;
}

VyScenesMatch3::EffectTimer::EffectTimer(VyScenesMatch3* owner, Figure* figure)
    : Effect(owner, figure, EFFECT_TIMER), endTick(owner->tickCounter + 100) {}

void VyScenesMatch3::EffectTimer::step() {
    // The end tick is fixed when the timer is built, not when it starts. A bomb builds its timer
    // on its first step, so the 100 ticks run alongside the bomb's own 100 steps rather than after
    // them.
    if (scene->tickCounter >= endTick)
        done = true;
}

// ---- Table shake -----------------------------------------------------------------------------

void VyScenesMatch3::EffectShakeTable::step() {
    TableInfo* table = scene->table;
    ESceneElement* element = table ? table->element : nullptr;
    if (!element) {
        done = true;
        return;
    }
    if (firstStep) {
        firstStep = false;
        savedX = element->xValue.type == vtNumber ? element->xValue.payload.number : 0.0f;
        savedY = element->yValue.type == vtNumber ? element->yValue.payload.number : 0.0f;
    }
    // At most one change per tick, even if the effect is stepped more often.
    if (lastChangeTick == scene->tickCounter)
        return;
    lastChangeTick = scene->tickCounter;
    if (counts <= 0) {
        // Only coordinates that hold a plain number are written, so any other kind of value in the
        // element is left alone.
        if (element->xValue.type == vtNumber)
            element->xValue.setNumber(savedX);
        if (element->yValue.type == vtNumber)
            element->yValue.setNumber(savedY);
        done = true;
        return;
    }
    counts--;
    // Changes alternate between a random direction and the rest position, so 50 counts make 25
    // jolts. A table 600 wide at scale 1 moves 4 units.
    if (!moved) {
        const int amplitude = truncateToInt(table->scaleX * table->width / 150.0f, -1000000, 1000000);
        const unsigned short index = sinCosIndex(float(win32::rand() % 360));
        if (element->xValue.type == vtNumber)
            element->xValue.setNumber(savedX + float(amplitude) * cosTable[index]);
        if (element->yValue.type == vtNumber)
            element->yValue.setNumber(savedY + float(amplitude) * sinTable[index]);
    } else {
        if (element->xValue.type == vtNumber)
            element->xValue.setNumber(savedX);
        if (element->yValue.type == vtNumber)
            element->yValue.setNumber(savedY);
    }
    moved = !moved;
}

void VyScenesMatch3::EffectShakeTable::finish() {
    // Cleared so that a later special figure starts a new shake instead of adding counts to one
    // that is over.
    if (scene->tableShake == this)
        scene->tableShake = nullptr;
    Effect::finish();
}
