// The interactive hidden-object scene: instead of a list of names the scene has a bar of its
// own, one silhouette per object ("sil_" elements), and each object is put together from
// pieces ("iho_" elements) scattered over the scene and its child scenes. Collecting every
// piece of an object completes it; using it somewhere in the scene shrinks it out of the bar;
// once no unused object is left the scene calls "iho_finished".
//
// While the scene is the main scene its bar takes the place of the content's inventory bar: the
// content steps it (stepBar) and the HUD draws it (drawItems).
#pragma once

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/ENamedArray.h"

class VyInventory;
class VyInventoryIhoItem;
class VyScriptFunction;

class VySceneIho : public VyScene {
public:
    explicit VySceneIho(VySceneManager* owner);
    ~VySceneIho() override;

    void unloadContent() override;
    void setUpAfterLoad() override;
    void afterInit() override;
    void activate() override;
    void deactivate() override;
    void markUseTargets() override;
    VyInventoryItemBase* findInventoryItem(EInternedString name) override;
    bool serializeBinary(VySaveStream* stream) override;
    bool serializeXml(VySaveArchive* archive) override;
    void bindItemElements(VyScene* scene) override;

    // The bar's step of one tick (nothing once finished).
    void stepBar();
    // Every object at alpha 1, then the sprite batch is flushed.
    void drawItems();
    // Stable order by "index"; the unused objects are numbered 0, 1, 2 ... in that order.
    void sortItems();
    // The bar's rectangle from "_iho_inventory_background" (this scene's, else the HUD's) or
    // from the configuration; hands the slot size and padding to the inventory.
    void readBarGeometry();

    // The piece's object name: the element name without a final "_" and two digits, from its
    // fifth character on. Empty when the name is not a piece name.
    static std::string pieceObjectName(const char* elementName);

    // The content's inventory, which the objects belong to (the content hands it over).
    VyInventory* inventory = nullptr;
    ENamedArray<VyInventoryIhoItem*> objects{10};
    float barX = 0.0f;
    float barY = 0.0f;
    float barWidth = 0.0f;
    float barHeight = 0.0f;
    float slotWidth = 0.0f;
    float padding = 10.0f;
    int visibleSlots = 5;
    int shownCount = 5;
    float slideStep = 1.0f;
    float centringOffset = 0.0f;
    float pendingSlide = 0.0f;
    int barTicks = 0;
    bool finished = false;
    VyScriptFunction* finishFunction = nullptr;
    EValue* inputBlock = nullptr;
    ESceneElement* barBackground = nullptr;

    // Deletes the objects; the content does so before its inventory goes, as the objects are
    // items of it.
    void releaseObjects();

private:
    // The objects' slot size, padding and visible count, as the items read them.
    void publishSlots();
    // The finish into the scene variable that the saves carry, and back from it after a read.
    void keepFinished();
    void takeSavedFinish();
};

VyScene* makeInteractiveHiddenObjectScene(VySceneManager* owner);
