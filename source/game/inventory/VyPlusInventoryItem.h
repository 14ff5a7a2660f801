// An item with a close-up scene of its own (the scene named like the item, whose script holds
// its logic) and numbered state pictures ("<name>_s01.png", ...) chosen by its "state" value;
// its frame comes from the shared scene "inventory_plus" in five figure trees, active and
// inactive, behind and in front of the picture.
#pragma once

#include "source/game/inventory/VyInventoryItem.h"

class VyScriptFunction;

class VyPlusInventoryItem : public VyInventoryItem {
public:
    // A name ending in "_s" and two digits loses that suffix. The close-up scene is found by
    // the name (the inventory list drops the item when there is none).
    VyPlusInventoryItem(VyInventory* owner, const char* itemName);
    ~VyPlusInventoryItem() override;

    void loadImages() override;
    void createFrameElements() override;
    void release() override;
    void update() override;
    void draw(float upscale) override;
    EValue* getValue(EInternedString valueName) override;
    bool serializeBinary(VySaveStream* stream) override;
    bool serializeXml(VySaveArchive* archive) override;
    void collectDataFiles(EArray<EInternedString>* list) override;

    // A click on the item in the bar: nothing is carried, the close-up's "on_click_item" runs
    // and the close-up opens as a mini-scene.
    void openScene();
    // The state number a "_sNN" line of the inventory list gives the item.
    void addState(std::int32_t number) { states.append(number); }
    // The current state's place among the state pictures found (0 without any).
    int currentStateIndex() const { return stateIndex; }
    // The close-up's "always_check" (found or created in its script as it is now), or null
    // without a close-up script.
    VyScriptFunction* alwaysCheckFunction();

    EValue stateValue;
    EValue markActiveValue;
    EValue isPlusValue;
    EValue disableSceneValue;
    EValue disableTemplateValue;
    VyScene* closeUpScene = nullptr;
    VyFigure* back = nullptr;
    VyFigure* backActive = nullptr;
    VyFigure* backInactive = nullptr;
    VyFigure* frontActive = nullptr;
    VyFigure* frontInactive = nullptr;
    std::uint32_t updateCounter = 0;
    // The state numbers of the item's lines, in list order, and the state pictures found.
    EArray<std::int32_t> states{10};
    EArray<VyTexture*> statePictures{10};
    int stateIndex = 0;

private:
    // The state pictures are looked up and retained once, whether or not a frame follows.
    bool m_picturesTaken = false;
    void releaseStatePictures();
};
