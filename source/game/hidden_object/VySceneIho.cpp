// The interactive hidden-object scene: its objects and pieces, its bar and its saved state.
#include "source/game/hidden_object/VySceneIho.h"

#include <cstring>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/base/VyTextChecks.h"
#include "source/core/services/VyConfigurationNumbers.h"
#include "source/SceneObjects/elements/VyElementValues.h"

namespace {

// The object's bar order key.
float indexOf(const VyInventoryIhoItem* object) {
    return numberOr(&object->indexValue, 0.0f);
}

// The finish is also kept in this scene variable, so that it goes with the scene's saved
// variables in both save forms: a game saved after the finish loads finished and does not
// report it again, while one saved before it (the last object just used) still reports it.
constexpr const char* FINISHED_VARIABLE = "#e_iho_finished";

}  // namespace

VyScene* makeInteractiveHiddenObjectScene(VySceneManager* owner) {
    return new VySceneIho(owner);
}

VySceneIho::VySceneIho(VySceneManager* owner) : VyScene(owner) {
    isInteractiveHiddenObject = true;
}

VySceneIho::~VySceneIho() {
    releaseObjects();
}

namespace {

// Pieces of the child scenes, and elements a script bound, may outlive the object; every
// pointer pass reads their binding.
void unbindElementsOf(VySceneManager* content, VyInventoryIhoItem* object) {
    if (!content)
        return;
    auto* item = static_cast<VyInventoryItemBase*>(object);
    for (VyScene* owner : content->scenes) {
        if (!owner)
            continue;
        for (ESceneElement* element : owner->elementList())
            if (element && element->inventoryValue.type == vtInventoryItem &&
                element->inventoryValue.payload.pointer == item)
                element->inventoryValue.clear();
    }
}

}  // namespace

void VySceneIho::releaseObjects() {
    for (VyInventoryIhoItem* object : objects) {
        if (content && content->interaction.carriedItem == object)
            content->interaction.carriedItem = nullptr;
        if (inventory && inventory->hoveredItem == object)
            inventory->hoveredItem = nullptr;
        unbindElementsOf(content, object);
        delete object;
    }
    objects.removeAll();
}

std::string VySceneIho::pieceObjectName(const char* elementName) {
    if (!startsWith(elementName, "iho_"))
        return std::string();
    std::string name(elementName + 4);
    const size_t n = name.size();
    if (n >= 3 && name[n - 3] == '_' && name[n - 2] >= '0' && name[n - 2] <= '9' && name[n - 1] >= '0' &&
        name[n - 1] <= '9')
        name.resize(n - 3);
    return name;
}

// ---- Set-up --------------------------------------------------------------------------------------

void VySceneIho::setUpAfterLoad() {
    VyScene::setUpAfterLoad();
    if (scriptContext) {
        finishFunction = scriptContext->findOrCreateFunction(internString("iho_finished"));
        VyScriptVariable* block = scriptContext->findOrCreateVariable("#e_block_iho_inventory_input");
        inputBlock = block ? block->value : nullptr;
    }
    visibleSlots = truncateToInt(configNumber("hud.inventory_iho.visible_items", 5.0f));
    if (visibleSlots < 1)
        visibleSlots = 1;
    padding = configNumber("hud.inventory_iho.padding", 10.0f);
    readBarGeometry();
    shownCount = visibleSlots;
    slideStep = 1.0f;
    centringOffset = 0.0f;
    pendingSlide = 0.0f;
    barTicks = 0;
    finished = false;
    keepFinished();

    // A second set-up without an unload in between starts from the scene's elements again.
    releaseObjects();
    for (ESceneElement* element : elements) {
        if (!startsWith(element->name, "sil_"))
            continue;
        element->visible = false;
        objects.append(new VyInventoryIhoItem(inventory, this, element));
    }
    bindItemElements(this);
}

void VySceneIho::readBarGeometry() {
    barBackground = findElementByText("_iho_inventory_background");
    if (!barBackground && content && content->hudScene)
        barBackground = content->hudScene->findElementByText("_iho_inventory_background");
    if (barBackground) {
        barWidth = elementNumber(barBackground, "w");
        barHeight = elementNumber(barBackground, "h");
        barX = elementNumber(barBackground, "abs_x") - barWidth / 2.0f;
        barY = elementNumber(barBackground, "abs_y") - barHeight / 2.0f;
    } else {
        barWidth = configNumber("hud.inventory_iho.w", screenOffsetX + screenWidth / 2.0f);
        barHeight = configNumber("hud.inventory_iho.h", 0.2f * screenHeight);
        barX = configNumber("hud.inventory_iho.x", -1.0f);
        barY = screenHeight - configNumber("hud.inventory_iho.y", 0.0f) - barHeight;
        if (barX == -1.0f)
            barX = (2.0f * screenOffsetX + screenWidth - barWidth) / 2.0f;
    }
    slotWidth = barWidth / float(visibleSlots);
    publishSlots();
}

