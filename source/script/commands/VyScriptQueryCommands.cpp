// The query and test commands: time, texts, arrays, points and lines, the scene's named things,
// the tests that branch on the kind of a value, and the queries and tests that look at elements:
// their shape, their rectangles, their parents and their texts.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/core/base/VyEmailAddress.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/commands/VyScriptLongLivedValues.h"

namespace {

const char* const PARAMETERS_ERROR = "ERROR: Make sure you enter the correct parameters";
const char* const ENTERED_PARAMETERS_ERROR = "ERROR: Make sure you entered the correct parameters";
const char* const SIZE_ERROR = "ERROR: Entered value exceeds the size of the array.";

// A fresh array for results that outlive the scene that asked: from the engine's pool, or the
// root scene's context's while there is no engine.
EArray<EValue*>* newLongLivedArray(VyScriptContext* context) {
    if (EProducer<EArray<EValue*>>* pool = getArrayPool())
        return pool->produce();
    return context->rootContext()->newArray();
}

// The "if_" rows: the first block when the value passes the test, else the second. Nothing
// runs without a first block; a reference of the kind to no object does not pass (a number
// has no object).
void runTypeTest(VyScriptContext* context, VyScriptCommand* command, EValueType kind) {
    if (command->parameterCount() < 2 || command->parameters[1].type != vtBlock)
        return;
    EValue* value = readSlot(context, command, 0);
    bool passes = value && value->type == kind && (kind == vtNumber || value->payload.pointer);
    command->runBlockParameter(context, passes ? 1 : 3, false);
}

// A point parameter at index: an element (its "cx" and "cy") takes one slot, two numbers take
// two. Returns how many slots it took (0 when there is no point there).
int readPoint(VyScriptContext* context, VyScriptCommand* command, int index, float* x, float* y) {
    EValue* value = readSlot(context, command, index);
    if (value && value->type == vtElement && value->payload.pointer) {
        auto* element = static_cast<ESceneElement*>(value->payload.pointer);
        element->savedState = true;
        element->markChanged();
        EValue* cx = element->getProperty(builtInNames[BN_cx]);
        EValue* cy = element->getProperty(builtInNames[BN_cy]);
        *x = cx && cx->type == vtNumber ? cx->payload.number : 0.0f;
        *y = cy && cy->type == vtNumber ? cy->payload.number : 0.0f;
        return 1;
    }
    *x = slotNumber(context, command, index, 0.0f);
    *y = slotNumber(context, command, index + 1, 0.0f);
    return 2;
}

// The two points of "in_radius", "get_distance" and "get_at_angle", from index on.
void readTwoPoints(VyScriptContext* context, VyScriptCommand* command, int index, float a[2], float b[2]) {
    int taken = readPoint(context, command, index, &a[0], &a[1]);
    readPoint(context, command, index + taken, &b[0], &b[1]);
}

// A segment: an array of exactly four numbers.
bool readSegment(EValue* value, float segment[4]) {
    EArray<EValue*>* array = EValue::asArray(value);
    if (!array || array->count() != 4)
        return false;
    for (int i = 0; i < 4; i++) {
        EValue* entry = (*array)[i];
        if (!entry || entry->type != vtNumber)
            return false;
        segment[i] = entry->payload.number;
    }
    return true;
}

// A named thing of the command's scene into the out slot; out stays unchanged without one.
template <typename Find>
void storeSceneThing(VyScriptContext* context, VyScriptCommand* command, EValueType kind, Find find) {
    const char* name = slotText(context, command, 1);
    if (!name || !context->scene)
        return;
    void* thing = find(context->scene, internString(name));
    if (!thing)
        return;
    if (EValue* out = writeSlot(context, command, 0))
        out->setPointer(kind, thing);
}

// Calls a defined function with copies of the values in its first formals (its body's locals
// set to none first) and tells whether its formal at resultIndex then holds a number above 0.
// The formals are left none afterwards, as a call leaves them.
bool callAccepts(VyScriptFunction* function, EValue* const* values, int count, int resultIndex) {
    VyScriptCommand* definition = function ? function->definition : nullptr;
    if (!definition)
        return false;
    const EValue& bodySlot = definition->parameters[SCRIPT_FUN_BODY_SLOT];
    auto* body = bodySlot.type == vtBlock ? static_cast<VyScriptBlock*>(bodySlot.payload.pointer) : nullptr;
    if (body)
        body->clearLocals();
    auto formal = [&](int index) -> EValue* {
        const EValue& slot = definition->parameters[index + 1];
        if (slot.type != vtVariable || !slot.payload.pointer)
            return nullptr;
        return static_cast<VyScriptVariable*>(slot.payload.pointer)->value;
    };
    for (int i = 0; i < count; i++) {
        if (EValue* record = formal(i))
            EValue::copy(record, values[i]);
    }
    function->call(false, nullptr);
    EValue* result = formal(resultIndex);
    bool accepted = result && result->type == vtNumber && result->payload.number > 0.0f;
    for (int i = 0; i <= resultIndex; i++) {
        if (EValue* record = formal(i))
            record->clear();
    }
    return accepted;
}

// ---- Time -------------------------------------------------------------------------------

void scriptGetTimestamp(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    char text[16];
    std::snprintf(text, sizeof(text), "%lu",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(std::time(nullptr))));
    out->setText(internString(text));
}

