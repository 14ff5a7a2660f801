/*
 * Runs a match-three board laid over a scene's table element, from script settings to drawn quads.
 * readSettings turns the script object into a fixed set of cells, figure records and kinds, and
 * tickBoard then takes the pointer, visits the cells, steps the figures' effects and starts falls,
 * matches, bounces and hints. Drawing happens separately and also advances the scene-wide effects.
 * Tick and draw both raise walkingBoard, because events fired inside them can run scripts that ask
 * for a reset, and that reset must wait until the loops have let go of the board. Cells and
 * figures point at each other by raw pointer, so the two stores keep their size from setup until
 * freeBoard.
 */
#include "source/minigames/match3/VyScenesMatch3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "compat/win32/Win32.h"
#include "platform/system/KSystem.h"
#include "platform/window/KInput.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/minigames/VyMinigameScript.h"
#include "source/minigames/match3/VyScenesMatch3Effects.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

using VyMinigameScript::elementOf;

namespace {

// A null object gives null, so readSettings can test one pointer for both a missing object and a
// missing member.
EValue* member(VyScriptObject* object, const char* key) {
    return object ? object->getMember(internString(key), false) : nullptr;
}

// The integer part of a number value, or the fallback.
int integerOr(const EValue* value, int fallback) {
    if (!isNumber(value))
        return fallback;
    const float number = value->payload.number;
    // Written as a negated range so that NaN fails it too. The bounds lie inside the range of int,
    // so the truncation cannot overflow: 3.7 passes and becomes 3, while 3.0e9 gives the fallback.
    if (!(number > -2.0e9f && number < 2.0e9f))
        return fallback;
    return truncateToInt(number);
}

// The cast gives null when the context belongs to another kind of scene, and the native functions
// below then do nothing.
VyScenesMatch3* sceneMatch3Of(VyScriptContext* context) {
    return context ? dynamic_cast<VyScenesMatch3*>(context->scene) : nullptr;
}

// Argument i of a script call of a native function (0 first), read or for writing.
EValue* argument(VyScriptContext* context, void* call, int i, bool write) {
    auto* command = static_cast<VyScriptCommand*>(call);
    // The first parameter is not an argument, so argument i sits at i + 1. With a parameterCount
    // of 3, arguments 0 and 1 exist, and asking for 2 gives null because 3 >= 3.
    if (!context || !command || i + 1 >= command->parameterCount())
        return nullptr;
    EValue* slot = &command->parameters[i + 1];
    // An empty slot counts as an argument not given, so the caller's fallback applies to it as
    // well.
    if (slot->isNone())
        return nullptr;
    return context->evaluate(slot, write);
}

// A reset from inside a tick or draw is only noted down, since freeing the board there would
// delete the figures and effects being walked. Of several requests in one walk the last one's
// settings win, and applyPendingReset carries it out.
void resetMatch3(VyScriptContext* context, void* call) {
    VyScenesMatch3* scene = sceneMatch3Of(context);
    if (!scene)
        return;
    VyScriptObject* settings = EValue::asObject(argument(context, call, 0, false));
    if (scene->walkingBoard) {
        scene->resetPending = true;
        scene->pendingSettings = settings;
        return;
    }
    // The old board goes before the settings are looked at, so unusable or absent settings leave
    // no board. tickBoard then tries the "#mg_match3Properties" variable on each tick until a
    // board can be made.
    scene->freeBoard();
    scene->setUp();
    scene->readSettings(settings);
}

// Answers through its own three arguments: a found flag of 1 or 0, then the figure's x and y. With
// no board or no figure to point at, all three are written as 0.
void hintPositionFunction(VyScriptContext* context, void* call) {
    VyScenesMatch3* scene = sceneMatch3Of(context);
    if (!scene)
        return;
    VyScenesMatch3::Figure* figure = nullptr;
    if (scene->configured) {
        if (scene->tutorial) {
            // Pairs of column and row, one for each tutorial slot. The first slot still holding a
            // figure decides: with slot 0 empty and slot 1 held, the figure at column 3, row 7 is
            // reported, or none if the board has no such cell.
            static const int TUTORIAL_CELLS[3][2] = {{4, 4}, {3, 7}, {5, 5}};
            for (int i = 0; i < 3; i++) {
                if (!scene->tutorialFigures[i])
                    continue;
                VyScenesMatch3::Cell* cell = scene->cellAt(TUTORIAL_CELLS[i][0], TUTORIAL_CELLS[i][1]);
                figure = cell && cell->hasFigure ? cell->figure : nullptr;
                break;
            }
        } else {
            figure = scene->findHint();
        }
    }
    // The position is the one stored by the last computeScreenPlacement; nothing is recomputed
    // here.
    const float values[3] = {figure ? 1.0f : 0.0f, figure ? figure->screenX : 0.0f, figure ? figure->screenY : 0.0f};
    for (int i = 0; i < 3; i++)
        if (EValue* out = argument(context, call, i, true))
            out->setNumber(values[i]);
}

// A missing column or row becomes -1, for which cellAt gives null, so the call changes nothing. A
// missing third argument reads as 0 and disables the cell.
void fieldInputEnableFunction(VyScriptContext* context, void* call) {
    VyScenesMatch3* scene = sceneMatch3Of(context);
    if (!scene)
        return;
    VyScenesMatch3::Cell* cell = scene->cellAt(integerOr(argument(context, call, 0, false), -1),
                                               integerOr(argument(context, call, 1, false), -1));
    if (cell)
        cell->enabled = numberOr(argument(context, call, 2, false), 0.0f) > 0.0f;
}

void skipTutorialFunction(VyScriptContext* context, void*) {
    VyScenesMatch3* scene = sceneMatch3Of(context);
    if (!scene)
        return;
    // The slots are cleared along with the records because newFigure may hand a freed record to
    // another figure, which an old pointer would then reach.
    for (VyScenesMatch3::Figure*& figure : scene->tutorialFigures) {
        if (figure)
            scene->freeFigure(figure);
        figure = nullptr;
    }
}

void changeFigureFunction(VyScriptContext* context, void* call) {
    VyScenesMatch3* scene = sceneMatch3Of(context);
    if (!scene)
        return;
    // The arguments are color, type, column and row in that order. The first two must name a known
    // kind and the last two a cell that holds a figure, otherwise the call is ignored.
    const int kind = scene->kindWith(integerOr(argument(context, call, 0, false), -1),
                                     integerOr(argument(context, call, 1, false), -1));
    VyScenesMatch3::Cell* cell = scene->cellAt(integerOr(argument(context, call, 2, false), -1),
                                               integerOr(argument(context, call, 3, false), -1));
    if (kind < 0 || !cell || !cell->hasFigure || !cell->figure)
        return;
    auto* change = new VyScenesMatch3::EffectChangeFigure(scene, cell->figure, kind);
    // Asked for from an event of the figure's own effects (a change fires "onDestroyed"): it waits
    // for the next walk, so that a script answering each change with another cannot hold the tick.
    change->heldForNextWalk = cell->figure->walking;
    scene->addEffect(cell->figure, change);
}

}  // namespace

