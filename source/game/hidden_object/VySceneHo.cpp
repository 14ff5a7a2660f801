// The hidden-object scene: collecting, dealing and finding objects, and the end of the game.
#include "source/game/hidden_object/VySceneHo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compat/win32/Win32.h"
#include "platform/game/KRandom.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/VyTextChecks.h"
#include "source/core/services/VyConfigurationNumbers.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"

namespace {

// Stands in both when the script call leaves the list size out and when setUpObjects gets a size
// below 1.
constexpr int DEFAULT_LIST_SLOTS = 12;
// How many numbered variables are looked up, with suffixes 01 to 12, for the forced objects as
// well as for the ignored ones.
constexpr int FORCED_VARIABLES = 12;

// A random fraction in [0, 1) from the engine's generator.
float randomFraction() {
    return float(double(nextRandom()) / 4294967296.0);
}

VySceneHo* hoSceneOf(VyScriptContext* context) {
    return context ? dynamic_cast<VySceneHo*>(context->scene) : nullptr;
}

// The call's argument at position i (counted from 0) as a number taken to the nearest integer
// (halves away from zero), or the fallback.
int integerArgument(VyScriptContext* context, void* argument, int i, int fallback) {
    // The script's own arguments start at parameter 1, so argument i sits at i + 1. The second
    // argument (i = 1) therefore needs a parameter count of at least 3.
    auto* command = static_cast<VyScriptCommand*>(argument);
    if (!command || command->parameterCount() < i + 2)
        return fallback;
    const EValue* value = context->evaluate(&command->parameters[i + 1], false);
    if (!value || value->type != vtNumber)
        return fallback;
    return truncateToInt(std::round(value->payload.number));
}

void startGame(VyScriptContext* context, void* argument, bool reset) {
    VySceneHo* scene = hoSceneOf(context);
    if (!scene || !scene->isHiddenObject)
        return;
    // All four arguments are evaluated before the deferral test, so that a postponed start carries
    // plain numbers and does not need the call's argument afterwards.
    const int debug = integerArgument(context, argument, 0, 0);
    const int wanted = integerArgument(context, argument, 1, DEFAULT_LIST_SLOTS);
    const int a = integerArgument(context, argument, 2, 0);
    const int b = integerArgument(context, argument, 3, 0);
    // Asked from an object's "init_<name>" handler, the start waits until the list is set up:
    // the set-up walk holds the objects a restart would delete.
    if (scene->settingUp) {
        // There is one slot for a postponed start: a later request during the same set-up replaces
        // the earlier one.
        scene->askedStart = {true, reset, debug, wanted, a, b};
        return;
    }
    // The reset also zeroes inThisGame on the element records. Without it collectObjects passes
    // over the elements that were in the previous game, and the new game is dealt from the others.
    if (reset)
        scene->clearObjects();
    scene->initGame(debug, wanted, a, b);
}

void doInit(VyScriptContext* context, void* argument) {
    startGame(context, argument, false);
}
void doReset(VyScriptContext* context, void* argument) {
    startGame(context, argument, true);
}

void getItem(VyScriptContext* context, void* argument) {
    VySceneHo* scene = hoSceneOf(context);
    auto* command = static_cast<VyScriptCommand*>(argument);
    if (!scene || !scene->isHiddenObject || !command || command->parameterCount() < 2)
        return;
    // The first argument is the place the answer is written to, the second is the object's index
    // in the current list order, counted from 0. A missing index becomes -1 and so clears the
    // answer, as an index past the end does.
    EValue* result = context->evaluate(&command->parameters[1], true);
    if (!result)
        return;
    const int index = integerArgument(context, argument, 1, -1);
    if (index < 0 || index >= scene->objects.count() || scene->objects[index]->instances.isEmpty()) {
        result->clear();
        return;
    }
    result->setPointer(vtElement, scene->objects[index]->instances[0]);
}

void findRandom(VyScriptContext* context, void*) {
    VySceneHo* scene = hoSceneOf(context);
    if (scene && scene->isHiddenObject)
        scene->scriptFindRandomItem();
}

void pickNext(VyScriptContext* context, void*) {
    VySceneHo* scene = hoSceneOf(context);
    if (scene && scene->isHiddenObject)
        scene->pickNextItem();
}

void bindHoNative(VyScriptContext* context, const char* name, VyScriptNativeCallback callback) {
    if (!context)
        return;
    if (VyScriptFunction* function = context->findOrCreateFunction(internString(name)))
        function->nativeCallback = callback;
}

ESceneElement* elementNamed(VyScene* scene, const char* prefix, const char* name) {
    std::string full = std::string(prefix) + name;
    return scene->findElementByText(full.c_str());
}

// An object counts as interactive when one of its instances has a "target_" partner or carries a
// "concealed" property above zero. selectObjects limits how many of these a list may hold.
bool isInteractive(const VySceneHOItem* object) {
    if (object->hasTarget)
        return true;
    for (ESceneElement* instance : object->instances) {
        ENamedValue* concealed = instance->findCustomProperty("concealed", false);
        if (concealed && concealed->value.type == vtNumber && concealed->value.payload.number > 0.0f)
            return true;
    }
    return false;
}

// The records' back pointers are cleared before the delete, and only where they still name this
// object. Later entries move down by one, so a caller that goes on looping must walk from the end.
void removeObjectAt(EArray<VySceneHOItem*>& objects, int index) {
    VySceneHOItem* object = objects[index];
    for (ESceneElement* instance : object->instances)
        if (instance->hoInfo && instance->hoInfo->object == object)
            instance->hoInfo->object = nullptr;
    objects.remove(object);
    delete object;
}

}  // namespace