void scriptGetTimeSec(VyScriptContext* context, VyScriptCommand* command) {
    const char* text = slotText(context, command, 1);
    if (!text)
        return;
    unsigned long stamp = std::strtoul(text, nullptr, 10);
    if (stamp == 0)
        return;
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    auto now = static_cast<std::int64_t>(static_cast<std::uint32_t>(std::time(nullptr)));
    out->setNumber(static_cast<float>(now - static_cast<std::int64_t>(stamp)));
}

// ---- Type tests -------------------------------------------------------------------------

void scriptIfTask(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtTask);
}
void scriptIfElement(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtElement);
}
void scriptIfNumber(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtNumber);
}
void scriptIfGroup(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtGroup);
}
void scriptIfSound(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtSound);
}
void scriptIfScene(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtScene);
}
void scriptIfFunction(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtFunction);
}
void scriptIfArray(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtArray);
}
// An element that shows a video.
void scriptIfVideo(VyScriptContext* c, VyScriptCommand* m) {
    if (m->parameterCount() < 2 || m->parameters[1].type != vtBlock)
        return;
    const EValue* value = readSlot(c, m, 0);
    const auto* element =
        value && value->type == vtElement ? static_cast<ESceneElement*>(value->payload.pointer) : nullptr;
    m->runBlockParameter(c, element && element->video ? 1 : 3, false);
}
void scriptIfSignal(VyScriptContext* c, VyScriptCommand* m) {
    runTypeTest(c, m, vtSignal);
}

void scriptIfType(VyScriptContext* context, VyScriptCommand* command) {
    if (command->parameterCount() < 4 || command->parameters[3].type != vtBlock)
        return;
    const char* op = slotText(context, command, 1);
    EValue* value = readSlot(context, command, 0);
    EValue kind;
    kind.setNumber(static_cast<float>(value ? value->type : vtNone));
    bool holds = op && EValue::compare(&kind, op, readSlot(context, command, 2));
    command->runBlockParameter(context, holds ? 3 : 5, false);
}

void scriptGetType(VyScriptContext* context, VyScriptCommand* command) {
    EValue* value = readSlot(context, command, 1);
    float kind = static_cast<float>(value ? value->type : vtNone);
    if (EValue* out = writeSlot(context, command, 0))
        out->setNumber(kind);
}

// ---- Texts ------------------------------------------------------------------------------

void scriptStringSlice(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    const char* text = slotText(context, command, 1);
    if (!out || !text) {
        context->reportError(PARAMETERS_ERROR);
        return;
    }
    auto length = static_cast<std::int64_t>(std::strlen(text));
    if (length == 0)
        return;
    EValue* startValue = readSlot(context, command, 2);
    if (!startValue || startValue->type != vtNumber) {
        context->reportError("ERROR: There is no third argument or he is not a number");
        return;
    }
    // A negative start or end counts from the end of the text; the sum, not the number given,
    // is truncated (-1.5 of six bytes starts at 4).
    auto position = [length](float number) -> std::int64_t {
        double at = number;
        if (at < 0.0)
            at += static_cast<double>(length);
        return truncateToInt(at);
    };
    std::int64_t start = position(startValue->payload.number);
    if (start < 0 || start > length - 1) {
        context->reportError(SIZE_ERROR);
        return;
    }
    std::int64_t end = length;
    EValue* endValue = readSlot(context, command, 3);
    if (endValue && endValue->type == vtNumber) {
        end = position(endValue->payload.number);
        if (end <= start || end > length) {
            context->reportError(SIZE_ERROR);
            return;
        }
    }
    std::int64_t size = end - start;
    if (size > 255)
        size = 255;
    std::string slice(text + start, static_cast<size_t>(size));
    out->setText(internString(slice.c_str()));
}

