/*
 * Runs a bubble shooting game as a scene driven by ticks and by script functions bound under fixed
 * names. A tick retries set-up until the elements it needs are found, and from then on aims the
 * gun, steps the moving bubbles, checks for a loss and lastly lets the gun fire. Events call back
 * into the script, which may ask for a reset, a row, a switch or a loss while the bubble lists are
 * being walked; such requests are stored while the scene is busy, and runDeferred carries them out
 * later. initState and releaseState are a pair: the first starts a run by overwriting pointers,
 * the second frees what they owned, so a reset has to release before it initialises.
 */
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"

#include <cmath>
#include <cstdlib>

#include "compat/win32/Win32.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyInputState.h"
#include "source/core/services/VyServices.h"
#include "source/minigames/VyMinigameScript.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

using VyMinigameScript::bindNative;
using VyMinigameScript::elementOf;
using VyMinigameScript::elementsOf;

namespace {

VySceneBubbleShooter* sceneBubbleShooterOf(VyScriptContext* context) {
    // The cast gives null when the context's scene is of another type, so the bound functions do
    // nothing there.
    return context ? dynamic_cast<VySceneBubbleShooter*>(context->scene) : nullptr;
}

void resetBubbleShooter(VyScriptContext* context, void*) {
    VySceneBubbleShooter* scene = sceneBubbleShooterOf(context);
    if (!scene)
        return;
    if (scene->busy()) {
        // A reset deletes the bubbles that the running walk or event may still be using, so only
        // the wish is kept here.
        scene->resetPending = true;
        return;
    }
    scene->releaseState();
    scene->initState();
    scene->fireEvent("onReset");
    // Picks up what the "onReset" script asked for while its event was firing. A second reset is
    // carried out here; one asked for by that second event stays stored for a later call.
    scene->runDeferred();
}

// Asked for from inside an event, the loss waits until the walk that fired the event is over.
void effectResetFunction(VyScriptContext* context, void*) {
    VySceneBubbleShooter* scene = sceneBubbleShooterOf(context);
    if (!scene || scene->released)
        return;
    if (scene->busy()) {
        scene->lossAsked = true;
        return;
    }
    scene->checkLoss(true);
    scene->runDeferred();
}

// Asked for from inside an event, a switch waits until the event is over, so that a script that
// switches in "onGunChangeFigure" switches once a tick rather than inside its own event.
void switchFunction(VyScriptContext* context, void*) {
    VySceneBubbleShooter* scene = sceneBubbleShooterOf(context);
    if (!scene)
        return;
    if (scene->busy()) {
        // A count rather than a flag, because runDeferred needs to know whether it is odd or even.
        scene->switchesAsked++;
        return;
    }
    // No runDeferred follows, so whatever the script asks for in the switch event stays stored
    // until a later call of it.
    scene->switchBubbles();
}

// Asked for from inside an event, a new row waits until the walk that fired the event is over.
void newRowFunction(VyScriptContext* context, void*) {
    VySceneBubbleShooter* scene = sceneBubbleShooterOf(context);
    // Before set-up there are no fields to push a row into, so the request is dropped rather than
    // stored.
    if (!scene || !scene->started || scene->released)
        return;
    if (scene->busy()) {
        scene->newRowsAsked++;
        return;
    }
    scene->pushNewRow();
    scene->runDeferred();
}

// Where the line through (x1, y1)-(x2, y2) meets the line through (x3, y3)-(x4, y4), in slope
// form (a tiny offset keeps vertical lines finite); false when they are parallel.
bool intersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float* x, float* y) {
    const float m1 = (y2 - y1 + 0.000001f) / (x2 - x1 + 0.000001f);
    const float m2 = (y4 - y3 + 0.000001f) / (x4 - x3 + 0.000001f);
    if (m1 == m2)
        return false;
    // Both lines become y = m * x + b and are set equal. For y = x and y = 4 this gives x = (4 -
    // 0) / (1 - 0) = 4 and y = 4. The lines have no ends, so the point may lie outside the given
    // pairs and the caller has to check where it falls.
    const float b1 = y1 - m1 * x1;
    const float b2 = y3 - m2 * x3;
    *x = (b2 - b1) / (m1 - m2);
    *y = m1 * *x + b1;
    // Slopes that barely differ can push the result out of float range. The outputs are already
    // written by then, so use them only when this returns true.
    return std::isfinite(*x) && std::isfinite(*y);
}

}  // namespace

// ---- Figure and combination --------------------------------------------------------------------

VySceneBubbleShooter::Figure::Figure(VySceneBubbleShooter* owner, ESceneElement* kindElement)
    : VyFigure(owner, kindElement, nullptr), shooter(owner) {
    // The four flags are copied from the kind's properties when the bubble is made, and any value
    // but zero sets them.
    god = kindProperty(kindElement, "god") != 0.0f;
    nodrop = kindProperty(kindElement, "nodrop") != 0.0f;
    nosticky = kindProperty(kindElement, "nosticky") != 0.0f;
    square = kindProperty(kindElement, "square") != 0.0f;
}