// ---- Layers and effect lists ---------------------------------------------------------------

void VyScenesMatch3::Layer::show(ESceneElement* picture, int ticks, int now) {
    // A null picture hides the layer. The counters restart so that the lifetime is measured from
    // this call; a lifetime of 0 sets no limit, as drawFigures only checks one above 0.
    element = picture;
    visible = picture != nullptr;
    lifetime = ticks;
    updates = 0;
    frame = 0;
    startTime = now;
}

// The list owns what is appended, since clear deletes it. An effect carries its own links, so it
// can be in one list at a time.
void VyScenesMatch3::EffectList::append(Effect* effect) {
    effect->previous = last;
    effect->next = nullptr;
    if (last)
        last->next = effect;
    else
        first = effect;
    last = effect;
    count++;
}

// Only unlinks: the effect stays alive and the caller must delete it. Its links are nulled, so a
// loop has to read the next effect before calling this.
void VyScenesMatch3::EffectList::remove(Effect* effect) {
    if (effect->previous)
        effect->previous->next = effect->next;
    else
        first = effect->next;
    if (effect->next)
        effect->next->previous = effect->previous;
    else
        last = effect->previous;
    effect->previous = effect->next = nullptr;
    count--;
}

// Deletes the effects without calling their finish, so clearing a list does not complete what they
// were doing. Each one is unlinked before its deletion and the loop starts again from the head.
void VyScenesMatch3::EffectList::clear() {
    while (first) {
        Effect* effect = first;
        remove(effect);
        delete effect;
    }
}

// ---- The scene ---------------------------------------------------------------------------------

VyScenesMatch3::VyScenesMatch3(VySceneManager* owner) : VyScene(owner) {
    setUp();
}

VyScenesMatch3::~VyScenesMatch3() {
    freeBoard();
}

// The board goes first because its cells, kinds and layers point at the scene's elements. A
// waiting reset is dropped with it, so that settings from the old content are not applied to the
// next. setUp then restores the defaults.
void VyScenesMatch3::unloadContent() {
    freeBoard();
    resetPending = false;
    pendingSettings = nullptr;
    VyScene::unloadContent();
    setUp();
}

VyScene* makeClassicMatch3Scene(VySceneManager* owner) {
    return new VyScenesMatch3(owner);
}

// Puts back the input state, default speeds and built-in patterns and binds the script functions,
// but makes no board; that is left to readSettings. It runs from the constructor as well, hence
// the check for a script context.
void VyScenesMatch3::setUp() {
    pressEdge = releaseEdge = lastButton = pointerMoved = false;
    movingSpeed = 20.0f;
    hintTime = 200.0f;
    if (scriptContext) {
        pingPongSpeed = scriptContext->findOrCreateVariable("#e_ping_pong_speed")->value;
        pingPongOffset = scriptContext->findOrCreateVariable("#e_ping_pong_offset")->value;
        static const std::pair<const char*, VyScriptNativeCallback> FUNCTIONS[] = {
            {"match3_reset", resetMatch3},
            {"match3_hintPosition", hintPositionFunction},
            {"match3_fieldInputEnable", fieldInputEnableFunction},
            {"match3_skipTutorial", skipTutorialFunction},
            {"match3_changeFigure", changeFigureFunction},
        };
        for (const auto& [name, callback] : FUNCTIONS)
            VyMinigameScript::bindNative(scriptContext, name, callback);
    }
    std::memcpy(patterns, BUILT_IN_PATTERNS, sizeof patterns);
}

