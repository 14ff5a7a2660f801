// The commands that change how elements belong together: group membership ("group_add",
// "group_remove") and parenting that keeps an element where it is on screen ("link_element",
// "unlink_element").
#include <cmath>
#include <cstring>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/script/commands/VyScriptElementCommands.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;

ESceneGroup* groupSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    EValue* value = readSlot(context, command, index);
    if (!value || value->type != vtGroup)
        return nullptr;
    return static_cast<ESceneGroup*>(value->payload.pointer);
}

bool hasPrefix(EInternedString name, const char* prefix) {
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

float numberOf(const EValue& value) {
    return value.type == vtNumber ? value.payload.number : 0.0f;
}

// Rebuilds the world placement of the element and of its ancestors, the topmost first, so
// that the element's world values are current before they are read.
void placeWithAncestors(ESceneElement* element) {
    ESceneElement* chain[ELEMENT_ANCESTOR_LIMIT];
    int count = 0;
    for (ESceneElement* e = element; e && count < ELEMENT_ANCESTOR_LIMIT; e = e->parent)
        chain[count++] = e;
    while (count > 0)
        chain[--count]->updateTransform();
}

}  // namespace

bool isSelfOrAncestor(const ESceneElement* candidate, const ESceneElement* element) {
    int hops = 0;
    for (const ESceneElement* e = element; e && hops < ELEMENT_ANCESTOR_LIMIT; e = e->parent, hops++) {
        if (e == candidate)
            return true;
    }
    return false;
}

void scriptGroupAdd(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    ESceneGroup* group = groupSlot(context, command, 1);
    if (!element || !group || group->members.indexOf(element) >= 0)
        return;
    group->members.append(element);
    group->changed = true;
    // A "crop_" group crops, a "mask_" group masks every member with its namesake element.
    group->applyNameRules();
}

void scriptGroupRemove(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    ESceneGroup* group = groupSlot(context, command, 1);
    if (!element || !group)
        return;
    group->changed = true;
    if (group->members.indexOf(element) < 0)
        return;
    if (hasPrefix(group->name, "crop_"))
        element->cropElement = nullptr;
    else if (hasPrefix(group->name, "mask_"))
        element->maskElement = nullptr;
    group->members.removeFast(element);
}

void scriptLinkElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* child = elementSlot(context, command, 0);
    ESceneElement* parent = elementSlot(context, command, 1);
    if (!child || !parent || child == parent || child->parent == parent)
        return;
    // A parent below the child would make a parent loop whose placement feeds on itself.
    if (isSelfOrAncestor(child, parent))
        return;
    placeWithAncestors(parent);
    placeWithAncestors(child);

    const VyTransform& placedParent = parent->transform;
    const VyTransform& placedChild = child->transform;
    const float parentX = numberOf(placedParent.absX);
    const float parentY = numberOf(placedParent.absY);
    const float parentAngle = numberOf(placedParent.angle);
    const float parentScaleX = numberOf(placedParent.scaleX);
    const float parentScaleY = numberOf(placedParent.scaleY);
    const float childX = numberOf(placedChild.absX);
    const float childY = numberOf(placedChild.absY);
    // The child's offset from the parent, turned into the parent's frame (y grows downward).
    const double distance = std::hypot(childX - parentX, childY - parentY);
    const double turn =
        std::atan2(static_cast<double>(parentY - childY), static_cast<double>(childX - parentX)) -
        parentAngle * DEGREES_TO_RADIANS;
    child->xValue.setNumber(parentScaleX != 0.0f ? static_cast<float>(std::cos(turn) * distance / parentScaleX) : 0.0f);
    child->yValue.setNumber(parentScaleY != 0.0f ? static_cast<float>(std::sin(turn) * distance / parentScaleY) : 0.0f);
    child->sxValue.setNumber(parentScaleX != 0.0f ? numberOf(placedChild.scaleX) / parentScaleX : 0.0f);
    child->syValue.setNumber(parentScaleY != 0.0f ? numberOf(placedChild.scaleY) / parentScaleY : 0.0f);
    child->angleValue.setNumber(numberOf(placedChild.angle) - parentAngle);
    // A child that adds its parent's depth keeps its world depth.
    if (child->placementFlags[PLACE_ADD_DEPTH])
        child->zValue.setNumber(child->depth - parent->depth - numberOf(child->offsetZValue));
    child->parent = parent;
    // Parents are placed before their children.
    if (child->scene)
        child->scene->moveSubtreeToOrderEnd(child);
    child->updateTransform();
}

void scriptUnlinkElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element || !element->parent)
        return;
    placeWithAncestors(element);
    const VyTransform& placed = element->transform;
    element->xValue.setNumber(numberOf(placed.absX));
    element->yValue.setNumber(numberOf(placed.absY));
    element->sxValue.setNumber(numberOf(placed.scaleX));
    element->syValue.setNumber(numberOf(placed.scaleY));
    element->angleValue.setNumber(numberOf(placed.angle));
    element->zValue.setNumber(element->depth - numberOf(element->offsetZValue));
    element->parent = nullptr;
    element->updateTransform();
}