// Cells are stored row by row: with 8 columns, row 2 column 3 is index 19. Anything outside gives
// -1, the same value as an empty cell, which lets fillFromCombination read past the last row
// without a test of its own.
int VySceneBubbleShooter::Combination::cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return -1;
    const std::size_t index = std::size_t(row) * std::size_t(columns) + std::size_t(column);
    return index < cells.size() ? cells[index] : -1;
}

// ---- The scene ---------------------------------------------------------------------------------

VySceneBubbleShooter::VySceneBubbleShooter(VySceneManager* owner) : VyScene(owner) {
    // The script context may not exist yet, in which case the settings stay null; tick calls
    // initState again once there is a context and they are still unbound.
    initState();
}

VyScene* makeBubbleShooterScene(VySceneManager* owner) {
    return new VySceneBubbleShooter(owner);
}

VySceneBubbleShooter::~VySceneBubbleShooter() {
    // Does nothing if unloadContent has already released the state, so the bubbles are not deleted
    // twice.
    releaseState();
    VyRenderImage::restore(renderElement, renderSurface, renderOwnPicture);
}

void VySceneBubbleShooter::unloadContent() {
    // The bubbles, fields and held kinds go while their elements exist, the render element gets
    // its own picture back, and then the scene's elements go as in every scene: loading the
    // scene again makes one set of them, not a second one beside the first.
    releaseState();
    VyRenderImage::restore(renderElement, renderSurface, renderOwnPicture);
    renderElement = nullptr;
    VyScene::unloadContent();
    // The settings were bound in the script context that is gone; the next tick binds them again.
    for (VyScriptVariable** setting :
         {&bulletSpeedSetting, &dropSpeedSetting, &stickyCeilingSetting, &newBubblesAfterSetting,
          &startRandomRowsSetting, &specialChanceSetting, &specialRowSetting, &specialSetting, &combinationSetting,
          &tableSetting, &destroyingSetting})
        *setting = nullptr;
}

// Resets the values of a run without freeing anything. The bullet and the combination pointers are
// simply overwritten, so releaseState must come first whenever they may own something.
void VySceneBubbleShooter::initState() {
    released = false;
    started = false;
    newRowsAsked = 0;
    lossAsked = false;
    normalKinds.clear();
    specialKinds.clear();
    bullet = nullptr;
    pending = 0;
    resetDeadline = 0;
    specialColumn = rowCounter = 0;
    gun = currentBullet = nextBullet = nullptr;
    currentKind = nextKind = 0;
    shots = 0.0f;
    cannonball = false;
    cursor = 0;
    lossIndex = 0;
    shift = true;
    columns = rows = 0;
    fieldWidth = half = rowHeight = 0.0f;
    noShootableReported = badGeometryReported = false;
    // The surface stays on the render element: it draws this scene whatever its state.
    renderElement = renderSurface ? renderElement : nullptr;

    struct Binding {
        VyScriptVariable** slot;
        const char* name;
        float fallback;
    };
    const Binding numbers[] = {
        {&bulletSpeedSetting, "#_bullet_speed", 20.0f},
        {&dropSpeedSetting, "#_drop_speed", 20.0f},
        {&stickyCeilingSetting, "#_sticky_ceiling", 0.0f},
        {&newBubblesAfterSetting, "#_new_bubbles_after", 5.0f},
        {&startRandomRowsSetting, "#e_start_with_random_rows", 3.0f},
        {&specialChanceSetting, "#e_special_chance", 2.0f},
        {&specialRowSetting, "#e_special_row", 1.0f},
        {&specialSetting, "#e_special", 0.0f},
    };
    for (const Binding& binding : numbers) {
        *binding.slot = scriptContext ? scriptContext->findOrCreateVariable(binding.name) : nullptr;
        EValue* value = *binding.slot ? (*binding.slot)->value : nullptr;
        // A setting that reads as zero takes its fallback, whether the script left it alone or
        // wrote 0: "#_new_bubbles_after" at 0 becomes 5. Settings whose fallback is 0 are left as
        // they are.
        if (value && numberOf(*value) == 0.0f && binding.fallback != 0.0f)
            value->setNumber(binding.fallback);
    }
    combinationSetting = scriptContext ? scriptContext->findOrCreateVariable("#_combination") : nullptr;
    tableSetting = scriptContext ? scriptContext->findOrCreateVariable("#_table") : nullptr;
    destroyingSetting = scriptContext ? scriptContext->findOrCreateVariable("#_destroying_element") : nullptr;

    bindNative(scriptContext, "bubbleshooter_reset", resetBubbleShooter);
    bindNative(scriptContext, "bubbleshooter_effect_reset", effectResetFunction);
    bindNative(scriptContext, "e_switch_bubble", switchFunction);
    // A second script name for the same switch.
    bindNative(scriptContext, "change_bubble_in_gun", switchFunction);
    bindNative(scriptContext, "e_new_row", newRowFunction);

    combinations.assign(COMBINATION_COUNT, nullptr);
    // releaseState deletes the combinations, so they have to be read from the file again after
    // each reset.
    combinationsLoaded = false;
    fireCooldown = 0;
    VyConfiguration* configuration = getGameConfiguration();
    VyConfigurationValue* modifier =
        configuration ? configuration->findValue("bubbleshooter.ios.disabled_row_modifier") : nullptr;
    // The modifier moves the loss line by whole fields: more than a grid's fields either way
    // means the same as that many, and a bigger number would overflow the loss index.
    disabledRowModifier = modifier ? truncateToInt(modifier->floatValue, -MAX_FIELDS, MAX_FIELDS) : 0;
    // Logged once for each value refused (every reset reads it again).
    const float raw = modifier ? modifier->floatValue : 0.0f;
    // NaN never equals itself, so it needs its own test or it would be logged at every reset.
    const bool seen = raw == reportedModifier || (std::isnan(raw) && std::isnan(reportedModifier));
    // Only the whole part is compared: 3.7 is held to 3 and passes quietly, while a number beyond
    // MAX_FIELDS or a NaN differs from the held value and is logged.
    if (modifier && double(disabledRowModifier) != std::trunc(double(raw)) && !seen) {
        logMessage("Game: game.cfg \"bubbleshooter.ios.disabled_row_modifier\" %g held to %d", double(raw),
                   disabledRowModifier);
        reportedModifier = raw;
    }
}

