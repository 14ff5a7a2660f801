// The rules a grid match-three board applies to its fields: falls and slides, spawns, selection
// and swaps, the match test, settling, possible moves, hints and shuffles.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "compat/win32/Win32.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EFigure.h"
#include "source/minigames/grid_match3/ETable.h"

namespace NSMatch3 {

namespace {

// Frame offsets of the four frame directions: up, right, down, left.
constexpr int DIRECTION_STEPS[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// The longest run a line of the largest board can hold besides its own cell.
constexpr int RUN_CAPACITY = INFO_GRID_SIZE;

}  // namespace

// ---- Falls ----------------------------------------------------------------------------------------

bool ETable::fallsToBorder(const EField* field) const {
    const EField* below = frameNeighbour(field, 0, 1);
    while (below && !below->exists)
        below = frameNeighbour(below, 0, 1);
    return below == nullptr;
}

bool ETable::canBeReached(EField* field) {
    if (!field || !field->exists || field->locked)
        return false;
    // Nothing moves while the question is asked: a field answered once keeps its answer.
    if (field->reachStamp == reachQuestion)
        return field->reachAnswer;
    bool reached = field->figure || field->moveState != 0 || (field->spawner && field->spawner->isActive(dropSide));
    if (!reached)
        reached = canBeReached(frameNeighbour(field, 0, -1)) || canBeReached(frameNeighbour(field, 1, -1)) ||
                  canBeReached(frameNeighbour(field, -1, -1));
    field->reachStamp = reachQuestion;
    field->reachAnswer = reached;
    return reached;
}

void ETable::fallStep() {
    if (columns <= 0 || rows <= 0)
        return;
    static constexpr int CORNER_A[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static constexpr int CORNER_B[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const int d = dropSide & 3;
    // 1. Straight falls: up every line from its lowest cell, so a whole column moves one cell.
    EField* line = fieldAt(CORNER_A[d][0] ? columns - 1 : 0, CORNER_A[d][1] ? rows - 1 : 0);
    for (; line; line = frameNeighbour(line, -1, 0)) {
        for (EField* cell = line; cell; cell = frameNeighbour(cell, 0, -1)) {
            if (!cell->canReceiveFall())
                continue;
            if (cell->spawner && cell->spawner->trySpawn())
                continue;
            EField* above = frameNeighbour(cell, 0, -1);
            if (above && above->isFallSource()) {
                cell->moveFigureFrom(above, false);
                idleCounter = 0;
            }
        }
    }
    // 2. Diagonal slides into cells no figure can reach from straight above. Answers to the reach
    // question hold until a figure moves (each slide starts a new question).
    reachQuestion++;
    line = fieldAt(CORNER_B[d][0] ? columns - 1 : 0, CORNER_B[d][1] ? rows - 1 : 0);
    for (; line; line = frameNeighbour(line, 1, 0)) {
        bool nothingFromAbove = true;
        for (EField* cell = line; cell; cell = frameNeighbour(cell, 0, 1)) {
            if (!nothingFromAbove) {
                if (!cell->exists || cell->locked)
                    nothingFromAbove = true;
                continue;
            }
            if (!cell->exists || cell->noFill)
                continue;
            if (cell->figure || !cell->isIdle()) {
                nothingFromAbove = false;
                continue;
            }
            EField* right = frameNeighbour(cell, 1, -1);
            EField* left = frameNeighbour(cell, -1, -1);
            if (right && right->isFallSource()) {
                cell->moveFigureFrom(right, false);
                idleCounter = 0;
                nothingFromAbove = false;
                reachQuestion++;
            } else if (left && left->isFallSource()) {
                cell->moveFigureFrom(left, false);
                idleCounter = 0;
                nothingFromAbove = false;
                reachQuestion++;
            } else if (canBeReached(right)) {
                nothingFromAbove = false;
            } else {
                nothingFromAbove = !canBeReached(left);
            }
        }
    }
}

// ---- Settling -------------------------------------------------------------------------------------

void ETable::processSettled() {
    for (int i = 0; i < settledFields.count();) {
        EField* field = settledFields[i];
        if (!field->isIdle()) {
            i++;
            continue;
        }
        settledFields.remove(field);
        if (!field->noDropEvents) {
            fireFigureEvent(EVENT_DROP, field->figure);
            if (fallsToBorder(field))
                fireFigureEvent(EVENT_DROP_TO_BORDER, field->figure);
        }
        field->noDropEvents = false;
        if (field->matchList.count() == 0 && findMatches(field, nullptr, false, &field->matchList)) {
            EArray<EValue*>* found = newEventArray();
            for (EField* matched : field->matchList) {
                EValue* value = newEventValue();
                value->setPointer(vtElement, static_cast<ESceneElement*>(matched->figure));
                found->append(value);
            }
            EArgument arguments[4] = {{'T', {}}, {'A', {}}, {'A', {}}, {'d', {}}};
            arguments[1].value.setPointer(vtArray, found);
            arguments[2].value.setPointer(vtArray, newEventArray());
            arguments[3].value.setNumber(0.0f);
            field->matchList.removeAll();
            fireEvent(EVENT_MATCH, arguments, 4);
        }
    }
}

// ---- Matches --------------------------------------------------------------------------------------

bool ETable::findMatches(EField* f, EField* o, bool loose, EArray<EField*>* list) {
    if (!f || !list)
        return false;
    int kind;
    if (o) {
        if (!o->isMatchCandidate())
            return false;
        kind = o->figure->figureKind;
        if (f->figure && f->figure->figureKind == kind)
            return false;
    } else {
        if (!f->figure)
            return false;
        kind = f->figure->figureKind;
    }
    if (loose ? !(f->figure && f->timer < 0) : !f->isMatchCandidate())
        return false;
    auto continues = [&](const EField* cell) {
        if (!cell || !(loose ? cell->figure != nullptr : cell->isMatchCandidate()))
            return false;
        return cell->figure->figureKind == kind;
    };
    EField* vertical[RUN_CAPACITY];
    EField* horizontal[RUN_CAPACITY];
    int verticalCount = 0, horizontalCount = 0;
    auto walk = [&](int a, int b, EField** run, int* count) {
        for (EField* cell = frameNeighbour(f, a, b); continues(cell) && *count < RUN_CAPACITY;
             cell = frameNeighbour(cell, a, b))
            run[(*count)++] = cell;
    };
    if (!o) {
        walk(0, -1, vertical, &verticalCount);
        walk(0, 1, vertical, &verticalCount);
        walk(1, 0, horizontal, &horizontalCount);
        walk(-1, 0, horizontal, &horizontalCount);
    } else {
        // The direction towards o is never walked: o's figure is the one arriving at f.
        int towards = -1;
        for (int direction = 0; direction < 4; direction++) {
            if (directionNeighbour(f, direction) == o)
                towards = direction;
        }
        if (towards < 0)
            return false;
        const int away = (towards + 2) & 3;
        walk(DIRECTION_STEPS[away][0], DIRECTION_STEPS[away][1], vertical, &verticalCount);
        if (towards == 0 || towards == 2) {
            walk(1, 0, horizontal, &horizontalCount);
            walk(-1, 0, horizontal, &horizontalCount);
        } else {
            walk(0, 1, horizontal, &horizontalCount);
            walk(0, -1, horizontal, &horizontalCount);
        }
    }
    if (verticalCount < 2 && horizontalCount < 2)
        return false;
    list->append(f);
    if (verticalCount >= 2) {
        for (int i = 0; i < verticalCount; i++)
            list->append(vertical[i]);
    }
    if (horizontalCount >= 2) {
        for (int i = 0; i < horizontalCount; i++)
            list->append(horizontal[i]);
    }
    return true;
}

// ---- Selection and swaps --------------------------------------------------------------------------

bool ETable::fireFigureEvent(EBoardEvent event, EFigure* figure) {
    EArgument arguments[2] = {{'T', {}}, {'F', {}}};
    if (figure)
        arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(figure));
    return fireEvent(event, arguments, 2);
}

void ETable::dropSelection() {
    EFigure* remembered = selectedFigure;
    selectedField = nullptr;
    selectedFigure = nullptr;
    if (remembered)
        fireFigureEvent(EVENT_DISELECT, remembered);
}

int ETable::toFallFrame(int direction) const {
    switch (dropSide & 3) {
    case 0: return (direction + 2) & 3;
    case 1: return (direction + 1) & 3;
    case 3: return (direction + 3) & 3;
    default: return direction & 3;
    }
}

EField* ETable::directionNeighbour(const EField* field, int direction) const {
    const int* step = DIRECTION_STEPS[direction & 3];
    return frameNeighbour(field, step[0], step[1]);
}

void ETable::selectField(EField* field) {
    auto offer = [this](EField* offered) {
        if (offered && offered->figure && fireFigureEvent(EVENT_SELECT, offered->figure)) {
            selectedField = offered;
            selectedFigure = offered->figure;
        } else {
            selectedField = nullptr;
            selectedFigure = nullptr;
        }
    };
    if (!selectedField) {
        offer(field);
        return;
    }
    if (!field || field == selectedField || !field->figure) {
        dropSelection();
        return;
    }
    const int distance = std::abs(field->column - selectedField->column) + std::abs(field->row - selectedField->row);
    if (distance != 1) {
        dropSelection();
        offer(field);
        return;
    }
    int direction;
    if (field->row < selectedField->row)
        direction = 0;
    else if (field->column > selectedField->column)
        direction = 1;
    else if (field->column == selectedField->column)
        direction = 2;
    else
        direction = 3;
    requestSwap(toFallFrame(direction));
}

void ETable::requestSwap(int direction) {
    if (!selectedField || !selectedFigure || selectedField->figure != selectedFigure)
        return;
    EArgument arguments[3] = {{'T', {}}, {'F', {}}, {'d', {}}};
    arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(selectedFigure));
    arguments[2].value.setNumber(float(direction));
    if (!fireEvent(EVENT_DRAG, arguments, 3))
        return;
    // The handler may have dropped the selection or moved the figure.
    if (!selectedField)
        return;
    if (EField* neighbour = directionNeighbour(selectedField, direction))
        trySwap(selectedField, neighbour);
}

void ETable::trySwap(EField* a, EField* b) {
    if (!canSwap(a) || !canSwap(b) || a->matchList.count() != 0 || b->matchList.count() != 0)
        return;
    a->timer = -1;
    b->timer = -1;
    const bool predicted = findMatches(b, a, false, &b->matchList) || findMatches(a, b, false, &a->matchList);
    if (predicted) {
        for (EArray<EField*>* list : {&b->matchList, &a->matchList}) {
            for (EField* field : *list) {
                field->timer = 200;
                field->marked = true;
            }
        }
        EArgument arguments[3] = {{'T', {}}, {'F', {}}, {'F', {}}};
        arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(a->figure));
        arguments[2].value.setPointer(vtElement, static_cast<ESceneElement*>(b->figure));
        if (!fireEvent(EVENT_MIX, arguments, 3)) {
            // The predicted fields stay out of play until their timers run down.
            for (EArray<EField*>* list : {&b->matchList, &a->matchList}) {
                for (EField* field : *list)
                    field->marked = false;
                list->removeAll();
            }
            return;
        }
    }
    a->marked = true;
    b->marked = true;
    a->swapLead = true;
    b->swapLead = false;
    a->moveFigureFrom(b, false);
    dropSelection();
}

void ETable::resolveSwap(EField* a, EField* b) {
    a->swapLead = false;
    b->swapLead = false;
    for (EField* owner : {a, b}) {
        for (EField* field : owner->matchList) {
            field->timer = -1;
            field->marked = false;
        }
        owner->matchList.removeAll();
    }
    const bool matchedA = findMatches(a, nullptr, false, &a->matchList);
    const bool matchedB = findMatches(b, nullptr, false, &b->matchList);
    if (matchedA || matchedB) {
        for (EField* field : {a, b}) {
            if (fallsToBorder(field))
                fireFigureEvent(EVENT_DROP_TO_BORDER, field->figure);
        }
    }
    EArgument arguments[4] = {{'T', {}}, {'A', {}}, {'A', {}}, {'d', {}}};
    for (int i = 0; i < 2; i++) {
        EArray<EValue*>* found = newEventArray();
        for (EField* matched : (i == 0 ? a : b)->matchList) {
            if (!matched->figure)
                continue;
            EValue* value = newEventValue();
            value->setPointer(vtElement, static_cast<ESceneElement*>(matched->figure));
            found->append(value);
        }
        arguments[i + 1].value.setPointer(vtArray, found);
    }
    arguments[3].value.setNumber(1.0f);
    if (!fireEvent(EVENT_MATCH, arguments, 4)) {
        a->matchList.removeAll();
        b->matchList.removeAll();
        return;
    }
    a->marked = false;
    b->marked = false;
    const bool bothEmpty = a->matchList.count() == 0 && b->matchList.count() == 0;
    for (EField* owner : {a, b}) {
        EArray<EField*>& list = owner->matchList;
        if (list.count() >= 4) {
            new EEffectMatch4(list[0], list, this);
        } else {
            for (EField* field : list) {
                if (field->figure)
                    new EEffectImplode(field, this);
            }
        }
        list.removeAll();
    }
    if (bothEmpty) {
        a->moveFigureFrom(b, false);
        a->moveState = 3;
        b->moveState = 3;
    }
}

// ---- Possible moves, hints and shuffles -----------------------------------------------------------

void ETable::findPossibleMoves() {
    possibleMoves.clear();
    EArray<EField*> first{RUN_CAPACITY * 2 + 1};
    EArray<EField*> second{RUN_CAPACITY * 2 + 1};
    for (int i = int(fields.size()) - 1; i >= 0; i--) {
        EField* field = fields[std::size_t(i)];
        if (!field->isMatchCandidate())
            continue;
        for (int direction = 0; direction < 4; direction++) {
            EField* neighbour = directionNeighbour(field, direction);
            if (!neighbour)
                continue;
            first.truncate(0);
            second.truncate(0);
            findMatches(field, neighbour, false, &first);
            findMatches(neighbour, field, false, &second);
            if (first.count() <= 2 && second.count() <= 2)
                continue;
            if (int(possibleMoves.size()) == MAX_POSSIBLE_MOVES)
                return;
            possibleMoves.push_back({field, neighbour, first.count() + second.count(), direction});
        }
    }
}

void ETable::hintStep() {
    const int n = idleCounter;
    const int period = divisorOf(hintTimeValue, 1000);
    const int duration = hintDurationValue.type == vtNumber ? truncateToInt(hintDurationValue.payload.number) : 100;
    if (n > 100) {
        findPossibleMoves();
        if (possibleMoves.empty()) {
            shuffle();
            idleCounter = 0;
            return;
        }
    }
    if (!hintFigure)
        return;
    EValue& a = hintFigure->aValue;
    const bool isNumber = a.type == vtNumber;
    if (n < period) {
        if (isNumber)
            a.setNumber(a.payload.number * 0.9f);
    } else if (n % period == 0) {
        if (!possibleMoves.empty()) {
            const EPossibleMove& move = possibleMoves[std::size_t(win32::rand()) % possibleMoves.size()];
            hintFigure->EElement::x = (move.field->x + move.neighbour->x) * 0.5f;
            hintFigure->EElement::y = (move.field->y + move.neighbour->y) * 0.5f;
            static constexpr float TURNS[4] = {std::numbers::pi_v<float> / 2.0f, 0.0f,
                                               3.0f * std::numbers::pi_v<float> / 2.0f, std::numbers::pi_v<float>};
            hintFigure->EElement::angle = TURNS[move.direction & 3];
            a.setNumber(0.1f);
            hintFigure->frameTime = 0.0f;
        }
    } else if (n % period < duration) {
        if (isNumber && a.payload.number < 1.0f)
            a.setNumber(std::min(1.0f, a.payload.number + 0.1f));
    } else if (isNumber && a.payload.number > 0.0f) {
        a.setNumber(a.payload.number * 0.9f);
    }
}

void ETable::shuffle() {
    if (columns <= 0 || rows <= 0)
        return;
    auto shuffles = [](const EField* field) {
        return field->isMatchCandidate() && !field->locked && EFigure::allows(field->figure->isAllowedSelect);
    };
    EArray<EField*> scratch{RUN_CAPACITY * 2 + 1};
    for (EField* field : fields) {
        if (!shuffles(field))
            continue;
        const int column = win32::rand() % columns;
        const int row = win32::rand() % rows;
        EField* other = fieldAt(column, row);
        if (!other || other == field || !shuffles(other))
            continue;
        field->moveFigureFrom(other, true);
        scratch.truncate(0);
        bool matched = findMatches(field, nullptr, true, &scratch);
        scratch.truncate(0);
        matched = findMatches(other, nullptr, true, &scratch) || matched;
        if (matched)
            field->moveFigureFrom(other, true);
    }
}

}  // namespace NSMatch3
