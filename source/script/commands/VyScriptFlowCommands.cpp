// The control-flow and value commands: the language's own statements. Conditionals and loops,
// "call", assignment and arithmetic, "math", number and text conversion, array shuffles, unique
// function names, "print", and the commands that change how elements belong together: group
// membership and parenting that keeps an element where it is on screen.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/ERandom.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/commands/VyScriptFlowCommands.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// The comparison of three slots from first on: value, operator text, value. An operator that
// is not a text makes it false.
bool compareSlots(VyScriptContext* context, VyScriptCommand* command, int first) {
    const char* op = slotText(context, command, first + 1);
    if (!op)
        return false;
    return EValue::compare(readSlot(context, command, first), op, readSlot(context, command, first + 2));
}

// "if2" to "if4": conditions comparisons joined left to right by "&" and "|" words.
void runJoinedConditions(VyScriptContext* context, VyScriptCommand* command, int conditions) {
    bool result = compareSlots(context, command, 0);
    for (int k = 1; k < conditions; k++) {
        bool next = compareSlots(context, command, 4 * k);
        const char* logic = slotText(context, command, 4 * k - 1);
        if (!logic) {
            context->reportError("Missing logic operand");
            return;
        }
        if (logic[0] == '&' && logic[1] == 0) {
            result = result && next;
        } else if (logic[0] == '|' && logic[1] == 0) {
            if (result)
                break;
            result = next;
        } else {
            reportScriptError(context, "Unknown logic operand \"%s\"", logic);
        }
    }
    command->runBlockParameter(context, result ? 4 * conditions - 1 : 4 * conditions + 1, false);
}

void markSceneModified(VyScriptContext* context) {
    if (context->scene)
        context->scene->modified = true;
}

// The target's number; anything else counts as 0.
float targetNumber(const EValue* target) {
    return target->type == vtNumber ? target->payload.number : 0.0f;
}

// The shared form of the arithmetic commands: the target (slot 0, written) gets the result of
// the operation on its own number and the slot numbers.
template <typename Operation>
void arithmetic(VyScriptContext* context, VyScriptCommand* command, Operation operation) {
    EValue* target = writeSlot(context, command, 0);
    if (!target)
        return;
    target->setNumber(operation(targetNumber(target)));
    markSceneModified(context);
}

constexpr float DEGREES_TO_RADIANS = 3.14159265358979323846f / 180.0f;

// How many times "hash" has made a name in this run.
int hashCounter = 0;

// ---- Conditionals and loops -------------------------------------------------------------

void scriptIf(VyScriptContext* context, VyScriptCommand* command) {
    command->runBlockParameter(context, compareSlots(context, command, 0) ? 3 : 5, false);
}

void scriptIf2(VyScriptContext* context, VyScriptCommand* command) {
    runJoinedConditions(context, command, 2);
}

void scriptIf3(VyScriptContext* context, VyScriptCommand* command) {
    runJoinedConditions(context, command, 3);
}

void scriptIf4(VyScriptContext* context, VyScriptCommand* command) {
    runJoinedConditions(context, command, 4);
}

void scriptWhile(VyScriptContext* context, VyScriptCommand* command) {
    while (compareSlots(context, command, 0))
        command->runBlockParameter(context, 3, false);
}

void scriptFor(VyScriptContext* context, VyScriptCommand* command) {
    EValue* target = writeSlot(context, command, 0);
    if (!target)
        return;
    EValue saved = *target;
    std::int64_t from = roundToInt(slotNumber(context, command, 1, 1.0f));
    std::int64_t to = roundToInt(slotNumber(context, command, 2, 0.0f));
    std::int64_t step = roundToInt(slotNumber(context, command, 3, 1.0f));
    if (step > 0) {
        for (std::int64_t i = from; i <= to; i += step) {
            target->setNumber(static_cast<float>(i));
            command->runBlockParameter(context, 4, false);
        }
    } else if (step < 0) {
        for (std::int64_t i = from; i >= to; i += step) {
            target->setNumber(static_cast<float>(i));
            command->runBlockParameter(context, 4, false);
        }
    }
    EValue::copy(target, &saved);
}