void VySceneBubbleShooter::releaseState() {
    // Makes a second call do nothing. The flag stays set until initState clears it, and tick uses
    // it to notice that the scene has to be initialised again.
    if (released)
        return;
    // The bubbles let go of their fields first, so nothing that runs while they are deleted can
    // reach a field through them.
    for (int i = 0; i < grid.count(); i++)
        static_cast<Figure*>(grid[i])->field = nullptr;
    deleteBubbles(grid);
    for (int i = 0; i < fields.count(); i++)
        delete fields[i];
    fields.removeAll();
    deleteBubbles(bursting);
    deleteBubbles(falling);
    delete bullet;
    bullet = nullptr;
    for (Combination*& combination : combinations) {
        delete combination;
        combination = nullptr;
    }
    combinations.clear();
    // The kinds are let go after the bubbles made from them are gone; trySetUp took hold of them.
    held.releaseAll();
    started = false;
    released = true;
}

void VySceneBubbleShooter::deleteBubbles(EArray<VyFigure*>& bubbles) {
    for (int i = 0; i < bubbles.count(); i++) {
        // The lists are typed for the base class, so this cast relies on their holding nothing but
        // Figures.
        delete static_cast<Figure*>(bubbles[i]);
        bubbles[i] = nullptr;
    }
    bubbles.removeAll();
}

float VySceneBubbleShooter::number(VyScriptVariable* variable) const {
    // An unbound setting or one without a value reads as 0, so callers need no test before the
    // script context exists.
    return variable && variable->value ? numberOf(*variable->value) : 0.0f;
}

ESceneElement* VySceneBubbleShooter::elementSetting(VyScriptVariable* variable) {
    return variable ? elementOf(variable->value) : nullptr;
}

VySceneBubbleShooter::Figure* VySceneBubbleShooter::makeBubble(int kind) {
    // A kind out of range gives a bubble without an element that still carries the number it was
    // asked for. The caller owns the bubble until it hands it to a field or deletes it.
    ESceneElement* element = kind >= 0 && kind < kindCount() ? normalKinds[std::size_t(kind)] : nullptr;
    auto* bubble = new Figure(this, element);
    bubble->kindIndex = kind;
    return bubble;
}

void VySceneBubbleShooter::fireEvent(const char* name, const Figure* bubble) {
    VyScriptFunction* function = VyMinigameScript::definedFunction(scriptContext, name);
    // An event that the script does not define is skipped.
    if (!function)
        return;
    if (bubble) {
        // The script receives the kind's index in normalKinds and then the position, in this
        // order. Events fired without a bubble get no arguments from here.
        const float values[3] = {float(bubble->kindIndex), bubble->x, bubble->y};
        VyMinigameScript::setNumberArguments(function, values, 3);
    }
    // While the event's script runs, resets and new rows it asks for wait (see runDeferred).
    firing++;
    function->call(false, nullptr);
    // A count rather than a flag, so that an event inside another one does not end the busy state
    // of the outer one.
    firing--;
}

