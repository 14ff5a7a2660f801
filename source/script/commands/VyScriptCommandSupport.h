// What the command handlers share: reading their slots by position, the handlers' names for the
// command table, and the small operations other command families use.
#pragma once

#include <cstddef>

#include "source/core/base/EValue.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"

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
// True when the statement gave the slot a parameter (an empty slot holds none).
bool slotGiven(const VyScriptCommand* command, int index);
// The element the slot reads as, marked as touched by scripts (so the scene's save keeps it)
// and changed, or null.
ESceneElement* elementSlot(VyScriptContext* context, VyScriptCommand* command, int index);
// The number the slot reads as, or the fallback when it reads as anything else.
float slotNumber(VyScriptContext* context, VyScriptCommand* command, int index, float fallback);
// The text the slot reads as, or null.
const char* slotText(VyScriptContext* context, VyScriptCommand* command, int index);
// The integer part of a number, clamped to the 32-bit range (NaN gives 0).
int truncateToInt(float value);

// The capacity of the buffer the joining commands ("print", "set_text") share.
constexpr size_t SCRIPT_JOIN_BUFFER_SIZE = 2048;
// The text forms of slots first to last that are given, each after the first behind one blank,
// joined into the shared buffer (cut to fit, always terminated). Returns the buffer.
const char* joinSlotTexts(VyScriptContext* context, VyScriptCommand* command, int first, int last);

// An angle in degrees brought into [0, 360).
float normalizeAngle(float degrees);
// Where two segments (x1, y1, x2, y2) cross, when the crossing lies on both of them.
bool segmentsIntersect(const float first[4], const float second[4], float* x, float* y);

// Handlers of the language's own statements.
void scriptIf(VyScriptContext*, VyScriptCommand*);
void scriptIf2(VyScriptContext*, VyScriptCommand*);
void scriptIf3(VyScriptContext*, VyScriptCommand*);
void scriptIf4(VyScriptContext*, VyScriptCommand*);
void scriptWhile(VyScriptContext*, VyScriptCommand*);
void scriptFor(VyScriptContext*, VyScriptCommand*);
void scriptForEach(VyScriptContext*, VyScriptCommand*);
void scriptSet(VyScriptContext*, VyScriptCommand*);
void scriptAbs(VyScriptContext*, VyScriptCommand*);
void scriptAdd(VyScriptContext*, VyScriptCommand*);
void scriptSub(VyScriptContext*, VyScriptCommand*);
void scriptMul(VyScriptContext*, VyScriptCommand*);
void scriptDiv(VyScriptContext*, VyScriptCommand*);
void scriptModulo(VyScriptContext*, VyScriptCommand*);
void scriptSqrt(VyScriptContext*, VyScriptCommand*);
void scriptPow(VyScriptContext*, VyScriptCommand*);
void scriptSin(VyScriptContext*, VyScriptCommand*);
void scriptCos(VyScriptContext*, VyScriptCommand*);
void scriptAtan(VyScriptContext*, VyScriptCommand*);
void scriptFloor(VyScriptContext*, VyScriptCommand*);
void scriptTrunc(VyScriptContext*, VyScriptCommand*);
void scriptSetInt(VyScriptContext*, VyScriptCommand*);
void scriptSetRandom(VyScriptContext*, VyScriptCommand*);
void scriptMath(VyScriptContext*, VyScriptCommand*);
void scriptTextToNumber(VyScriptContext*, VyScriptCommand*);
void scriptGetLocalNumber(VyScriptContext*, VyScriptCommand*);
void scriptShuffleArray(VyScriptContext*, VyScriptCommand*);
void scriptShuffleArrayA(VyScriptContext*, VyScriptCommand*);
void scriptHash(VyScriptContext*, VyScriptCommand*);
void scriptPrint(VyScriptContext*, VyScriptCommand*);
void scriptGroupAdd(VyScriptContext*, VyScriptCommand*);
void scriptGroupRemove(VyScriptContext*, VyScriptCommand*);
void scriptLinkElement(VyScriptContext*, VyScriptCommand*);
void scriptUnlinkElement(VyScriptContext*, VyScriptCommand*);

// Handlers of the query and test commands.
void scriptGetTimestamp(VyScriptContext*, VyScriptCommand*);
void scriptGetTimeSec(VyScriptContext*, VyScriptCommand*);
void scriptIfTask(VyScriptContext*, VyScriptCommand*);
void scriptIfElement(VyScriptContext*, VyScriptCommand*);
void scriptIfNumber(VyScriptContext*, VyScriptCommand*);
void scriptIfGroup(VyScriptContext*, VyScriptCommand*);
void scriptIfSound(VyScriptContext*, VyScriptCommand*);
void scriptIfScene(VyScriptContext*, VyScriptCommand*);
void scriptIfFunction(VyScriptContext*, VyScriptCommand*);
void scriptIfArray(VyScriptContext*, VyScriptCommand*);
void scriptIfSignal(VyScriptContext*, VyScriptCommand*);
void scriptIfType(VyScriptContext*, VyScriptCommand*);
void scriptStringSlice(VyScriptContext*, VyScriptCommand*);
void scriptStringSplit(VyScriptContext*, VyScriptCommand*);
void scriptStringContains(VyScriptContext*, VyScriptCommand*);
void scriptCountArray(VyScriptContext*, VyScriptCommand*);
void scriptSortArray(VyScriptContext*, VyScriptCommand*);
void scriptMapArray(VyScriptContext*, VyScriptCommand*);
void scriptGetType(VyScriptContext*, VyScriptCommand*);
void scriptInRadius(VyScriptContext*, VyScriptCommand*);
void scriptGetDistance(VyScriptContext*, VyScriptCommand*);
void scriptGetAtAngle(VyScriptContext*, VyScriptCommand*);
void scriptLinearRescale(VyScriptContext*, VyScriptCommand*);
void scriptLinesIntersect(VyScriptContext*, VyScriptCommand*);
void scriptGetGroup(VyScriptContext*, VyScriptCommand*);
void scriptGetElement(VyScriptContext*, VyScriptCommand*);
void scriptGetFunction(VyScriptContext*, VyScriptCommand*);
void scriptGetScene(VyScriptContext*, VyScriptCommand*);
void scriptIsEmailAddressValid(VyScriptContext*, VyScriptCommand*);
void scriptInElement(VyScriptContext*, VyScriptCommand*);
void scriptIsCollided(VyScriptContext*, VyScriptCommand*);
void scriptIfParent(VyScriptContext*, VyScriptCommand*);
void scriptIfLinked(VyScriptContext*, VyScriptCommand*);
void scriptTextWidth(VyScriptContext*, VyScriptCommand*);
void scriptIfTextured(VyScriptContext*, VyScriptCommand*);
void scriptCamTransform(VyScriptContext*, VyScriptCommand*);
void scriptGetPickedElement(VyScriptContext*, VyScriptCommand*);
void scriptIsVisible(VyScriptContext*, VyScriptCommand*);
void scriptGetSceneState(VyScriptContext*, VyScriptCommand*);