void scriptStringSplit(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    const char* text = slotText(context, command, 1);
    const char* separator = slotText(context, command, 2);
    if (!out || !text || !separator) {
        context->reportError(PARAMETERS_ERROR);
        return;
    }
    EArray<EValue*>* pieces = newLongLivedArray(context);
    if (!pieces)
        return;
    auto append = [&](const char* begin, size_t size) {
        EValue* piece = newLongLivedValue(context);
        if (!piece)
            return;
        if (size > 259)
            size = 259;
        piece->setText(internString(std::string(begin, size).c_str()));
        storeArrayEntry(pieces, pieces->count(), piece);
    };
    size_t separatorLength = std::strlen(separator);
    const char* rest = text;
    // An empty separator would be found at every place without ever moving on: the whole text
    // is then one piece.
    if (separatorLength > 0) {
        for (const char* found = std::strstr(rest, separator); found; found = std::strstr(rest, separator)) {
            append(rest, static_cast<size_t>(found - rest));
            rest = found + separatorLength;
        }
    }
    append(rest, std::strlen(rest));
    out->setPointer(vtArray, pieces);
}

void scriptStringContains(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    const char* text = slotText(context, command, 1);
    const char* part = slotText(context, command, 2);
    if (!out || !text || !part) {
        context->reportError(PARAMETERS_ERROR);
        return;
    }
    out->setNumber(std::strstr(text, part) ? 1.0f : 0.0f);
}

void scriptIsEmailAddressValid(VyScriptContext* context, VyScriptCommand* command) {
    const char* text = slotText(context, command, 1);
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    out->setNumber(text && isEmailAddressValid(text, std::strlen(text)) ? 1.0f : 0.0f);
}

// The element's text-entry field loses the keyboard focus (nothing without one).
void scriptClearFocus(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (element && element->editField)
        element->editField->loseFocus();
}

// ---- Arrays -----------------------------------------------------------------------------

void scriptCountArray(VyScriptContext* context, VyScriptCommand* command) {
    EValue* value = readSlot(context, command, 1);
    if (!value || (value->type != vtArray && value->type != vtText)) {
        context->reportError(ENTERED_PARAMETERS_ERROR);
        return;
    }
    if (!value->payload.pointer)
        return;
    float count = value->type == vtArray ? static_cast<float>(EValue::asArray(value)->count())
                                         : static_cast<float>(std::strlen(value->payload.text));
    if (EValue* out = writeSlot(context, command, 0))
        out->setNumber(count);
}

// Insertion sort: each entry from the second on moves toward the front while the function,
// called with (entry, the entry before it, result), leaves result above 0.
void scriptSortArray(VyScriptContext* context, VyScriptCommand* command) {
    EValue* arrayValue = readSlot(context, command, 0);
    EValue* functionValue = readSlot(context, command, 1);
    EArray<EValue*>* array = EValue::asArray(arrayValue);
    if (!arrayValue || arrayValue->type != vtArray || !functionValue || functionValue->type != vtFunction) {
        context->reportError(ENTERED_PARAMETERS_ERROR);
        return;
    }
    auto* function = static_cast<VyScriptFunction*>(functionValue->payload.pointer);
    if (!array || !function || array->count() < 2)
        return;
    for (int i = 1; i < array->count(); i++) {
        for (int j = i; j > 0; j--) {
            EValue* pair[2] = {(*array)[j], (*array)[j - 1]};
            if (!callAccepts(function, pair, 2, 2))
                break;
            std::swap((*array)[j], (*array)[j - 1]);
        }
    }
}

// A new array of the entries (the same records) the function, called with (entry, result),
// accepts.
void scriptMapArray(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    EValue* arrayValue = readSlot(context, command, 1);
    EValue* functionValue = readSlot(context, command, 2);
    if (!out || !arrayValue || arrayValue->type != vtArray || !functionValue || functionValue->type != vtFunction) {
        context->reportError(ENTERED_PARAMETERS_ERROR);
        return;
    }
    EArray<EValue*>* array = EValue::asArray(arrayValue);
    auto* function = static_cast<VyScriptFunction*>(functionValue->payload.pointer);
    if (!array || !function)
        return;
    EArray<EValue*>* accepted = context->newArray();
    for (int i = 0; i < array->count(); i++) {
        EValue* entry = (*array)[i];
        if (callAccepts(function, &entry, 1, 1))
            storeArrayEntry(accepted, accepted->count(), entry);
    }
    out->setPointer(vtArray, accepted);
}

