/*
 * Runs an inventory item tied to a close-up scene whose picture is picked by a script value.
 * createFrameElements takes the pictures and builds five frame figures from a shared scene, update
 * chooses the current picture and updates the figures, draw layers them around it, and release
 * undoes the set-up. Scripts steer the item through the values getValue hands out; four of the
 * five declared here are also saved. frameCreated guards the frame, while m_picturesTaken guards
 * the picture references separately, because pictures can be taken even when no frame could be
 * built.
 */
#include "source/game/inventory/VyPlusInventoryItem.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/game/inventory/VyFigure.h"
#include "source/game/inventory/VyInventory.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// The name without a trailing "_s" and two digits.
std::string baseName(const char* name) {
    std::string text = name ? name : "";
    const std::size_t n = text.size();
    // The length test comes first because the subtractions are unsigned and would wrap on a short
    // name. "lamp_s02" has 8 characters, passes the test on its last four and is cut to "lamp";
    // "lamp_s2" stays whole.
    if (n >= 4 && text[n - 4] == '_' && text[n - 3] == 's' && std::isdigit(static_cast<unsigned char>(text[n - 2])) &&
        std::isdigit(static_cast<unsigned char>(text[n - 1])))
        text.resize(n - 4);
    return text;
}

struct PlusValueNames {
    EInternedString state, markActive, isPlus, disableScene, disableTemplate;
};

// The names are interned once, on the first call, so getValue can compare interned strings without
// looking the texts up again.
const PlusValueNames& plusNames() {
    static const PlusValueNames names{internString("state"), internString("mark_active"), internString("is_plus"),
                                      internString("disable_scene"), internString("disable_template")};
    return names;
}

}  // namespace

VyPlusInventoryItem::VyPlusInventoryItem(VyInventory* owner, const char* itemName)
    : VyInventoryItem(owner, baseName(itemName).c_str(), ITEM_PLUS) {
    VyConfigurationValue* pointer =
        getGameConfiguration() ? getGameConfiguration()->findValue("hud.inventory.item.hover_pointer") : nullptr;
    hoverPointerValue.setNumber(pointer ? pointer->floatValue : 1.0f);
    stateValue.setNumber(0.0f);
    markActiveValue.setNumber(0.0f);
    disableSceneValue.setNumber(0.0f);
    disableTemplateValue.setNumber(0.0f);
    // The lookup uses the base class's name, which was built from the shortened item name, so the
    // "_s01" and "_s02" lines of one item lead to the same scene.
    closeUpScene = owner && owner->content && name ? owner->content->findScene(name) : nullptr;
    // Found, or made, in the close-up's script from the start; the update looks it up again,
    // since that script is replaced whenever the close-up's content is unloaded.
    alwaysCheckFunction();
    isPlusValue.setNumber(1.0f);
}

VyPlusInventoryItem::~VyPlusInventoryItem() {
    // release returns early without a frame, so pictures taken when no frame could be built are
    // given back by the second call. After a full release that call finds m_picturesTaken false
    // and does nothing.
    if (frameCreated)
        VyPlusInventoryItem::release();
    releaseStatePictures();
}

// The item's own names are tried first and the rest goes to the base class. The returned pointer
// leads to the live member, so a write through it changes the item directly.
EValue* VyPlusInventoryItem::getValue(EInternedString valueName) {
    const PlusValueNames& n = plusNames();
    if (valueName == n.state)
        return &stateValue;
    if (valueName == n.markActive)
        return &markActiveValue;
    if (valueName == n.isPlus)
        return &isPlusValue;
    if (valueName == n.disableScene)
        return &disableSceneValue;
    if (valueName == n.disableTemplate)
        return &disableTemplateValue;
    return VyInventoryItem::getValue(valueName);
}

void VyPlusInventoryItem::loadImages() {
    // Nothing is loaded here; the pictures are taken in createFrameElements.
    picturesLoaded = true;
}

void VyPlusInventoryItem::releaseStatePictures() {
    if (!m_picturesTaken)
        return;
    for (VyTexture*& picture : statePictures)
        releasePicture(picture, true);
    statePictures.removeAll();
    // With states listed, mainPicture is either one of the pictures released just above or was not
    // retained by this class, so releasing it here would give back one reference too many. It has
    // a reference of its own only when the item has no states.
    if (states.isEmpty())
        releasePicture(mainPicture, false);
    mainPicture = nullptr;
    m_picturesTaken = false;
}

