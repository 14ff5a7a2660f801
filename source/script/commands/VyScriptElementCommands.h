// Handlers of the commands that change elements at once (visibility, placement, colour,
// picture, texts, font, tooltip, parent) and of those that drive an element's own timeline
// (frame animations, curve paths and fades).
#pragma once

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/VyScriptContext.h"

// VyScriptElementCommands.cpp
void scriptShow(VyScriptContext*, VyScriptCommand*);
void scriptHide(VyScriptContext*, VyScriptCommand*);
void scriptMove(VyScriptContext*, VyScriptCommand*);
void scriptMoveLocal(VyScriptContext*, VyScriptCommand*);
void scriptSetZ(VyScriptContext*, VyScriptCommand*);
void scriptRgb(VyScriptContext*, VyScriptCommand*);
void scriptRgba(VyScriptContext*, VyScriptCommand*);
void scriptRotate(VyScriptContext*, VyScriptCommand*);
void scriptBlend(VyScriptContext*, VyScriptCommand*);
void scriptSetImage(VyScriptContext*, VyScriptCommand*);
void scriptGetLocalText(VyScriptContext*, VyScriptCommand*);
void scriptSetText(VyScriptContext*, VyScriptCommand*);
void scriptSetFont(VyScriptContext*, VyScriptCommand*);
void scriptSetTooltip(VyScriptContext*, VyScriptCommand*);
void scriptSetParent(VyScriptContext*, VyScriptCommand*);

// VyScriptAnimationCommands.cpp
void scriptAnimate(VyScriptContext*, VyScriptCommand*);
void scriptAnimateFx(VyScriptContext*, VyScriptCommand*);
void scriptAfterAnimate(VyScriptContext*, VyScriptCommand*);
void scriptAfterAnimateFx(VyScriptContext*, VyScriptCommand*);
void scriptBeizerAnimate(VyScriptContext*, VyScriptCommand*);
void scriptBeizerAnimateFx(VyScriptContext*, VyScriptCommand*);
void scriptFadeIn(VyScriptContext*, VyScriptCommand*);
void scriptFadeInFx(VyScriptContext*, VyScriptCommand*);
void scriptFadeOut(VyScriptContext*, VyScriptCommand*);
void scriptFadeOutFx(VyScriptContext*, VyScriptCommand*);
void scriptInvert(VyScriptContext*, VyScriptCommand*);
void scriptInvertFx(VyScriptContext*, VyScriptCommand*);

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
