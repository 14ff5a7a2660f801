// The skeletal-animation commands ("sp_"): load, control and unload the skeletal animation of
// an element. Most forward to one operation of the element's SpineAnimation, which applies the
// request at once or, while its skeleton is not loaded yet, keeps it for later.
#include <cmath>
#include <cstdio>
#include <string>

#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

// The element at the slot without marking it touched by scripts.
ESceneElement* plainElementSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    return pointerIn<ESceneElement>(context, command, index, vtElement);
}

// The number the slot reads as, or the fallback when it is not a finite number: a speed or turn
// that is infinite or not a number (a script's "sqrt" of a negative, a product past the float
// range) would leave the skeleton's pose, and what is attached to it, without a place.
float finiteNumber(VyScriptContext* context, VyScriptCommand* command, int index, float fallback) {
    const float number = slotNumber(context, command, index, fallback);
    return std::isfinite(number) ? number : fallback;
}

// "Cannot find ..." followed directly by the name.
void reportMissing(VyScriptContext* context, const char* prefix, const char* name) {
    std::string message = prefix;
    message += name ? name : "";
    context->reportError(message.c_str());
}

// The common checks: an element with an animation object at 0 and a non-empty name at 1.
// Null after reporting what is wrong.
SpineAnimation* checkedAnimation(VyScriptContext* context, VyScriptCommand* command, const char** name) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->skeleton) {
        context->reportError("Something is wrong with the element");
        return nullptr;
    }
    const char* text = slotText(context, command, 1);
    if (!text || !*text) {
        context->reportError("There is no name");
        return nullptr;
    }
    *name = text;
    return element->skeleton;
}

// A new animation object installed on the element, the one it had released and deleted first
// (its page textures, resource and closures).
void installSkeleton(ESceneElement* element, SpineAnimation* animation) {
    element->deleteSkeleton();
    element->skeleton = animation;
}

void scriptSpLoad(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    const char* name = slotText(context, command, 1);
    if (!name)
        name = "";
    char atlasPath[1024];
    char skeletonPath[1024];
    std::snprintf(atlasPath, sizeof(atlasPath), "data/spine/%s/%s.atlas", name, name);
    std::snprintf(skeletonPath, sizeof(skeletonPath), "data/spine/%s/%s.json", name, name);
    VyScene* scene = context->scene;
    auto* animation = new SpineAnimation(atlasPath, skeletonPath, scene && scene->fullName ? scene->fullName : "");
    installSkeleton(element, animation);
    if (!animation->load())
        return;
    element->skeletonLoaded = true;
    // An element that holds its resources already takes only the new pages: acquiring again
    // would take its pictures, video, particles and font a second time, and one release would
    // never give them back.
    if (element->resourcesAcquired)
        animation->acquireTextures();
    else
        element->acquireResources();
    if (command->parameterCount() > 2 && command->parameters[2].type == vtBlock)
        command->runBlockParameter(context, 2, false);
}

void scriptSpUnload(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->skeletonLoaded)
        return;
    element->releaseResources();
    element->skeletonLoaded = false;
    element->deleteSkeleton();
}

void scriptSpAnimate(VyScriptContext* context, VyScriptCommand* command) {
    EValue* result = slotGiven(command, 4) ? writeSlot(context, command, 4) : nullptr;
    const char* name = nullptr;
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->skeleton) {
        context->reportError("Something is wrong with the element");
        return;
    }
    name = slotText(context, command, 1);
    if (!name || !*name) {
        if (result)
            result->setNumber(-1.0f);
        context->reportError("There is no name");
        return;
    }
    const EValue* loopValue = readSlot(context, command, 2);
    const bool loop = loopValue && loopValue->type == vtNumber && loopValue->payload.number == 1.0f;
    const float mix = slotNumber(context, command, 3, -1.0f);
    if (element->skeleton->setAnimation(name, loop, mix)) {
        if (result)
            result->setNumber(1.0f);
    } else {
        reportMissing(context, "Cannot find animation: ", name);
        if (result)
            result->setNumber(0.0f);
    }
}