// Effects are deleted first, while the figures and cells they work on still exist. Must not run
// while the board is being walked. It can be called with no board, and it leaves hintTime,
// movingSpeed and a pending reset as they are.
void VyScenesMatch3::freeBoard() {
    sceneEffects.clear();
    tableShake = nullptr;
    for (Figure& figure : figures)
        figure.effects.clear();
    figures.clear();
    cells.clear();
    kinds.clear();
    bag.clear();
    pendingFrees.clear();
    delete table;
    table = nullptr;
    configured = false;
    // These point into the figure store just emptied and would dangle if kept.
    pressed = firstSelected = secondSelected = hovered = nullptr;
    thunderboltFigure = nullptr;
    for (Figure*& figure : tutorialFigures)
        figure = nullptr;
    tutorial = false;
    tutorialPosition = 0;
    tutorialStep = 0;
    selectionKind = explosionKind = hintSpecialKind = thunderboltKind = -1;
    idleCounter = 0;
    // The count belongs to the board: a new board's tutorial gates count from 0.
    destroyedCount = 0;
}

// Returns true only with a complete board. The checks above the first freeBoard leave a current
// board untouched, while a failure below it leaves none. Nothing is built until the settings'
// "created" is exactly 1, which lets a script fill the object over several steps.
bool VyScenesMatch3::readSettings(VyScriptObject* settings) {
    if (!settings || !isNumber(member(settings, "created")) || member(settings, "created")->payload.number != 1.0f)
        return false;
    ESceneElement* tableElement = elementOf(member(settings, "table"));
    if (!tableElement) {
        if (scriptContext)
            scriptContext->reportError("#mg_match3Properties.table je nepostojeci element");
        return false;
    }
    // A board of no cells, or of no area, has no cell size to divide by.
    const int wantedColumns = integerOr(member(settings, "cols"), 10);
    const int wantedRows = integerOr(member(settings, "rows"), 10);
    const float width = tableElement->baseWidth;
    const float height = tableElement->baseHeight;
    // Each side is limited before the two are multiplied, so the product stays within int. A 200
    // by 50 board has 10000 cells and passes; 200 by 51 is refused. The negated size tests turn
    // away NaN as well as 0.
    if (wantedColumns < 1 || wantedRows < 1 || wantedColumns > 1000 || wantedRows > 1000 ||
        wantedColumns * wantedRows > 10000 || !(width > 0.0f) || !(height > 0.0f))
        return false;

    freeBoard();
    table = new TableInfo;
    table->element = tableElement;
    table->width = width;
    table->height = height;
    table->x = numberOr(&tableElement->xValue, 0.0f);
    table->y = numberOr(&tableElement->yValue, 0.0f);
    // The element's position is its centre, so the left and top edges lie half a size away. They
    // are unscaled and unturned: computeScreenPlacement applies the table's scale and angle later.
    table->left = table->x - width / 2;
    table->top = table->y - height / 2;
    table->scaleX = numberOr(&tableElement->sxValue, 1.0f);
    table->scaleY = numberOr(&tableElement->syValue, 1.0f);
    table->angle = numberOr(&tableElement->angleValue, 0.0f);
    columns = wantedColumns;
    rows = wantedRows;
    if (isNumber(member(settings, "hintTime")))
        hintTime = member(settings, "hintTime")->payload.number;
    // Moves divide by the speed: none, or one not above 0, is the usual 20.
    movingSpeed = numberOr(member(settings, "movingSpeed"), 20.0f);
    if (!(movingSpeed > 0.0f))
        movingSpeed = 20.0f;
    // Slot i takes the key numbered i + 2, so matched[0] comes from "matched2" and matched[5] from
    // "matched7". A missing key gives 0.
    for (int i = 0; i < 6; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "matched%d", i + 2);
        matched[i] = numberOr(member(settings, key), 0.0f);
    }

    // 3. Cells and records.
    cellWidth = width / float(columns);
    cellHeight = height / float(rows);
    // For a cell 60 wide and 80 high the diagonal is 100 and the factor 100 / 80 = 1.25, the
    // diagonal's length relative to one step down.
    cellDiagonal = std::sqrt(cellWidth * cellWidth + cellHeight * cellHeight);
    diagonalFactor = cellDiagonal / cellHeight;
    // Cells are stored row by row, at row * columns + column, and cellAt and the "fields" array
    // below rely on that order.
    cells.assign(std::size_t(columns * rows), Cell{});
    for (int row = 0; row < rows; row++) {
        for (int column = 0; column < columns; column++) {
            Cell& cell = cells[std::size_t(row * columns + column)];
            cell.column = column;
            cell.row = row;
            cell.left = table->left + float(column) * cellWidth;
            cell.top = table->top + float(row) * cellHeight;
            cell.centreX = cell.left + cellWidth / 2;
            cell.centreY = cell.top + cellHeight / 2;
        }
    }
    // One record for each cell, plus four for the figures that stand on no cell: the thunderbolt
    // and up to three tutorial figures. An 8 by 8 board gets 68. The store must not grow later,
    // because cells and effects hold pointers into it.
    figures.assign(std::size_t(columns * rows + 4), Figure{});

    // 4. Kinds.
    EArray<EValue*>* kindArray = EValue::asArray(member(settings, "figures"));
    if (!kindArray || kindArray->count() == 0) {
        freeBoard();
        return false;
    }
    static const char* const KIND_KEYS[5] = {"background", "foreground", "color", "type", "drop_chance"};
    for (int i = 0; i < kindArray->count(); i++) {
        VyScriptObject* entry = EValue::asObject((*kindArray)[i]);
        if (!entry)
            continue;
        // An entry that is an object but lacks one of the keys fails the whole setup, with its
        // array position in the message. An entry that is not an object is only passed over.
        for (const char* key : KIND_KEYS) {
            if (!member(entry, key)) {
                char message[96];
                std::snprintf(message, sizeof message, "#mg_match3Properties.figures[%d] je neispravno", i);
                if (scriptContext)
                    scriptContext->reportError(message);
                freeBoard();
                return false;
            }
        }
        FigureKind kind;
        ESceneElement* background = elementOf(member(entry, "background"));
        ESceneElement* foreground = elementOf(member(entry, "foreground"));
        // An element without a picture counts as none; applyKind then gives the figure the cell's
        // size instead of the picture's.
        kind.background = background && background->picture ? background : nullptr;
        kind.foreground = foreground && foreground->picture ? foreground : nullptr;
        kind.color = integerOr(member(entry, "color"), 0);
        kind.type = integerOr(member(entry, "type"), 0);
        kind.dropChance = integerOr(member(entry, "drop_chance"), 0);
        kinds.push_back(kind);
    }
    if (kinds.empty()) {
        freeBoard();
        return false;
    }

    // 5. Fields.
    EArray<EValue*>* fieldArray = EValue::asArray(member(settings, "fields"));
    // One entry for each cell is required because k is used directly as the cell index. With 10
    // columns, entry 23 is column 3, row 2.
    if (!fieldArray || fieldArray->count() != columns * rows) {
        freeBoard();
        return false;
    }
    for (int k = 0; k < fieldArray->count(); k++) {
        VyScriptObject* entry = EValue::asObject((*fieldArray)[k]);
        // An incomplete entry leaves its cell as created, with no figure, decorations or type
        // flags set here.
        if (!entry || !member(entry, "figure") || !member(entry, "bottom") || !member(entry, "top") ||
            !member(entry, "type"))
            continue;
        Cell& cell = cells[std::size_t(k)];
        const int figureKind = integerOr(member(entry, "figure"), -1);
        if (figureKind >= 0 && figureKind < int(kinds.size())) {
            if (Figure* figure = newFigure(figureKind))
                placeOnCell(figure, &cell);
        }
        // Decorations are named by kind index too, but only the kind's background element is used.
        // An index outside the kinds leaves the decoration unset.
        const int bottom = integerOr(member(entry, "bottom"), -1);
        const int top = integerOr(member(entry, "top"), -1);
        if (bottom >= 0 && bottom < int(kinds.size()))
            cell.bottomDecoration = kinds[std::size_t(bottom)].background;
        if (top >= 0 && top < int(kinds.size()))
            cell.topDecoration = kinds[std::size_t(top)].background;
        cell.type = integerOr(member(entry, "type"), 0);
    }

    // 6. The special kinds; an index outside the kinds names none.
    auto kindIndex = [&](const char* key) {
        const int index = integerOr(member(settings, key), -1);
        return index >= 0 && index < int(kinds.size()) ? index : -1;
    };
    thunderboltKind = kindIndex("effectThunderbolt");
    if (thunderboltKind >= 0) {
        // Belongs to no cell, so the cell loop in tickBoard never steps it; drawFigures reaches it
        // through the figure store, on layer 3, above the tutorial figures.
        thunderboltFigure = newFigure(thunderboltKind);
        if (thunderboltFigure) {
            thunderboltFigure->drawLayer = 3;
            thunderboltFigure->layers[BACKGROUND_LAYER].visible = false;
        }
    }
    selectionKind = kindIndex("effectSelection");
    explosionKind = kindIndex("effectExplosion");
    hintSpecialKind = kindIndex("hintSpecial");
    for (int i = 0; i < 3; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "tutorial%d", i + 1);
        const int kind = kindIndex(key);
        if (kind < 0)
            continue;
        Figure* figure = newFigure(kind);
        if (!figure)
            continue;
        figure->drawLayer = 2;
        if (ESceneElement* picture = kinds[std::size_t(kind)].background) {
            const float ex = numberOr(&picture->xValue, 0.0f);
            const float ey = numberOr(&picture->yValue, 0.0f);
            figure->x = ex - (table->scaleX * (ex - table->x) - (ex - table->x));
            figure->y = ey - (table->scaleY * (ey - table->y) - (ey - table->y));
        }
        // computeScreenPlacement multiplies sizes by the table's scale. Dividing here cancels
        // that, so a tutorial picture 200 wide on a table scaled by 2 is stored as 100 and shown
        // as 200. A scale of 0 is skipped because it cannot be divided by.
        if (table->scaleX != 0.0f)
            figure->width /= table->scaleX;
        if (table->scaleY != 0.0f)
            figure->height /= table->scaleY;
        // Only the first tutorial figure starts visible; the others keep their pictures but have
        // each layer hidden.
        for (Layer& layer : figure->layers)
            layer.visible = layer.visible && i == 0;
        tutorialFigures[i] = figure;
    }

    // 7. The spawn bag. A draw takes rand() (0..RAND_MAX_VALUE) modulo the bag's size, so a bag
    // of more entries than a draw reaches would never give its last kinds: drop chances summing
    // past that are scaled down to it, each kind with a chance keeping at least one entry.
    std::int64_t chances = 0;
    std::int64_t chanced = 0;
    for (const FigureKind& kind : kinds) {
        if (kind.dropChance > 0) {
            chances += kind.dropChance;
            chanced++;
        }
    }
    const std::int64_t reach = std::int64_t(win32::RAND_MAX_VALUE) + 1;
    const bool scaled = chances > reach;
    if (scaled)
        logMessage("Match-three: drop chances summing to %lld are more than a draw reaches, scaled to %lld entries",
                   static_cast<long long>(chances), static_cast<long long>(reach));
    // One entry for each kind with a chance is set aside, because tiny shares are raised to 1
    // below and could push the total past the reach. With a reach of 1000 and chances 1500 and
    // 500, room is 998 and the kinds get 748 and 249 entries, 997 in all.
    const std::int64_t room = std::max<std::int64_t>(reach - chanced, 0);
    for (int i = 0; i < int(kinds.size()); i++) {
        const std::int64_t chance = kinds[std::size_t(i)].dropChance;
        const std::int64_t entries =
            !scaled || chance <= 0 ? chance : std::max<std::int64_t>(chance * room / chances, 1);
        for (std::int64_t n = 0; n < entries; n++)
            bag.push_back(i);
    }

    // Set last, so a failure at an earlier step leaves the scene without a board in use.
    configured = true;
    return true;
}