// ---- Points and lines -------------------------------------------------------------------

void scriptInRadius(VyScriptContext* context, VyScriptCommand* command) {
    // The radius is looked at first, so that a missing one leaves out as it was (an entry or
    // property in out's place is not made).
    EValue* radius = slotGiven(command, 1) ? readSlot(context, command, 1) : nullptr;
    EValue* out = radius ? writeSlot(context, command, 0) : nullptr;
    if (!out || !radius) {
        context->reportError(ENTERED_PARAMETERS_ERROR);
        return;
    }
    float a[2], b[2];
    readTwoPoints(context, command, 2, a, b);
    float limit = radius->type == vtNumber ? radius->payload.number : 0.0f;
    out->setNumber(limit >= std::hypot(b[0] - a[0], b[1] - a[1]) ? 1.0f : 0.0f);
}

void scriptGetDistance(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out) {
        context->reportError(ENTERED_PARAMETERS_ERROR);
        return;
    }
    float a[2], b[2];
    readTwoPoints(context, command, 1, a, b);
    out->setNumber(std::hypot(b[0] - a[0], b[1] - a[1]));
}

void scriptGetAtAngle(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out) {
        context->reportError(ENTERED_PARAMETERS_ERROR);
        return;
    }
    float a[2], b[2];
    readTwoPoints(context, command, 1, a, b);
    float angle = std::atan2(b[1] - a[1], b[0] - a[0]) * DEGREES_PER_RADIAN;
    if (angle < 0.0f)
        angle += 360.0f;
    out->setNumber(angle);
}

void scriptLinearRescale(VyScriptContext* context, VyScriptCommand* command) {
    for (int i = 0; i < 6; i++) {
        if (!slotGiven(command, i)) {
            context->reportError("ERROR: Missing or wrong parameters parameters!");
            return;
        }
    }
    EValue* out = writeSlot(context, command, 0);
    if (!out) {
        context->reportError("ERROR: Missing or wrong parameters parameters!");
        return;
    }
    float v = slotNumber(context, command, 1, 0.0f);
    float a = slotNumber(context, command, 2, 0.0f);
    float b = slotNumber(context, command, 3, 0.0f);
    float c = slotNumber(context, command, 4, 0.0f);
    float d = slotNumber(context, command, 5, 0.0f);
    out->setNumber((v - a) * (d - c) / (b - a) + c);
}

void scriptLinesIntersect(VyScriptContext* context, VyScriptCommand* command) {
    EValue* first = readSlot(context, command, 2);
    EValue* second = readSlot(context, command, 3);
    if (!EValue::asArray(first) || !EValue::asArray(second))
        return;
    float a[4], b[4];
    if (!readSegment(first, a)) {
        context->reportError("Prvi parametar mora biti niz od 4 koordinate (2 tacke) sa pocetnim indexom 0");
        return;
    }
    if (!readSegment(second, b)) {
        context->reportError("Drugi parametar mora biti niz od 4 koordinate (2 tacke) sa pocetnim indexom 0");
        return;
    }
    float x = 0.0f, y = 0.0f;
    if (!segmentsIntersect(a, b, &x, &y))
        return;
    EValue* outX = writeSlot(context, command, 0);
    EValue* outY = writeSlot(context, command, 1);
    if (!outX || !outY) {
        context->reportError("Prva dva parametra moraju biti tipa: %var, #var, &fun.var, $elem.var");
        return;
    }
    outX->setNumber(x);
    outY->setNumber(y);
}

// ---- The scene's named things -----------------------------------------------------------

// Also "text_to_group".
void scriptGetGroup(VyScriptContext* context, VyScriptCommand* command) {
    storeSceneThing(context, command, vtGroup,
                    [](VyScene* scene, EInternedString name) -> void* { return scene->findGroup(name); });
}

void scriptGetElement(VyScriptContext* context, VyScriptCommand* command) {
    storeSceneThing(context, command, vtElement,
                    [](VyScene* scene, EInternedString name) -> void* { return scene->findElement(name); });
}

