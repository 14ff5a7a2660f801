#include "source/minigames/grid_match3/ETable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/window/KInput.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/minigames/grid_match3/EBoardNames.h"
#include "source/minigames/grid_match3/EEffect.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/script/VyScriptContext.h"

namespace NSMatch3 {

const char* const BOARD_EVENT_NAMES[EVENT_COUNT] = {
    "e_m3_on_drag_in", "e_m3_on_drag_in_figure", "e_m3_on_mouse_up",       "e_m3_on_select", "e_m3_on_diselect",
    "e_m3_on_drag",    "e_m3_on_drop",           "e_m3_on_drop_to_border", "e_m3_on_spawn",  "e_m3_on_mix",
    "e_m3_on_match",   "e_m3_on_idle_reset",     "e_m3_on_arrow_needed"};

namespace {

// The frame's step pair of a drop side: d 0 (-1, -1), d 1 (1, -1), d 2 (1, 1), d 3 (-1, 1).
void stepPair(int side, int* sx, int* sy) {
    static constexpr int PAIRS[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const int d = side & 3;
    *sx = PAIRS[d][0];
    *sy = PAIRS[d][1];
}

}  // namespace

// ---- Renderer ---------------------------------------------------------------------------------

void ETable::ERenderer::acquireTextures() {
    if (board->replacedPicture)
        board->replacedPicture->acquireTextures();
}

void ETable::ERenderer::releaseTextures() {
    if (board->replacedPicture)
        board->replacedPicture->releaseTextures();
}

void ETable::ERenderer::draw(ESceneElement* element, float drawAlpha, const float* source, const float* destination) {
    if (board->replacedPicture)
        board->replacedPicture->draw(element, drawAlpha, source, destination);
    endSpriteBatch();
    // The figures take the alpha the element is drawn with.
    board->draw(drawAlpha);
}

void ETable::ERenderer::collectTextures(EArray<const char*>* names) {
    if (board->replacedPicture)
        board->replacedPicture->collectTextures(names);
}

VyTexture* ETable::ERenderer::currentTexture() {
    return board->replacedPicture ? board->replacedPicture->currentTexture() : nullptr;
}

KGraphic* ETable::ERenderer::currentGraphic() {
    return board->replacedPicture ? board->replacedPicture->currentGraphic() : nullptr;
}

void ETable::ERenderer::frameRect(int time, float* x0, float* y0, float* x1, float* y1) {
    if (board->replacedPicture) {
        board->replacedPicture->frameRect(time, x0, y0, x1, y1);
        return;
    }
    *x0 = *y0 = *x1 = *y1 = 0.0f;
}

bool ETable::ERenderer::frameAt(int time, int* position) {
    if (board->replacedPicture)
        return board->replacedPicture->frameAt(time, position);
    if (position)
        *position = 0;
    return false;
}

// ---- Construction ------------------------------------------------------------------------------

ETable::ETable(ESceneElement* element, EMatch3* owner) : EElement(NODE_BOARD), boardElement(element), scene(owner) {
    dropSpeedValue.setNumber(4.0f);
    events.table = this;
    VyScriptContext* context = owner ? owner->scriptContext : nullptr;
    if (context) {
        for (int i = 0; i < EVENT_COUNT; i++)
            events.functions[i] = context->findOrCreateFunction(internString(BOARD_EVENT_NAMES[i]));
        if (VyScriptVariable* variable = context->findOrCreateVariable("#e_m3_return"))
            events.returnValue = variable->value;
    }
    VyScriptFunction::init(context, element ? element->name : nullptr);
    renderer = new ERenderer(this);
    if (element) {
        replacedPicture = element->picture;
        renderer->name = replacedPicture ? replacedPicture->name : nullptr;
        element->picture = renderer;
    }
    clear();
}

ETable::~ETable() {
    clear();
    if (boardElement && boardElement->picture == renderer)
        boardElement->picture = replacedPicture;
    delete renderer;
    for (EArray<EValue*>* array : m_eventArrays) {
        array->removeAll();
        delete array;
    }
    for (EValue* value : m_eventValues)
        delete value;
}

void ETable::clear() {
    selectedField = nullptr;
    selectedFigure = nullptr;
    settledFields.removeAll();
    destroyedFields.removeAll();
    input = EInput();
    for (EField* field : fields) {
        field->endEffects();
        if (EFigure* figure = field->takeFigure())
            releaseFigure(figure);
    }
    for (EField* field : fields)
        delete field;
    fields.clear();
    for (EFigure*& prototype : prototypes) {
        if (prototype)
            releaseFigure(prototype, true);
        prototype = nullptr;
    }
    if (patternFigure)
        releaseFigure(patternFigure, true);
    patternFigure = nullptr;
    for (EFigure** marker : {&selectionMarker, &hintFigure}) {
        if (*marker)
            releaseFigure(*marker, true);
        *marker = nullptr;
    }
    columns = rows = 0;
    dropSide = 2;
    // Figures still listed (detached or left over) go back to the pool as well.
    while (!activeFigures.isEmpty())
        releaseFigure(activeFigures[activeFigures.count() - 1]);
    activeFigures.removeAll();
    nodeChildren.removeAll();
    idleCounter = 0;
    detachedFigures.clear();
    possibleMoves.clear();
}

void ETable::bind() {
    VyScriptContext* context = scene ? scene->scriptContext : nullptr;
    VyScriptFunction::init(context, boardElement ? boardElement->name : nullptr);
    EElement::bind();
    red = 1.0f;
    green = blue = 0.0f;
    alpha = 1.0f;
    copyPlacement();
}

void ETable::start() {
    if (started)
        return;
    EElement::start();
    started = true;
}

void ETable::copyPlacement() {
    if (!boardElement)
        return;
    x = numberOr(boardElement->xValue, 0.0f);
    y = numberOr(boardElement->yValue, 0.0f);
    scaleX = numberOr(boardElement->sxValue, 1.0f);
    scaleY = numberOr(boardElement->syValue, 1.0f);
    angle = -numberOr(boardElement->angleValue, 0.0f) * std::numbers::pi_v<float> / 180.0f;
    width = boardElement->baseWidth;
    height = boardElement->baseHeight;
    const float pivotX = numberOr(boardElement->transform.pivotX, 0.0f);
    const float pivotY = numberOr(boardElement->transform.pivotY, 0.0f);
    offsetX = -(pivotX - 0.5f) * width;
    offsetY = -(pivotY - 0.5f) * height;
}

// ---- Figures -----------------------------------------------------------------------------------

EFigure* ETable::takeFigure() {
    if (EFigure* reused = freeFigures) {
        freeFigures = reused->nextFree;
        reused->nextFree = nullptr;
        reused->inFreeList = false;
        return reused;
    }
    return figurePool.produce();
}

EFigure* ETable::makeFigureFromElement(ESceneElement* element, bool addToActive) {
    EFigure* figure = takeFigure();
    figure->initFromElement(element, this, addToActive);
    return figure;
}

EFigure* ETable::produceFigure(int index) {
    if (index < 0 || index >= INFO_FIGURE_COUNT || !prototypes[index])
        return nullptr;
    EFigure* figure = takeFigure();
    figure->copyFrom(prototypes[index], patternFigure);
    activeFigures.append(figure);
    return figure;
}

EFigure* ETable::spawnFigureAt(EField* field, int index) {
    if (!field || field->figure)
        return nullptr;
    EFigure* figure = produceFigure(index);
    if (figure)
        field->setFigure(figure);
    return figure;
}

void ETable::releaseFigure(EFigure* figure) {
    releaseFigure(figure, false);
}

void ETable::releaseFigure(EFigure* figure, bool withTracks) {
    if (!figure || figure->inFreeList)
        return;
    if (figure->field && figure->field->figure == figure)
        figure->field->takeFigure();
    if (selectedFigure == figure)
        selectedFigure = nullptr;
    figure->release(withTracks);
    activeFigures.remove(figure);
    nodeChildren.remove(figure);
    figure->nextFree = freeFigures;
    figure->inFreeList = true;
    freeFigures = figure;
}

// ---- Building a board from a level table ------------------------------------------------------

void ETable::applyInfoTable(const EInfoTable& table) {
    clear();
    columns = int(std::min<std::uint32_t>(table.columns, INFO_GRID_SIZE));
    rows = int(std::min<std::uint32_t>(table.rows, INFO_GRID_SIZE));
    dropSide = int(table.dropSide & 3);
    // Markers: drawn figures of the board itself, without the spring.
    for (auto [marker, element] : {std::pair{&selectionMarker, scene ? scene->selectedElement : nullptr},
                                   std::pair{&hintFigure, scene ? scene->hintElement : nullptr}}) {
        EFigure* figure = makeFigureFromElement(element, true);
        figure->parentNode = this;
        figure->spring = false;
        figure->x = figure->y = 0.0f;
        *marker = figure;
    }
    const float cellWidth = columns > 0 ? width / float(columns) : 0.0f;
    const float cellHeight = rows > 0 ? height / float(rows) : 0.0f;
    if (scene && scene->patternElement) {
        patternFigure = makeFigureFromElement(scene->patternElement, true);
        patternFigure->parentNode = this;
        patternFigure->spring = false;
        patternFigure->x = patternFigure->y = 0.0f;
        patternFigure->width = cellWidth * 0.9f;
        patternFigure->height = cellHeight * 0.9f;
    }
    for (int i = 0; i < INFO_FIGURE_COUNT; i++) {
        EFigure* prototype = makeFigureFromElement(scene ? scene->prototypes[i] : nullptr, false);
        const EInfoFigure& entry = table.palette[i];
        prototype->red = entry.red();
        prototype->green = entry.green();
        prototype->blue = entry.blue();
        prototype->alpha = entry.alpha();
        prototype->figureKind = entry.kind;
        prototype->width = cellWidth * 0.9f;
        prototype->height = cellHeight * 0.9f;
        prototypes[i] = prototype;
    }
    fields.reserve(std::size_t(columns * rows));
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            auto* field = new EField(this);
            field->column = c;
            field->row = r;
            field->width = cellWidth;
            field->height = cellHeight;
            field->x = cellWidth / 2.0f - width / 2.0f + float(c) * cellWidth;
            field->y = float(r) * cellHeight + cellHeight / 2.0f - height / 2.0f;
            field->parentNode = this;
            nodeChildren.append(field);
            fields.push_back(field);
        }
    }
    // Cells after the fields exist, so that a starting figure's event sees the whole board.
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++)
            fields[std::size_t(r * columns + c)]->initFromCell(table.cell(r, c), this);
    }
}

