// What the element commands share with the other families: the walk over the element or the
// group a command's first slot names.
#pragma once

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/VyScriptContext.h"

// Runs the action on what the first slot names: the element, or every member of the group in
// group order, each marked as touched by scripts. False when the slot holds neither.
template <class Action>
bool forEachTargetElement(VyScriptContext* context, VyScriptCommand* command, Action action) {
    if (ESceneElement* element = elementSlot(context, command, 0)) {
        action(element);
        return true;
    }
    ESceneGroup* group = command->groupParameter(context);
    if (!group)
        return false;
    for (ESceneElement* member : group->members) {
        if (!member)
            continue;
        member->savedState = true;
        action(member);
    }
    return true;
}