void VySceneBubbleShooter::runDeferred() {
    // Inside a walk or an event nothing is run and nothing is lost: the requests stay stored for
    // the next call made when the scene is idle.
    if (busy())
        return;
    // Keeps the scene busy during the steps below, so requests made by their events are stored
    // instead of changing the board in the middle of a step.
    walking = true;
    // Rows asked for while these run wait for the next time (a script that asks for a row in
    // "onNewRow" gets one row per tick, not an endless chain).
    const int asked = newRowsAsked;
    newRowsAsked = 0;
    for (int i = 0; i < asked && !resetPending && started && !released; i++)
        pushNewRow();
    // The switches asked for meanwhile, taken together: two switches put the gun back as it was,
    // so at most one is made (and its event fired) each time. Switches asked for from that event
    // wait for the next time, so a script that switches in every switch event neither chains nor
    // multiplies its events.
    const int switches = switchesAsked;
    switchesAsked = 0;
    // Three requests make one switch, four make none.
    if (switches % 2 == 1 && !resetPending && !released)
        switchBubbles();
    if (lossAsked && !resetPending) {
        // Cleared before the check, so that a loss asked for during it is kept for the next time.
        lossAsked = false;
        if (!released)
            checkLoss(true);
    }
    walking = false;
    // The reset comes last because it frees the board that the steps above work on; once one is
    // pending they are skipped. The flag is cleared before the event, so a reset asked for in
    // "onReset" is not lost and does not loop here.
    if (resetPending) {
        resetPending = false;
        releaseState();
        initState();
        fireEvent("onReset");
    }
}

// ---- Combinations ------------------------------------------------------------------------------

void VySceneBubbleShooter::loadCombinations() {
    // Set before anything can fail, so a missing file is not looked for again at every tick.
    // Without combinations the board starts with random rows.
    combinationsLoaded = true;
    if (!folder || !localName)
        return;
    char path[1024];
    std::snprintf(path, sizeof path, "%s/%s.script", static_cast<const char*>(folder),
                  static_cast<const char*>(localName));
    VyFileData file;
    if (!file.load(path))
        return;
    // The text is read in place and its length is passed along rather than relying on an end mark,
    // so the file may be released only after this call.
    readCombinations(reinterpret_cast<const char*>(file.data), std::size_t(file.size));
    file.release();
}

// Reads lines such as ";###0|8|12|3|0|2|": combination 0 with 8 columns and 12 rows, followed by
// groups of column, row and kind. Here column 3 of row 0, index 0 * 8 + 3 = 3, gets kind 2. Other
// lines are skipped.
void VySceneBubbleShooter::readCombinations(const char* text, std::size_t length) {
    if (combinations.size() != COMBINATION_COUNT)
        combinations.assign(COMBINATION_COUNT, nullptr);
    std::size_t at = 0;
    while (at < length) {
        // One line: [at, end).
        std::size_t end = at;
        while (end < length && text[end] != '\n' && text[end] != '\r')
            end++;
        if (end - at >= 4 && text[at] == ';' && text[at + 1] == '#' && text[at + 2] == '#' && text[at + 3] == '#') {
            std::vector<long long> numbers;
            long long value = 0;
            int digits = 0;
            for (std::size_t i = at + 4; i < end; i++) {
                const char c = text[i];
                // A number counts only once a bar closes it, so digits after the last bar are
                // dropped. Two bars in a row give a 0.
                if (c == '|') {
                    numbers.push_back(value);
                    value = 0;
                    digits = 0;
                } else if (c >= '0' && c <= '9' && digits < 9) {
                    // Digits past the ninth are ignored, which keeps each number below
                    // 1,000,000,000 and lets the product of two of them, tested below, fit a long
                    // long.
                    value = value * 10 + (c - '0');
                    digits++;
                }
            }
            if (numbers.size() < 3) {
                logMessage("Game: bubble combination line with fewer than three numbers ignored");
            } else if (numbers[0] >= COMBINATION_COUNT) {
                logMessage("Game: bubble combination %lld is outside 0 to 99, line ignored", numbers[0]);
            } else if (numbers[1] * numbers[2] > COMBINATION_CELL_LIMIT) {
                logMessage("Game: bubble combination %lld of %lld x %lld cells is too big, line ignored", numbers[0],
                           numbers[1], numbers[2]);
            } else {
                auto* combination = new Combination;
                combination->columns = int(numbers[1]);
                combination->rows = int(numbers[2]);
                combination->cells.assign(std::size_t(numbers[1] * numbers[2]), std::int8_t(-1));
                // The two bounds start at opposite ends so that the first accepted cell sets both.
                combination->lowestRow = combination->rows;
                combination->highestRow = 0;
                // A group cut short at the end of the line is left out.
                for (std::size_t i = 3; i + 2 < numbers.size(); i += 3) {
                    const long long column = numbers[i], row = numbers[i + 1], kind = numbers[i + 2];
                    // Cells are stored as 8-bit signed numbers, so 127 is the highest kind that
                    // fits. A bad cell is skipped and the rest of the line still counts.
                    if (column >= combination->columns || row >= combination->rows || kind > 127) {
                        logMessage("Game: bubble combination %lld cell %lld|%lld|%lld is outside it, ignored",
                                   numbers[0], column, row, kind);
                        continue;
                    }
                    combination->cells[std::size_t(row * combination->columns + column)] = std::int8_t(kind);
                    combination->lowestRow = std::min(combination->lowestRow, int(row));
                    combination->highestRow = std::max(combination->highestRow, int(row));
                }
                // A later line with the same number replaces the earlier one.
                delete combinations[std::size_t(numbers[0])];
                combinations[std::size_t(numbers[0])] = combination;
            }
        }
        // Skips a whole run of line breaks, so a two-character line end or a blank line does not
        // produce an empty line to parse.
        at = end;
        while (at < length && (text[at] == '\n' || text[at] == '\r'))
            at++;
    }
}