void scriptSpSetMix(VyScriptContext* context, VyScriptCommand* command) {
    const char* from = nullptr;
    SpineAnimation* animation = checkedAnimation(context, command, &from);
    if (!animation)
        return;
    const char* to = slotText(context, command, 2);
    if (!to) {
        context->reportError("There is no name");
        return;
    }
    animation->setMixByName(from, to, slotNumber(context, command, 3, 0.0f));
}

void scriptSpMixAll(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->skeleton) {
        context->reportError("First parameter must be a spine animation");
        return;
    }
    element->skeleton->mixAll(slotNumber(context, command, 1, 1.0f));
}

void scriptSpSetSkin(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = nullptr;
    SpineAnimation* animation = checkedAnimation(context, command, &name);
    if (animation && !animation->setSkin(name))
        reportMissing(context, "Cannot find skin: ", name);
}

// A flag slot that hides only when it is the number 0.
bool hidesBy(VyScriptContext* context, VyScriptCommand* command, int index) {
    const EValue* value = readSlot(context, command, index);
    return value && value->type == vtNumber && value->payload.number == 0.0f;
}

void scriptSpShowSlot(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = nullptr;
    SpineAnimation* animation = checkedAnimation(context, command, &name);
    if (animation && !animation->setSlotVisible(name, !hidesBy(context, command, 2)))
        reportMissing(context, "Cannot find slot: ", name);
}

void scriptSpShowParentSlot(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = nullptr;
    SpineAnimation* animation = checkedAnimation(context, command, &name);
    if (!animation)
        return;
    // A loaded skeleton without the slot: nothing changes.
    if (animation->lacksSlot(name)) {
        reportMissing(context, "Cannot find slot: ", name);
        return;
    }
    animation->setParentSlotVisible(name, hidesBy(context, command, 2));
}

void scriptSpRotateSlot(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = nullptr;
    SpineAnimation* animation = checkedAnimation(context, command, &name);
    if (animation && !animation->rotateSlot(name, finiteNumber(context, command, 2, 1.0f)))
        reportMissing(context, "Cannot find slot: ", name);
}

void scriptSpAfterAnimate(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = plainElementSlot(context, command, 0);
    if (!element || !element->skeleton || !element->skeletonLoaded)
        return;
    VyScriptClosure* closure = command->makeClosure(context, 1, false);
    if (!closure)
        return;
    if (!element->skeleton->addAfterAnimation(closure)) {
        context->reportError("After is not ready");
        delete closure;
    }
}

void scriptSpAfterLoop(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = plainElementSlot(context, command, 0);
    auto* function = pointerIn<VyScriptFunction>(context, command, 1, vtFunction);
    if (!element || !element->skeleton || !element->skeleton->setLoopFunction(function))
        context->reportError("After is not ready");
}

void scriptSpAfterEvent(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = plainElementSlot(context, command, 0);
    const char* name = slotText(context, command, 1);
    if (!name || !*name) {
        context->reportError("There is no name");
        return;
    }
    auto* function = pointerIn<VyScriptFunction>(context, command, 2, vtFunction);
    if (!element || !element->skeleton || !element->skeleton->setEventFunction(name, function))
        context->reportError("Spine element not ready for after event");
}

void scriptSpSeek(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->skeleton) {
        context->reportError("Not spine element.");
        return;
    }
    const EValue* time = readSlot(context, command, 1);
    if (time && time->type == vtNumber && time->payload.number >= 0.0f)
        element->skeleton->seek(time->payload.number);
}

void scriptSpSetSpeed(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (element && element->skeleton)
        element->skeleton->setSpeed(finiteNumber(context, command, 1, 1.0f));
}

void scriptSpAttachElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->skeleton) {
        context->reportError("Not spine element.");
        return;
    }
    ESceneElement* carried = elementSlot(context, command, 1);
    if (!carried) {
        context->reportError("There is no element to attach");
        return;
    }
    const char* slot = slotText(context, command, 2);
    if (!slot || !*slot) {
        context->reportError("There is no slot defined");
        return;
    }
    element->skeleton->attachElement(carried, slot);
}

void scriptSpDetachElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->skeleton) {
        context->reportError("Not spine element.");
        return;
    }
    ESceneElement* carried = elementSlot(context, command, 1);
    if (!carried) {
        context->reportError("There is no element to attach");
        return;
    }
    element->skeleton->detachElement(carried);
}

void scriptSpCopyAnimation(VyScriptContext* context, VyScriptCommand* command) {
    reportEngineMessage("cmdSPCopyAnimation");
    ESceneElement* source = plainElementSlot(context, command, 0);
    if (!source || !source->skeleton)
        return;
    ESceneElement* target = elementSlot(context, command, 1);
    if (!target)
        return;
    auto* animation = new SpineAnimation(source->skeleton->getAtlasPath().c_str(),
                                         source->skeleton->getJsonPath().c_str(), source->name ? source->name : "");
    installSkeleton(target, animation);
    animation->load();
    target->skeletonLoaded = true;
    animation->baseScale = source->sxValue.type == vtNumber ? source->sxValue.payload.number : 1.0f;
    target->picture = nullptr;
    // A target that holds its resources is not acquired again until it has released them:
    // the copy takes its pages now, or it would not be drawn until then.
    if (target->resourcesAcquired)
        animation->acquireTextures();
}

const VyScriptCommandRow spineRows[] = {
    {CMD_sp_animate, SCRIPT_COMMAND_ORDINARY, "e****", scriptSpAnimate},
    {CMD_sp_set_mix, SCRIPT_COMMAND_ORDINARY, "e***", scriptSpSetMix},
    {CMD_sp_mix_all, SCRIPT_COMMAND_ORDINARY, "e*", scriptSpMixAll},
    {CMD_sp_set_skin, SCRIPT_COMMAND_ORDINARY, "e*", scriptSpSetSkin},
    {CMD_sp_show_slot, SCRIPT_COMMAND_ORDINARY, "e**", scriptSpShowSlot},
    {CMD_sp_after_animate, SCRIPT_COMMAND_ORDINARY, "eb", scriptSpAfterAnimate},
    {CMD_sp_after_loop, SCRIPT_COMMAND_ORDINARY, "e*", scriptSpAfterLoop},
    {CMD_sp_after_event, SCRIPT_COMMAND_ORDINARY, "e**", scriptSpAfterEvent},
    {CMD_sp_rotate_slot, SCRIPT_COMMAND_ORDINARY, "e**", scriptSpRotateSlot},
    {CMD_sp_copy_animation, SCRIPT_COMMAND_ORDINARY, "e**", scriptSpCopyAnimation},
    {CMD_sp_show_parent_slot, SCRIPT_COMMAND_ORDINARY, "e**", scriptSpShowParentSlot},
    {CMD_sp_seek, SCRIPT_COMMAND_ORDINARY, "e*", scriptSpSeek},
    {CMD_sp_attach_element, SCRIPT_COMMAND_ORDINARY, "ee*", scriptSpAttachElement},
    {CMD_sp_dettach_element, SCRIPT_COMMAND_ORDINARY, "ee", scriptSpDetachElement},
    {CMD_sp_set_speed, SCRIPT_COMMAND_ORDINARY, "e*", scriptSpSetSpeed},
    {CMD_sp_load, SCRIPT_COMMAND_ORDINARY, "e*b", scriptSpLoad},
    {CMD_sp_unload, SCRIPT_COMMAND_ORDINARY, "e", scriptSpUnload},
};

}  // namespace

void registerSpineCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(spineRows);
}