EField* ETable::fieldAt(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return nullptr;
    return fields[std::size_t(row * columns + column)];
}

EField* ETable::frameNeighbour(const EField* field, int a, int b) const {
    if (!field)
        return nullptr;
    int sx, sy;
    stepPair(dropSide, &sx, &sy);
    if (dropSide & 1)
        std::swap(a, b);
    return fieldAt(field->column + a * sx, field->row + b * sy);
}

// ---- Values -------------------------------------------------------------------------------------

int ETable::readDropSide() const {
    if (dropSideValue.type != vtNumber)
        return 2;
    const float value = dropSideValue.payload.number;
    if (!std::isfinite(value))
        return 2;
    int side = truncateToInt(value, -1000000000, 1000000000) % 4;
    // A negative remainder names the side four further on (-1 is side 3).
    if (side < 0)
        side += 4;
    return side;
}

int ETable::divisorOf(const EValue& value, int fallback) {
    if (value.type != vtNumber || !std::isfinite(value.payload.number))
        return fallback;
    return truncateToInt(value.payload.number, 1, 1000000000);
}

bool ETable::logicDisabled() const {
    const EValue& value = scene ? scene->disableLogicValue : EValue();
    return value.type == vtNumber && value.payload.number >= 0.01f;
}

EValue* ETable::getMember(EInternedString member) {
    const EBoardNames& names = boardNames();
    if (member == names.dropSide)
        return &dropSideValue;
    if (member == names.dropSpeed)
        return &dropSpeedValue;
    if (member == names.index)
        return boardElement ? &boardElement->indexValue : nullptr;
    if (member == names.hintTime)
        return &hintTimeValue;
    if (member == names.hintDuration)
        return &hintDurationValue;
    if (member == names.hintDownArrowTime)
        return &hintDownArrowTimeValue;
    if (member == names.columnsCount) {
        columnsCountValue.setNumber(float(columns));
        return &columnsCountValue;
    }
    if (member == names.rowsCount) {
        rowsCountValue.setNumber(float(rows));
        return &rowsCountValue;
    }
    if (member == names.requiredDistance)
        return &requiredDistanceValue;
    if (member == names.disableInput)
        return &disableInputValue;
    return VyScriptFunction::getMember(member);
}

