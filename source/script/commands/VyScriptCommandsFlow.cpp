// The language's own statements: conditionals and loops, assignment and arithmetic, "math",
// number and text conversion, array shuffles, unique function names and "print".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/ERandom.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/script/commands/VyScriptCommandSupport.h"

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

}  // namespace

// ---- Conditionals and loops --------------------------------------------------------------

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
    if (seeded)
        win32::srand(static_cast<unsigned int>(truncateToInt(b * 100000.0f + a)));
    int from = truncateToInt(part(3));
    int to = truncateToInt(part(4));
    if (to == -1)
        to = array->count();
    if (from == -1)
        from = 0;
    int count = array->count();
    // A range reaching outside the array is cut to the array, so a stray bound can neither
    // spin the loop nor move a position outside it.
    if (to > count)
        to = count;
    if (from < 0)
        from = 0;
    if (to - from > 0) {
        int step = win32::RAND_MAX_VALUE / (to - from);
        if (step < 1)
            step = 1;
        for (int k = 0; k <= to - from; k++) {
            int first = from + win32::rand() / step;
            int second = from + 1 + win32::rand() / step;
            // The second position can reach one past the range's end: positions beyond the
            // array's last entry are skipped.
            if (first == second || first >= count || second >= count)
                continue;
            std::swap((*array)[first], (*array)[second]);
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