void VySceneIho::publishSlots() {
    if (!inventory)
        return;
    inventory->ihoSlotWidth = slotWidth;
    inventory->ihoSlotHeight = barHeight;
    inventory->ihoPadding = padding;
    inventory->ihoVisibleSlots = visibleSlots;
}

void VySceneIho::bindItemElements(VyScene* scene) {
    if (!scene)
        return;
    // Objects that got a piece of this scene already (one generated task per object and scene).
    EArray<VyInventoryIhoItem*> withTask{4};
    for (ESceneElement* element : scene->elements) {
        const std::string name = pieceObjectName(element->name);
        if (name.empty())
            continue;
        EInternedString key = findInternedString(name.c_str());
        VyInventoryIhoItem* object = key ? objects.find(key) : nullptr;
        if (!object)
            continue;
        object->addPiece(element);
        element->inventoryValue.setPointer(vtInventoryItem, static_cast<VyInventoryItemBase*>(object));
        if (withTask.indexOf(object) >= 0)
            continue;
        withTask.append(object);
        if (!scene->scriptContext)
            continue;
        // The element's name without its two-digit ending.
        const std::string text = "task iho_" + name + " $iho_" + name + " { include task_iho_inventory }";
        scene->scriptContext->parseText(text.c_str(), &scene->scriptContext->topLevelBlock, "inline task_inventory",
                                        false);
    }
}

void VySceneIho::afterInit() {
    sortItems();
    publishSlots();
    for (VyInventoryIhoItem* object : objects)
        object->loadImages();
}

void VySceneIho::sortItems() {
    // Stable insertion sort by "index".
    for (int i = 1; i < objects.count(); i++) {
        VyInventoryIhoItem* object = objects[i];
        int j = i - 1;
        while (j >= 0 && indexOf(objects[j]) > indexOf(object)) {
            objects[j + 1] = objects[j];
            j--;
        }
        objects[j + 1] = object;
    }
    int next = 0;
    for (VyInventoryIhoItem* object : objects)
        if (!object->isUsed())
            object->indexValue.setNumber(float(next++));
}

// ---- The bar -------------------------------------------------------------------------------------

void VySceneIho::stepBar() {
    if (finished)
        return;
    // A take runs the root script's handler inside the walk over the objects below: while the
    // bar steps, this scene counts as running its script, so a restart of it asked from there
    // is refused (the restart deletes the objects the walk stands on).
    VyScriptRunning running(scriptContext);
    if (barBackground)
        readBarGeometry();
    float scrollTime = configNumber("hud.inventory_iho.scroll_time", 20.0f);
    if (scrollTime < 1.0f)
        scrollTime = 1.0f;
    barTicks++;
    sortItems();
    int unused = 0;
    for (VyInventoryIhoItem* object : objects) {
        object->targetElements.removeAll();
        if (!object->isUsed())
            unused++;
    }

    if (unused < shownCount) {
        pendingSlide = float(shownCount - unused) * 0.5f * slotWidth;
        slideStep = pendingSlide / scrollTime;
        shownCount = unused;
    }
    if (pendingSlide > 0.0f) {
        const float step = slideStep < pendingSlide ? slideStep : pendingSlide;
        centringOffset += step;
        pendingSlide -= step;
    } else if (unused < visibleSlots) {
        centringOffset = float(visibleSlots - unused) * 0.5f * slotWidth;
    }

    const bool input = !(inputBlock && numberOr(inputBlock, 0.0f) >= 1.0f);
    // The leaving ticks of the objects are counted on the scene's clock (the item records
    // it when it leaves), so the slide behind a leaving object is measured on that clock too.
    const int now = int(tickCount);
    int slot = 1;
    VyInventoryIhoItem* previous = nullptr;
    for (VyInventoryIhoItem* object : objects) {
        const bool used = object->isUsed();
        if (!used && slot <= visibleSlots) {
            float left = barX + centringOffset;
            if (previous) {
                left = numberOr(&previous->xValue, 0.0f) + slotWidth / 2.0f;
                if (previous->isUsed() && previous->leftAtTick >= 0)
                    left -= float(now - previous->leftAtTick) * slotWidth / scrollTime;
            }
            object->update(left, barY, input);
            object->shown = true;
        }
        const bool takesSlot =
            !used || (object->leftAtTick >= 0 && float(object->leftAtTick) + scrollTime > float(now));
        if (!takesSlot)
            continue;
        if (used) {
            const float x =
                previous ? numberOr(&previous->xValue, 0.0f) + slotWidth : centringOffset + barX + slotWidth / 2.0f;
            object->xValue.setNumber(x);
        }
        previous = object;
        slot++;
    }

    if (unused == 0) {
        finished = true;
        keepFinished();
        // Changed saved state: an XML save, which writes only changed scenes, writes the finish.
        modified = true;
        if (finishFunction)
            finishFunction->call(true, nullptr);
    }
}