// ---- Set-up ------------------------------------------------------------------------------------

bool VySceneBubbleShooter::tableEdges(float* left, float* top, float* right, float* bottom) const {
    ESceneElement* table = tableElement();
    if (!table)
        return false;
    // The element's position is its centre. With a scale of 0.5, a base width of 800 and x at 300,
    // the width is 400 and the edges are 100 and 500.
    const float width = numberOf(table->sxValue) * table->baseWidth;
    const float height = numberOf(table->syValue) * table->baseHeight;
    *left = numberOf(table->xValue) - width / 2.0f;
    *top = numberOf(table->yValue) - height / 2.0f;
    *right = *left + width;
    *bottom = *top + height;
    return true;
}

// Called each tick until it returns true. What was found is kept between tries, so the elements
// may turn up over several ticks; the fields are built only after every test has passed, which
// keeps a failed try from leaving half a board.
bool VySceneBubbleShooter::trySetUp() {
    if (scriptContext) {
        if (!renderElement) {
            ESceneElement* render = findElementByText("render");
            if (render && render->picture) {
                renderElement = render;
                if (!renderSurface) {
                    renderSurface = new VyRenderBubbleShuter(this);
                    VyRenderImage::install(render, renderSurface, renderOwnPicture);
                }
            }
        }
        if (!gun)
            gun = findElementByText("gun");
    }
    if (!currentBullet || !nextBullet) {
        currentBullet = findElementByText("place_00");
        nextBullet = findElementByText("place_01");
        if (currentBullet)
            currentBullet->visible = true;
        if (nextBullet)
            nextBullet->visible = true;
    }
    if (scriptContext && normalKinds.empty()) {
        VyScriptVariable* variable = scriptContext->findOrCreateVariable("$bubble");
        if (EArray<EValue*>* kinds = variable ? EValue::asArray(variable->value) : nullptr) {
            // "$bubble" comes in two shapes: an array whose first entry is the array of normal
            // kinds and whose second, if there, holds the special ones, or a flat list that then
            // serves as both.
            if (kinds->count() > 0 && (*kinds)[0] && (*kinds)[0]->type == vtArray) {
                normalKinds = elementsOf(EValue::asArray((*kinds)[0]));
                if (kinds->count() > 1)
                    specialKinds = elementsOf(EValue::asArray((*kinds)[1]));
            } else {
                normalKinds = elementsOf(kinds);
                specialKinds = normalKinds;
            }
        }
    }
    if (!renderElement || !gun || !currentBullet || !nextBullet || !tableElement() || normalKinds.empty())
        return false;
    // The code below uses these entries without testing them, so one null kind holds the set-up
    // back.
    for (ESceneElement* kind : normalKinds)
        if (!kind)
            return false;

    // A grid needs a field width, two rows and a column, and no more fields than MAX_FIELDS; and
    // some kind must be allowed in the gun.
    float left = 0, top = 0, right = 0, bottom = 0;
    tableEdges(&left, &top, &right, &bottom);
    ESceneElement* first = normalKinds[0];
    const float w = numberOf(first->sxValue) * first->baseWidth;
    // Rows are staggered by half a field, so touching bubbles sit closer vertically than they are
    // wide. A width of 40 gives sqrt(1600 - 400) = 34.64; a table of 400 by 600 then holds 10
    // columns and 17 rows.
    const float h = std::sqrt(w * w - (w / 2.0f) * (w / 2.0f));
    const float columnCount = w > 0.0f ? (right - left) / w : 0.0f;
    const float rowCount = h > 0.0f ? (bottom - top) / h : 0.0f;
    // Tested as doubles before the counts become ints, so a tiny field width cannot overflow them.
    const bool tooMany = double(std::floor(columnCount)) * double(std::floor(rowCount)) > double(MAX_FIELDS);
    // The comparisons are negated so that NaN, which fails every comparison, is refused too.
    if (!(w > 0.0f) || !(columnCount >= 1.0f) || !(rowCount >= 2.0f) || tooMany) {
        if (!badGeometryReported && tooMany)
            logMessage("Game: bubble shooter field width %g gives a grid of more than %d fields in its table",
                       double(w), MAX_FIELDS);
        else if (!badGeometryReported)
            logMessage("Game: bubble shooter field width %g gives no grid of two rows in its table", double(w));
        // Set-up is tried at every tick, so without this flag the message would be logged each
        // time; initState clears it.
        badGeometryReported = true;
        return false;
    }
    // The draw further down repeats until it meets a kind allowed in the gun, and would never end
    // if there were none.
    bool shootable = false;
    for (ESceneElement* kind : normalKinds)
        shootable = shootable || kindProperty(kind, "gunshot_disable") == 0.0f;
    if (!shootable) {
        if (!noShootableReported)
            logMessage("Game: every bubble kind has \"gunshot_disable\", the gun has nothing to shoot");
        noShootableReported = true;
        return false;
    }

    // The corners run from top left to top right, bottom right and bottom left, as x and y pairs.
    // aimGun picks the table's edges by these positions.
    corners[0] = left, corners[1] = top, corners[2] = right, corners[3] = top;
    corners[4] = right, corners[5] = bottom, corners[6] = left, corners[7] = bottom;
    fieldWidth = w;
    half = w / 2.0f;
    rowHeight = h;
    columns = int(columnCount);
    rows = int(rowCount);
    const float gunLine = numberOf(currentBullet->yValue) + numberOf(gun->yValue);
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            auto* field = new Field;
            field->row = r;
            field->column = c;
            // Odd rows sit half a field further right. With left at 100 and width 40, row 0 has
            // centres at 120, 160 and so on, row 1 at 140, 180 and so on.
            field->x = left + float(c) * w + ((r & 1) ? w : w / 2.0f);
            field->y = top + float(r) * h + w / 2.0f;
            // The shift pushes the last field of an odd row over the edge: in the same table of 10
            // columns its centre is 100 + 360 + 40 = 500, right on the table's edge.
            field->disabled = (r & 1) && c == columns - 1;
            fields.append(field);
            // Takes the index of the first field below the gun line, counting row by row, and
            // moves it by the modifier. With 10 columns and row 12 the first one below, the index
            // is 120, and a modifier of 20 brings it to 100, two rows higher. Zero stands for not
            // found yet.
            if (lossIndex == 0 && field->y > gunLine)
                lossIndex = fields.count() - 1 - disabledRowModifier;
        }
    }
    for (ESceneElement* kind : normalKinds)
        held.hold(kind);
    fillFromCombination();

    // Draws evenly among the kinds allowed in the gun; the "chance" property counts only in
    // reload. Both draws may give the same kind.
    auto drawAllowed = [&] {
        for (;;) {
            const int kind = win32::rand() % kindCount();
            if (kindProperty(normalKinds[std::size_t(kind)], "gunshot_disable") == 0.0f)
                return kind;
        }
    };
    currentKind = drawAllowed();
    showKind(this, currentBullet, normalKinds[std::size_t(currentKind)]);
    nextKind = drawAllowed();
    showKind(this, nextBullet, normalKinds[std::size_t(nextKind)]);
    started = true;
    stickDistance = 0.75f * w;
    return true;
}

