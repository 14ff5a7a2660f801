#include "source/minigames/grid_match3/EField.h"

#include "compat/win32/Win32.h"
#include "source/minigames/grid_match3/EFigure.h"
#include "source/minigames/grid_match3/ETable.h"

namespace NSMatch3 {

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
        chances[i].chance = cell.chances[i];
    }
    double sum = 0.0;
    for (const CFigureChanse& entry : chances)
        sum += double(entry.chance);
    if (sum * 0.01 > 0.0) {
        for (CFigureChanse& entry : chances)
            entry.chance = float(double(entry.chance) * 100.0 / sum);
    }
}

EField::EField(ETable* owner) : EElement(NODE_FIELD), board(owner) {
    jitter = float(win32::rand() % 1000 - 500) * 0.0001f;
}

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
    if (moveState == 0)
        moveState = 4;
}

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

void EField::tick() {
    // 1. Timer and sleep.
    timer--;
    if (sleepTime.type == vtNumber && sleepTime.payload.number > 0.0f) {
        sleepTime.setNumber(sleepTime.payload.number - 0.01f);
        busyCount++;
    }
    // 2. Every 2000 ticks an idle field is looked at again by the settling rules.
    if (timer % 2000 == 0 && exists && !busy && busyCount == 0) {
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
        scaleX = scaleY = 1.0f + 0.05f * hover;
        offsetY = -0.05f * height * hover;
    } else {
        scaleX = scaleY = 1.0f;
    }
    hover *= 0.9f;
    // 5. The figure's move into the field is the board rules' step; until they run, figures
    // stay where they were placed.
    // 6. Light wave: passes on to the next cells across the fall frame at 0.7 of its period.
    if (int(lightCounter) == int(0.7f * lightPeriod) && board) {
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