void VyPlusInventoryItem::createFrameElements() {
    // Calling this again while the frame exists changes nothing, which keeps the scene activations
    // and figures from being doubled.
    if (frameCreated || isUsed())
        return;
    startHoverParticle("inventory_hover");
    if (!m_picturesTaken) {
        // Each line's own state number names its picture, so states 01 and 03 load "_s01" and
        // "_s03" (and collectDataFiles lists the same files).
        char path[ITEM_PATH_LENGTH + 1];
        for (std::int32_t number : states) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_s%.2d", number);
            picturePath(path, suffix);
            // A state whose picture isn't found is skipped, so an index into statePictures is a
            // place among the found pictures, not a state number. With states 1, 2 and 3 and no
            // "_s02" file, index 1 is the "_s03" picture.
            if (VyTexture* picture = findPicture(path)) {
                retainPicture(picture);
                statePictures.append(picture);
            }
        }
        if (states.isEmpty()) {
            picturePath(path, "");
            mainPicture = findPicture(path);
            retainPicture(mainPicture);
        } else if (!statePictures.isEmpty()) {
            mainPicture = statePictures[0];
        }
        // Set even when no picture was found, so a later attempt to build the frame neither
        // searches again nor retains twice.
        m_picturesTaken = true;
    }
    VySceneManager* content = closeUpScene ? closeUpScene->content : nullptr;
    frameScene = content ? content->findScene("inventory_plus") : nullptr;
    frameRoot = frameScene ? frameScene->findElementByText("ROOT") : nullptr;
    // Without the frame scene or its ROOT element the item stays frameless: draw and release
    // return at once, but the pictures stay retained until the destructor.
    if (!frameRoot)
        return;
    frameScene->activate();
    closeUpScene->activate();
    frameCreated = true;
    // The size handed to the figures is ROOT's size after scaling: a base width of 200 at scale
    // 0.5 gives 100.
    const float rw = frameRoot->baseWidth * numberOf(frameRoot->transform.scaleX);
    const float rh = frameRoot->baseHeight * numberOf(frameRoot->transform.scaleY);
    back = buildFrameFigure("back", rw, rh);
    backActive = buildFrameFigure("back_active", rw, rh);
    backInactive = buildFrameFigure("back_inactive", rw, rh);
    frontInactive = buildFrameFigure("front_inactive", rw, rh);
    frontActive = buildFrameFigure("front_active", rw, rh);
}

void VyPlusInventoryItem::release() {
    if (!frameCreated)
        return;
    releaseStatePictures();
    int pickedPlusItems = 0;
    if (inventory) {
        for (VyInventoryItem* item : inventory->items) {
            if (item->kind == ITEM_PLUS && item->isPicked())
                pickedPlusItems++;
        }
    }
    // The frame scene is shared by the plus items, so it is deactivated only when the count of
    // picked ones is exactly 1. With two picked items it stays active for the other one.
    if (pickedPlusItems == 1 && frameScene)
        frameScene->deactivate();
    if (closeUpScene)
        closeUpScene->deactivate();
    // The pointers are cleared after deletion because update and draw test them for null, and
    // createFrameElements may fill them again later.
    for (VyFigure** figure : {&back, &backActive, &backInactive, &frontActive, &frontInactive}) {
        delete *figure;
        *figure = nullptr;
    }
    frameCreated = false;
}

void VyPlusInventoryItem::update() {
    if (isUsed())
        return;
    hoverPointerValue.setNumber(disableSceneValue.type == vtNumber && disableSceneValue.payload.number == 1.0f ? 4.0f
                                                                                                               : 1.0f);
    // "#this_item" is pointed at this item before the base update and before "always_check" runs,
    // so the close-up's script finds its own item there. It is set again on each update since the
    // script context can be replaced.
    if (closeUpScene && closeUpScene->scriptContext) {
        if (VyScriptVariable* variable = closeUpScene->scriptContext->findOrCreateVariable("#this_item");
            variable && variable->value)
            variable->value->setPointer(vtInventoryItem, static_cast<VyInventoryItemBase*>(this));
    }
    VyInventoryItem::update();
    // Written again on each update, so a script that changes "is_plus" changes it only until the
    // next one.
    isPlusValue.setNumber(1.0f);
    updateCounter++;
    if (!isNonZeroNumber(disableTemplateValue)) {
        for (VyFigure* figure : {back, backActive, backInactive, frontActive, frontInactive}) {
            if (figure)
                figure->update();
        }
    }
    if (!states.isEmpty()) {
        // The state is limited to the pictures found, which may be fewer than the states
        // listed; with none found the main picture stays.
        const float state = stateValue.type == vtNumber ? stateValue.payload.number : 0.0f;
        const int found = statePictures.count();
        if (found > 0) {
            // The index is held within the found pictures: with three of them, a state of 5 gives
            // index 2 and a negative state gives 0.
            stateIndex = truncateToInt(state, 0, found - 1);
            mainPicture = statePictures[stateIndex];
        } else {
            stateIndex = 0;
        }
    }
    // The counter was raised above, so the check first runs on the tenth update and then on every
    // tenth one.
    if (updateCounter % 10 == 0)
        if (VyScriptFunction* check = alwaysCheckFunction())
            check->call(false, nullptr);
}