void scriptForEach(VyScriptContext* context, VyScriptCommand* command) {
    if (!context->scene)
        return;
    EValue* target = writeSlot(context, command, 0);
    EValue* source = readSlot(context, command, 1);
    if (!target || !source || !source->payload.pointer)
        return;
    EValue saved = *target;
    if (source->type == vtGroup) {
        auto* group = static_cast<ESceneGroup*>(source->payload.pointer);
        // The block may change the group: the count is read again before each member.
        for (int i = 0; i < group->members.count(); i++) {
            target->setPointer(vtElement, group->members[i]);
            command->runBlockParameter(context, 2, false);
        }
    } else if (EArray<EValue*>* array = EValue::asArray(source)) {
        for (int i = 0; i < array->count(); i++) {
            EValue::copy(target, (*array)[i]);
            command->runBlockParameter(context, 2, false);
        }
    }
    EValue::copy(target, &saved);
}

// ---- Calls ------------------------------------------------------------------------------

// With lazy loading, the scene tree of the called function is loaded first when it is not.
// A number in the function slot is a reference to a function of an unloaded scene: loading
// that scene's tree binds the slot again.
void loadCalledScene(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content || !content->lazyLoad || command->parameterCount() < 1)
        return;
    EValue* slot = &command->parameters[0];
    if (slot->type == vtNumber) {
        if (!context->scene)
            return;
        for (VyScene::ReferenceLinks* link : context->scene->referenceLinks) {
            if (link && link->slot == slot) {
                // The load deletes the record, so it is not touched afterwards.
                if (VyScene* other = link->scene)
                    other->getRootScene()->loadTree();
                return;
            }
        }
        return;
    }
    auto* function = pointerIn<VyScriptFunction>(context, command, 0, vtFunction);
    VyScene* owner = function && function->context ? function->context->scene : nullptr;
    if (owner && owner->lazy && !owner->loaded && owner != context->scene)
        owner->getRootScene()->loadTree();
}

void scriptCall(VyScriptContext* context, VyScriptCommand* command) {
    loadCalledScene(context, command);
    auto* function = pointerIn<VyScriptFunction>(context, command, 0, vtFunction);
    if (!function)
        return;
    if (!function->definition) {
        if (function->nativeCallback)
            function->call(true, command);
        return;
    }
    // Arguments are read in the caller's frame before the body's locals are cleared.
    constexpr int FORMALS = 8;
    EValue arguments[FORMALS];
    bool given[FORMALS] = {};
    for (int i = 0; i < FORMALS && i + 1 < command->parameterCount(); i++) {
        EValue& slot = command->parameters[i + 1];
        if (slot.isNone())
            continue;
        given[i] = true;
        EValue::copy(&arguments[i], context->evaluate(&slot, false));
    }
    VyScriptCommand* definition = function->definition;
    const EValue& bodySlot = definition->parameters[SCRIPT_FUN_BODY_SLOT];
    auto* body = bodySlot.type == vtBlock ? static_cast<VyScriptBlock*>(bodySlot.payload.pointer) : nullptr;
    if (body)
        body->clearLocals();
    EValue* formals[FORMALS] = {};
    for (int i = 0; i < FORMALS; i++) {
        EValue& formal = definition->parameters[i + 1];
        if (!given[i] || formal.type != vtVariable || !formal.payload.pointer)
            continue;
        formals[i] = static_cast<VyScriptVariable*>(formal.payload.pointer)->value;
        if (formals[i])
            *formals[i] = arguments[i];
    }
    function->call(false, nullptr);
    for (EValue* formal : formals) {
        if (formal)
            formal->clear();
    }
}

// ---- Assignment and arithmetic ----------------------------------------------------------

void scriptSet(VyScriptContext* context, VyScriptCommand* command) {
    EValue* target = writeSlot(context, command, 0);
    if (!target)
        return;
    EValue::copy(target, readSlot(context, command, 1));
    markSceneModified(context);
}

void scriptAbs(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 0.0f);
    arithmetic(context, command, [&](float) { return std::fabs(value); });
}

void scriptAdd(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 0.0f);
    arithmetic(context, command, [&](float target) { return target + value; });
}

void scriptSub(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 0.0f);
    arithmetic(context, command, [&](float target) { return target - value; });
}

void scriptMul(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 0.0f);
    arithmetic(context, command, [&](float target) { return target * value; });
}

void scriptDiv(VyScriptContext* context, VyScriptCommand* command) {
    float divisor = slotNumber(context, command, 1, 1.0f);
    arithmetic(context, command, [&](float target) { return divisor == 0.0f ? 0.0f : target / divisor; });
}