// ---- Events ---------------------------------------------------------------------------------------

EArray<EValue*>* ETable::newEventArray() {
    if (m_eventArraysUsed == int(m_eventArrays.size()))
        m_eventArrays.push_back(new EArray<EValue*>(10));
    return m_eventArrays[std::size_t(m_eventArraysUsed++)];
}

EValue* ETable::newEventValue() {
    if (m_eventValuesUsed == int(m_eventValues.size()))
        m_eventValues.push_back(new EValue);
    EValue* value = m_eventValues[std::size_t(m_eventValuesUsed++)];
    value->clear();
    return value;
}

void ETable::recycleEventArrays() {
    // The arrays stay alive (a script may keep one in a variable): they are emptied and handed
    // out again; their value records go back with them.
    for (int i = 0; i < m_eventArraysUsed; i++)
        m_eventArrays[std::size_t(i)]->removeAll();
    m_eventArraysUsed = 0;
    m_eventValuesUsed = 0;
}

bool ETable::fireEvent(EBoardEvent event, EArgument* arguments, int count) {
    if (event != EVENT_IDLE_RESET && event != EVENT_ARROW_NEEDED)
        idleCounter = 0;
    if (events.returnValue)
        events.returnValue->setNumber(1.0f);
    VyScriptFunction* function = events.functions[event];
    if (function && function->definition) {
        VyScriptCommand* definition = function->definition;
        const EValue& bodySlot = definition->parameters[SCRIPT_FUN_BODY_SLOT];
        auto* body = bodySlot.type == vtBlock ? static_cast<VyScriptBlock*>(bodySlot.payload.pointer) : nullptr;
        if (body)
            body->clearLocals();
        constexpr int FORMALS = 8;
        EValue* formals[FORMALS] = {};
        for (int i = 0; i < count && i < FORMALS && i + 1 < definition->parameterCount(); i++) {
            const EValue& slot = definition->parameters[i + 1];
            if (slot.type != vtVariable || !slot.payload.pointer)
                continue;
            formals[i] = static_cast<VyScriptVariable*>(slot.payload.pointer)->value;
            if (!formals[i])
                continue;
            EArgument& argument = arguments[i];
            if (argument.letter == 'T')
                formals[i]->setPointer(vtFunction, static_cast<VyScriptFunction*>(this));
            else if (argument.letter == '&')
                EValue::copy(formals[i], argument.reference);
            else
                EValue::copy(formals[i], &argument.value);
        }
        function->call(false, nullptr);
        for (int i = 0; i < count && i < FORMALS; i++) {
            if (formals[i] && arguments[i].letter == '&' && arguments[i].reference)
                EValue::copy(arguments[i].reference, formals[i]);
            if (formals[i])
                formals[i]->clear();
        }
    }
    const EValue* result = events.returnValue;
    return result && result->type == vtNumber && result->payload.number != 0.0f;
}