// ---- Records -----------------------------------------------------------------------------------

VyScenesMatch3::Cell* VyScenesMatch3::cellAt(int column, int row) {
    // Takes any numbers and gives null outside the board. The test for no cells is needed because
    // freeBoard leaves columns and rows at their old values.
    if (column < 0 || row < 0 || column >= columns || row >= rows || cells.empty())
        return nullptr;
    return &cells[std::size_t(row * columns + column)];
}

// The first match wins when two kinds share color and type, and -1 means there is none.
int VyScenesMatch3::kindWith(int color, int type) const {
    for (int i = 0; i < int(kinds.size()); i++)
        if (kinds[std::size_t(i)].color == color && kinds[std::size_t(i)].type == type)
            return i;
    return -1;
}

void VyScenesMatch3::applyKind(Figure* figure, int kind) {
    const FigureKind& k = kinds[std::size_t(kind)];
    figure->color = k.color;
    figure->type = k.type;
    figure->kindIndex = float(kind);
    figure->width = k.background ? k.background->baseWidth * numberOr(k.background->sxValue, 1.0f) : cellWidth;
    figure->height = k.background ? k.background->baseHeight * numberOr(k.background->syValue, 1.0f) : cellHeight;
    figure->scaleX = figure->scaleY = 1.0f;
    figure->layers[BACKGROUND_LAYER].element = k.background;
    figure->layers[BACKGROUND_LAYER].visible = k.background != nullptr;
    figure->layers[FOREGROUND_LAYER].element = k.foreground;
    figure->layers[FOREGROUND_LAYER].visible = k.foreground != nullptr;
}