void VySceneBubbleShooter::fillFromCombination() {
    // The number is cut to a whole one, so 2.9 picks combination 2. NaN and numbers outside the
    // table pick none, which leads to random rows.
    const float p = number(combinationSetting);
    const Combination* combination =
        p >= 0.0f && p < float(COMBINATION_COUNT) ? combinations[std::size_t(truncateToInt(p))] : nullptr;
    if (combination) {
        // A combination smaller than the board in either direction places nothing, and random rows
        // are not used in its stead.
        if (!combination->cells.empty() && combination->rows >= rows && combination->columns >= columns) {
            // The board first shows the combination from two thirds of the way down: of 30 rows, a
            // board of 17 takes those from 20 on, and only its first 10 rows have cells to read.
            cursor = (combination->rows / 3) * 2;
            for (int r = 0; r < rows; r++) {
                for (int c = 0; c < columns; c++) {
                    // Rows past the combination's end are empty.
                    const int kind = combination->cell(cursor + r, c);
                    // Kinds that the script's list does not have are left empty.
                    if (kind != -1 && kind < kindCount())
                        placeInField(makeBubble(kind), fieldAt(r, c));
                }
            }
        }
        return;
    }
    // No more rows than a field may have (10,000).
    addRandomRows(truncateToInt(number(startRandomRowsSetting), 0, 10000), false);
}

