// Carrying an element on the pointer and the end of a move: what the content's input step
// asks of an element when the player takes it, puts it back, or lets go of it after a drag,
// and the picking up and finding of hidden-object items.
#include <limits>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// Carrying fades take this many ticks.
constexpr int CARRY_FADE_TICKS = 5;
// A found item's twin fades in over this many ticks.
constexpr int FOUND_FADE_TICKS = 20;

VySceneManager* contentOf(const ESceneElement* element) {
    return element->scene ? element->scene->content : nullptr;
}

// Fades the element out, puts back the element carried before (taking the carried element
// again keeps it), makes the element carried and keeps its picture referenced meanwhile.
void carryOnPointer(VySceneManager* content, ESceneElement* element) {
    element->startFade(false, CARRY_FADE_TICKS, true, nullptr);
    if (content->interaction.carriedElement && content->interaction.carriedElement != element)
        content->interaction.carriedElement->releaseFromPointer();
    content->interaction.carriedElement = element;
    content->retainDraggedImage();
}

// Tells a hidden-object scene about one of its items.
void tellHiddenObjectScene(ESceneElement* element, EHiddenObjectEvent event) {
    if (element->scene && element->scene->isHiddenObject)
        element->scene->hiddenObjectEvent(element, event);
}

}  // namespace

void ESceneElement::takeToPointer() {
    VySceneManager* content = contentOf(this);
    if (!content)
        return;
    content->interaction.pickingTarget = nullptr;
    carryOnPointer(content, this);
}

void ESceneElement::releaseFromPointer() {
    VySceneManager* content = contentOf(this);
    if (!content)
        return;
    content->releaseDraggedImage();
    if (hoInfo) {
        startFade(true, CARRY_FADE_TICKS, false, nullptr);
        if (content->interaction.carriedElement == this)
            content->interaction.carriedElement = nullptr;
        tellHiddenObjectScene(this, HO_EVENT_DROP);
        return;
    }
    if (content->interaction.dropFunction)
        content->interaction.dropFunction(this);
    if (content->interaction.carriedElement == this)
        content->interaction.carriedElement = nullptr;
    startFade(true, CARRY_FADE_TICKS, false, nullptr);
}

void ESceneElement::runEndMoveHandlers() {
    VyScriptContext* context = scene ? scene->scriptContext : nullptr;
    if (!context)
        return;
    VySceneManager* content = scene ? scene->content : nullptr;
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
                ESceneElement* previousMoved = content ? content->interaction.movedElement : nullptr;
                if (content)
                    content->interaction.movedElement = this;
                VyScriptCommand* previousCommand = context->currentCommand;
                context->currentCommand = command;
                command->runBlockParameter(context, 0, true);
                context->currentCommand = previousCommand;
                if (content)
                    content->interaction.movedElement = previousMoved;
            }
        }
        context->setCurrentTask(nullptr);
    }
}

void ESceneElement::pickUp() {
    VySceneManager* content = contentOf(this);
    if (!content || !hoInfo || !hoInfo->object || !hoInfo->object->shown)
        return;
    content->interaction.overClickCount = 0;
    if (!hoInfo->target) {
        collect();
        return;
    }
    carryOnPointer(content, this);
    tellHiddenObjectScene(this, HO_EVENT_PICK);
}

void ESceneElement::collect() {
    VySceneManager* content = contentOf(this);
    if (!content || !hoInfo || !hoInfo->object || hoInfo->found)
        return;
    hoInfo->foundTriggered = 1;
    ESceneElement* target = hoInfo->target;
    if (target && target->visible) {
        // Dropped on its use target: the carrying ends here; the scene's script decides
        // whether that makes it found.
        content->interaction.useFlag = true;
        content->releaseDraggedImage();
        content->interaction.carriedElement = nullptr;
        visible = false;
        tellHiddenObjectScene(this, HO_EVENT_USE);
        return;
    }
    hoInfo->found = 1;
    if (hoInfo->foundIndex == 0) {
        // A save can hold any count: the largest holds.
        if (hoInfo->object->lastFoundIndex < std::numeric_limits<std::int32_t>::max())
            hoInfo->object->lastFoundIndex++;
        hoInfo->foundIndex = hoInfo->object->lastFoundIndex;
    }
    ESceneElement* twin = hoInfo->picked ? hoInfo->picked : this;
    if (twin != this)
        twin->startFade(true, FOUND_FADE_TICKS, true, nullptr);
    if (VySceneElementHoInfo* reveal = twin->hoInfo) {
        reveal->disappearing = 1;
        reveal->disappearTimer = HO_DISAPPEAR_START;
        reveal->disappearHeight = 0.0f;
        reveal->minX = 0.0f;
        reveal->minY = 0.0f;
        reveal->maxX = screenWidth;
        reveal->maxY = screenHeight;
    }
    // The twin draws in front of everything until its animation ends; its own depth comes
    // back from here.
    storedZ = twin->zValue.type == vtNumber ? twin->zValue.payload.number : 0.0f;
    if (!scene->elements.isEmpty()) {
        twin->forcedZ = true;
        twin->forcedZValue = scene->elements[0]->getDepth() - 1.0f;
    }
    tellHiddenObjectScene(this, HO_EVENT_COLLECT);
    savedState = true;
}

void ESceneElement::resetBoundRanges() {
    if (!hoInfo || hoInfo->disappearType != 1)
        return;
    if (cropX) {
        cropX[0].setNumber(0.0f);
        cropX[1].setNumber(1.0f);
    }
    if (cropY) {
        cropY[0].setNumber(0.0f);
        cropY[1].setNumber(1.0f);
    }
}