void scriptGetFunction(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = slotText(context, command, 1);
    if (!name)
        return;
    VyScriptFunction* function = context->findOrCreateFunction(internString(name));
    EValue* out = writeSlot(context, command, 0);
    if (out && function)
        out->setPointer(vtFunction, function);
}

void scriptGetScene(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = slotText(context, command, 1);
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    VyScene* found = nullptr;
    if (name && context->content) {
        for (VyScene* scene : context->content->scenes) {
            if (scene && scene->fullName && std::strcmp(scene->fullName, name) == 0) {
                found = scene;
                break;
            }
        }
    }
    if (found)
        out->setPointer(vtScene, found);
    else
        out->setNumber(-1.0f);
}

// ---- Elements: shapes, rectangles, parents and texts ------------------------------------

// An element's placed rectangle: its first corner, its unit axes and its size.
struct PlacedRectangle {
    float originX, originY;
    float axisXx, axisXy;  // the element's x axis: (cos, -sin) of its angle
    float axisYx, axisYy;  // its y axis: (sin, cos)
    float width, height;

    explicit PlacedRectangle(const ESceneElement& element) {
        const VyTransform& t = element.transform;
        unsigned short index = sinCosIndex(t.angle.payload.number);
        float s = sinTable[index];
        float c = cosTable[index];
        width = t.width.payload.number;
        height = t.height.payload.number;
        axisXx = c;
        axisXy = -s;
        axisYx = s;
        axisYy = c;
        float px = t.pivotX.payload.number * width;
        float py = t.pivotY.payload.number * height;
        originX = t.absX.payload.number - px * axisXx - py * axisYx;
        originY = t.absY.payload.number - px * axisXy - py * axisYy;
    }

    void corner(int index, float* x, float* y) const {
        float along = index == 1 || index == 2 ? width : 0.0f;
        float down = index >= 2 ? height : 0.0f;
        *x = originX + along * axisXx + down * axisYx;
        *y = originY + along * axisXy + down * axisYy;
    }

    void centre(float* x, float* y) const {
        *x = originX + 0.5f * (width * axisXx + height * axisYx);
        *y = originY + 0.5f * (width * axisXy + height * axisYy);
    }

    float halfDiagonal() const { return 0.5f * std::hypot(width, height); }

    bool holds(float x, float y) const {
        float dx = x - originX;
        float dy = y - originY;
        float along = dx * axisXx + dy * axisXy;
        float down = dx * axisYx + dy * axisYy;
        return along >= 0.0f && along <= width && down >= 0.0f && down <= height;
    }

    bool holdsACornerOf(const PlacedRectangle& other) const {
        for (int i = 0; i < 4; i++) {
            float x, y;
            other.corner(i, &x, &y);
            if (holds(x, y))
                return true;
        }
        return false;
    }
};

bool rectanglesCollide(const ESceneElement& a, const ESceneElement& b) {
    PlacedRectangle first(a);
    PlacedRectangle second(b);
    float ax, ay, bx, by;
    first.centre(&ax, &ay);
    second.centre(&bx, &by);
    if (first.halfDiagonal() + second.halfDiagonal() < std::hypot(bx - ax, by - ay))
        return false;
    // Only B's corners are tried in A: B lying wholly inside A collides, A lying wholly inside
    // B (no corner of B in A, no edges crossing) does not.
    if (first.holdsACornerOf(second))
        return true;
    for (int i = 0; i < 4; i++) {
        float edgeA[4];
        first.corner(i, &edgeA[0], &edgeA[1]);
        first.corner((i + 1) % 4, &edgeA[2], &edgeA[3]);
        for (int j = 0; j < 4; j++) {
            float edgeB[4];
            second.corner(j, &edgeB[0], &edgeB[1]);
            second.corner((j + 1) % 4, &edgeB[2], &edgeB[3]);
            if (segmentsIntersect(edgeA, edgeB, nullptr, nullptr))
                return true;
        }
    }
    return false;
}

void scriptInElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    EValue* x = readSlot(context, command, 1);
    EValue* y = readSlot(context, command, 2);
    if (!element || !x || !y || x->type != vtNumber || y->type != vtNumber)
        return;
    bool inside = element->containsPoint(x->payload.number, y->payload.number);
    command->runBlockParameter(context, inside ? 3 : 5, false);
}