// ---- Tick -------------------------------------------------------------------------------------------

void ETable::tick() {
    // 1.
    tickCounter++;
    idleCounter++;
    if (idleCounter == 1) {
        EArgument arguments[1] = {{'T', {}}};
        fireEvent(EVENT_IDLE_RESET, arguments, 1);
    }
    // 2. Hints, or the hint figure hidden for good.
    if (!logicDisabled()) {
        hintStep();
        const int period = divisorOf(hintDownArrowTimeValue, 500);
        if (idleCounter % period == 0) {
            EArgument arguments[1] = {{'T', {}}};
            fireEvent(EVENT_ARROW_NEEDED, arguments, 1);
        }
    } else if (hintFigure) {
        hintFigure->aValue.setNumber(0.0f);
        hintFigure->visible = false;
        hintHidden = true;
    }
    // 3.
    copyPlacement();
    // 4.
    const int side = readDropSide();
    // 5.
    recycleEventArrays();
    // 6.
    dropSide = side;
    // 7. Effects, fields, busy flag.
    EElement::tick();
    // 8.
    if (!started)
        return;
    if (selectedField) {
        if (selectionMarker) {
            selectionMarker->parentNode = selectedField;
            selectionMarker->visible = true;
        }
    } else {
        if (selectedFigure) {
            EArgument arguments[2] = {{'T', {}}, {'F', {}}};
            arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(selectedFigure));
            selectedFigure = nullptr;
            fireEvent(EVENT_DISELECT, arguments, 2);
        }
        if (selectionMarker)
            selectionMarker->visible = false;
    }
    if (hintFigure)
        hintFigure->tick();
    if (selectionMarker)
        selectionMarker->tick();
    // Fields whose figure is to go.
    for (EField* field : destroyedFields) {
        field->endEffects();
        if (EFigure* figure = field->takeFigure())
            releaseFigure(figure);
    }
    destroyedFields.removeAll();
    if (!busy) {
        const EValue& disable = disableInputValue;
        if (!(disable.type == vtNumber && truncateToInt(std::round(disable.payload.number)) == 1) && scene)
            inputStep(scene->mappedPointer.x, scene->mappedPointer.y, isMouseButtonDown());
        processSettled();
        fallStep();
    }
    std::stable_sort(activeFigures.begin(), activeFigures.end(), [](const EFigure* a, const EFigure* b) {
        return numberOr(a->zValue, 0.0f) > numberOr(b->zValue, 0.0f);
    });
    // Detached figures live 1000 ticks.
    for (std::size_t i = 0; i < detachedFigures.size();) {
        EDetached& detached = detachedFigures[i];
        if (tickCounter - detached.tick >= 1000) {
            releaseFigure(detached.figure);
            detachedFigures.erase(detachedFigures.begin() + std::ptrdiff_t(i));
            continue;
        }
        detached.figure->tick();
        i++;
    }
}