VyScriptFunction* VyPlusInventoryItem::alwaysCheckFunction() {
    // Looked up each time: the close-up's script context is replaced whenever its content is
    // unloaded, and a function kept from an earlier one would be freed.
    VyScriptContext* script = closeUpScene ? closeUpScene->scriptContext : nullptr;
    return script ? script->findOrCreateFunction(internString("always_check")) : nullptr;
}

void VyPlusInventoryItem::draw(float upscale) {
    if (!frameCreated)
        return;
    // The floor at 0 keeps a strongly negative hover term from turning the scale negative. A
    // hoverFactor of 0.5 with an upscale of 0.2 gives 1.1.
    const float s = std::fmax(1.0f + hoverFactor * upscale, 0.0f);
    const float drawnAlpha = drawAlpha();
    const bool showTemplate = !isNonZeroNumber(disableTemplateValue);
    const bool active = isNonZeroNumber(markActiveValue);
    auto drawFigure = [&](VyFigure* figure) {
        if (!figure)
            return;
        figure->setScaleX(s);
        figure->setScaleY(s);
        figure->setX(centreX());
        figure->setY(centreY());
        figure->draw(drawnAlpha);
    };
    // Drawing order is depth order here: the active or inactive back, the common back over it,
    // then the picture, then the active or inactive front. A non-zero "disable_template" leaves
    // just the picture.
    if (showTemplate) {
        drawFigure(active ? backActive : backInactive);
        drawFigure(back);
    }
    endSpriteBatch();
    VyInventoryItem::draw(upscale);
    if (showTemplate) {
        drawFigure(active ? frontActive : frontInactive);
        endSpriteBatch();
    }
}

void VyPlusInventoryItem::openScene() {
    if (!inventory || !inventory->content)
        return;
    inventory->content->interaction.carriedItem = nullptr;
    if (closeUpScene && closeUpScene->scriptContext) {
        // Unlike always_check, this function is looked up without being created, so a close-up
        // that doesn't define it gets no empty entry. It runs before the close-up opens and can
        // prepare it.
        if (VyScriptFunction* function =
                closeUpScene->scriptContext->functions.find(findInternedString("on_click_item")))
            function->call(false, nullptr);
    }
    if (closeUpScene)
        inventory->openMiniScene(closeUpScene);
}

void VyPlusInventoryItem::collectDataFiles(EArray<EInternedString>* list) {
    if (!list)
        return;
    if (states.isEmpty()) {
        VyInventoryItem::collectDataFiles(list);
        return;
    }
    char path[ITEM_PATH_LENGTH + 1];
    for (std::int32_t number : states) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_s%.2d", number);
        picturePath(path, suffix);
        EInternedString interned = internString(path);
        // States listed twice, or files already named by other items, are added to the list once.
        // Paths go in whether or not the picture can be found.
        if (list->indexOf(interned) < 0)
            list->append(interned);
    }
}

bool VyPlusInventoryItem::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    // Streams below version 10 don't hold these four values, so they keep what they had. The order
    // of the calls is the layout of the stream and must be the same for reading and writing.
    if (stream->version >= 10) {
        if (!stream->serializeValue(stateValue) || !stream->serializeValue(markActiveValue) ||
            !stream->serializeValue(disableSceneValue) || !stream->serializeValue(disableTemplateValue))
            return false;
    }
    return VyInventoryItem::serializeBinary(stream);
}

bool VyPlusInventoryItem::serializeXml(VySaveArchive* archive) {
    if (!archive || !archive->currentNode)
        return true;
    const VySaveNode node = archive->currentNode;
    const struct {
        EValue* value;
        VySaveName nodeName;
    } values[] = {{&stateValue, "_State"},
                  {&markActiveValue, "_MarkActive"},
                  {&disableSceneValue, "_IsDisabledScene"},
                  {&disableTemplateValue, "_IsDisabledTemplate"}};
    for (const auto& [value, nodeName] : values) {
        if (archive->isWriting()) {
            archive->serializeValue(*value, nodeName);
        } else if (archive->enterChild(nodeName.text())) {
            archive->serializeValue(*value);
            archive->currentNode = node;
        }
    }
    return VyInventoryItem::serializeXml(archive);
}
