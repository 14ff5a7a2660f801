// The inventory commands ("pick", "use", "untake", "inventory_state") and the handler rows that
// bind a task's element to the player's look, pick, use, goto and drag actions. Each handler row
// does one thing in each of the three passes: in the marking pass it tells the element which
// action it accepts and which pointer shape it shows, in the hint pass it reports what would
// react now (or the way there), and in the normal pass it runs its block when this tick's input
// records name its element.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/core/base/VyTextChecks.h"
#include "source/core/base/VyTextNumbers.h"

namespace {

int roundedNumber(const EValue* value, int fallback) {
    return value && value->type == vtNumber ? rounded(value->payload.number) : fallback;
}

// The element's active flag is set, or its "pro_active" rounds to non-zero.
bool isActiveOrProActive(const ESceneElement* element) {
    return roundedNumber(&element->activeValue, 0) > 0 || roundedNumber(&element->proActiveValue, 0) != 0;
}

bool isNoHintRounded(const ESceneElement* element) {
    return roundedNumber(&element->noHintValue, 0) != 0;
}

// The pointer shape an element shows: the rounded number in the slot, -1 (none) otherwise.
void setShape(VyScriptContext* context, VyScriptCommand* command, int index, ESceneElement* element) {
    const int shape = roundedNumber(readSlot(context, command, index), -1);
    element->cursorChoice = static_cast<std::uint8_t>(shape);
}

// "##show_hint" rounded (0 when it is no number).
int showHint(VyScriptContext* context) {
    return roundedNumber(context->showHintValue(), 0);
}

// A root-script function that has a body (or a native side), else null.
VyScriptFunction* definedRootFunction(VyScriptContext* context, const char* name) {
    VyScriptContext* root = context->rootContext();
    if (!root)
        return nullptr;
    VyScriptFunction* function = root->functions.find(internString(name));
    return function && (function->definition || function->nativeCallback) ? function : nullptr;
}

// A variable of the root script, else null.
const EValue* rootValue(VyScriptContext* context, const char* name) {
    VyScriptContext* root = context->rootContext();
    VyScriptVariable* variable = root ? root->findVariable(internString(name)) : nullptr;
    return variable ? variable->value : nullptr;
}

// The current task and its element: what every handler row reads first.
struct Handler {
    VyContent* content = nullptr;
    VyScriptTask* task = nullptr;
    ESceneElement* element = nullptr;
};

Handler currentHandler(VyScriptContext* context) {
    Handler handler;
    handler.content = context->content;
    handler.task = handler.content ? handler.content->currentTask : nullptr;
    handler.element = handler.task ? handler.task->element : nullptr;
    return handler;
}

// The task runs its block: running, the block with its locals cleared, then settled.
void runTask(VyScriptContext* context, VyScriptCommand* command, VyScriptTask* task, int blockSlot) {
    task->setState(TASK_RUNNING);
    command->runBlockParameter(context, blockSlot, true);
    task->finishClick();
}

// ---- Inventory commands ----------------------------------------------------------------------

void scriptPick(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    EValue* first = readSlot(context, command, 0);
    if (!content || !first || !first->payload.pointer)
        return;
    if (first->type == vtInventoryItem) {
        // An item straight into the inventory, without a flight.
        if (auto* item = dynamic_cast<VyInventoryItem*>(static_cast<VyInventoryItemBase*>(first->payload.pointer)))
            item->picked(1, 0);
        return;
    }
    if (first->type != vtElement)
        return;
    auto* element = static_cast<ESceneElement*>(first->payload.pointer);
    element->savedState = true;
    if (VyScriptFunction* onPick = definedRootFunction(context, "e_on_pick")) {
        // The handler may end the element (its scene restarted or unloaded): the pick stops there.
        EValue picked;
        EValue::copy(&picked, first);
        onPick->callWithValue(first);
        if (picked.namesEndedObject())
            return;
    }
    auto* signal = pointerIn<VyScriptSignal>(context, command, 1, vtSignal);
    if (element->inventoryValue.type == vtInventoryItem && element->inventoryValue.payload.pointer) {
        element->activeValue.setNumber(0.0f);
        if (element->isPickable)
            return;
        element->isPickable = 1;
        content->sendPickedItem(1, element, static_cast<VyInventoryItemBase*>(element->inventoryValue.payload.pointer),
                                signal);
        return;
    }
    if (element->isJournal) {
        element->activeValue.setNumber(0.0f);
        content->sendPickedItem(3, element, nullptr, signal);
        return;
    }
    // An element paired with a hidden-object element is found in its place: it shares the
    // other's object, which now lists it instead.
    ESceneElement* other = pointerIn<ESceneElement>(context, command, 1, vtElement);
    if (!other || !other->hoInfo || !element->scene)
        return;
    if (!element->hoInfo) {
        element->hoInfo = element->scene->hoInfoPool.produce();
        element->hoInfo->reset(element);
    }
    VySceneHOItem* object = other->hoInfo->object;
    element->hoInfo->object = object;
    if (object) {
        const int place = object->instances.indexOf(other);
        if (place >= 0)
            object->instances[place] = element;
        else if (object->instances.indexOf(element) < 0)
            object->instances.append(element);
    }
    other->savedState = true;
    element->collect();
}

void scriptUse(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    auto* item = pointerIn<VyInventoryItemBase>(context, command, 0, vtInventoryItem);
    if (!item && content)
        item = content->interaction.itemToUse;
    if (!item)
        return;
    const int count = item->getCount();
    // At most the count, and never below 0: a count already below 0 has nothing to use, and a
    // negative use would give the item back uses it never had.
    int used = roundedNumber(readSlot(context, command, 1), 1);
    used = used > count ? count : used;
    used = used < 0 ? 0 : used;
    item->count.setNumber(float(count - used));
    auto* full = dynamic_cast<VyInventoryItem*>(item);
    if (!full)
        return;
    full->maxCount.setNumber(float(roundedNumber(&full->maxCount, 0) - used));
    if (roundedNumber(&full->maxCount, 0) == 0)
        full->useUp();
    else if (item->getCount() == 0)
        full->unpick();
}

void scriptUntake(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    VyInteractionState& input = content->interaction;
    if (ESceneElement* carried = input.carriedElement) {
        carried->releaseFromPointer();
        input.carriedElement = nullptr;
    }
    if (VyInventoryItemBase* item = input.carriedItem) {
        const EValue* back = readSlot(context, command, 0);
        if (back && back->type == vtNumber && back->payload.number == 1.0f)
            content->sendPickedItem(4, nullptr, item, nullptr);
        input.carriedItem = nullptr;
    }
}

void scriptInventoryState(VyScriptContext* context, VyScriptCommand* command) {
    const EValue* value = readSlot(context, command, 0);
    const int state = value && value->type == vtNumber ? truncateToInt(value->payload.number) : -1;
    if (context->content && context->content->inventoryBar && state >= 0 && state <= 3)
        context->content->inventoryBar->state = static_cast<VyInventoryBar::State>(state);
}

// ---- Handler rows ----------------------------------------------------------------------------

// A route is being probed when the hint search looks into a scene behind a portal (the scene
// the search starts from is a route without one).
bool probingRoute(const VyContent* content) {
    return content->currentRoute && content->currentRoute->portal;
}

// The marking pass of a handler row: an active element is marked for the row's kind of input
// and takes the row's pointer shape. True when this tick's pass is the marking pass.
bool markForPointer(VyScriptContext* context, VyScriptCommand* command, ESceneElement* element,
                    bool ESceneElement::*mark) {
    if (!context->content->pointerPass)
        return false;
    if (isActiveOrProActive(element)) {
        element->*mark = true;
        setShape(context, command, 0, element);
    }
    return true;
}

void scriptOnHint(VyScriptContext* context, VyScriptCommand*) {
    Handler handler = currentHandler(context);
    if (!handler.task || !handler.content->hintPass || !handler.task->isTask)
        return;
    // Offered while no route is probed (with one, the call offers the route's portal).
    if (handler.content->addHintCandidate(nullptr, nullptr) == 0 &&
        handler.content->hintTasks.indexOf(handler.task) < 0)
        handler.content->hintTasks.append(handler.task);
}

void scriptOnLook(VyScriptContext* context, VyScriptCommand* command) {
    Handler handler = currentHandler(context);
    if (!handler.element)
        return;
    VyContent* content = handler.content;
    ESceneElement* element = handler.element;
    if (markForPointer(context, command, element, &ESceneElement::markLook))
        return;
    if (content->hintPass) {
        if (!isActiveOrProActive(element) || isNoHintRounded(element))
            return;
        const bool opensAScene = startsWith(element->name, "mg_") || startsWith(element->name, "dia_");
        if (!opensAScene || content->glitterPass) {
            if (handler.task->isTask && (showHint(context) > 0 || content->glitterPass))
                content->addHintCandidate(element, nullptr);
            return;
        }
        ENamedValue* gotoScene = element->findCustomProperty("goto_scene", false);
        if (!gotoScene || gotoScene->value.type != vtScene || !gotoScene->value.payload.pointer)
            return;
        ESceneElement* portal = element;
        if (probingRoute(content) && element->scene != content->activeScene)
            portal = content->currentRoute->portal;
        content->addRoute(content->pendingRoutes, portal, static_cast<VyScene*>(gotoScene->value.payload.pointer));
        return;
    }
    if (element == content->interaction.pressedLook)
        runTask(context, command, handler.task, 1);
}

void scriptOnPick(VyScriptContext* context, VyScriptCommand* command) {
    Handler handler = currentHandler(context);
    if (!handler.element)
        return;
    VyContent* content = handler.content;
    ESceneElement* element = handler.element;
    if (markForPointer(context, command, element, &ESceneElement::markPick))
        return;
    if (content->hintPass) {
        if (isActiveOrProActive(element) && handler.task->isTask && showHint(context) > 0)
            content->addHintCandidate(element, nullptr);
        return;
    }
    if (element == content->interaction.pressedPick)
        runTask(context, command, handler.task, 1);
}

// A use of nothing on the element: the root's "on_generic_dummy_use" hears the localization key
// "<scene>_dummy_use_<task>" (the parent scene's name for a close-up), or "msg_dummy_use" when
// that key has no text.
void dummyUse(VyScriptContext* context, VyScriptTask* task) {
    VyScriptFunction* generic = definedRootFunction(context, "on_generic_dummy_use");
    if (!generic)
        return;
    VyScene* scene = context->scene;
    if (scene && scene->parentScene)
        scene = scene->parentScene;
    char key[1024];
    std::snprintf(key, sizeof(key), "%s_dummy_use_%s", scene && scene->fullName ? scene->fullName : "",
                  task->name ? task->name : "");
    VyLocalization* localization = getLocalization();
    if (!localization || !localization->getLocalizedText(key, 1))
        std::snprintf(key, sizeof(key), "msg_dummy_use");
    EValue text;
    text.setText(internString(key));
    generic->callWithValue(&text);
}

void scriptOnUse(VyScriptContext* context, VyScriptCommand* command) {
    Handler handler = currentHandler(context);
    VyContent* content = handler.content;
    if (!handler.element)
        return;
    ESceneElement* element = handler.element;
    auto* item = pointerIn<VyInventoryItemBase>(context, command, 0, vtInventoryItem);
    auto* usable = pointerIn<ESceneElement>(context, command, 0, vtElement);
    if (usable) {
        usable->markUse = true;
        usable->useLink = element;
    }
    if (!item && !usable)
        return;
    VyInteractionState& input = content->interaction;
    if (content->pointerPass) {
        if (!isActiveOrProActive(element))
            return;
        if (item) {
            if (item->targetElements.indexOf(element) < 0)
                item->targetElements.append(element);
        } else if (input.dropTargets.indexOf(element) < 0) {
            input.dropTargets.append(element);
        }
        return;
    }
    if (content->hintPass) {
        if (!isActiveOrProActive(element) || isNoHintRounded(element) || !handler.task->isTask)
            return;
        if (item) {
            auto* plus = dynamic_cast<VyPlusInventoryItem*>(item);
            auto* full = dynamic_cast<VyInventoryItem*>(item);
            const bool closeUpUsable = !plus || roundedNumber(&plus->disableSceneValue, 0) == 1;
            const bool ready = content->glitterPass || (item->isPicked() && full && !full->isUsed() &&
                                                        item->getCount() == full->getTotalCount());
            if (closeUpUsable && showHint(context) > 0 && ready)
                content->addHintCandidate(element, item);
        } else if (isActiveOrProActive(usable)) {
            content->addHintCandidate(probingRoute(content) ? element : usable, nullptr);
        }
        return;
    }
    if (element == input.useTarget || element == input.pressedDrop)
        setShape(context, command, 1, element);
    const bool released = element == input.pressedDrop &&
                          ((item && input.itemToUse == item) || (usable && input.carriedElement == usable));
    if (released) {
        runTask(context, command, handler.task, 2);
        content->useHandled = true;
    } else if (!input.carriedItem &&
               (element == input.pressedUse || (element == input.pressedDrop && input.carriedElement != usable))) {
        dummyUse(context, handler.task);
        content->useHandled = true;
    } else if (element == input.useTarget) {
        content->itemUsableHere = item;
    }
}

void scriptOnDummyUse(VyScriptContext* context, VyScriptCommand* command) {
    Handler handler = currentHandler(context);
    VyContent* content = handler.content;
    if (!handler.element || content->pointerPass || content->hintPass)
        return;
    if (content->interaction.carriedItem || handler.element != content->interaction.pressedUse)
        return;
    const EValue* unique = rootValue(context, "##unique_dummy");
    if (!unique || unique->type != vtNumber || unique->payload.number == 1.0f) {
        command->runBlockParameter(context, 0, true);
        return;
    }
    // The scene's own answer shows no message; the root gives the one answer of the game.
    content->messagesSuppressed = true;
    command->runBlockParameter(context, 0, true);
    content->messagesSuppressed = false;
    if (VyScriptFunction* own = definedRootFunction(context, "on_unique_dummy"))
        own->call(true, nullptr);
}

void scriptOnGoto(VyScriptContext* context, VyScriptCommand* command) {
    Handler handler = currentHandler(context);
    if (!handler.element)
        return;
    VyContent* content = handler.content;
    ESceneElement* element = handler.element;
    if (markForPointer(context, command, element, &ESceneElement::markGoto))
        return;
    if (content->hintPass) {
        if (!isActiveOrProActive(element) || isNoHintRounded(element) || showHint(context) <= 0)
            return;
        ESceneElement* portal = probingRoute(content) ? content->currentRoute->portal : element;
        if (showHint(context) == 2)
            content->addHintCandidate(element, nullptr);
        else if (element->zoomScene)
            content->addRoute(content->openRoutes, portal, element->zoomScene);
        else if (element->portalScene && !content->glitterPass && !content->hasVisitedRoute(element->portalScene))
            content->addRoute(content->pendingRoutes, portal, element->portalScene);
        return;
    }
    if (element == content->interaction.pressedGoto)
        command->runBlockParameter(context, 1, true);
}

// The normal pass of the drag rows: the block runs when the element is the record's.
void runForElement(VyScriptContext* context, VyScriptCommand* command, ESceneElement* recorded, int blockSlot) {
    Handler handler = currentHandler(context);
    if (!handler.element || handler.content->pointerPass || handler.content->hintPass)
        return;
    if (recorded && handler.element == recorded)
        command->runBlockParameter(context, blockSlot, true);
}

void scriptOnStartMove(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    runForElement(context, command, content ? content->interaction.dragStartedElement : nullptr, 0);
}

void scriptOnMove(VyScriptContext* context, VyScriptCommand* command) {
    Handler handler = currentHandler(context);
    if (!handler.element)
        return;
    VyContent* content = handler.content;
    ESceneElement* element = handler.element;
    if (content->pointerPass) {
        if (!isActiveOrProActive(element))
            return;
        element->markMove = true;
        element->moveBox = pointerIn<ESceneElement>(context, command, 0, vtElement);
        element->moveMode = roundedNumber(readSlot(context, command, 1), 0);
        setShape(context, command, 2, element);
        return;
    }
    // While the pressed element is dragged along.
    const VyInteractionState& input = content->interaction;
    if (input.pressedMove == element && input.moveTarget == element)
        runForElement(context, command, element, 3);
}

void scriptOnEndMove(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    runForElement(context, command, content ? content->interaction.dragEndedElement : nullptr, 0);
}

const VyScriptCommandRow inventoryRows[] = {
    {CMD_on_hint, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnHint},
    {CMD_on_look, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptOnLook},
    {CMD_on_pick, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptOnPick},
    {CMD_on_use, SCRIPT_COMMAND_EVENT_HANDLER, "**B", scriptOnUse},
    {CMD_on_dummy_use, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnDummyUse},
    {CMD_on_goto, SCRIPT_COMMAND_EVENT_HANDLER, "*B", scriptOnGoto},
    {CMD_on_start_move, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnStartMove},
    {CMD_on_move, SCRIPT_COMMAND_EVENT_HANDLER, "e**B", scriptOnMove},
    {CMD_on_end_move, SCRIPT_COMMAND_EVENT_HANDLER, "B", scriptOnEndMove},
    {CMD_pick, SCRIPT_COMMAND_ORDINARY, "vab", scriptPick},
    {CMD_use, SCRIPT_COMMAND_ORDINARY, "i*", scriptUse},
    {CMD_untake, SCRIPT_COMMAND_ORDINARY, "*", scriptUntake},
    {CMD_inventory_state, SCRIPT_COMMAND_ORDINARY, "*", scriptInventoryState},
};

}  // namespace

void registerInventoryCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(inventoryRows);
}
