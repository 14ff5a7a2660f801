#include "tests/support/SavedState.h"

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

std::string savedValueText(const EValue& value) {
    if (value.type == vtText)
        return value.payload.text ? value.payload.text : "(null)";
    if (value.type == vtNumber)
        return std::to_string(value.payload.number);
    if (value.type == vtElement)
        return "$" + savedElementName(static_cast<ESceneElement*>(value.payload.pointer));
    return "kind " + std::to_string(value.type);
}

std::string savedElementName(const ESceneElement* element) {
    return element && element->name ? element->name : "(none)";
}

std::vector<std::string> savedElementFields(const ESceneElement* e) {
    std::vector<std::string> fields = {
        "from " + std::to_string(e->frameFrom),
        "to " + std::to_string(e->frameTo),
        "speed " + std::to_string(e->frameSpeed),
        "time " + std::to_string(e->frameTime),
        "animating " + std::to_string(e->isAnimating),
        "as effect " + std::to_string(e->animateIsEffect),
        "forced position " + std::to_string(e->forcedPosition) + " " + std::to_string(e->forcedX) + " " +
            std::to_string(e->forcedY),
        "forced z " + std::to_string(e->forcedZ) + " " + std::to_string(e->forcedZValue),
        "forced colour " + std::to_string(e->forcedRgba) + std::to_string(e->forcedRgb) + " " +
            std::to_string(e->forcedRed) + " " + std::to_string(e->forcedGreen) + " " + std::to_string(e->forcedBlue) +
            " " + std::to_string(e->forcedAlpha),
        "forced angle " + std::to_string(e->forcedAngle) + " " + std::to_string(e->forcedAngleValue),
        "custom alpha " + std::to_string(e->customAlpha),
        "parent " + savedElementName(e->parent),
        "visible " + std::to_string(e->visible),
        "active " + savedValueText(e->activeValue),
        "pro_active " + savedValueText(e->proActiveValue),
        "flags " + std::to_string(e->isLookable) + std::to_string(e->isPickable) + std::to_string(e->isGotoable) +
            std::to_string(e->isMovable) + std::to_string(e->isRotatable) + std::to_string(e->isClickable) +
            std::to_string(e->isSlidable) + std::to_string(e->isTakeable),
        "bounder " + savedElementName(e->forcedBounder),
        "moving type " + std::to_string(e->movingType),
        "pointer " + std::to_string(e->pointerIndex),
        "no_hint " + savedValueText(e->noHintValue),
        "image " + savedElementName(e->imageElement),
        "hover volume " + std::to_string(e->hoverVolume),
        "text " + savedValueText(e->textValue),
        "text_key " + savedValueText(e->textKeyValue),
        "text colour " + savedValueText(e->textColorRValue) + savedValueText(e->textColorGValue) +
            savedValueText(e->textColorBValue),
        "crop " + savedElementName(e->cropElement),
    };
    for (ENamedValue* property : e->customProperties.entries())
        fields.push_back(std::string("property ") + property->name + " = " + savedValueText(property->value));
    return fields;
}

std::vector<std::string> savedSceneFields(VyScene* scene) {
    std::vector<std::string> fields;
    for (ESceneElement* element : scene->elements) {
        if (!VyScene::isSavedElement(element))
            continue;
        fields.push_back(std::string("element ") + savedElementName(element));
        for (const std::string& field : savedElementFields(element))
            fields.push_back("  " + field);
    }
    VyScriptContext* context = scene->scriptContext;
    for (VyScriptVariable* variable : context->variables) {
        if (variable && variable->saved && variable->name && variable->value)
            fields.push_back(std::string("variable ") + variable->name + " = " + savedValueText(*variable->value));
    }
    for (VyScriptTask* task : context->tasks) {
        if (!task || !task->name)
            continue;
        fields.push_back(std::string("task ") + task->name + " " + std::to_string(task->state));
        for (ENamedValue* property : task->properties.entries()) {
            if (property && property->value.type != vtFunction)
                fields.push_back(std::string("  ") + property->name + " = " + savedValueText(property->value));
        }
    }
    for (VyScriptSignal* signal : context->signals) {
        if (signal && (signal->countdown > 0 || signal->firePending))
            fields.push_back(std::string("signal ") + signal->name + " " + std::to_string(signal->countdown) + " " +
                             std::to_string(signal->firePending));
    }
    for (ESceneGroup* group : scene->groups) {
        if (!group || !group->changed)
            continue;
        std::string members = std::string("group ") + group->name + ":";
        for (ESceneElement* member : group->members)
            members += " " + savedElementName(member);
        fields.push_back(members);
    }
    return fields;
}