VyScenesMatch3::Figure* VyScenesMatch3::newFigure(int kind) {
    if (kind < 0 || kind >= int(kinds.size()))
        return nullptr;
    // Takes the first free record and overwrites it whole, which is why freeFigure empties the
    // effect list before marking a record free: links lost here would leave their effects
    // undeleted. Gives null when the records are used up.
    for (Figure& figure : figures) {
        if (!figure.free || figure.freePending)
            continue;
        figure = Figure{};
        figure.free = false;
        applyKind(&figure, kind);
        return &figure;
    }
    return nullptr;
}

// Sets both directions of the link, which tickBoard compares to tell a figure's own cell from one
// it has left. An earlier figure of the cell is not released here.
void VyScenesMatch3::placeOnCell(Figure* figure, Cell* cell) {
    figure->cell = cell;
    figure->x = cell->centreX;
    figure->y = cell->centreY;
    cell->figure = figure;
    cell->hasFigure = true;
}

// Safe to repeat on a free record, where it returns at once. Selection and hover pointers are
// dropped first, since input handling would otherwise reach a record that may be reused.
void VyScenesMatch3::freeFigure(Figure* figure) {
    if (!figure || figure->free)
        return;
    if (pressed == figure)
        pressed = nullptr;
    if (firstSelected == figure)
        firstSelected = nullptr;
    if (secondSelected == figure)
        secondSelected = nullptr;
    if (hovered == figure)
        hovered = nullptr;
    // The cell is emptied only if it still names this figure, because another may have taken the
    // place since.
    if (figure->cell && figure->cell->figure == figure) {
        figure->cell->figure = nullptr;
        figure->cell->hasFigure = false;
    }
    figure->cell = nullptr;
    // The walk of its effect list still holds the running effect: the record waits.
    if (figure->walking) {
        // The cell link is already cut, so the board sees an empty cell while the record waits.
        // The flag keeps it from being listed twice, and stepFigureEffects completes the release
        // when its loop ends.
        if (!figure->freePending)
            pendingFrees.push_back(figure);
        figure->freePending = true;
        return;
    }
    figure->effects.clear();
    figure->free = true;
    figure->freePending = false;
}

