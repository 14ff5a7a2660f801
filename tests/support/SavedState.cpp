/*
 * Turns the state of a scene that a save should carry into lines of text, so that a test can
 * compare a scene before saving with one after loading and see which field differs. The scene walk
 * goes through elements, variables, tasks, signals and groups in turn, and the helpers turn
 * numbers, script values and element references into text. Pointers are written as names, because
 * a loaded scene has its objects at other addresses. A separate reader loads one scene part from a
 * binary save stream.
 */
#include "tests/support/SavedState.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// Numbers as text at the precision both save forms keep: the XML form writes floats with six
// significant digits ("%g"), so a value read back from it equals the saved one only to those.
std::string fieldText(double value) {
    // For example, 0.1234567 becomes 0.123457.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Whole numbers and bools keep all their digits. Through the double version above, 1234567 would
// turn into 1.23457e+06 and nearby values would look equal.
template <typename Integer>
requires std::is_integral_v<Integer> std::string fieldText(Integer value) {
    return std::to_string(value);
}

}  // namespace

// The type decides which payload member may be read, so it is tested first. Values of the
// remaining kinds show only their kind number, so two of the same kind compare as equal whatever
// they hold.
std::string savedValueText(const EValue& value) {
    if (value.type == vtText)
        return value.payload.text ? value.payload.text : "(null)";
    if (value.type == vtNumber)
        return fieldText(value.payload.number);
    if (value.type == vtElement)
        return "$" + savedElementName(static_cast<ESceneElement*>(value.payload.pointer));
    return "kind " + fieldText(value.type);
}

// A null element and one without a name both give "(none)", so callers can pass optional links
// such as parent without a check.
std::string savedElementName(const ESceneElement* element) {
    return element && element->name ? element->name : "(none)";
}

// Each line starts with a label, so a failed comparison names the field. Values that belong
// together share a line: the eight flags, for instance, run together as digits such as 11010000.
std::vector<std::string> savedElementFields(const ESceneElement* e) {
    std::vector<std::string> fields = {
        "from " + fieldText(e->frameFrom),
        "to " + fieldText(e->frameTo),
        "speed " + fieldText(e->frameSpeed),
        "time " + fieldText(e->frameTime),
        "animating " + fieldText(e->isAnimating),
        "as effect " + fieldText(e->animateIsEffect),
        "forced position " + fieldText(e->forcedPosition) + " " + fieldText(e->forcedX) + " " + fieldText(e->forcedY),
        "forced z " + fieldText(e->forcedZ) + " " + fieldText(e->forcedZValue),
        "forced colour " + fieldText(e->forcedRgba) + fieldText(e->forcedRgb) + " " + fieldText(e->forcedRed) + " " +
            fieldText(e->forcedGreen) + " " + fieldText(e->forcedBlue) + " " + fieldText(e->forcedAlpha),
        "forced angle " + fieldText(e->forcedAngle) + " " + fieldText(e->forcedAngleValue),
        "custom alpha " + fieldText(e->customAlpha),
        "parent " + savedElementName(e->parent),
        "visible " + fieldText(e->visible),
        "active " + savedValueText(e->activeValue),
        "pro_active " + savedValueText(e->proActiveValue),
        "flags " + fieldText(e->isLookable) + fieldText(e->isPickable) + fieldText(e->isGotoable) +
            fieldText(e->isMovable) + fieldText(e->isRotatable) + fieldText(e->isClickable) + fieldText(e->isSlidable) +
            fieldText(e->isTakeable),
        "bounder " + savedElementName(e->forcedBounder),
        "moving type " + fieldText(e->movingType),
        "pointer " + fieldText(e->pointerIndex),
        "no_hint " + savedValueText(e->noHintValue),
        "image " + savedElementName(e->imageElement),
        "hover volume " + fieldText(e->hoverVolume),
        "text " + savedValueText(e->textValue),
        "text_key " + savedValueText(e->textKeyValue),
        "text colour " + savedValueText(e->textColorRValue) + savedValueText(e->textColorGValue) +
            savedValueText(e->textColorBValue),
        "crop " + savedElementName(e->cropElement),
    };
    // Custom properties follow in the order the container lists them, so a change of order shows
    // as a difference too.
    for (ENamedValue* property : e->customProperties.entries())
        fields.push_back(std::string("property ") + property->name + " = " + savedValueText(property->value));
    return fields;
}

std::vector<std::string> savedSceneFields(VyScene* scene) {
    std::vector<std::string> fields;
    for (ESceneElement* element : scene->elements) {
        // Elements that the scene itself does not count as saved are left out, since they could
        // not match after a load.
        if (!VyScene::isSavedElement(element))
            continue;
        fields.push_back(std::string("element ") + savedElementName(element));
        for (const std::string& field : savedElementFields(element))
            fields.push_back("  " + field);
    }
    VyScriptContext* context = scene->scriptContext;
    for (VyScriptVariable* variable : context->variables) {
        // Only variables marked as saved are listed, and entries without a name or value are
        // passed over.
        if (variable && variable->saved && variable->name && variable->value)
            fields.push_back(std::string("variable ") + variable->name + " = " + savedValueText(*variable->value));
    }
    for (VyScriptTask* task : context->tasks) {
        if (!task || !task->name)
            continue;
        fields.push_back(std::string("task ") + task->name + " " + fieldText(task->state));
        for (ENamedValue* property : task->properties.entries()) {
            // Function values are left out of a task's lines, while its other properties are
            // listed.
            if (property && property->value.type != vtFunction)
                fields.push_back(std::string("  ") + property->name + " = " + savedValueText(property->value));
        }
    }
    for (VyScriptSignal* signal : context->signals) {
        // A signal is listed only while its countdown runs or a firing is pending, so an idle one
        // and an absent one look the same.
        if (signal && (signal->countdown > 0 || signal->firePending))
            fields.push_back(std::string("signal ") + signal->name + " " + fieldText(signal->countdown) + " " +
                             fieldText(signal->firePending));
    }
    for (ESceneGroup* group : scene->groups) {
        // Only groups marked as changed are listed, with their members in order: "group doors:
        // left right".
        if (!group || !group->changed)
            continue;
        std::string members = std::string("group ") + group->name + ":";
        for (ESceneElement* member : group->members)
            members += " " + savedElementName(member);
        fields.push_back(members);
    }
    return fields;
}

// Reads the tag byte 'S', then the scene's name, then the scene itself, and the order must match
// the stream. A wrong tag or another scene's name returns false before the scene is touched, but
// the bytes read so far stay consumed.
bool readScenePart(VySaveStream& stream, VyScene* scene) {
    std::uint8_t tag = 0;
    EInternedString name = nullptr;
    if (!stream.serializeByte(tag) || tag != 'S' || !stream.serializeString(name) || name != scene->fullName)
        return false;
    return scene->serializeBinary(&stream);
}