void scriptModulo(VyScriptContext* context, VyScriptCommand* command) {
    // Integer parts, remainder with the dividend's sign. A divisor whose integer part is 0
    // would divide by zero: the target becomes 0, as "div" by 0 does.
    float divisor = std::trunc(slotNumber(context, command, 1, 0.0f));
    EValue* target = writeSlot(context, command, 0);
    if (!target)
        return;
    float dividend = std::trunc(targetNumber(target));
    target->setNumber(divisor == 0.0f ? 0.0f : std::fmod(dividend, divisor));
}

void scriptSqrt(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 0.0f);
    arithmetic(context, command, [&](float) { return std::sqrt(value); });
}

void scriptPow(VyScriptContext* context, VyScriptCommand* command) {
    float base = slotNumber(context, command, 1, 0.0f);
    float exponent = slotNumber(context, command, 2, 0.0f);
    arithmetic(context, command, [&](float) { return std::pow(base, exponent); });
}

void scriptSin(VyScriptContext* context, VyScriptCommand* command) {
    float angle = slotNumber(context, command, 1, 0.0f);
    arithmetic(context, command, [&](float) { return std::sin(angle * DEGREES_TO_RADIANS); });
}

void scriptCos(VyScriptContext* context, VyScriptCommand* command) {
    float angle = slotNumber(context, command, 1, 1.0f);
    arithmetic(context, command, [&](float) { return std::cos(angle * DEGREES_TO_RADIANS); });
}

void scriptAtan(VyScriptContext* context, VyScriptCommand* command) {
    float y = slotNumber(context, command, 1, 0.0f);
    float x = slotNumber(context, command, 2, 1.0f);
    arithmetic(context, command, [&](float) { return std::atan2(y, x) / DEGREES_TO_RADIANS; });
}

void scriptFloor(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 1.0f);
    arithmetic(context, command, [&](float) { return std::floor(value); });
}

void scriptTrunc(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 1.0f);
    arithmetic(context, command, [&](float) { return std::trunc(value); });
}

void scriptSetInt(VyScriptContext* context, VyScriptCommand* command) {
    float value = slotNumber(context, command, 1, 0.0f);
    arithmetic(context, command, [&](float) { return static_cast<float>(roundToInt(value)); });
}

void scriptSetRandom(VyScriptContext* context, VyScriptCommand* command) {
    int from = roundToInt(slotNumber(context, command, 1, 0.0f));
    int to = roundToInt(slotNumber(context, command, 2, 0.0f));
    arithmetic(context, command, [&](float) { return static_cast<float>(randomInt(from, to)); });
}

void scriptMath(VyScriptContext* context, VyScriptCommand* command) {
    constexpr int MAX_OPERANDS = 10;
    float operands[MAX_OPERANDS];
    char operators[MAX_OPERANDS - 1];
    int operandCount = 0;
    int operatorCount = 0;
    for (int k = 0; k < MAX_OPERANDS; k++) {
        EValue* operand = readSlot(context, command, 1 + 2 * k);
        if (!operand || operand->type != vtNumber)
            break;
        operands[operandCount++] = operand->payload.number;
        if (k == MAX_OPERANDS - 1)
            break;
        const char* word = slotText(context, command, 2 + 2 * k);
        if (!word || !word[0])
            break;
        operators[operatorCount++] = word[0];
    }
    if (operatorCount < 1 || operandCount != operatorCount + 1)
        return;
    for (int i = 0; i < operatorCount; i++) {
        char op = operators[i];
        if (op != '+' && op != '-' && op != '*' && op != '/' && op != '%') {
            reportScriptError(context, "Invalid math operand \"%c\"", op);
            return;
        }
    }
    // Products first: each folds its left operand into its right one and takes the sign of
    // the last "+" or "-" before it, so the sum below sees it as one signed term.
    char sign = '+';
    for (int i = 0; i < operatorCount; i++) {
        char op = operators[i];
        if (op == '+' || op == '-') {
            sign = op;
            continue;
        }
        float left = operands[i];
        float right = operands[i + 1];
        operands[i + 1] = op == '*' ? left * right : op == '/' ? left / right : std::fmod(left, right);
        operands[i] = 0.0f;
        operators[i] = sign;
    }
    float result = operands[0];
    for (int i = 0; i < operatorCount; i++)
        result = operators[i] == '-' ? result - operands[i + 1] : result + operands[i + 1];
    EValue* target = writeSlot(context, command, 0);
    if (target)
        target->setNumber(result);
}