void scriptIsCollided(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* a = elementSlot(context, command, 0);
    ESceneElement* b = elementSlot(context, command, 1);
    if (!a || !b)
        return;
    command->runBlockParameter(context, rectanglesCollide(*a, *b) ? 2 : 4, false);
}

void scriptIfParent(VyScriptContext* context, VyScriptCommand* command) {
    // Nothing runs, and out is not touched, without a first block.
    if (command->parameterCount() < 3 || command->parameters[2].type != vtBlock)
        return;
    ESceneElement* element = elementSlot(context, command, 1);
    if (!element)
        return;
    EValue* out = writeSlot(context, command, 0);
    if (element->parent) {
        if (out)
            out->setPointer(vtElement, element->parent);
        command->runBlockParameter(context, 2, false);
    } else if (command->parameterCount() > 4 && command->parameters[4].type == vtBlock) {
        if (out)
            out->clear();
        command->runBlockParameter(context, 4, false);
    }
}

void scriptIfLinked(VyScriptContext* context, VyScriptCommand* command) {
    if (command->parameterCount() < 2 || command->parameters[1].type != vtBlock)
        return;
    EValue* value = readSlot(context, command, 0);
    bool linked = value && value->type == vtElement && value->payload.pointer &&
                  static_cast<ESceneElement*>(value->payload.pointer)->parent;
    command->runBlockParameter(context, linked ? 1 : 3, false);
}

void scriptTextWidth(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    VyFontTable* fonts = getFontTable();
    VyLocalization* localization = getLocalization();
    if (!element || !fonts || !localization)
        return;
    KTextFace* face = fonts->getTextFace(element->fontId);
    if (!face)
        return;
    int encoding = face->getDefaultEncoding();
    const void* text = nullptr;
    if (element->textValue.type == vtText && element->textValue.payload.text) {
        text = convertUtf8TextForMeasuring(element->textValue.payload.text, encoding);
    } else if (element->textKeyValue.type == vtText && element->textKeyValue.payload.text) {
        text = localization->getLocalizedText(element->textKeyValue.payload.text, encoding);
        if (!text) {
            context->reportError("Element doesn't have text key in localization");
            return;
        }
    } else {
        return;
    }
    if (!text)
        return;
    float width = face->getStringWidth(text, element->characterSpacing, 1.0f, encoding);
    if (EValue* out = writeSlot(context, command, 1))
        out->setNumber(width);
}

void scriptIfTextured(VyScriptContext* context, VyScriptCommand* command) {
    if (command->parameterCount() < 2 || command->parameters[1].type != vtBlock)
        return;
    // A value that is not an element runs neither block.
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    bool textured = element->picture && element->picture->currentTexture();
    command->runBlockParameter(context, textured ? 1 : 3, false);
}

// The element's centre ("cx", "cy") as its scene's camera shows it: turned against the camera
// element's angle and zoomed about the camera's centre, then moved by the camera's shake.
void scriptCamTransform(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 2);
    if (!element || !element->scene || !element->scene->camera)
        return;
    const VySceneCamera& camera = *element->scene->camera;
    float angle = camera.cameraElement && camera.cameraElement->transform.angle.type == vtNumber
                      ? camera.cameraElement->transform.angle.payload.number
                      : 0.0f;
    unsigned short index = sinCosIndex(-angle);
    float s = sinTable[index];
    float c = cosTable[index];
    float cx = element->cxValue.type == vtNumber ? element->cxValue.payload.number : 0.0f;
    float cy = element->cyValue.type == vtNumber ? element->cyValue.payload.number : 0.0f;
    float dx = (cx - camera.centreX) * camera.zoom;
    float dy = (cy - camera.centreY) * camera.zoom;
    if (EValue* outX = writeSlot(context, command, 0))
        outX->setNumber(dx * c - dy * s + camera.shakenX + camera.centreX);
    if (EValue* outY = writeSlot(context, command, 1))
        outY->setNumber(dy * c + dx * s + camera.shakenY + camera.centreY);
}

void scriptGetPickedElement(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    ESceneElement* carried = context->content ? context->content->interaction.carriedElement : nullptr;
    if (carried)
        out->setPointer(vtElement, carried);
    else
        out->clear();
}

// The content's scene-change state: 0 while no change runs.
void scriptGetSceneState(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (out && context->content)
        out->setNumber(static_cast<float>(context->content->transitionState));
}