void VySceneIho::drawItems() {
    for (VyInventoryIhoItem* object : objects)
        object->draw(1.0f);
    endSpriteBatch();
}

// ---- The scene's own operations ------------------------------------------------------------------

void VySceneIho::activate() {
    VyScene::activate();
    if (!content)
        return;
    for (VyScene* scene : content->scenes)
        if (scene && scene != this && scene->parentScene == this && (scene->isZoomZone || !scene->isGameplay))
            scene->activate();
}

void VySceneIho::deactivate() {
    VyScene::deactivate();
    if (!content)
        return;
    for (VyScene* scene : content->scenes)
        if (scene && scene != this && scene->parentScene == this && (scene->isZoomZone || !scene->isGameplay))
            scene->deactivate();
}

void VySceneIho::markUseTargets() {
    for (VyInventoryIhoItem* object : objects) {
        if (object->isUsed())
            continue;
        const bool picked = object->isPicked();
        for (ESceneElement* element : object->targetElements) {
            element->markUseTarget = true;
            if (picked)
                element->markUseTargetOfPicked = true;
        }
    }
}

VyInventoryItemBase* VySceneIho::findInventoryItem(EInternedString name) {
    if (!name)
        return nullptr;
    // Names may come as texts that were never interned: those name no object.
    EInternedString key = findInternedString(name);
    VyInventoryIhoItem* object = key ? objects.find(key) : nullptr;
    return object;
}

void VySceneIho::unloadContent() {
    VyScene::unloadContent();
    releaseObjects();
    finished = false;
    // Both lived in the script context that has just been replaced; set-up finds them anew.
    finishFunction = nullptr;
    inputBlock = nullptr;
}

// ---- Saved state ---------------------------------------------------------------------------------

void VySceneIho::keepFinished() {
    VyScriptVariable* variable = scriptContext ? scriptContext->findOrCreateVariable(FINISHED_VARIABLE) : nullptr;
    if (variable && variable->value)
        variable->value->setNumber(finished ? 1.0f : 0.0f);
}

void VySceneIho::takeSavedFinish() {
    // A save without the variable (written before it was kept) leaves the flag as it is.
    VyScriptVariable* variable = scriptContext ? scriptContext->findOrCreateVariable(FINISHED_VARIABLE) : nullptr;
    if (variable && variable->value && variable->value->type == vtNumber)
        finished = variable->value->payload.number >= 1.0f;
}

bool VySceneIho::serializeBinary(VySaveStream* stream) {
    if (stream && stream->isWriting())
        keepFinished();
    if (!stream || !VyScene::serializeBinary(stream))
        return false;
    if (stream->isReading())
        takeSavedFinish();
    std::int32_t count = objects.count();
    if (!stream->serializeInt(count))
        return false;
    // The objects come from the scene's own elements: a save of another number of them is
    // not this scene's, and nothing is read into it.
    if (count != objects.count())
        return false;
    for (int i = 0; i < count; i++) {
        EInternedString name = stream->isWriting() ? objects[i]->name : nullptr;
        if (!stream->serializeString(name))
            return false;
        VyInventoryIhoItem* object = stream->isWriting() ? objects[i] : (name ? objects.find(name) : nullptr);
        if (!object || !object->serializeBinary(stream))
            return false;
    }
    return true;
}

bool VySceneIho::serializeXml(VySaveArchive* archive) {
    if (archive && archive->isWriting())
        keepFinished();
    VyScene::serializeXml(archive);
    if (!archive || !archive->currentNode)
        return true;
    if (archive->reading)
        takeSavedFinish();
    if (archive->isWriting()) {
        const VySaveNode scene = archive->currentNode;
        archive->appendChild("IHO_ITEMS");
        const VySaveNode list = archive->currentNode;
        for (VyInventoryIhoItem* object : objects) {
            archive->currentNode = list;
            archive->appendChild("item", "name", object->name);
            archive->currentNode.append_attribute("type") = "inventoryItem";
            object->serializeXml(archive);
        }
        archive->currentNode = scene;
        return true;
    }
    if (!archive->enterChild("IHO_ITEMS"))
        return true;
    archive->forEachChild(nullptr, [&] {
        EInternedString name = archive->attributeName("name");
        if (VyInventoryIhoItem* object = name ? objects.find(name) : nullptr)
            object->serializeXml(archive);
    });
    archive->leaveChild();
    return true;
}