// The figure's list owns the effect from here on. endOthers is called after the append, so the new
// effect is already in the list at that point.
VyScenesMatch3::Effect* VyScenesMatch3::addEffect(Figure* figure, Effect* effect) {
    figure->effects.append(effect);
    effect->endOthers();
    return effect;
}

// An effect's step or finish may free this very figure. The walking flag makes freeFigure put that
// off, so that the effect being run is not deleted under its own call.
void VyScenesMatch3::stepFigureEffects(Figure* figure) {
    figure->walking = true;
    Effect* effect = figure->effects.first;
    while (effect) {
        Effect* following = effect->next;
        // A held effect sits out exactly one walk: the mark is removed now and it steps from the
        // next walk on.
        if (effect->heldForNextWalk) {
            effect->heldForNextWalk = false;
            effect = following;
            continue;
        }
        if (!effect->done)
            effect->step();
        if (effect->done) {
            effect->finish();
            // Read again because finish may change the list. If this effect was the last, the
            // value read earlier is null and an effect appended by finish would be missed in this
            // walk.
            following = effect->next;
            if (figure->cell && figure->cell->figure == figure && !figure->freePending) {
                figure->effects.remove(effect);
                delete effect;
            }
        }
        effect = following;
    }
    figure->walking = false;
    // Carries out a release asked for during the loop. Effects left linked because the figure was
    // going away are deleted here, and only then is the record offered for reuse.
    if (figure->freePending) {
        figure->freePending = false;
        figure->effects.clear();
        figure->free = true;
        std::erase(pendingFrees, figure);
    }
}

// Unlike a figure's effects, a scene effect that becomes done in its step is finished and deleted
// on the following call. The pace is that of draws, since draw is the caller.
void VyScenesMatch3::stepSceneEffects() {
    Effect* effect = sceneEffects.first;
    while (effect) {
        Effect* following = effect->next;
        if (effect->done) {
            effect->finish();
            following = effect->next;
            sceneEffects.remove(effect);
            delete effect;
        } else {
            effect->step();
        }
        effect = following;
    }
}

void VyScenesMatch3::computeScreenPlacement(Figure* figure) {
    if (!table)
        return;
    const unsigned short index = sinCosIndex(table->angle);
    const float dx = (figure->x - table->x) * table->scaleX;
    const float dy = (figure->y - table->y) * table->scaleY;
    float x = table->x + dx * cosTable[index] - dy * sinTable[index];
    float y = table->y + dx * sinTable[index] + dy * cosTable[index];
    float zoom = 1.0f;
    if (camera && camera->zoom > 0.0f && camera->zoom != 1.0f) {
        zoom = camera->zoom;
        x = camera->centreX + (x - camera->centreX) * zoom;
        y = camera->centreY + (y - camera->centreY) * zoom;
    }
    const float halfWidth = figure->width * table->scaleX * zoom * figure->scaleX / 2;
    const float halfHeight = figure->height * table->scaleY * zoom * figure->scaleY / 2;
    figure->screenX = x;
    figure->screenY = y;
    // This rectangle is not turned by the table's angle; drawFigureLayer turns the corners when it
    // draws.
    figure->screen[0] = x - halfWidth;
    figure->screen[1] = y - halfHeight;
    figure->screen[2] = x + halfWidth;
    figure->screen[3] = y + halfHeight;
}