const VyScriptCommandRow queryRows[] = {
    {CMD_text_width, SCRIPT_COMMAND_ORDINARY, "e*", scriptTextWidth},
    {CMD_string_slice, SCRIPT_COMMAND_ORDINARY, "vx**", scriptStringSlice},
    {CMD_string_split, SCRIPT_COMMAND_ORDINARY, "vxx", scriptStringSplit},
    {CMD_string_contains, SCRIPT_COMMAND_ORDINARY, "vxx", scriptStringContains},
    {CMD_text_to_group, SCRIPT_COMMAND_ORDINARY, "vx", scriptGetGroup},
    {CMD_is_email_address_valid, SCRIPT_COMMAND_ORDINARY, "vx", scriptIsEmailAddressValid},
    {CMD_clear_focus, SCRIPT_COMMAND_ORDINARY, "e", scriptClearFocus},
    {CMD_in_radius, SCRIPT_COMMAND_ORDINARY, "******", scriptInRadius},
    {CMD_get_distance, SCRIPT_COMMAND_ORDINARY, "*****", scriptGetDistance},
    {CMD_get_at_angle, SCRIPT_COMMAND_ORDINARY, "*****", scriptGetAtAngle},
    {CMD_linear_rescale, SCRIPT_COMMAND_ORDINARY, "******", scriptLinearRescale},
    {CMD_lines_intersect, SCRIPT_COMMAND_ORDINARY, "********", scriptLinesIntersect},
    {CMD_get_scene, SCRIPT_COMMAND_ORDINARY, "**", scriptGetScene},
    {CMD_get_scene_state, SCRIPT_COMMAND_ORDINARY, "*", scriptGetSceneState},
    {CMD_get_group, SCRIPT_COMMAND_ORDINARY, "**", scriptGetGroup},
    {CMD_get_element, SCRIPT_COMMAND_ORDINARY, "**", scriptGetElement},
    {CMD_get_function, SCRIPT_COMMAND_ORDINARY, "**", scriptGetFunction},
    {CMD_is_collided, SCRIPT_COMMAND_ORDINARY, "eebxb", scriptIsCollided},
    {CMD_in_element, SCRIPT_COMMAND_ORDINARY, "e**bxb", scriptInElement},
    {CMD_if_task, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfTask},
    {CMD_if_element, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfElement},
    {CMD_if_textured, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfTextured},
    {CMD_if_number, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfNumber},
    {CMD_if_group, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfGroup},
    {CMD_if_sound, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfSound},
    {CMD_if_scene, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfScene},
    {CMD_if_function, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfFunction},
    {CMD_if_array, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfArray},
    {CMD_if_signal, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfSignal},
    {CMD_if_video, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfVideo},
    {CMD_if_type, SCRIPT_COMMAND_ORDINARY, "*x*bxb", scriptIfType},
    {CMD_if_linked, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfLinked},
    {CMD_if_parent, SCRIPT_COMMAND_ORDINARY, "vebxb", scriptIfParent},
    {CMD_count_array, SCRIPT_COMMAND_ORDINARY, "**", scriptCountArray},
    {CMD_array_count, SCRIPT_COMMAND_ORDINARY, "**", scriptCountArray},
    {CMD_sort_array, SCRIPT_COMMAND_ORDINARY, "*f", scriptSortArray},
    {CMD_array_sort, SCRIPT_COMMAND_ORDINARY, "*f", scriptSortArray},
    {CMD_map_array, SCRIPT_COMMAND_ORDINARY, "**f", scriptMapArray},
    {CMD_get_type, SCRIPT_COMMAND_ORDINARY, "**", scriptGetType},
    {CMD_cam_transform, SCRIPT_COMMAND_ORDINARY, "***", scriptCamTransform},
    {CMD_get_picked_element, SCRIPT_COMMAND_ORDINARY, "v", scriptGetPickedElement},
    {CMD_get_time_sec, SCRIPT_COMMAND_ORDINARY, "**", scriptGetTimeSec},
    {CMD_get_time_sec_local, SCRIPT_COMMAND_ORDINARY, "**", scriptGetTimeSec},
    {CMD_get_timestamp, SCRIPT_COMMAND_ORDINARY, "**", scriptGetTimestamp},
    {CMD_get_timestamp_local, SCRIPT_COMMAND_ORDINARY, "*", scriptGetTimestamp},
};

}  // namespace

void registerQueryCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(queryRows);
}