// ---- Tick --------------------------------------------------------------------------------------

void VySceneBubbleShooter::tick() {
    VyScene::tick();
    if (tickCount <= 1)
        return;
    // Entered again after an unload (or bound before the scene had a script context).
    if (released || (scriptContext && !bulletSpeedSetting))
        initState();
    if (!started) {
        // Must come before trySetUp, which fills the board from the loaded combinations.
        if (!combinationsLoaded)
            loadCombinations();
        // Play starts at the tick after a successful set-up.
        if (trySetUp())
            return;
    }
    if (!started || !scriptContext)
        return;
    VyScriptVariable* enable = scriptContext->findOrCreateVariable("#bubbleshooter_enable");
    // Only a number equal to 0 stops the game here; a value of another type lets it run.
    if (enable && enable->value && enable->value->type == vtNumber && enable->value->payload.number == 0.0f)
        return;
    // From here until the steps are over, requests from event scripts are stored, since carrying
    // them out could change the lists being walked.
    walking = true;
    aimGun();
    VyInputState* input = getInputState();
    // Called directly although the scene is busy: the switch changes what the gun holds and not
    // the bubble lists.
    if (input && input->buttonPressed[1])
        switchBubbles();
    // An event in any step may ask for a reset, so each later step tests for it and leaves alone a
    // board about to be thrown away.
    if (!resetPending)
        stepBullet();
    if (!resetPending)
        stepFalling();
    if (!resetPending)
        stepBursting();
    if (!resetPending)
        checkMinimumRows();
    if (!resetPending) {
        if (bullet)
            bullet->update();
        for (EArray<VyFigure*>* list : {&grid, &bursting, &falling})
            for (int i = 0; i < list->count(); i++)
                (*list)[i]->update();
        checkLoss(false);
    }
    if (!resetPending && !released) {
        VyScriptVariable* gunEnable = scriptContext->findOrCreateVariable("#bubbleshooter_gun_enable");
        const bool gunOff = gunEnable && gunEnable->value && gunEnable->value->type == vtNumber &&
                            gunEnable->value->payload.number == 0.0f;
        // Firing comes after the movement steps, so a new bullet makes its first move in the next
        // tick.
        if (!gunOff) {
            if (content && content->interaction.pressEdge)
                fire();
            // Counts down only while the gun is enabled. It may run below zero, as fire refuses
            // only values of 1 or more.
            fireCooldown--;
        }
    }
    walking = false;
    // Has to follow the clearing of walking, or it would return at once.
    runDeferred();
}

void VySceneBubbleShooter::aimGun() {
    if (!gun)
        return;
    const float pointerX = content ? content->interaction.pointerX : 0.0f;
    const float pointerY = content ? content->interaction.pointerY : 0.0f;
    const float gunX = numberOf(gun->xValue), gunY = numberOf(gun->yValue);
    // With x first in atan2 and y growing downwards, 0 points down, 90 right, 180 straight up and
    // 270 left. A gun at (300, 650) with the pointer at (450, 500) gives atan2(150, -150), which
    // is 135 degrees.
    float angle = std::atan2(pointerX - gunX, pointerY - gunY) * RADIANS_TO_DEGREES;
    if (angle < 0.0f)
        angle += 360.0f;
    // Both limits land just outside the range tested below. The gun still turns to its limit, but
    // the target keeps its last value, so a pointer beside or below the gun does not move the aim
    // point.
    if (angle > 260.0f)
        angle = 260.1f;
    if (angle < 100.0f)
        angle = 99.9f;
    gun->angleValue.setNumber(angle);
    if (angle < 100.0f || angle > 260.0f)
        return;
    float x = 0, y = 0;
    // Tries the top edge first. From (300, 650) through (450, 500), a top at 50 is met at x = 900;
    // with the right edge at 500 that is outside, so the right side is used and the target becomes
    // (500, 450).
    if (!intersect(gunX, gunY, pointerX, pointerY, corners[0], corners[1], corners[2], corners[3], &x, &y))
        return;
    if (x > corners[2]) {
        if (!intersect(gunX, gunY, pointerX, pointerY, corners[2], corners[3], corners[4], corners[5], &x, &y))
            return;
    } else if (x < corners[0]) {
        if (!intersect(gunX, gunY, pointerX, pointerY, corners[0], corners[1], corners[6], corners[7], &x, &y))
            return;
    }
    targetX = x;
    targetY = y;
}

