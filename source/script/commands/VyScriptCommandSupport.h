// What the command handlers of every family share: reading their slots by position, and the
// small operations that more than one family uses.
#pragma once

#include <cstddef>

#include "source/core/base/EValue.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"

// A colour channel of 0..255 as 0..1.
constexpr float COLOUR_SCALE = 0.003921569f;

class ESceneElement;

// Slot access by position. A position beyond the row's letters is an empty slot.
// The record the slot denotes for reading, or null.
EValue* readSlot(VyScriptContext* context, VyScriptCommand* command, int index);
// The record the slot denotes for writing (a missing variable, entry or property is made), or
// null.
EValue* writeSlot(VyScriptContext* context, VyScriptCommand* command, int index);
// A result slot evaluated for reading, for the commands that store into a record that must
// exist already: a variable's record, or an entry or property that is there. Null for a
// literal or a named object (a command never changes its own parameters or an object's self
// value) and for anything missing.
EValue* existingTargetSlot(VyScriptContext* context, VyScriptCommand* command, int index);
// The record the slot reads as when it is of the kind, else null.
template <typename T>
T* pointerIn(VyScriptContext* context, VyScriptCommand* command, int index, EValueType kind) {
    const EValue* value = readSlot(context, command, index);
    return value && value->type == kind ? static_cast<T*>(value->payload.pointer) : nullptr;
}
// True when the statement gave the slot a parameter (an empty slot holds none).
bool slotGiven(const VyScriptCommand* command, int index);
// The element the slot reads as, marked as touched by scripts (so the scene's save keeps it)
// and changed, or null.
ESceneElement* elementSlot(VyScriptContext* context, VyScriptCommand* command, int index);
// The number the slot reads as, or the fallback when it reads as anything else.
float slotNumber(VyScriptContext* context, VyScriptCommand* command, int index, float fallback);
// The text the slot reads as, or null.
const char* slotText(VyScriptContext* context, VyScriptCommand* command, int index);

// The capacity of the buffer the joining commands ("print", "set_text") share.
constexpr size_t SCRIPT_JOIN_BUFFER_SIZE = 2048;
// The text forms of slots first to last that are given, each after the first behind one blank,
// joined into the shared buffer (cut to fit, always terminated). Returns the buffer.
const char* joinSlotTexts(VyScriptContext* context, VyScriptCommand* command, int first, int last);

// An angle in degrees brought into [0, 360).
float normalizeAngle(float degrees);
// Where two segments (x1, y1, x2, y2) cross, when the crossing lies on both of them.
bool segmentsIntersect(const float first[4], const float second[4], float* x, float* y);