bool ETable::detachFigure(EFigure* figure, float seconds) {
    if (!figure || figure->board != this)
        return false;
    // Scripts may write "column" and "row": a value off the board (or no number at all, such as
    // NaN) names no field rather than a wrapped-around one.
    auto cellOf = [](const EValue& value) {
        if (value.type != vtNumber)
            return 0;
        const float number = value.payload.number;
        return std::isfinite(number) && std::fabs(number) < 1.0e6f ? truncateToInt(number) : -1;
    };
    const int column = cellOf(figure->columnValue);
    const int row = cellOf(figure->rowValue);
    EField* field = fieldAt(column, row);
    if (!field || field->figure != figure)
        return false;
    field->resetMove();
    figure->spring = false;
    if (seconds > 0.0f)
        field->sleepTime.setNumber(seconds);
    field->takeFigure();
    figure->parentNode = nullptr;
    figure->parent = boardElement;
    detachedFigures.push_back({figure, tickCounter});
    return true;
}

// ---- Input --------------------------------------------------------------------------------------------

bool ETable::canSwap(const EField* field) const {
    return field && field->isIdle() && field->figure && field->moveState == 0 && !field->locked &&
           EFigure::allows(field->figure->isAllowedSelect) && field->timer < 0;
}

void ETable::inputStep(float px, float py, bool down) {
    if (!boardElement)
        return;
    // 1. The cell under the pointer.
    float lx = 0.0f, ly = 0.0f;
    const bool inside = boardElement->hitTestPointer(px, py, &lx, &ly);
    EField* cell = nullptr;
    if (inside && columns > 0 && rows > 0) {
        const float cellWidth = width / float(columns) * scaleX;
        const float cellHeight = height / float(rows) * scaleY;
        if (cellWidth > 0.0f && cellHeight > 0.0f && lx >= 0.0f && ly >= 0.0f)
            cell = fieldAt(truncateToInt(lx / cellWidth), truncateToInt(ly / cellHeight));
    }
    // 2.
    if (input.pressedField && !canSwap(input.pressedField)) {
        input.pressedField = nullptr;
        return;
    }
    // 3. Hover.
    if (cell && canSwap(cell)) {
        // Figures made from the prototypes belong to no scene: the board's scene's view.
        VyHitView view;
        if (down && cell->figure && cell != input.lastDragInField &&
            static_cast<ESceneElement*>(cell->figure)
                ->hitTest(px, py, nullptr, nullptr, sceneHitView(boardElement->scene, &view))) {
            input.lastDragInField = cell;
            EArgument arguments[2] = {{'T', {}}, {'F', {}}};
            arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(cell->figure));
            fireEvent(EVENT_DRAG_IN_FIGURE, arguments, 2);
        }
        input.hover *= 0.8f;
        if (cell != input.hoveredField) {
            if (down) {
                EArgument arguments[2] = {{'T', {}}, {'F', {}}};
                if (cell->figure)
                    arguments[1].value.setPointer(vtElement, static_cast<ESceneElement*>(cell->figure));
                fireEvent(EVENT_DRAG_IN, arguments, 2);
            }
            input.hover = 1.0f;
        }
        input.hoveredField = cell;
        cell->hover = 1.0f - input.hover;
    } else if (!cell) {
        input.hoveredField = nullptr;
        input.hover = 1.0f;
    }
    // 4. Release.
    if (!down) {
        if (input.pressed)
            fireEvent(EVENT_MOUSE_UP, nullptr, 0);
        input.pressed = false;
        input.pressedField = nullptr;
        return;
    }
    // 5. A press dragged far enough turns into a swap of the selected field.
    if (input.pressed) {
        if (input.pressedField) {
            const float dx = lx - input.pressX, dy = ly - input.pressY;
            const float required =
                requiredDistanceValue.type == vtNumber ? requiredDistanceValue.payload.number : 20.0f;
            if (std::sqrt(dx * dx + dy * dy) >= required) {
                int direction;
                if (std::fabs(dx) >= std::fabs(dy))
                    direction = dx < 0.0f ? 3 : 1;
                else
                    direction = dy < 0.0f ? 0 : 2;
                input.pressedField = nullptr;
                requestSwap(toFallFrame(direction));
            }
        }
        return;
    }
    // 6. A new press offers its field for selection; outside the board the selection is dropped.
    if (cell) {
        input.pressedField = cell;
        selectField(cell);
        input.pressX = lx;
        input.pressY = ly;
    } else if (!inside) {
        dropSelection();
    }
    input.pressed = true;
}