void scriptTextToNumber(VyScriptContext* context, VyScriptCommand* command) {
    // The target is evaluated for reading: it must exist already.
    EValue* target = existingTargetSlot(context, command, 0);
    const char* text = slotText(context, command, 1);
    if (!target || !text)
        return;
    target->setNumber(std::strtof(text, nullptr));
}

void scriptGetLocalNumber(VyScriptContext* context, VyScriptCommand* command) {
    float number = slotNumber(context, command, 0, 0.0f);
    EValue* target = writeSlot(context, command, 1);
    if (!target) {
        context->reportError("Parameter 2 has to exist.");
        return;
    }
    char text[64];
    formatLocalNumber(number, text, sizeof(text));
    target->setText(internString(text));
}

// ---- Arrays and names -------------------------------------------------------------------

void scriptShuffleArray(VyScriptContext* context, VyScriptCommand* command) {
    EArray<EValue*>* array = EValue::asArray(readSlot(context, command, 0));
    if (!array || array->count() < 2)
        return;
    int count = array->count();
    for (int i = 0; i < count - 1; i++) {
        int n = count - i;
        int j = i + win32::rand() / (win32::RAND_MAX_VALUE / n + 1);
        std::swap((*array)[i], (*array)[j]);
    }
}

void scriptShuffleArrayA(VyScriptContext* context, VyScriptCommand* command) {
    EArray<EValue*>* array = EValue::asArray(readSlot(context, command, 0));
    if (!array)
        return;
    // A given slot that does not read as a number counts -1, a missing one 0.
    auto part = [&](int index) -> float {
        if (!slotGiven(command, index))
            return 0.0f;
        return slotNumber(context, command, index, -1.0f);
    };
    float a = part(1);
    float b = part(2);
    bool seeded = !(a == -1.0f && b == -1.0f);
    // Worked out in double: a float keeps whole numbers only up to 2^24, and seeds go past it.
    if (seeded)
        win32::srand(static_cast<unsigned int>(truncateToInt(static_cast<double>(b) * 100000.0 + a)));
    // Worked out in 64 bits: bounds far apart on both sides would overflow an int.
    std::int64_t from = truncateToInt(part(3));
    std::int64_t to = truncateToInt(part(4));
    if (to == -1)
        to = array->count();
    if (from == -1)
        from = 0;
    const std::int64_t count = array->count();
    // The range keeps its own step and swap count even where it reaches past the array, so a
    // seed lays out the same order; the swaps that fall outside the array are skipped. A range
    // wider than the generator's reach would have a step of 0: it is cut to the array, which
    // also keeps a stray bound from spinning the loop.
    if (to - from > win32::RAND_MAX_VALUE) {
        from = std::max<std::int64_t>(from, 0);
        to = std::min(to, count);
    }
    if (to - from > 0) {
        std::int64_t step = win32::RAND_MAX_VALUE / (to - from);
        if (step < 1)
            step = 1;
        for (std::int64_t k = 0; k <= to - from; k++) {
            std::int64_t first = from + win32::rand() / step;
            std::int64_t second = from + 1 + win32::rand() / step;
            // The second position can reach one past the range's end, and a range may start
            // before the array: positions outside the array are skipped.
            if (first == second || first < 0 || second < 0 || first >= count || second >= count)
                continue;
            std::swap((*array)[static_cast<int>(first)], (*array)[static_cast<int>(second)]);
        }
    }
    if (seeded)
        win32::srand(static_cast<unsigned int>(std::time(nullptr)));
}

void scriptHash(VyScriptContext* context, VyScriptCommand* command) {
    EValue* target = writeSlot(context, command, 0);
    if (!target)
        return;
    char name[32];
    std::snprintf(name, sizeof(name), "__hash__%d", hashCounter++);
    VyScriptFunction* function = context->findOrCreateFunction(internString(name));
    if (function)
        target->setPointer(vtFunction, function);
}

// ---- Output -----------------------------------------------------------------------------

void scriptPrint(VyScriptContext* context, VyScriptCommand* command) {
    // Through the engine's message path: to the host callback when there is one, and always
    // to the log.
    reportEngineMessage(joinSlotTexts(context, command, 0, 7));
}

