// Carrying an element on the pointer and the end of a move: what the content's input step
// asks of an element when the player takes it, puts it back, or lets go of it after a drag.
#include "source/SceneObjects/ESceneElement.h"
#include "source/SceneObjects/VyScene.h"
#include "source/core/VyBuiltInNames.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// Carrying fades take this many ticks.
constexpr int CARRY_FADE_TICKS = 5;

VyContent* contentOf(const ESceneElement* element) {
    return element->scene ? element->scene->content : nullptr;
}

}  // namespace

void ESceneElement::takeToPointer() {
    VyContent* content = contentOf(this);
    if (!content)
        return;
    content->pickingTarget = nullptr;
    startFade(false, CARRY_FADE_TICKS, true, nullptr);
    // The element carried before goes back; taking the carried element again keeps it.
    if (content->carriedElement && content->carriedElement != this)
        content->carriedElement->releaseFromPointer();
    content->carriedElement = this;
    content->retainDraggedImage();
}

void ESceneElement::releaseFromPointer() {
    VyContent* content = contentOf(this);
    if (!content)
        return;
    content->releaseDraggedImage();
    if (content->dropFunction)
        content->dropFunction(content, this);
    if (content->carriedElement == this)
        content->carriedElement = nullptr;
    startFade(true, CARRY_FADE_TICKS, false, nullptr);
}

void ESceneElement::runEndMoveHandlers() {
    VyScriptContext* context = scene ? scene->scriptContext : nullptr;
    if (!context)
        return;
    VyContent* content = context->content;
    const EInternedString handlerName = builtInNames[BN_on_end_move];
    for (VyScriptCommand* definition : context->topLevelBlock.commands) {
        // A "task" or "action": its task, its element word, its block.
        if (!definition || definition->parameterCount() < 3)
            continue;
        const EValue& first = definition->parameters[0];
        const EValue& body = definition->parameters[2];
        if (first.type != vtTask || !first.payload.pointer || body.type != vtBlock || !body.payload.pointer)
            continue;
        auto* task = static_cast<VyScriptTask*>(first.payload.pointer);
        auto* block = static_cast<VyScriptBlock*>(body.payload.pointer);
        const int runs = task->subTasks.isEmpty() ? 1 : task->subTasks.count();
        for (int r = 0; r < runs; r++) {
            // A handler may change the sub-task list.
            if (!task->subTasks.isEmpty() && r >= task->subTasks.count())
                break;
            VyScriptTask* current = task->subTasks.isEmpty() ? task : task->subTasks[r];
            context->setCurrentTask(current);
            for (int i = 0; i < block->commands.count(); i++) {
                VyScriptCommand* command = block->commands[i];
                if (!command || !command->description || command->description->name != handlerName)
                    continue;
                if (context->currentTask() == nullptr || context->currentTask()->element != this)
                    continue;
                ESceneElement* previousMoved = content ? content->movedElement : nullptr;
                if (content)
                    content->movedElement = this;
                VyScriptCommand* previousCommand = context->currentCommand;
                context->currentCommand = command;
                command->runBlockParameter(context, 0, true);
                context->currentCommand = previousCommand;
                if (content)
                    content->movedElement = previousMoved;
            }
        }
        context->setCurrentTask(nullptr);
    }
}