// ---- Drawing --------------------------------------------------------------------------------------

void ETable::draw(float drawAlpha) {
    for (EFigure* figure : activeFigures)
        figure->draw(drawAlpha);
}

// ---- Commands' work ---------------------------------------------------------------------------------

void ETable::setDropSideAndEmpty(int side) {
    dropSide = side;
    for (EField* field : fields) {
        field->endEffects();
        if (EFigure* figure = field->takeFigure())
            releaseFigure(figure);
        field->moveX = field->moveY = 0.0f;
        field->matchList.removeAll();
    }
    possibleMoves.clear();
    settledFields.removeAll();
}

void ETable::emitPulse(int column, int row, float strength, float radius) {
    EField* from = fieldAt(column, row);
    // A strength that is no finite number (a figure's "emit_pulse" is written by scripts) would
    // leave the pushed figures at NaN for good: it pushes nothing.
    if (!from || !std::isfinite(strength))
        return;
    const float halfDiagonal = std::sqrt(width * width + height * height) * 0.5f;
    const float reach = radius > 0.0f ? radius : halfDiagonal;
    for (EField* field : fields) {
        if (field == from || !field->figure)
            continue;
        const float dx = field->x - from->x, dy = field->y - from->y;
        const float dist = std::sqrt(dx * dx + dy * dy);
        if (!(dist < reach))
            continue;
        const float push = (1.0f - dist / reach) * strength / (dist + 1e-8f);
        field->figure->velocityX += push * dx;
        field->figure->velocityY += push * dy;
    }
}

void ETable::fireLightSurf(float period) {
    // Corner B: the first cell in the fall direction on the side where the walk across starts.
    static constexpr int CORNERS[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const int* corner = CORNERS[dropSide & 3];
    EField* field = fieldAt(corner[0] ? columns - 1 : 0, corner[1] ? rows - 1 : 0);
    if (!field)
        return;
    field->lightCounter = period;
    field->lightPeriod = period;
}

EArray<EValue*>* ETable::collectFigures(int index) {
    // The array and its records live as long as the scene's script, like any array a command
    // stores.
    VyScriptContext* context = scene ? scene->scriptContext : nullptr;
    if (!context)
        return nullptr;
    EArray<EValue*>* array = context->newArray();
    for (EField* field : fields) {
        EFigure* figure = field->figure;
        if (!figure || !field->isIdle() || figure->busy || figure->isSleeping())
            continue;
        if (figure->indexValue.type != vtNumber || truncateToInt(figure->indexValue.payload.number) != index)
            continue;
        EValue* value = scene->valuePool.produce();
        value->setPointer(vtElement, static_cast<ESceneElement*>(figure));
        array->append(value);
    }
    return array;
}

int ETable::countByKind(int kind) const {
    int count = 0;
    for (const EField* field : fields) {
        if (field->figure && field->figure->figureKind == kind)
            count++;
    }
    return count;
}

}  // namespace NSMatch3
