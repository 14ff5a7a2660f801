// One parsed statement and the command lists that hold them.
#pragma once

#include <cstdint>

#include "source/core/base/EArray.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/EValue.h"

class ESceneElement;
class ESceneGroup;
class VySound;
struct VyScriptClosure;
struct VyScriptTask;
struct VyScriptCommandDescription;
class VyScriptContext;
struct VyScriptVariable;

// One parameter slot: laid out as a value. After parsing it holds nothing, a literal text, an
// unbound word or a block.
using VyScriptParameter = EValue;

// The body slot of "fun" (after the function and its eight formals).
constexpr int SCRIPT_FUN_BODY_SLOT = 9;

struct VyScriptCommand {
    const VyScriptCommandDescription* description = nullptr;
    // As many cleared slots as the row has type letters (null for none).
    VyScriptParameter* parameters = nullptr;
    std::uint8_t flags = 0;
    // The row's number of type letters, kept here so that handlers need not reach the row.
    std::int32_t slotCount = 0;

    int parameterCount() const { return slotCount; }
    // Binds the command's word slots and links its blocks (a "B" block is the local frame
    // while its commands link).
    void link(VyScriptContext* context);
    // Runs the block held in a slot: under "B" the block is the local frame for the run (its
    // locals set to none first when clearLocals is set), under "b" the frame stays.
    void runBlockParameter(VyScriptContext* context, int index, bool clearLocals);
    // The group in the first slot, each of its elements marked changed; else null.
    ESceneGroup* groupParameter(VyScriptContext* context);
    // The sound in a slot; a sound with variants gives one of them, never the one it gave
    // last time when it has more than one. Null for anything else.
    VySound* soundParameter(VyScriptContext* context, int index);
    // The handler rows' normal-pass run: when the current task's element is the element of
    // the handler's event, the task runs (state 3), the block in the slot runs with its locals
    // cleared and the state is settled. False when it did not run.
    bool runTaskHandler(VyScriptContext* context, const ESceneElement* eventElement, int blockSlot);
    // A closure of the block in the slot with the current task, frame and locals; null when
    // the slot holds no block, or an empty block while no task is current. A blocking closure
    // joins its task's pending list.
    VyScriptClosure* makeClosure(VyScriptContext* context, int index, bool nonBlocking);
};

// A command list, with a local table for blocks placed under the type letter "B".
struct VyScriptBlock {
    // Sets every local of the block's table to none.
    void clearLocals();
    // Runs the "init" commands of the list, in order: each init block becomes the context's
    // local frame, its locals are set to none and its commands run.
    void runInitBlocks(VyScriptContext* context);
    // With run-time sound loading off, registers every sound parameter of the block and of the
    // blocks inside it with the context.
    void preloadSounds(VyScriptContext* context);
    // Links each command in order, with the context's current command set to it.
    void linkCommands(VyScriptContext* context);
    // Runs each command that has a handler, in order.
    void runCommands(VyScriptContext* context);
    // Declares the block's functions and tasks with the task current (null at the top level)
    // and reports what a declaration block may not hold.
    void compileDeclarations(VyScriptContext* context, VyScriptTask* task);
    // The script pass over the block: the block is the local frame (locals cleared); each task
    // block runs for the task or each of its sub-tasks; other commands run by the pass rules.
    void run(VyScriptContext* context);

    EArray<VyScriptCommand*> commands{10};
    ENamedArray<VyScriptVariable*>* locals = nullptr;
};