// Does nothing unless the script defines the function. The arguments are type, kind index, x, y,
// column and row, with 0 for the last two when the figure has no cell. Placement is recomputed
// first, as the figure may have moved since it was last placed.
void VyScenesMatch3::fireEvent(const char* name, Figure* figure, bool withViewOffset) {
    VyScriptFunction* function = VyMinigameScript::definedFunction(scriptContext, name);
    if (!function)
        return;
    if (figure) {
        computeScreenPlacement(figure);
        const float values[6] = {float(figure->type),
                                 figure->kindIndex,
                                 figure->screenX + (withViewOffset ? screenOffsetX : 0.0f),
                                 figure->screenY + (withViewOffset ? screenOffsetY : 0.0f),
                                 figure->cell ? float(figure->cell->column) : 0.0f,
                                 figure->cell ? float(figure->cell->row) : 0.0f};
        VyMinigameScript::setNumberArguments(function, values, 6);
    }
    function->call(false, nullptr);
}

// ---- Tick and drawing --------------------------------------------------------------------------

float VyScenesMatch3::bounceSetting(float value, const char* name, std::uint32_t& reported) {
    // Finite values up to BOUNCE_LIMIT come back unchanged, negative ones included. Each setting
    // passes its own reported variable, so the two are tracked apart.
    if (!std::isfinite(value) || value <= BOUNCE_LIMIT)
        return value;
    return heldSetting(value, 15.0f, 0.0f, BOUNCE_LIMIT, "match-three", name, reported);
}

void VyScenesMatch3::tick() {
    tickWithInput(float(getMouseX()), float(getMouseY()), isMouseButtonDown());
}

void VyScenesMatch3::applyPendingReset() {
    if (!resetPending || walkingBoard)
        return;
    // The request is taken out before the rebuild, so it is carried out once.
    resetPending = false;
    VyScriptObject* settings = pendingSettings;
    pendingSettings = nullptr;
    freeBoard();
    setUp();
    readSettings(settings);
}

void VyScenesMatch3::tickWithInput(float screenX, float screenY, bool buttonDown) {
    walkingBoard = true;
    tickBoard(screenX, screenY, buttonDown);
    walkingBoard = false;
    applyPendingReset();
}

void VyScenesMatch3::tickBoard(float screenX, float screenY, bool buttonDown) {
    // 1.
    VyScene::tick();
    // An edge lasts one tick. For a button read as up, down, down, up, pressEdge is set on the
    // second tick, neither on the third, and releaseEdge on the fourth.
    if (buttonDown != lastButton) {
        pressEdge = buttonDown;
        releaseEdge = !buttonDown;
    } else {
        pressEdge = releaseEdge = false;
    }
    lastButton = buttonDown;
    tickCounter++;
    // 2.
    if (!configured) {
        // Retried each tick until the script's settings give a board. The return follows even a
        // successful read, so the new board's cells are first walked on the next tick.
        VyScriptVariable* variable =
            scriptContext ? scriptContext->findVariable(internString("#mg_match3Properties")) : nullptr;
        if (variable && variable->value)
            readSettings(EValue::asObject(variable->value));
        return;
    }
    // 3.
    tutorialGates();
    // 4.
    if (tickCounter > inputBlockTick) {
        // Hover looks at the pointer mapped at the tick before, so it follows one tick late.
        handleHover();
        mapPointer(screenX, screenY);
        if (pressEdge)
            handlePress();
        if (buttonDown && pointerMoved && pressed)
            handleDrag();
        if (releaseEdge)
            handleRelease();
    }
    // 5.
    for (int column = columns - 1; column >= 0; column--) {
        // Rows count downwards, so this goes from the bottom up: a cell emptied in this walk is
        // already empty when the cell above it is visited.
        for (int row = rows - 1; row >= 0; row--) {
            Cell* cell = cellAt(column, row);
            if (!cell->hasFigure || !cell->figure) {
                // A figure that now names another cell has left, so the old pointer is dropped. A
                // spawner is filled on the same visit.
                if (cell->figure && cell->figure->cell != cell)
                    cell->figure = nullptr;
                cell->hasFigure = false;
                if (cell->type & CELL_SPAWNER)
                    spawn(cell);
                continue;
            }
            Figure* figure = cell->figure;
            computeScreenPlacement(figure);
            for (Layer& layer : figure->layers)
                if (layer.element && layer.element->particleInstance)
                    layer.element->updateParticles();
            stepFigureEffects(figure);
            // The effects just stepped may have released the figure or moved it to another cell,
            // and the rest of this pass would then act on the wrong pair.
            if (figure->free || figure->cell != cell)
                continue;
            // A figure at rest away from its cell's centre is sent there. Requiring an empty
            // effect list keeps a second move from being added while the first is running.
            if (figure->effects.count == 0 && (figure->x != cell->centreX || figure->y != cell->centreY))
                addEffect(figure, new EffectMove(this, figure, cell->centreX, cell->centreY, movingSpeed));
            bool fell = false;
            if (!figure->destroying && !figure->moving && !(figure->type & FIXED))
                fell = fall(figure);
            if (!fell && figure->landed) {
                figure->landed = false;
                // A landing is handled once. The figure selected first is left out of the match
                // test, so it is not destroyed from here while selected.
                if (!figure->destroying && figure != firstSelected && findPattern(figure, column, row) >= 0)
                    destroyPattern(figure);
                // Only a landing that started no effect, such as a destruction, gets the event and
                // the bounce. The event name is spelled as scripts must define it.
                if (figure->effects.count == 0) {
                    fireEvent("onDroped", figure);
                    const float offset =
                        bounceSetting(numberOr(pingPongOffset, 15.0f), "#e_ping_pong_offset", reportedPingPongOffset);
                    const float speed =
                        bounceSetting(numberOr(pingPongSpeed, 15.0f), "#e_ping_pong_speed", reportedPingPongSpeed);
                    addEffect(figure, new EffectPingPong(this, figure, offset, speed));
                }
                // Cleared again in case the calls above marked the figure as landed once more.
                figure->landed = false;
            }
        }
    }
    // 6.
    if (hintTime != 0.0f) {
        // The counter rises by one a tick and restarts even when no hint is found, so the search
        // is not repeated each tick. Left undisturbed with hintTime 200, a hint comes on tick 201,
        // then every 200 ticks. A hintTime of 0 turns hints off.
        if (idleCounter >= hintTime) {
            Figure* hint = findHint();
            if (hint && hint->effects.count == 0 && !(hint->type & NOT_SELECTABLE))
                addEffect(hint, new EffectShake(this, hint, 5));
            idleCounter = 0;
        }
    } else if (idleCounter > 500.0f) {
        idleCounter = 0;
    }
    idleCounter += 1.0f;
}