VyScene* makeHiddenObjectScene(VySceneManager* owner) {
    return new VySceneHo(owner);
}

VySceneHo::VySceneHo(VySceneManager* owner) : VyScene(owner) {
    isHiddenObject = true;
    totalItems.setNumber(0.0f);
    currentIterationValue.setNumber(0.0f);
}

VySceneHo::~VySceneHo() {
    // The same clean-up as in unloadContent, for a scene destroyed without it. After an unload the
    // font ids are already zero, so nothing is released twice.
    releaseListFonts();
    clearSilhouettes();
    deleteObjects();
}

void VySceneHo::retainListFonts() {
    VyFontTable* fonts = getFontTable();
    // A nonzero list font id means that the fonts are held. tick calls this again and again, and
    // the test keeps it to one retain per font.
    if (!fonts || retainedListFont)
        return;
    // Font id 0 stands for font 1.
    retainedListFont = std::max(1, truncateToInt(configNumber("hud.ho.inventory_font", 0.0f)));
    // Without a setting of its own the riddle font is the list font. The same id is then retained
    // twice, which the two releases in releaseListFonts balance.
    retainedRiddleFont =
        std::max(1, truncateToInt(configNumber("hud.ho_riddle.inventory_font", float(retainedListFont))));
    fonts->retainFont(retainedListFont, true);
    fonts->retainFont(retainedRiddleFont, true);
}

void VySceneHo::releaseListFonts() {
    VyFontTable* fonts = getFontTable();
    if (!fonts || !retainedListFont)
        return;
    fonts->retainFont(retainedListFont, false);
    fonts->retainFont(retainedRiddleFont, false);
    // Zero ids allow a later retain and turn a repeated release into a no-op.
    retainedListFont = retainedRiddleFont = 0;
}

// ---- Names ---------------------------------------------------------------------------------------

bool VySceneHo::copyObjectName(char (&target)[VySceneHOItem::NAME_SIZE], const char* elementName) {
    const char* name = elementName ? elementName : "";
    // The object's name ends at the first bar, so the elements "ho_key|1" and "ho_key|2" both give
    // "ho_key" and become two instances of one object.
    const char* bar = std::strchr(name, '|');
    size_t length = bar ? size_t(bar - name) : std::strlen(name);
    // The length must be strictly smaller than the array, because the closing zero needs a byte
    // too.
    const bool fits = length < sizeof(target);
    if (!fits) {
        length = sizeof(target) - 1;
        // Back off to the start of a UTF-8 character.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            length--;
        logMessage("Hidden-object name too long, cut to %zu bytes: %s", length, name);
    }
    std::memcpy(target, name, length);
    target[length] = '\0';
    return fits;
}

// ---- Variables and calls -------------------------------------------------------------------------

EValue* VySceneHo::variable(const char* name) {
    // Looking a variable up creates it when it is absent, so even a mere test leaves it in the
    // script context. Callers still have to expect null, which is what a scene without a script
    // context gives.
    if (!scriptContext)
        return nullptr;
    VyScriptVariable* found = scriptContext->findOrCreateVariable(name);
    return found ? found->value : nullptr;
}

const EValue* VySceneHo::numberVariable(const char* name) {
    const EValue* value = variable(name);
    return value && value->type == vtNumber ? value : nullptr;
}

// The pointer returned is the variable's own payload, not a copy. Null means that the variable
// holds no text; an empty text is still returned, so callers that care must test for it.
const char* VySceneHo::textVariable(const char* name) {
    const EValue* value = variable(name);
    return value && value->type == vtText && value->payload.text ? static_cast<const char*>(value->payload.text)
                                                                 : nullptr;
}

void VySceneHo::callFunction(const char* name) {
    if (!scriptContext)
        return;
    if (VyScriptFunction* function = scriptContext->findOrCreateFunction(internString(name)))
        function->call(true, nullptr);
}