void VySceneBubbleShooter::fire() {
    // Allows one bullet at a time, and the last test guards the place it starts from.
    if (fireCooldown >= 1 || bullet || pending != 0 || !started || !currentBullet)
        return;
    bullet = makeBubble(currentKind);
    bullet->mark = int(tickCount);
    // The bullet starts from its own place, not from the gun's position, so the direction is
    // worked out anew towards the target rather than taken from the gun's angle.
    const float cx = numberOf(currentBullet->cxValue), cy = numberOf(currentBullet->cyValue);
    const float a = std::atan2(targetX - cx, targetY - cy) * RADIANS_TO_DEGREES;
    const unsigned short index = sinCosIndex(a);
    // Sine goes with x and cosine with y to match the atan2 above: 180 degrees gives (0, -1),
    // straight up.
    directionX = sinTable[index];
    directionY = cosTable[index];
    bullet->setX(cx);
    bullet->setY(cy);
    // The hidden place also marks the gun as empty; reload does nothing while it is visible.
    currentBullet->visible = false;
    shots += 1.0f;
    cannonball = kindProperty(normalKinds[std::size_t(currentKind)], "cannonball") != 0.0f;
    fireEvent("onGunFired", bullet);
}

// Moves the next kind into the gun and draws a new next one by weight. Kinds with a "chance" of
// their own use it as a percentage, and the open kinds among the others share what is left evenly.
void VySceneBubbleShooter::reload() {
    if (!currentBullet || currentBullet->visible || normalKinds.empty())
        return;
    const int n = kindCount();
    float sum = 0.0f;
    int counted = 0;
    std::vector<float> chance(static_cast<std::size_t>(n));
    std::vector<bool> excluded(static_cast<std::size_t>(n));
    for (int k = 0; k < n; k++) {
        ESceneElement* kind = normalKinds[std::size_t(k)];
        chance[std::size_t(k)] = kindProperty(kind, "chance");
        // Holds back kinds barred from the gun, the kind about to move into it and those for which
        // isKindOnField is false. This matters only for kinds without a chance of their own.
        excluded[std::size_t(k)] = kindProperty(kind, "gunshot_disable") != 0.0f || k == nextKind || !isKindOnField(k);
        if (chance[std::size_t(k)] > 0.0f) {
            sum += chance[std::size_t(k)];
            counted++;
        } else if (excluded[std::size_t(k)]) {
            counted++;
        }
    }
    float scale = 1.0f;
    if (sum > 100.0f) {
        // Chances adding up to more than 100 are scaled down: with a sum of 250, a chance of 100
        // weighs 100 / 2.5 = 40, and nothing is left to share.
        scale = sum * 0.01f;
        sum = 100.0f;
    }
    // Four kinds, the first with chance 30 and the second excluded, give (100 - 30) / (4 - 2) = 35
    // for each of the last two. A roll of 50 passes 30 and 30 and stops at 65, the third kind.
    const float share = n - counted > 0 ? (100.0f - sum) / float(n - counted) : 0.0f;
    const int r = win32::rand() % 100;
    int chosen = 0;
    float running = 0.0f;
    for (int k = 0; k < n; k++) {
        const float weight =
            chance[std::size_t(k)] > 0.0f ? chance[std::size_t(k)] : (excluded[std::size_t(k)] ? 0.0f : share);
        running += weight / scale;
        if (running > float(r)) {
            chosen = k;
            break;
        }
    }
    currentKind = nextKind;
    nextKind = chosen;
    showKind(this, currentBullet, normalKinds[std::size_t(currentKind)]);
    showKind(this, nextBullet, normalKinds[std::size_t(nextKind)]);
    currentBullet->visible = true;
    // This bubble exists only to carry the kind and position into the event. It joins no list, so
    // it is deleted right after.
    Figure* shown = makeBubble(currentKind);
    shown->setX(numberOf(currentBullet->cxValue));
    shown->setY(numberOf(currentBullet->cyValue));
    fireEvent("onGunAddFigure", shown);
    delete shown;
}

void VySceneBubbleShooter::switchBubbles() {
    // While a bullet flies the gun's place is empty, so there is nothing to swap.
    if (bullet || !started || normalKinds.empty())
        return;
    // Each place is shown the other's kind while the two indexes still hold their old values; the
    // swap then makes them agree with the picture.
    showKind(this, currentBullet, normalKinds[std::size_t(nextKind)]);
    showKind(this, nextBullet, normalKinds[std::size_t(currentKind)]);
    std::swap(currentKind, nextKind);
    fireEvent("onGunChangeFigure");
}

void VySceneBubbleShooter::drawBubbles(float alpha) {
    if (released)
        return;
    // The old value is put back at the end, so drawing during a walk does not end that walk.
    // Requests stored while drawing wait for a later runDeferred.
    const bool wasWalking = walking;
    walking = true;
    for (EArray<VyFigure*>* list : {&grid, &bursting, &falling})
        for (int i = 0; i < list->count(); i++)
            (*list)[i]->draw(alpha);
    // Drawn after the lists, so the flying bullet lies over the other bubbles.
    if (bullet)
        bullet->draw(alpha);
    endSpriteBatch();
    walking = wasWalking;
}