void VyScenesMatch3::draw(float alpha, ESceneGroup* group, bool setView) {
    VyScene::draw(alpha, group, setView);
    // Raised here too because scene effects are stepped during the draw, and a reset while they or
    // the figures are being walked would free them.
    walkingBoard = true;
    drawFigures(alpha);
    stepSceneEffects();
    // The figures' quads still in the engine's batch are drawn now, as the scene's own elements
    // are at the end of the base draw.
    endSpriteBatch();
    walkingBoard = false;
    applyPendingReset();
}

void VyScenesMatch3::drawFigures(float alpha) {
    if (configured && table) {
        const int now = getMilliseconds();
        // The bound is inclusive: drawLayers is the highest layer number drawn. Higher layers come
        // later and so cover lower ones.
        for (int layer = 0; layer <= drawLayers; layer++) {
            for (Figure& figure : figures) {
                if (figure.free || figure.drawLayer != layer)
                    continue;
                // Needed although tickBoard places figures, because it reaches only those on
                // cells; tutorial figures and the thunderbolt are placed here.
                computeScreenPlacement(&figure);
                static const int ORDER[3] = {BACKGROUND_LAYER, FOREGROUND_LAYER, EXTRA_LAYER};
                for (int which : ORDER) {
                    Layer& picture = figure.layers[which];
                    if (!picture.visible || !picture.element)
                        continue;
                    // Counts draws, not ticks. With a lifetime of 5 the layer is drawn while the
                    // count is 1 to 4 and hidden when it reaches 5.
                    picture.updates++;
                    if (picture.lifetime > 0 && picture.updates >= picture.lifetime) {
                        picture.visible = false;
                        continue;
                    }
                    if (picture.animate && picture.element->picture) {
                        // Several frames advance with the clock at the picture's rate.
                        picture.frame = float(now - picture.startTime) * 0.001f;
                    }
                    drawFigureLayer(&figure, &picture, alpha);
                }
            }
        }
    }
}

void VyScenesMatch3::drawFigureLayer(Figure* figure, Layer* layer, float alpha) {
    ESceneElement* element = layer->element;
    // Particles draw themselves, so the figure's rectangle and the table's angle are not applied
    // to them here.
    if (element->particleInstance) {
        element->drawParticles(alpha);
        return;
    }
    VyRenderable* picture = element->picture;
    if (!picture)
        return;
    float rect[4];
    // The frame value is kept in seconds and turned back into milliseconds: 1500 ms after
    // startTime it is 1.5 and 1500 is passed. A layer that is not animated passes 0.
    picture->frameRect(layer->animate ? truncateToInt(layer->frame * 1000.0f) : 0, &rect[0], &rect[1], &rect[2],
                       &rect[3]);
    // The rectangle turned about its centre by the table's angle.
    const unsigned short index = sinCosIndex(table->angle);
    const float c = cosTable[index];
    const float s = sinTable[index];
    const float halfWidth = (figure->screen[2] - figure->screen[0]) / 2;
    const float halfHeight = (figure->screen[3] - figure->screen[1]) / 2;
    const float offsets[4][2] = {
        {-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
    // The board's places are in scene space; the screen starts the view's offset into the scene
    // (a scene wider than the screen is shown from its middle).
    const float centreX = figure->screenX - screenOffsetX;
    const float centreY = figure->screenY - screenOffsetY;
    float corners[8];
    // Corners run clockwise on screen from the top left. With halves of 30 and 20 and a quarter
    // turn (c 0, s 1), the offset -30, -20 becomes 20, -30.
    for (int i = 0; i < 4; i++) {
        corners[i * 2] = centreX + offsets[i][0] * c - offsets[i][1] * s;
        corners[i * 2 + 1] = centreY + offsets[i][0] * s + offsets[i][1] * c;
    }
    element->drawQuad(picture, alpha, corners, rect);
}