// ---- Groups and links -------------------------------------------------------------------

// The link works out its turn in double precision.
constexpr double DOUBLE_DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;

ESceneGroup* groupSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    EValue* value = readSlot(context, command, index);
    if (!value || value->type != vtGroup)
        return nullptr;
    return static_cast<ESceneGroup*>(value->payload.pointer);
}

bool hasPrefix(EInternedString name, const char* prefix) {
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Rebuilds the world placement of the element and of its ancestors, the topmost first, so
// that the element's world values are current before they are read.
void placeWithAncestors(ESceneElement* element) {
    ESceneElement* chain[ELEMENT_ANCESTOR_LIMIT];
    int count = 0;
    for (ESceneElement* e = element; e && count < ELEMENT_ANCESTOR_LIMIT; e = e->parent)
        chain[count++] = e;
    while (count > 0)
        chain[--count]->updateTransform();
}

void scriptGroupAdd(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    ESceneGroup* group = groupSlot(context, command, 1);
    if (!element || !group || group->members.indexOf(element) >= 0)
        return;
    group->members.append(element);
    group->changed = true;
    // A "crop_" group crops, a "mask_" group masks every member with its namesake element.
    group->applyNameRules();
}

void scriptGroupRemove(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    ESceneGroup* group = groupSlot(context, command, 1);
    if (!element || !group)
        return;
    group->changed = true;
    if (group->members.indexOf(element) < 0)
        return;
    if (hasPrefix(group->name, "crop_"))
        element->cropElement = nullptr;
    else if (hasPrefix(group->name, "mask_"))
        element->maskElement = nullptr;
    group->members.removeFast(element);
}

void scriptLinkElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* child = elementSlot(context, command, 0);
    ESceneElement* parent = elementSlot(context, command, 1);
    if (!child || !parent || child == parent || child->parent == parent)
        return;
    // A parent below the child would make a parent loop whose placement feeds on itself.
    if (isSelfOrAncestor(child, parent))
        return;
    placeWithAncestors(parent);
    placeWithAncestors(child);

    const VyTransform& placedParent = parent->transform;
    const VyTransform& placedChild = child->transform;
    const float parentX = numberOf(placedParent.absX);
    const float parentY = numberOf(placedParent.absY);
    const float parentAngle = numberOf(placedParent.angle);
    const float parentScaleX = numberOf(placedParent.scaleX);
    const float parentScaleY = numberOf(placedParent.scaleY);
    const float childX = numberOf(placedChild.absX);
    const float childY = numberOf(placedChild.absY);
    // The child's offset from the parent, turned into the parent's frame (y grows downward).
    const double distance = std::hypot(childX - parentX, childY - parentY);
    const double turn = std::atan2(static_cast<double>(parentY - childY), static_cast<double>(childX - parentX)) -
                        parentAngle * DOUBLE_DEGREES_TO_RADIANS;
    child->xValue.setNumber(parentScaleX != 0.0f ? static_cast<float>(std::cos(turn) * distance / parentScaleX) : 0.0f);
    child->yValue.setNumber(parentScaleY != 0.0f ? static_cast<float>(std::sin(turn) * distance / parentScaleY) : 0.0f);
    child->sxValue.setNumber(parentScaleX != 0.0f ? numberOf(placedChild.scaleX) / parentScaleX : 0.0f);
    child->syValue.setNumber(parentScaleY != 0.0f ? numberOf(placedChild.scaleY) / parentScaleY : 0.0f);
    child->angleValue.setNumber(numberOf(placedChild.angle) - parentAngle);
    // A child that adds its parent's depth keeps its world depth.
    if (child->placementFlags[PLACE_ADD_DEPTH])
        child->zValue.setNumber(child->depth - parent->depth - numberOf(child->offsetZValue));
    child->parent = parent;
    // Parents are placed before their children.
    if (child->scene)
        child->scene->moveSubtreeToOrderEnd(child);
    child->updateTransform();
}

void scriptUnlinkElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->parent)
        return;
    placeWithAncestors(element);
    const VyTransform& placed = element->transform;
    element->xValue.setNumber(numberOf(placed.absX));
    element->yValue.setNumber(numberOf(placed.absY));
    element->sxValue.setNumber(numberOf(placed.scaleX));
    element->syValue.setNumber(numberOf(placed.scaleY));
    element->angleValue.setNumber(numberOf(placed.angle));
    element->zValue.setNumber(element->depth - numberOf(element->offsetZValue));
    element->parent = nullptr;
    element->updateTransform();
}

}  // namespace

namespace {

const VyScriptCommandRow flowRows[] = {
    {CMD_if, SCRIPT_COMMAND_ORDINARY, "*x*bxb", scriptIf},
    {CMD_if2, SCRIPT_COMMAND_ORDINARY, "*x*X*x*bxb", scriptIf2},
    {CMD_if3, SCRIPT_COMMAND_ORDINARY, "*x*X*x*X*x*bxb", scriptIf3},
    {CMD_if4, SCRIPT_COMMAND_ORDINARY, "*x*X*x*X*x*X*x*bxb", scriptIf4},
    {CMD_while, SCRIPT_COMMAND_ORDINARY, "*x*b", scriptWhile},
    {CMD_for, SCRIPT_COMMAND_ORDINARY, "v***b", scriptFor},
    {CMD_for_each, SCRIPT_COMMAND_ORDINARY, "vgb", scriptForEach},
    {CMD_call, SCRIPT_COMMAND_ORDINARY, "f********", scriptCall},
    {CMD_set, SCRIPT_COMMAND_ORDINARY, "v*", scriptSet},
    {CMD_abs, SCRIPT_COMMAND_ORDINARY, "v*", scriptAbs},
    {CMD_add, SCRIPT_COMMAND_ORDINARY, "v*", scriptAdd},
    {CMD_sub, SCRIPT_COMMAND_ORDINARY, "v*", scriptSub},
    {CMD_mul, SCRIPT_COMMAND_ORDINARY, "v*", scriptMul},
    {CMD_div, SCRIPT_COMMAND_ORDINARY, "v*", scriptDiv},
    {CMD_modulo, SCRIPT_COMMAND_ORDINARY, "v*", scriptModulo},
    {CMD_sqrt, SCRIPT_COMMAND_ORDINARY, "v*", scriptSqrt},
    {CMD_pow, SCRIPT_COMMAND_ORDINARY, "v**", scriptPow},
    {CMD_sin, SCRIPT_COMMAND_ORDINARY, "v*", scriptSin},
    {CMD_cos, SCRIPT_COMMAND_ORDINARY, "v*", scriptCos},
    {CMD_atan, SCRIPT_COMMAND_ORDINARY, "v**", scriptAtan},
    {CMD_floor, SCRIPT_COMMAND_ORDINARY, "v*", scriptFloor},
    {CMD_trunc, SCRIPT_COMMAND_ORDINARY, "v*", scriptTrunc},
    {CMD_set_int, SCRIPT_COMMAND_ORDINARY, "v*", scriptSetInt},
    {CMD_set_random, SCRIPT_COMMAND_ORDINARY, "v**", scriptSetRandom},
    {CMD_math, SCRIPT_COMMAND_ORDINARY, "v*X*X*X*X*X*X*X*X*X*", scriptMath},
    {CMD_text_to_number, SCRIPT_COMMAND_ORDINARY, "**", scriptTextToNumber},
    {CMD_get_local_number, SCRIPT_COMMAND_ORDINARY, "vv", scriptGetLocalNumber},
    {CMD_shuffle_array, SCRIPT_COMMAND_ORDINARY, "v", scriptShuffleArray},
    {CMD_shuffle_array_a, SCRIPT_COMMAND_ORDINARY, "v****", scriptShuffleArrayA},
    {CMD_hash, SCRIPT_COMMAND_ORDINARY, "v", scriptHash},
    {CMD_print, SCRIPT_COMMAND_ORDINARY, "xxxxxxxx", scriptPrint},
    {CMD_group_add, SCRIPT_COMMAND_ORDINARY, "eg", scriptGroupAdd},
    {CMD_group_remove, SCRIPT_COMMAND_ORDINARY, "eg", scriptGroupRemove},
    {CMD_link_element, SCRIPT_COMMAND_ORDINARY, "ee", scriptLinkElement},
    {CMD_unlink_element, SCRIPT_COMMAND_ORDINARY, "e", scriptUnlinkElement},
};

}  // namespace

void registerFlowCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(flowRows);
}
