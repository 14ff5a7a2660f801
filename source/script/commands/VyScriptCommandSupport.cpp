// Slot access and the small shared operations of the command handlers.
#include "source/script/commands/VyScriptCommandSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "source/SceneObjects/elements/ESceneElement.h"

EValue* readSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    if (!command || index < 0 || index >= command->parameterCount())
        return nullptr;
    return context->evaluate(&command->parameters[index], false);
}

EValue* writeSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    if (!command || index < 0 || index >= command->parameterCount())
        return nullptr;
    return context->evaluate(&command->parameters[index], true);
}

EValue* existingTargetSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    if (!command || index < 0 || index >= command->parameterCount())
        return nullptr;
    // Only references reach records a command may store into: a literal reads as the slot
    // itself, and an object named directly as its own self value.
    EValue* slot = &command->parameters[index];
    switch (slot->type) {
    case vtVariable:
    case vtIndexing:
    case vtProperty: break;
    case vtSceneObject: {
        auto* reference = static_cast<const EValueSceneObject*>(slot->payload.pointer);
        if (!reference || reference->kind != vtVariable)
            return nullptr;
        break;
    }
    default: return nullptr;
    }
    return context->evaluate(slot, false);
}

bool slotGiven(const VyScriptCommand* command, int index) {
    if (!command || index < 0 || index >= command->parameterCount())
        return false;
    return !command->parameters[index].isNone();
}

ESceneElement* elementSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    EValue* value = readSlot(context, command, index);
    if (!value || value->type != vtElement || !value->payload.pointer)
        return nullptr;
    auto* element = static_cast<ESceneElement*>(value->payload.pointer);
    element->savedState = true;
    element->markChanged();
    return element;
}

float slotNumber(VyScriptContext* context, VyScriptCommand* command, int index, float fallback) {
    EValue* value = readSlot(context, command, index);
    return value && value->type == vtNumber ? value->payload.number : fallback;
}

const char* slotText(VyScriptContext* context, VyScriptCommand* command, int index) {
    EValue* value = readSlot(context, command, index);
    return value && value->type == vtText ? value->payload.text : nullptr;
}

const char* joinSlotTexts(VyScriptContext* context, VyScriptCommand* command, int first, int last) {
    static char buffer[SCRIPT_JOIN_BUFFER_SIZE];
    buffer[0] = 0;
    bool any = false;
    for (int i = first; i <= last; i++) {
        if (!slotGiven(command, i))
            continue;
        if (any) {
            size_t length = std::strlen(buffer);
            if (length + 1 < sizeof(buffer)) {
                buffer[length] = ' ';
                buffer[length + 1] = 0;
            }
        }
        EValue::appendText(readSlot(context, command, i), buffer, sizeof(buffer), context->host);
        any = true;
    }
    return buffer;
}

float normalizeAngle(float degrees) {
    float angle = std::fmod(degrees, 360.0f);
    if (angle < 0.0f)
        angle += 360.0f;
    return angle;
}

bool segmentsIntersect(const float first[4], const float second[4], float* x, float* y) {
    const float x1 = first[0], y1 = first[1], x2 = first[2], y2 = first[3];
    const float x3 = second[0], y3 = second[1], x4 = second[2], y4 = second[3];
    float d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    if (std::fabs(d) < 1e-8f)
        return false;
    float t = ((x3 - x1) * (y4 - y3) - (y3 - y1) * (x4 - x3)) / d;
    float px = x1 + t * (x2 - x1);
    float py = y1 + t * (y2 - y1);
    auto within = [](float value, float a, float b) { return value >= std::fmin(a, b) && value <= std::fmax(a, b); };
    if (!within(px, x1, x2) || !within(py, y1, y2) || !within(px, x3, x4) || !within(py, y3, y4))
        return false;
    if (x)
        *x = px;
    if (y)
        *y = py;
    return true;
}
