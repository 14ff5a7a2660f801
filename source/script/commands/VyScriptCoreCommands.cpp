// The click handler "on_click".
#include <cmath>
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/VyScriptContext.h"

namespace {

// Round to the nearest integer, halves away from zero.
int rounded(float value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

namespace {

// Shown: visible, or a "pro_active" that rounds to non-zero.
bool isShown(const ESceneElement* element) {
    const EValue& proActive = element->proActiveValue;
    // A hidden element whose value is 0.5 still counts as shown, since 0.5 rounds to 1; with 0.4
    // it rounds to 0 and stays hidden.
    return element->visible || (proActive.type == vtNumber && rounded(proActive.payload.number) != 0);
}

bool isNoHint(const ESceneElement* element) {
    const EValue& noHint = element->noHintValue;
    return noHint.type == vtNumber && rounded(noHint.payload.number) != 0;
}

}  // namespace

void scriptOnClick(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    VyScriptTask* task = content->currentTask;
    ESceneElement* element = task ? task->element : nullptr;
    // The pass flags pick one of three jobs. Both passes return before the handler, so the
    // script's own click code runs only when neither flag is set.
    if (content->pointerPass) {
        // Marking: the scene's hit test takes clicks on the element, showing that cursor.
        if (!element || !isShown(element))
            return;
        element->markClick = true;
        const EValue* cursor = readSlot(context, command, 0);
        // Without a numeric cursor the shape is -1, which the cast to eight bits stores as 255.
        const int shape = cursor && cursor->type == vtNumber ? rounded(cursor->payload.number) : -1;
        element->cursorChoice = static_cast<std::uint8_t>(shape);
        return;
    }
    if (content->hintPass) {
        // The task needs no null check of its own here: a non-null element can only have come from
        // it.
        if (!element || !isShown(element) || isNoHint(element) || !task->isTask)
            return;
        const EValue* showHint = context->showHintValue();
        // A missing or non-numeric value, or one that rounds to 0 such as 0.4, adds no candidate.
        if (showHint && showHint->type == vtNumber && rounded(showHint->payload.number) > 0)
            content->addHintCandidate(element, nullptr);
        return;
    }
    command->runTaskHandler(context, content->interaction.clickedElement, 1);
}