// Set before the matching script function is called, so that the handler can read which element it
// is about.
void VySceneHo::setFoundObject(ESceneElement* element) {
    if (EValue* value = variable("#ho_found_object"))
        value->setPointer(vtElement, element);
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void VySceneHo::setUpAfterLoad() {
    for (const char* name : {"ho_finished", "ho_take", "ho_untake", "ho_found", "ho_placed", "ho_do_init"})
        if (scriptContext)
            scriptContext->findOrCreateFunction(internString(name));
    // The natives are bound before the base class's set-up, so that whatever runs in there already
    // finds them.
    bindHoNative(scriptContext, "ho_do_init", doInit);
    bindHoNative(scriptContext, "ho_reset", doReset);
    bindHoNative(scriptContext, "e_ho_get_item", getItem);
    bindHoNative(scriptContext, "ho_find_random_item", findRandom);
    bindHoNative(scriptContext, "ho_pick_next_item", pickNext);
    VyScene::setUpAfterLoad();
    for (ESceneElement* element : elements)
        if (startsWith(element->name, "sil_") || startsWith(element->name, "picked_ho_"))
            element->visible = false;
    // The list's slot size that an mho scene's script may set is read by the engine only: it
    // is never written into saves.
    if (isMhoScene() && scriptContext) {
        for (const char* name : {"#e_inventory_ho_dw", "#e_inventory_ho_dh"})
            if (VyScriptVariable* variable = scriptContext->findOrCreateVariable(name))
                variable->saved = 0;
    }
}

void VySceneHo::unloadContent() {
    // The base class unloads first. The object clean-up that follows walks the object list and not
    // the scene's elements, unlike clearObjects.
    VyScene::unloadContent();
    releaseListFonts();
    // The game is forgotten with the elements it was played on.
    clearSilhouettes();
    deleteObjects();
    started = false;
    finished = false;
    riddleStarted = false;
    mhoListElement = nullptr;
    totalIterations = 0;
    currentIteration = 0;
    iterationDeadline = 0;
    // Makes the next set-up work out total_items afresh; without it the zero written here would
    // stay.
    totalPending = true;
    totalItems.setNumber(0.0f);
}

// Deletes the objects but leaves the element records' pointers to them alone. Where the elements
// live on, the caller has to deal with the records: clearObjects nulls the pointers, while
// setUpObjects and startRiddle go on to reset the records.
void VySceneHo::deleteObjects() {
    // The bar holds objects too (not owned).
    visibleSilhouettes.removeAll();
    // Raised before the deletion, so that a generation number noted earlier no longer matches once
    // the objects are gone.
    objectsGeneration++;
    for (VySceneHOItem* object : objects)
        delete object;
    objects.removeAll();
}

void VySceneHo::clearObjects() {
    deleteObjects();
    for (ESceneElement* element : elements) {
        VySceneElementHoInfo* record = element->hoInfo;
        if (!record)
            continue;
        // Cuts the links on both sides: the record forgets its object, and the record of its
        // target forgets the element it was waiting for. The link to the target itself stays,
        // since it follows from the element names.
        record->object = nullptr;
        record->inThisGame = 0;
        if (record->target && record->target->hoInfo)
            record->target->hoInfo->source = nullptr;
    }
}

EValue* VySceneHo::getProperty(EInternedString key) {
    if (key && std::strcmp(key, "total_items") == 0)
        return &totalItems;
    if (key && std::strcmp(key, "current_iteration") == 0) {
        // The value is refreshed only by this lookup. A pointer kept from an earlier lookup shows
        // the round as it was then.
        currentIterationValue.setNumber(float(currentIteration));
        return &currentIterationValue;
    }
    return VyScene::getProperty(key);
}

VySceneHOItem* VySceneHo::findObject(const char* name) {
    for (VySceneHOItem* object : objects)
        if (name && std::strcmp(object->name, name) == 0)
            return object;
    return nullptr;
}

// Counts objects, not instances. An object drops out as soon as either of its two counters reaches
// the instance count: with three instances, lastFoundIndex 3 and foundCount 2, it is no longer
// counted.
int VySceneHo::countUnfoundItems() {
    int count = 0;
    for (VySceneHOItem* object : objects)
        if (object->lastFoundIndex != object->instances.count() && object->foundCount != object->instances.count())
            count++;
    return count;
}

// ---- Starting a game -----------------------------------------------------------------------------

void VySceneHo::initGame(int debug, int objectsWanted, int a, int b) {
    // With a below b the game resumes: a = 2 and b = 5 means that two of five rounds are behind,
    // and startIteration then moves on to round 3. Otherwise a alone is the number of rounds and
    // the current round is left as it is; a = 0 and b = 0 give a game without rounds.
    if (a >= 0 && a < std::int16_t(b)) {
        currentIteration = a;
        totalIterations = std::int16_t(b);
    } else {
        totalIterations = std::int16_t(a);
    }
    // The objects are set up before the three variables are written, so the "init_" handlers still
    // see the values of the previous start. The "ho_init" event comes after both.
    setUpObjects(debug, objectsWanted);
    if (EValue* value = variable("#DEBUG_MODE"))
        value->setNumber(debug ? 1.0f : 0.0f);
    if (EValue* value = variable("#NUM_OBJECTS"))
        value->setNumber(float(objectsWanted));
    if (EValue* value = variable("#TOTAL_ITERATIONS"))
        value->setNumber(float(totalIterations));
    fireEvent("ho_init");
    runAskedStart();
}

void VySceneHo::runAskedStart() {
    // A start asked while the list was set up runs now, once: one asked again by its own
    // handlers is dropped, so a handler that always restarts cannot loop for ever.
    if (askedStart.asked && !runningAskedStart) {
        // The request is copied and cleared first, because the start it triggers may write a new
        // one into the same slot. That inner initGame ends in this method too, finds
        // runningAskedStart set and falls through to the last line, which drops the new request.
        const AskedStart asked = askedStart;
        askedStart = AskedStart{};
        runningAskedStart = true;
        if (asked.reset)
            clearObjects();
        initGame(asked.debug, asked.wanted, asked.a, asked.b);
        runningAskedStart = false;
    }
    askedStart = AskedStart{};
}

// Deals one game or one round: gathers the objects, counts the total, cuts the list down, orders
// it, then gives each object its slot and ties the element records to it. initGame uses it for a
// start and checkCompletion for each following round.
void VySceneHo::setUpObjects(int debug, int objectsWanted) {
    started = true;
    finished = false;
    riddleStarted = false;
    iterationDeadline = 0;
    deleteObjects();
    clearSilhouettes();
    collectObjects(debug);

    // The total over all rounds must be taken here, before startIteration throws out the objects
    // of the other rounds. An object belongs to a round through its first instance, and then all
    // its instances count: two objects with three instances and one instance add 4.
    if (totalPending && totalIterations > 0) {
        int sum = 0;
        for (int n = 1; n <= totalIterations; n++) {
            const std::string groupName = "ho_iteration_" + std::to_string(n);
            ESceneGroup* group = findGroupByText(groupName.c_str());
            if (!group)
                continue;
            for (VySceneHOItem* object : objects)
                if (!object->instances.isEmpty() && group->members.indexOf(object->instances[0]) >= 0)
                    sum += object->instances.count();
        }
        totalItems.setNumber(float(sum));
        totalPending = false;
    }

    listSlots = objectsWanted < 1 ? DEFAULT_LIST_SLOTS : objectsWanted;
    // Without rounds the list is trimmed at random to the wanted size. With rounds the scene's
    // groups decide which objects stay.
    if (totalIterations <= 0) {
        selectObjects(debug, listSlots);
    } else {
        // A start asked by the round's handler waits too: run at once, it would set up the
        // next round inside this one, round after round.
        settingUp = true;
        startIteration();
        settingUp = false;
        // Each object of the round gets a visible slot, so refillSlots has no reserve to draw
        // from.
        listSlots = objects.count();
    }

    // The list order: by forced slot when any forced variable names a text.
    bool anyForced = false;
    // Looks no further than the number of objects: with five objects only the variables 01 to 05
    // are tested. One that holds a text is enough, whether or not it names an object of this list.
    for (int i = 1; i <= objects.count() && i <= FORCED_VARIABLES && !anyForced; i++) {
        char name[32];
        std::snprintf(name, sizeof(name), "#ho_forced_object_%.2d", i);
        anyForced = textVariable(name) != nullptr;
    }
    if (anyForced) {
        // The stable sort leaves objects with equal slot numbers in their shuffled order.
        std::stable_sort(objects.begin(), objects.end(),
                         [](const VySceneHOItem* a, const VySceneHOItem* b) { return a->forcedSlot < b->forcedSlot; });
    } else if (getFontTable() &&
               getFontTable()->getTextFace(truncateToInt(configNumber("hud.ho.inventory_font", 0.0f)))) {
        // Long names go to the outer columns of a full list: the objects with a localized name,
        // by width, lead the list; those without one follow in their order.
        std::vector<std::pair<VySceneHOItem*, float>> localized;
        std::vector<VySceneHOItem*> others;
        for (VySceneHOItem* object : objects) {
            if (const char* text = localizedName(object))
                localized.emplace_back(object, listTextWidth(text));
            else
                others.push_back(object);
        }
        const int n = int(localized.size());
        // The swaps below reach index 11, so they need at least twelve entries.
        if (n > 11) {
            std::stable_sort(localized.begin(), localized.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
            // The swaps run in this order and build on each other. With n = 12 the outer columns
            // are places 0, 3, 4, 7, 8 and 11. The first swap puts the widest name at 0 and the
            // narrowest at 11; the last moves that narrowest to 6 and brings the seventh narrowest
            // to 11. The six widest names then fill the outer columns.
            const int swaps[5][2] = {{0, n - 1}, {n - 2, 3}, {n - 3, 4}, {n - 4, 7}, {n - 6, 11}};
            for (const auto& swap : swaps)
                std::swap(localized[size_t(swap[0])], localized[size_t(swap[1])]);
            // The two vectors together hold each object once, so rewriting the list from the front
            // neither loses nor doubles one.
            int i = 0;
            for (const auto& entry : localized)
                objects[i++] = entry.first;
            for (VySceneHOItem* object : others)
                objects[i++] = object;
        }
    }

    const int shownCount = std::min(objects.count(), listSlots);
    int instanceCount = 0;
    settingUp = true;
    for (int i = 0; i < objects.count(); i++) {
        VySceneHOItem* object = objects[i];
        // The slot is laid out before the object's "init_" handler runs, while the element records
        // are tied to the object only after it.
        assignSlot(object, i, shownCount);
        callFunction(("init_" + std::string(object->name)).c_str());
        for (ESceneElement* instance : object->instances) {
            instanceCount++;
            // The record can be used without a test: collectObjects adds only elements that have
            // one.
            instance->hoInfo->object = object;
            instance->hoInfo->inThisGame = 1;
            if (ESceneElement* target = instance->hoInfo->target)
                if (target->hoInfo)
                    target->hoInfo->source = instance;
        }
    }
    settingUp = false;
    if (EValue* value = variable("#total_ho_items"))
        value->setNumber(float(instanceCount));
    bindMhoListHook();
    // total_items is fixed by the first set-up after a load and survives restarts, whereas
    // "#total_ho_items" above is rewritten at each set-up.
    if (totalPending && totalIterations <= 0)
        totalItems.setNumber(float(instanceCount));
    totalPending = false;
}

// Walks the scene's elements once, groups those named "ho_" into objects by the part of the name
// before the bar, and resets their records for the new game. In debug mode the filter for ignored
// and already used elements is skipped, so every such element with a record is taken.
void VySceneHo::collectObjects(int debug) {
    const char* reward = textVariable("#reward");
    const EValue* riddleValue = numberVariable("#ho_is_riddle");
    const bool riddle = riddleValue && riddleValue->payload.number == 1.0f;
    const std::string rewardName = reward ? reward : "";

    for (ESceneElement* element : elements) {
        if (element->hoInfo)
            resetRecord(element);
        if (EValue* offsetZ = element->getProperty(internString("offset_z")))
            offsetZ->setNumber(0.0f);
        if (!startsWith(element->name, "ho_")) {
            if (startsWith(element->name, "picked_ho_"))
                element->visible = false;
            continue;
        }
        element->resetBoundRanges();
        char objectName[VySceneHOItem::NAME_SIZE];
        copyObjectName(objectName, element->name);

        bool ignored = false;
        if (!debug) {
            // A riddle's reward is kept out of the list. checkCompletion looks for it there, and
            // only when it is absent does the riddle follow the last object.
            if (riddle && rewardName == objectName)
                ignored = true;
            for (int i = 1; i <= FORCED_VARIABLES && !ignored; i++) {
                char name[32];
                std::snprintf(name, sizeof(name), "#ho_ignore_object_%.2d", i);
                const char* text = textVariable(name);
                // The variable names the object without its "ho_" prefix: the text "key" ignores
                // "ho_key" and so all of its instances.
                if (text && *text && std::strlen(objectName) >= 3 && std::strcmp(text, objectName + 3) == 0)
                    ignored = true;
            }
            // No record: the end of the collection (below).
            if (!element->hoInfo)
                return;
            const bool wasInLastGame = element->hoInfo->inThisGame != 0;
            if (wasInLastGame || ignored) {
                // Visibility is restored only while no round has begun; later rounds leave it as
                // it stands. An element of the last game that is now ignored or has a target is
                // hidden together with that target. Either way the element does not become part of
                // the new game.
                if (currentIteration == 0) {
                    element->visible = true;
                    ESceneElement* target = elementNamed(this, "target_", element->name);
                    if (wasInLastGame && (ignored || target)) {
                        element->visible = false;
                        if (target)
                            target->visible = false;
                    }
                }
                continue;
            }
        }
        // An element the loader gave no record ends the collection: the objects gathered so
        // far are listed as they stand, without the shuffle.
        VySceneElementHoInfo* record = element->hoInfo;
        if (!record)
            return;

        // The second and later elements of the same name join the object that the first one made.
        VySceneHOItem* object = findObject(objectName);
        if (!object) {
            object = new VySceneHOItem();
            object->scene = this;
            std::memcpy(object->name, objectName, sizeof(objectName));
            objects.append(object);
        }
        // The reward of a game that is no riddle gets here, and in debug mode a riddle's reward
        // too. Marked as forced, it cannot be dropped by selectObjects.
        if (!rewardName.empty() && rewardName == object->name)
            object->forced = true;
        for (int i = 1; i <= FORCED_VARIABLES; i++) {
            char name[32];
            std::snprintf(name, sizeof(name), "#ho_forced_object_%.2d", i);
            const char* text = textVariable(name);
            // The text may be the object's name without "ho_" or an element's full name: both
            // "key" and "ho_key|2" force the object "ho_key". The variable's number becomes its
            // place in the forced order.
            if (text && ((std::strlen(objectName) >= 3 && std::strcmp(text, objectName + 3) == 0) ||
                         std::strcmp(text, element->name) == 0)) {
                object->forced = true;
                object->forcedSlot = i;
                break;
            }
        }
        record->target = elementNamed(this, "target_", element->name);
        if (record->target)
            object->hasTarget = true;
        // Without a "picked_" element the object stands in for itself, so picked is never null on
        // a collected element and can be followed below.
        ESceneElement* picked = elementNamed(this, "picked_", element->name);
        record->picked = picked ? picked : element;
        if (currentIteration == 0)
            element->visible = true;
        if (record->target)
            record->target->visible = true;
        record->found = 0;
        if (VySceneElementHoInfo* pickedRecord = record->picked->hoInfo) {
            pickedRecord->disappearing = 0;
            pickedRecord->strikingOut = 0;
        }
        object->instances.append(element);
    }

    // Shuffle, forced objects staying in place.
    const int count = objects.count();
    for (int i = 0; i < count; i++) {
        if (objects[i]->forced)
            continue;
        // The offset runs from 0 to count - i - 1. With count = 5 and i = 3, a fraction of 0.9
        // gives 0.9 * 1.95 = 1.755, so j = 4. If j lands on a forced object, nothing is swapped.
        const int j = i + int(randomFraction() * (float(count - i - 1) + 0.95f));
        if (j > i && j < count && !objects[j]->forced)
            std::swap(objects[i], objects[j]);
    }
}

void VySceneHo::selectObjects(int debug, int wanted) {
    // In debug mode the list keeps everything that was collected, even beyond the wanted size.
    if (debug)
        return;
    if (wanted > 1) {
        int quota = 2;
        // The quota is how many interactive objects the list should have, two unless the script
        // says otherwise. The wide clamp leaves room for the countdown below.
        if (const EValue* value = numberVariable("#ho_num_forced_interactive_items"))
            quota = truncateToInt(value->payload.number, -1000000, 1000000);
        for (VySceneHOItem* object : objects)
            if (object->forced && isInteractive(object))
                quota--;
        // Walks from the end so that a removal does not shift the entries still to be visited.
        // With a quota of 2, one forced interactive object and three free ones, one free object is
        // kept and becomes forced, so that the trimming below cannot drop it; the other two are
        // removed, even if the list then falls short of the wanted size.
        for (int i = objects.count() - 1; i >= 0; i--) {
            VySceneHOItem* object = objects[i];
            if (object->forced || !isInteractive(object))
                continue;
            if (quota > 0) {
                object->forced = true;
                quota--;
            } else {
                removeObjectAt(objects, i);
            }
        }
    }
    // Drops free objects at random until the wanted size is reached. When only forced ones are
    // left the loop ends, and the list stays longer than wanted.
    for (int removals = objects.count() - wanted; removals > 0; removals--) {
        int free = 0;
        for (VySceneHOItem* object : objects)
            free += object->forced ? 0 : 1;
        if (free == 0)
            break;
        // Picks the g-th free object, counted from 1. With four free objects a fraction of 0.5
        // gives 0.5 * 3.95 + 1 = 2.975, so the second one goes.
        const int g = int(randomFraction() * (float(free - 1) + 0.95f) + 1.0f);
        int seen = 0;
        for (int i = 0; i < objects.count(); i++) {
            if (objects[i]->forced)
                continue;
            if (++seen == g) {
                removeObjectAt(objects, i);
                break;
            }
        }
    }
}

void VySceneHo::startIteration() {
    // Raised first, so that rounds count from 1 and match the group names: the first round uses
    // "ho_iteration_1".
    currentIteration++;
    const std::string groupName = "ho_iteration_" + std::to_string(currentIteration);
    ESceneGroup* group = findGroupByText(groupName.c_str());
    for (int i = objects.count() - 1; i >= 0; i--) {
        VySceneHOItem* object = objects[i];
        // Being forced does not protect an object here. A round without a group of its name loses
        // all its objects.
        if (!group || object->instances.isEmpty() || group->members.indexOf(object->instances[0]) < 0)
            removeObjectAt(objects, i);
    }
    if (!scriptContext)
        return;
    if (VyScriptFunction* function = scriptContext->findOrCreateFunction(internString("ho_init_iteration"))) {
        EValue number;
        number.setNumber(float(currentIteration));
        function->callWithValue(&number);
    }
}

// Up to four objects make two columns, five to nine make three, and ten or more make four.
int VySceneHo::listColumns(int n) {
    if (n <= 1)
        return 1;
    if (n <= 4)
        return 2;
    if (n < 10)
        return 3;
    return 4;
}

void VySceneHo::assignSlot(VySceneHOItem* object, int index, int n) {
    object->shown = true;
    object->Index = index;
    const int columns = listColumns(n);
    // Rows are rounded up and held to three: seven objects in three columns give three rows, and
    // fourteen in four columns give three instead of four. The number serves only to centre the
    // list vertically.
    const int rows = std::min((n + columns - 1) / columns, 3);
    float w = configNumber("hud.inventory_ho.w", 168.0f);
    // The width comes from the configuration, then from "#e_inventory_ho_dw", and
    // "#e_inventory_ho_w" has the last word.
    if (const EValue* value = numberVariable("#e_inventory_ho_dw"))
        w = value->payload.number;
    if (const EValue* value = numberVariable("#e_inventory_ho_w"))
        w = value->payload.number;
    const float h = configNumber("hud.inventory_ho.h", 23.0f);
    float centreX = configNumber("hud.inventory_ho.x", 512.0f);
    float centreY = configNumber("hud.inventory_ho.y", 711.0f);
    const bool mho = startsWith(localName, "mho");
    if (mho) {
        ESceneElement* background = findElementByText("inventory_mho_background");
        // Without the background element the object keeps its previous place, size and silhouette;
        // only the shown flag and the index have changed by then.
        if (!background)
            return;
        centreX = background->cxValue.type == vtNumber ? background->cxValue.payload.number : centreX;
        centreY = background->cyValue.type == vtNumber ? background->cyValue.payload.number : centreY;
    }
    object->width = w;
    object->height = h;
    // The grid is centred on the configured point and fills row by row, with y falling from one
    // row to the next. With twelve objects and the default numbers, index 0 lies at 512 - 252 =
    // 260 and 711 + 23 = 734, and index 5 at 428 and 711.
    object->x = object->baseX = centreX - float(columns - 1) * w / 2.0f + float(index % columns) * w;
    object->y = object->baseY = centreY + float(rows - 1) * h / 2.0f - float(index / columns) * h;
    // For "ho_key" the element "sil_ho_key" is preferred, then "sil_key".
    object->silhouette = elementNamed(this, "sil_", object->name);
    if (!object->silhouette && std::strlen(object->name) > 3)
        object->silhouette = elementNamed(this, "sil_", object->name + 3);
}

// ---- Finding -------------------------------------------------------------------------------------

void VySceneHo::hiddenObjectEvent(ESceneElement* element, EHiddenObjectEvent event) {
    setFoundObject(element);
    switch (event) {
    case HO_EVENT_PICK: callFunction("ho_take"); break;
    case HO_EVENT_DROP: callFunction("ho_untake"); break;
    case HO_EVENT_USE: callFunction("ho_placed"); break;
    case HO_EVENT_COLLECT: callFunction("ho_found"); break;
    }
}

// Gathers the objects that still have an instance whose find was not triggered, and chooses one of
// them at random.
void VySceneHo::scriptFindRandomItem() {
    std::vector<VySceneHOItem*> eligible;
    for (VySceneHOItem* object : objects) {
        if (object->lastFoundIndex == object->instances.count())
            continue;
        for (ESceneElement* instance : object->instances)
            if (instance->hoInfo && !instance->hoInfo->foundTriggered) {
                eligible.push_back(object);
                break;
            }
    }
    if (eligible.empty())
        return;
    VySceneHOItem* chosen = eligible[size_t(win32::rand()) % eligible.size()];
    for (ESceneElement* instance : chosen->instances) {
        if (instance->visible || (instance->hoInfo && instance->hoInfo->target)) {
            instance->collect();
            return;
        }
    }
    // Reached only when no instance is visible or has a target: the script is then told about the
    // object instead of an element being collected. An eligible object has at least one instance,
    // so the first one exists.
    setFoundObject(chosen->instances[0]);
    callFunction("ho_on_find_random_item");
}

void VySceneHo::pickNextItem() {
    // An object whose every instance is found or already on its way (its strikeout still runs)
    // gives its turn to the next: a second pick right after the first must not be lost.
    for (VySceneHOItem* object : objects) {
        if (object->foundCount >= object->instances.count())
            continue;
        for (ESceneElement* instance : object->instances) {
            VySceneElementHoInfo* record = instance->hoInfo;
            if (!record || record->found || record->pickedNext)
                continue;
            instance->collect();
            // Marks the instance as on its way, so that the next call passes over it although
            // found is not set yet. Each call collects at most one instance, in list order.
            record->pickedNext = 1;
            setFoundObject(instance);
            callFunction("ho_on_find_random_item");
            if (content)
                content->interaction.overClickCount = 0;
            return;
        }
    }
}

// The disabled flag remembers which objects this switch has hidden. Turning it off brings back
// just those, and not objects hidden for another reason.
void VySceneHo::applyDisableItems() {
    const EValue* value = numberVariable("#e_ho_disable_items");
    const bool disable = value && value->payload.number == 1.0f;
    for (VySceneHOItem* object : objects) {
        if (disable && object->shown) {
            object->shown = false;
            object->disabled = true;
        } else if (!disable && object->disabled) {
            object->shown = true;
            object->disabled = false;
        }
    }
}

// ---- Completion ----------------------------------------------------------------------------------

void VySceneHo::refillSlots() {
    // Replaces completed objects in the visible slots with unfinished ones from behind them. If
    // the list has 14 objects and 12 slots, a completed object at 3 trades places with the first
    // unfinished one at 12 or 13. Both get their slots anew, because index and position follow
    // from the place in the list.
    const int shownCount = std::min(objects.count(), listSlots);
    for (int i = 0; i < shownCount; i++) {
        if (!isComplete(objects[i]))
            continue;
        for (int j = listSlots; j < objects.count(); j++) {
            if (isComplete(objects[j]))
                continue;
            std::swap(objects[i], objects[j]);
            assignSlot(objects[i], i, shownCount);
            assignSlot(objects[j], j, shownCount);
            break;
        }
    }
}

void VySceneHo::checkCompletion() {
    if (!started)
        return;
    // Two stages are told apart: everything picked, and everything complete. An empty list passes
    // both at once, so a round or game without objects ends by itself.
    bool allPicked = true;
    bool allComplete = true;
    for (VySceneHOItem* object : objects) {
        if (object->lastFoundIndex < object->instances.count()) {
            object->alpha = 1.0f;
            allPicked = false;
        }
        if (!isComplete(object))
            allComplete = false;
    }
    if (!allPicked)
        return;
    if (!allComplete) {
        // Everything is picked but something is not complete yet. The raised counter makes
        // updateActiveScene report the content as busy and blocked until then.
        if (content)
            content->activityCount++;
        return;
    }
    if (finished)
        return;
    if (totalIterations > 0 && currentIteration < totalIterations) {
        // Zero means that no deadline is set, so the delay starts at the first tick on which the
        // round is complete. The test below is strict: a delay of 50 set at tick 200 gives 250,
        // and the next round starts at tick 251.
        if (iterationDeadline == 0) {
            const EValue* delay = numberVariable("#ho_iterations_delay");
            // Held within a billion ticks, so that the sum stays in range.
            iterationDeadline =
                truncateToInt(delay ? delay->payload.number : 0.0f, -1000000000, 1000000000) + int(tickCount);
        }
        if (iterationDeadline < int(tickCount)) {
            iterationDeadline = 0;
            // The size 0 does not limit the next round, since with rounds the slot count is taken
            // from the objects that stay. A start asked by its handlers is run right after, as
            // initGame does.
            setUpObjects(0, 0);
            runAskedStart();
        }
        return;
    }
    const EValue* riddleValue = numberVariable("#ho_is_riddle");
    const char* reward = textVariable("#reward");
    ESceneElement* rewardElement = reward ? findElementByText(reward) : nullptr;
    // startRiddle puts the reward into the object list. When it has been found and this point is
    // reached again, findObject sees it there and the game finishes instead of starting the riddle
    // once more.
    if (riddleValue && riddleValue->payload.number == 1.0f && rewardElement && !findObject(reward)) {
        startRiddle(rewardElement);
        return;
    }
    finishGame();
}

void VySceneHo::startRiddle(ESceneElement* reward) {
    for (ESceneElement* element : elements)
        if (element->hoInfo)
            resetRecord(element);
    deleteObjects();
    clearSilhouettes();
    riddleStarted = true;
    auto* object = new VySceneHOItem();
    object->scene = this;
    copyObjectName(object->name, reward->name);
    objects.append(object);
    // As the only object of a list of one, the reward sits exactly at the list's centre.
    assignSlot(object, 0, 1);
    object->instances.append(reward);
    if (VySceneElementHoInfo* record = reward->hoInfo) {
        record->found = 0;
        ESceneElement* picked = elementNamed(this, "picked_", reward->name);
        record->picked = picked ? picked : reward;
        record->strikeoutParticle = nullptr;
        for (auto*& particle : record->dissolveParticles)
            particle = nullptr;
        record->inThisGame = 1;
        record->object = object;
        record->target = elementNamed(this, "target_", reward->name);
        if (record->target) {
            object->hasTarget = true;
            if (record->target->hoInfo)
                record->target->hoInfo->source = reward;
        }
    }
    callFunction("ho_riddle_activated");
}

void VySceneHo::finishGame() {
    // Both flags change before the handlers run, so a new game started from one of them is not
    // marked as finished afterwards.
    started = false;
    finished = true;
    fireEvent("ho_finish");
    callFunction("ho_finished");
}

// ---- The tick ------------------------------------------------------------------------------------

void VySceneHo::tick() {
    VyScene::tick();
    // Until the third tick only the base scene's part runs, so no list is laid out and no
    // completion is noticed before that.
    if (tickCount < 3)
        return;
    // The fonts are taken here, on the thread that draws: a game is often dealt by the scene's
    // init while its content loads on the loader thread.
    if (started)
        retainListFonts();
    bindMhoListHook();
    updateListTexts();
    stepFoundParticles();
    pruneFoundParticles();
    switchSilhouetteMode();
    // Comes before the silhouettes and the list layout, so that both work with this tick's shown
    // flags.
    applyDisableItems();
    const EValue* silhouettes = numberVariable("#ho_is_siluete");
    silhouettesOn = silhouettes && silhouettes->payload.number == 1.0f;
    if (silhouettesOn)
        stepSilhouettes();
    else
        layOutListSlots();
    stepDisappear();
    stepStrikeout();
    // Last, so that completion is judged after this tick's disappearing and strikeout steps.
    if (started)
        checkCompletion();
}
