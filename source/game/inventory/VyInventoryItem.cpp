/*
 * Runs the shared behaviour of an inventory item, from settings and pictures through per-tick
 * motion and drawing to picking and saving. Pictures are looked up by loadImages; the next update
 * retains them and builds the frame, and release undoes that, with frameCreated marking which
 * state holds. Within update the order matters: the bar slot leads to displayedSlot, then to
 * place, visibility, size and hover factor, and later steps read earlier ones. Drawing uses those
 * results without moving the item. Picking and using change the script-visible values first and
 * then have the inventory add or remove the item, so callbacks see the new state.
 */
#include "source/game/inventory/VyInventoryItem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/inventory/VyFigure.h"
#include "source/game/inventory/VyInventory.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// Steps of 0.04 or 0.01 added up in floats miss their end by a rounding error: a remainder this
// small counts as arrived, so a two-slot move takes 50 ticks and the carried pulse 200.
constexpr float STEP_ROUNDING = 1.0e-4f;

// The seconds an item's tooltip stays after a pick.
constexpr float TOOLTIP_SECONDS_DEFAULT = 2.0f;
constexpr float TOOLTIP_SECONDS_MAX = 10.0f;

// The configuration may be null, in which case every setting takes its fallback.
float configFloat(VyConfiguration* game, const char* key, float fallback) {
    VyConfigurationValue* value = game ? game->findValue(key) : nullptr;
    return value ? value->floatValue : fallback;
}

std::int32_t configInt(VyConfiguration* game, const char* key, std::int32_t fallback) {
    VyConfigurationValue* value = game ? game->findValue(key) : nullptr;
    return value ? value->intValue : fallback;
}

// Values that are interned once: the names scripts read.
struct ItemValueNames {
    EInternedString name, picked, used, count, maxCount, totalCount, index, x, y, onHover, onHovering, onMouseOut,
        hoverPointer;
};

const ItemValueNames& valueNames() {
    // Built on the first call and not at program start, so the string table is not needed during
    // static initialisation. The initialisers are positional: their order must match the members
    // of ItemValueNames.
    static const ItemValueNames names{
        internString("name"),         internString("picked"),      internString("used"),
        internString("count"),        internString("max_count"),   internString("total_count"),
        internString("index"),        internString("x"),           internString("y"),
        internString("on_hover"),     internString("on_hovering"), internString("on_mouse_out"),
        internString("hover_pointer")};
    return names;
}

}  // namespace

void VyInventoryItemSettings::read() {
    // Values are copied, so a later configuration change does not reach an item until its settings
    // are read again.
    VyConfiguration* game = getGameConfiguration();
    hoverPointer = configFloat(game, "hud.inventory.item.hover_pointer", 4.0f);
    roundedShape = configFloat(game, "hud.inventory.rounded_shape", 0.0f);
    roundedHeight = configFloat(game, "hud.inventory.rounded_height", 0.0f);
    roundedDelta = configFloat(game, "hud.inventory.rounded_delta", 1.0f);
    roundedParamA = configFloat(game, "hud.inventory.rounded_param_a", 5.0f);
    roundedParamB = configFloat(game, "hud.inventory.rounded_param_b", 3.0f);
    backgroundAlwaysVisible = configFloat(game, "hud.inventory.background_always_visible", 0.0f);
    slotWidth = configFloat(game, "hud.inventory.w", 76.0f);
    slotHeight = configFloat(game, "hud.inventory.h", 76.0f);
    slotDistance = configFloat(game, "hud.inventory.dx", 76.0f);
    bound1 = configFloat(game, "hud.inventory.bound1", 10.0f);
    bound2 = configFloat(game, "hud.inventory.bound2", 11.0f);
    centerPick = configFloat(game, "hud.inventory.center_pick", 0.0f);
    visibleItems = configInt(game, "hud.inventory.visible_items", 8);
    wobble = configInt(game, "hud.inventory.wooble", 0);
    wobbleIntensity = configFloat(game, "hud.inventory.wooble_intensity", 10.0f);
    // Growth steps a tick of a hundredth of the speed (a tenth for the wobble): a negative speed
    // would step away from the hover's ends for ever, and at 100 a step already spans them.
    // Every item reads the settings: each value is said once.
    static std::uint32_t reportedUpscale = 0;
    static std::uint32_t reportedTaken = 0;
    upscaleSpeed = heldSetting(configFloat(game, "hud.inventory.upscale_speed", 3.0f), 3.0f, 0.0f, GROWTH_SPEED_MAX,
                               "inventory", "hud.inventory.upscale_speed", reportedUpscale);
    upscaleParticleFactor = configFloat(game, "hud.inventory.upscale_ps_factor", 0.5f);
    takenUpscaleSpeed = heldSetting(configFloat(game, "hud.inventory.taken_upscale_speed", 1.0f), 1.0f, 0.0f,
                                    GROWTH_SPEED_MAX, "inventory", "hud.inventory.taken_upscale_speed", reportedTaken);
    counterX = configFloat(game, "hud.inventory.num.counter.x", 0.0f);
    counterY = configFloat(game, "hud.inventory.num.counter.y", 0.0f);
    font = configInt(game, "hud.inventory.font", 0);
    tooltipVisible = configFloat(game, "item_tooltip.visible", 0.0f);
    // Every item reads it: held to 0..10 s, said once until the setting changes. A tooltip stays
    // a few seconds; 1e30 seconds counted down on a float that stalls and kept it up for good.
    static std::uint32_t reportedShowTime = std::bit_cast<std::uint32_t>(TOOLTIP_SECONDS_DEFAULT);
    tooltipShowTime =
        heldSetting(configFloat(game, "item_tooltip.plane.show_time", TOOLTIP_SECONDS_DEFAULT), TOOLTIP_SECONDS_DEFAULT,
                    0.0f, TOOLTIP_SECONDS_MAX, "inventory item", "item_tooltip.plane.show_time", reportedShowTime);
}

VyInventoryItem::VyInventoryItem(VyInventory* owner, const char* itemName, std::int32_t itemKind)
    : VyInventoryItemBase(internString(itemName ? itemName : "")), inventory(owner) {
    construct(itemKind);
    settings.read();
    hoverPointerValue.setNumber(settings.hoverPointer);
    // Gives the item a size and place at once, which needs the settings read above. Called from a
    // constructor, this runs this class's update even when a derived kind is being built.
    update();
}

// This path skips settings.read() and update(): only the hover pointer is configured, and the
// derived kind has to provide its own size and place.
VyInventoryItem::VyInventoryItem(VyInventory* owner, PieceCollectedDefaults)
    : VyInventoryItemBase(nullptr), inventory(owner) {
    construct(ITEM_PIECES_COLLECTED);
    settings.hoverPointer = configFloat(getGameConfiguration(), "hud.inventory.item.hover_pointer", 4.0f);
    hoverPointerValue.setNumber(settings.hoverPointer);
}

void VyInventoryItem::construct(std::int32_t itemKind) {
    kind = itemKind;
    nameValue.setText(name);
    indexValue.setNumber(-1.0f);
    xValue.setNumber(0.0f);
    yValue.setNumber(0.0f);
    // The qualified name is needed because the method picked() of this class hides the base's
    // value of the same name.
    VyInventoryItemBase::picked.setNumber(0.0f);
    used.setNumber(0.0f);
    count.setNumber(0.0f);
    maxCount.setNumber(0.0f);
    totalCount.setNumber(0.0f);
}

VyInventoryItem::~VyInventoryItem() {
    // The kinds release their own frames in their destructors; this undoes the base frame.
    if (frameCreated)
        VyInventoryItem::release();
}

int VyInventoryItem::getTotalCount() const {
    return roundToInt(numberOf(totalCount));
}

// A true result also proves that inventory and its content exist, so callers go on to use both
// unchecked.
bool VyInventoryItem::isCarried() const {
    return inventory && inventory->content && inventory->content->interaction.carriedItem == this;
}

float VyInventoryItem::drawAlpha() const {
    const ESceneElement* bar = inventory ? inventory->barElement : nullptr;
    return visibility * fadeAlpha * (bar ? numberOf(bar->aValue) : 1.0f);
}

// ---- Pictures and frame -------------------------------------------------------------------------

const char* VyInventoryItem::contentName() const {
    return inventory && inventory->contentName ? inventory->contentName : "";
}

const char* VyInventoryItem::pictureFolder() {
    VyConfiguration* game = getGameConfiguration();
    return game ? game->getText("scenes.paths.inventory", "data/interface/inventory/") : "data/interface/inventory/";
}

// The path buffer must hold ITEM_PATH_LENGTH + 1 characters; a longer path is cut off. The folder
// has to bring its own trailing slash: content "main", folder "ui/", name "key" and suffix "_01"
// give "data/main/ui/key_01.png".
void VyInventoryItem::picturePath(char* path, const char* suffix) const {
    std::snprintf(path, ITEM_PATH_LENGTH + 1, "data/%s/%s%s%s.png", contentName(), pictureFolder(), name ? name : "",
                  suffix);
}

// A picture is found when an atlas holds it or its file exists; the resource layer would make
// an empty texture for any name.
VyTexture* VyInventoryItem::findPicture(const char* path) {
    VyTexture* texture = getPictureTexture(path, true);
    // The atlas test comes before the file check because a picture inside an atlas need not have a
    // file under its own name. A null result leaves by the same return.
    if (!texture || dynamic_cast<VyAtlasTexture*>(texture))
        return texture;
    KResourceFileInfo info;
    return getResourceFileInfo(path, &info) ? texture : nullptr;
}

void VyInventoryItem::retainPicture(VyTexture* picture) {
    if (VyResourceManager* manager = getResourceManager(); manager && picture)
        manager->retain(picture);
}

void VyInventoryItem::releasePicture(VyTexture*& picture, bool forget) {
    if (VyResourceManager* manager = getResourceManager(); manager && picture)
        manager->release(picture);
    // Without forget the pointer stays after the reference is given up, which lets
    // createFrameElements retain the same picture again later.
    if (forget)
        picture = nullptr;
}

// Keeps at most one instance per item. If the scene, the element or its particle system is not
// there, nothing changes and a later call can still succeed.
void VyInventoryItem::startHoverParticle(const char* elementName) {
    VySceneManager* content = inventory ? inventory->content : nullptr;
    if (hoverParticle || !content || !content->rootScene)
        return;
    ESceneElement* element = content->rootScene->findElementByText(elementName);
    if (!element || !element->particleSystem)
        return;
    hoverParticle =
        content->startParticleInstance(element, content->hudScene, true, nullptr, centreX(), centreY(), false);
}

void VyInventoryItem::stepHoverParticle() {
    if (!hoverParticle)
        return;
    // The emitter moves before it is stepped, so the step runs with this tick's centre.
    hoverParticle->emitterX = centreX();
    hoverParticle->emitterY = centreY();
    hoverParticle->update(emitFlag ? 2 : 0);
}

// Only looks pictures up and takes no reference; that happens in createFrameElements once
// picturesLoaded is set.
void VyInventoryItem::loadImages() {
    picturesLoaded = true;
    startHoverParticle("inventory_hover");
    char path[ITEM_PATH_LENGTH + 1];
    picturePath(path, "");
    mainPicture = findPicture(path);
    if (hasPieces) {
        // The total count must be set before this runs. A total of 3 loads suffixes "_01" to "_03"
        // into entries 0 to 2, and the limit keeps the index inside the array.
        const int pieces = std::min(getTotalCount(), ITEM_PIECE_LIMIT);
        for (int i = 1; i <= pieces; i++) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%.2d", i);
            picturePath(path, suffix);
            piecePictures[i - 1] = findPicture(path);
        }
    }
}

void VyInventoryItem::addFrameGroup(VyFigure* figure, ESceneGroup* group) {
    if (!figure || !group || !frameRoot)
        return;
    const float rootX = numberOf(frameRoot->xValue);
    const float rootY = numberOf(frameRoot->yValue);
    for (ESceneElement* element : group->members) {
        // Only top-level elements become children; those with a parent are skipped.
        if (!element || element->parent)
            continue;
        auto* child = new VyFigure(frameScene, element, nullptr);
        // Child places are relative to the frame's root, so the figure can be moved as a whole to
        // the item's centre when drawn.
        child->setX(numberOf(element->xValue) - rootX);
        child->setY(numberOf(element->yValue) - rootY);
        // The scale folds into the size: the picture keeps its drawn size at scale 1.
        const float sx = child->scaleX;
        const float sy = child->scaleY;
        child->setWidth(child->width * sx);
        child->setHeight(child->height * sy);
        figure->addChild(child);
    }
}

// Returns null when the scene lacks the group; otherwise the caller owns the figure, and release
// deletes it.
VyFigure* VyInventoryItem::buildFrameFigure(const char* groupName, float frameWidth, float frameHeight) {
    ESceneGroup* group = frameScene ? frameScene->findGroupByText(groupName) : nullptr;
    if (!group)
        return nullptr;
    // Ratio of frame to item: a frame 110 wide around an item 55 wide gives 2. The drawn size
    // comes from an earlier update and can be 0 for an item hidden at the end of a rounded bar,
    // hence the test before dividing.
    const float fx = drawnWidth != 0.0f ? frameWidth / drawnWidth : 0.0f;
    const float fy = drawnHeight != 0.0f ? frameHeight / drawnHeight : 0.0f;
    auto* figure = new VyFigure(frameScene, nullptr, nullptr);
    figure->setWidth(frameWidth);
    figure->setHeight(frameHeight);
    addFrameGroup(figure, group);
    figure->setWidth(figure->width * figure->scaleX * fx);
    figure->setHeight(figure->height * figure->scaleY * fy);
    return figure;
}

void VyInventoryItem::createFrameElements() {
    // Prevents a second round of retains, which a single release would not balance.
    if (frameCreated)
        return;
    retainPicture(mainPicture);
    if (hasPieces) {
        for (VyTexture* piece : piecePictures)
            retainPicture(piece);
    }
    frameScene = inventory && inventory->content ? inventory->content->findScene("inventory_frame") : nullptr;
    frameRoot = frameScene ? frameScene->findElementByText("ROOT") : nullptr;
    if (frameRoot) {
        // Paired with the deactivate in release, which tests the same two pointers.
        frameScene->activate();
        const float rw = frameRoot->baseWidth * numberOf(frameRoot->transform.scaleX);
        const float rh = frameRoot->baseHeight * numberOf(frameRoot->transform.scaleY);
        backFigure = buildFrameFigure("back", rw, rh);
        countFigure = buildFrameFigure("count", rw, rh);
    }
    // Set even when the frame scene or its root is missing, so update does not search again on
    // each tick and release still gives the pictures back.
    frameCreated = true;
}

void VyInventoryItem::release() {
    if (!frameCreated)
        return;
    // The picture pointers are kept on purpose of reuse: creating the frame again retains them
    // without another lookup.
    releasePicture(mainPicture, false);
    if (hasPieces) {
        for (VyTexture*& piece : piecePictures)
            releasePicture(piece, false);
    }
    if (frameScene && frameRoot)
        frameScene->deactivate();
    delete backFigure;
    delete countFigure;
    // Cleared because draw decides by these pointers whether there is a frame to draw.
    backFigure = nullptr;
    countFigure = nullptr;
    frameCreated = false;
}

void VyInventoryItem::collectDataFiles(EArray<EInternedString>* list) {
    if (!list)
        return;
    auto add = [list](const char* path) {
        // Interning makes equal paths the same string, so the search finds duplicates, including
        // ones that other items put on the list.
        EInternedString interned = internString(path);
        if (list->indexOf(interned) < 0)
            list->append(interned);
    };
    char path[ITEM_PATH_LENGTH + 1];
    picturePath(path, "");
    add(path);
    if (hasPieces) {
        // Uses the same limit and suffixes as loadImages; the two must change together or the list
        // would miss pictures that are loaded.
        const int pieces = std::min(getTotalCount(), ITEM_PIECE_LIMIT);
        for (int i = 1; i <= pieces; i++) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%.2d", i);
            picturePath(path, suffix);
            add(path);
        }
    }
}

// ---- Script values --------------------------------------------------------------------------------

EValue* VyInventoryItem::getValue(EInternedString valueName) {
    // Names are compared as interned strings, so the caller must pass an interned name. The result
    // points at the live member, which means writing through it changes the item; an unknown name
    // gives null.
    const ItemValueNames& n = valueNames();
    if (valueName == n.name)
        return &nameValue;
    if (valueName == n.picked)
        return &(this->VyInventoryItemBase::picked);
    if (valueName == n.used)
        return &used;
    if (valueName == n.count)
        return &count;
    if (valueName == n.maxCount)
        return &maxCount;
    if (valueName == n.totalCount)
        return &totalCount;
    if (valueName == n.index)
        return &indexValue;
    if (valueName == n.x)
        return &xValue;
    if (valueName == n.y)
        return &yValue;
    if (valueName == n.onHover)
        return &onHoverValue;
    if (valueName == n.onHovering)
        return &onHoveringValue;
    if (valueName == n.onMouseOut)
        return &onMouseOutValue;
    if (valueName == n.hoverPointer)
        return &hoverPointerValue;
    return nullptr;
}

// ---- Per tick -------------------------------------------------------------------------------------

void VyInventoryItem::callHoverCallback(const EValue& callback) {
    // A function of a scene that has unloaded since it was stored has ended with its script.
    if (callback.type != vtFunction || !callback.payload.pointer || callback.namesEndedObject())
        return;
    static_cast<VyScriptFunction*>(callback.payload.pointer)->callWithValue(&selfValue);
}

// Turns the inventory's single hovered item into events by comparing it with this item's own flag:
// on_hover on the first tick, on_hovering on the following ones, and on_mouse_out once after
// leaving.
void VyInventoryItem::updateHover() {
    VySceneManager* content = inventory ? inventory->content : nullptr;
    if (!content || inventory->hoveredItem != this) {
        // While the content is busy the flag stays set, so the mouse-out call is postponed to a
        // later tick and not lost.
        if (hovered && content && !content->busy) {
            hovered = false;
            callHoverCallback(onMouseOutValue);
        }
        return;
    }
    if (hovered) {
        callHoverCallback(onHoveringValue);
        return;
    }
    // Set before the callback, so the next tick reports hovering and not a second entry.
    hovered = true;
    callHoverCallback(onHoverValue);
    inventory->tooltipTimer = 0.0f;
}

void VyInventoryItem::update() {
    // Waits for loadImages, because building the frame retains the pictures found there.
    if (picturesLoaded && !frameCreated)
        createFrameElements();
    updateHover();
    const VyInventoryItemSettings& c = settings;

    ESceneElement* bar = inventory ? inventory->barElement : nullptr;
    // The bar element's position is its centre; subtracting half its size gives the top-left
    // corner that item places are measured from.
    const float originX = bar ? numberOf(bar->transform.absX) - numberOf(bar->transform.width) / 2.0f : 0.0f;
    const float originY = bar ? numberOf(bar->transform.absY) - numberOf(bar->transform.height) / 2.0f : 0.0f;
    const float barLeft = inventory ? inventory->barLeft : 0.0f;
    const float barTop = inventory ? inventory->barTop : 0.0f;
    const int firstSlot = inventory ? inventory->firstVisibleSlot : 0;
    const float scroll = inventory ? inventory->scrollPosition : 0.0f;
    const int slots = inventory ? inventory->visibleSlots : c.visibleItems;

    // The displayed slot follows the bar slot at 0.04 slots per tick.
    const float target = float(barSlot);
    // Moves without overshooting: one slot takes 25 ticks. Landing on the target itself gives a
    // resting item a whole number, which the equality tests further down depend on.
    if (displayedSlot < target)
        displayedSlot = displayedSlot + 0.04f >= target - STEP_ROUNDING ? target : displayedSlot + 0.04f;
    else if (displayedSlot > target)
        displayedSlot = displayedSlot - 0.04f <= target + STEP_ROUNDING ? target : displayedSlot - 0.04f;
    indexValue.setNumber(displayedSlot);

    top = originY + c.bound1;
    // What the two margins leave of the slot: 76 - 10 - 11 = 55 with the defaults. Size is set
    // afresh on each call, so the shrinking at a rounded bar's ends does not add up.
    drawnHeight = c.slotHeight - c.bound1 - c.bound2;
    drawnWidth = c.slotWidth - c.bound1 - c.bound2;
    // The place the item is heading for, taken from its real slot and not from the sliding one.
    // Slot 5 with first slot 2, distance 76, bar left 100 and margin 10 gives 338.
    restingLeft = float(barSlot - firstSlot) * c.slotDistance + barLeft + c.bound1;
    restingTop = barTop + c.bound1;
    // Position within the visible window, where 0 is the first visible slot. It is fractional
    // while the item slides or the bar scrolls.
    const float j = displayedSlot - scroll;

    // Neighbours make room around the hovered item.
    VyInventoryItem* hoveredItem = inventory ? inventory->hoveredItem : nullptr;
    if (c.wobble == 1) {
        // The default speed 3 gives 0.3 a tick, so reaching the default offset of 10 takes 34
        // ticks.
        const float v = c.upscaleSpeed * 0.1f;
        if (hoveredItem && hoveredItem != this) {
            // Items beyond the hovered one shift right and the others left. The side is remembered
            // so that the offset later returns to 0 from that side without crossing it.
            if (displayedSlot > float(hoveredItem->barSlot)) {
                wobbleOffset = std::min(wobbleOffset + v, c.wobbleIntensity);
                wobbleRight = true;
            } else {
                wobbleRight = false;
                wobbleOffset = std::max(wobbleOffset - v, -c.wobbleIntensity);
            }
        } else if (wobbleRight) {
            wobbleOffset = std::max(wobbleOffset - v, 0.0f);
        } else {
            wobbleOffset = std::min(wobbleOffset + v, 0.0f);
        }
    }

    // Horizontal place.
    const float plainLeft = j * c.slotDistance + originX + c.bound1 + wobbleOffset;
    const int onBar = inventory ? inventory->bar.count() : 0;
    // The plain row applies without centring or when more items are on the bar than fit. A bar
    // that is just full moves over to that row, and a shorter one is centred on the bar element.
    if (c.centerPick == 0.0f || onBar > c.visibleItems) {
        left = plainLeft;
    } else if (onBar == c.visibleItems) {
        // The item in the last visible slot takes its place at once. The others close in from the
        // right by 3 a tick, and one that is already left of its place jumps to it.
        if (j == float(c.visibleItems - 1))
            left = plainLeft;
        else
            left = std::max(left - 3.0f, plainLeft);
    } else {
        const float v = bar ? numberOf(bar->transform.absX) : 0.0f;
        if (onBar <= 1) {
            left = v - drawnWidth / 2.0f + c.bound2 + wobbleOffset;
        } else {
            // Starts the row half its length left of the bar's centre. With two items, centre 400,
            // distance 76, width 55 and second margin 11, that is 400 - 38.5 * 2 = 323 for slot 0
            // and 399 for slot 1.
            const float rowTarget =
                float(barSlot) * c.slotDistance + v - (drawnWidth / 2.0f + c.bound2) * float(onBar) + wobbleOffset;
            const int removed = inventory ? inventory->lastRemovedSlot : -1;
            // Items from the removed slot onwards close the gap by moving left, earlier ones by
            // moving right. A negative slot means no removal is pending, and every item then
            // counts as after it.
            const bool after = removed < 0 || barSlot >= removed;
            // Set by picked(): the slide begins from wherever the item is drawn now.
            if (restartSlide) {
                slideFrom = left;
                restartSlide = false;
                slideTo = after ? left - drawnWidth / 2.0f : left + drawnWidth / 2.0f;
            }
            const bool moving = after ? rowTarget < slideFrom : rowTarget > slideFrom;
            // Steps by 3 while more than 3 remain, then lands on the target. From 340 to 323 the
            // places are 337, 334, 331, 328, 325 and 323.
            if (moving && !noSlide && std::fabs(rowTarget - slideFrom) > 3.0f) {
                left = after ? slideFrom - 3.0f : slideFrom + 3.0f;
                slideFrom = left;
                // The resting place travels along, so it agrees with the drawn place during the
                // slide.
                restingLeft = left;
            } else {
                // Arriving ends the removal. The slot belongs to the inventory and is shared, so
                // other items see it cleared on their next update.
                if (moving && !noSlide && inventory)
                    inventory->lastRemovedSlot = -1;
                left = rowTarget;
            }
        }
    }

    // How far the item lies inside the visible window.
    const float s = float(slots);
    // Full inside the window and fading over half a slot at either end. With 8 slots, 0 to 7 is
    // fully visible, 7.25 gives (7.5 - 7.25) * 2 = 0.5, and 7.5 gives 0.
    if (j >= 0.0f && j <= s - 1.0f)
        visibility = 1.0f;
    else if (j >= -0.5f && j < 0.0f)
        visibility = (j + 0.5f) * 2.0f;
    else if (j > s - 1.0f && j <= s - 0.5f)
        visibility = (s - 0.5f - j) * 2.0f;
    else
        visibility = 0.0f;

    // The rounded bar: items lie on an arc under the HUD's bar background.
    ESceneElement* background = inventory ? inventory->hudBackground : nullptr;
    if (c.roundedShape != 0.0f && j >= -1.0f && j <= s && background) {
        float a = c.roundedParamA;
        float b = c.roundedParamB;
        // The larger parameter becomes the horizontal radius, whichever key it was configured
        // under.
        if (b > a)
            std::swap(a, b);
        // In a wide type: the slot count is the configuration's, whatever number it holds.
        const float k = float((std::int64_t(c.visibleItems) - 1) / 2);
        // An arc without a radius is flat (no division by it).
        const float arc = a != 0.0f ? b * std::sqrt(std::max(a * a - (j - k) * (j - k), 0.0f)) / a : 0.0f;
        const float rest = a != 0.0f ? b * std::sqrt(std::max(a * a - k * k, 0.0f)) / a : 0.0f;
        // The item's height is measured from that of the first slot. With 8 visible items, radii 5
        // and 3 and delta 1, the arc is 3 at slot 3 and 2.4 at slot 0, so slot 3 sits 0.6 * 200 =
        // 120 higher.
        top = numberOf(background->cyValue) - (arc - rest) * (c.roundedDelta * 200.0f) + c.roundedHeight;
        // Past the ends an item also shrinks with its visibility. Adding the lost height to the
        // top keeps its bottom edge in place.
        if (j < 0.0f || (j > s - 1.0f && j <= s)) {
            const float lostWidth = drawnWidth * (1.0f - visibility);
            const float lostHeight = drawnHeight * (1.0f - visibility);
            drawnWidth *= visibility;
            drawnHeight *= visibility;
            top += lostHeight;
            // At the left end the lost width moves the left edge, so the item shrinks towards the
            // bar; at the right end the left edge stays.
            if (j < 1.0f)
                left += lostWidth;
        }
    }

    // Hover growth; the carried item's picture pulses.
    const float u = c.upscaleSpeed * 0.01f;
    if (hoveredItem == this) {
        hoverFactor = std::min(hoverFactor + u, 1.0f);
        // Particles start partway through the growth: with speed 3 and factor 0.5 that is the 17th
        // tick, at 0.51.
        emitFlag = hoverFactor >= c.upscaleParticleFactor;
    } else {
        if (isCarried()) {
            // A sawtooth: the factor climbs to 1, drops to -1 and climbs again, so the picture
            // swells from below its normal size to above it and then snaps back.
            hoverFactor = std::min(hoverFactor + c.takenUpscaleSpeed * 0.01f, 1.0f);
            if (hoverFactor >= 1.0f - STEP_ROUNDING)
                hoverFactor = -1.0f;
        } else if (c.wobble != 1) {
            hoverFactor = std::max(hoverFactor - u, 0.0f);
        } else if (hoveredItem) {
            const float hoveredSlot = hoveredItem->displayedSlot;
            // Equality holds only for items at rest, since displayedSlot lands on whole numbers;
            // an item still sliding is usually no neighbour. Neighbours shrink down to -0.6 to set
            // off the hovered item.
            const bool neighbour =
                displayedSlot >= 0.0f && (displayedSlot == hoveredSlot + 1.0f || displayedSlot == hoveredSlot - 1.0f);
            if (neighbour)
                hoverFactor = std::max(hoverFactor - u, -0.6f);
            else if (hoverFactor < 0.0f)
                hoverFactor = std::min(hoverFactor + u, 0.0f);
        } else if (hoverFactor > 0.0f) {
            // Without a hovered item the factor returns to 0 from either side, downwards here and
            // upwards in the next branch.
            hoverFactor = std::max(hoverFactor - u, 0.0f);
        } else {
            hoverFactor = std::min(hoverFactor + u, 0.0f);
        }
        emitFlag = false;
    }
    // Comes after place and size are settled, because the emitter is put at the centre computed
    // from them.
    stepHoverParticle();

    xValue.setNumber(left + drawnWidth / 2.0f);
    // On a straight bar scripts read the middle of a slot at the screen's bottom edge, 38 above it
    // with the default height of 76, and not the item's own centre. On a rounded bar y follows the
    // arc.
    if (c.roundedShape != 0.0f)
        yValue.setNumber(top + drawnHeight / 2.0f);
    else
        yValue.setNumber(screenHeight - c.slotHeight / 2.0f);
}

// ---- Drawing ----------------------------------------------------------------------------------

void VyInventoryItem::drawPictureQuad(VyTexture* picture, float s, float drawnAlpha) const {
    VySpriteBatch* sprites = getSpriteBatch();
    if (!sprites || !picture || !picture->picture)
        return;
    const float cx = centreX();
    const float cy = centreY();
    // Half sizes around the centre, so scaling grows the picture evenly on all sides.
    const float hw = drawnWidth / 2.0f * s;
    const float hh = drawnHeight / 2.0f * s;
    // Both quads list their corners from top left clockwise. The orders must match, or the picture
    // would come out turned or mirrored.
    const float source[8] = {0.0f, 0.0f, picture->width, 0.0f, picture->width, picture->height, 0.0f, picture->height};
    const float destination[8] = {cx - hw, cy - hh, cx + hw, cy - hh, cx + hw, cy + hh, cx - hw, cy + hh};
    sprites->beginBatch(picture, 0);
    picture->picture->setBlitColor(1.0f, 1.0f, 1.0f, drawnAlpha);
    picture->picture->setTextureQuality(true);
    picture->batchQuad(sprites->batch(), source, destination);
}

void VyInventoryItem::draw(float upscale) {
    // The factor runs from -1 to 1: with an upscale of 0.2, a fully hovered item is drawn at 1.2
    // and a carried one starts its pulse at 0.8.
    const float s = 1.0f + hoverFactor * upscale;
    const float drawnAlpha = drawAlpha();
    const float cx = centreX();
    const float cy = centreY();
    if (backFigure) {
        // A negative factor with an upscale above 1 would make the scale negative, so it stops at
        // 0.
        backFigure->setScaleX(std::max(s, 0.0f));
        backFigure->setScaleY(std::max(s, 0.0f));
        backFigure->setX(cx);
        backFigure->setY(cy);
        backFigure->draw(drawnAlpha);
        // Ended before the item's own pictures begin, which keeps the back figure behind them.
        endSpriteBatch();
    }
    drawPictureQuad(mainPicture, s, drawnAlpha);
    // Piece pictures use the main picture's quad, so each one covers the whole item with its part
    // in place.
    if (hasPieces && mainPicture) {
        const int pieces = std::min(getTotalCount(), ITEM_PIECE_LIMIT);
        for (int i = 0; i < pieces; i++) {
            if (piecePicked[i])
                drawPictureQuad(piecePictures[i], s, drawnAlpha);
        }
    }
    // The value is a float: 1.5 separates a total of 1 from 2 and more, and single items show no
    // counter.
    if (numberOf(totalCount) > 1.5f && countFigure) {
        KTextFace* face = getFontTable() ? getFontTable()->getTextFace(settings.font) : nullptr;
        const int fontHeight = face ? face->getHeight() : 0;
        // Anchored near the bottom-right corner of the unscaled item, so the counter stays put
        // while the picture grows.
        countFigure->setX(left + drawnWidth - 3.0f + settings.counterX);
        countFigure->setY(top + drawnHeight - 23.0f + float(fontHeight / 2) + settings.counterY);
        countFigure->draw(drawnAlpha);
    }
    endSpriteBatch();
}

void VyInventoryItem::drawGroupAtItem(VyScene* scene, const char* groupName, float drawnAlpha) const {
    ESceneGroup* group = scene ? scene->findGroupByText(groupName) : nullptr;
    if (!group)
        return;
    const float cx = centreX();
    const float cy = centreY();
    for (ESceneElement* element : group->members) {
        if (!element)
            continue;
        if (element->isParticleElement) {
            // The emitter sends its particles out of the item's centre for this draw only: its
            // own place is put back afterwards.
            if (!element->particleInstance && !element->secondParticleInstance)
                continue;
            // Saved as whole values and not as numbers, so the element gets back the type it had
            // as well.
            const EValue savedX = element->transform.absX;
            const EValue savedY = element->transform.absY;
            element->transform.absX.setNumber(cx);
            element->transform.absY.setNumber(cy);
            element->drawParticles(drawnAlpha);
            element->transform.absX = savedX;
            element->transform.absY = savedY;
            continue;
        }
        if (!element->picture)
            continue;
        // The element keeps its own size and is only centred on the item, without the hover scale.
        const float w = numberOf(element->transform.width);
        const float h = numberOf(element->transform.height);
        const float quad[8] = {cx - w / 2, cy - h / 2, cx + w / 2, cy - h / 2,
                               cx + w / 2, cy + h / 2, cx - w / 2, cy + h / 2};
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        element->picture->frameRect(roundToInt(element->frameTime), &rect[0], &rect[1], &rect[2], &rect[3]);
        element->drawQuad(element->picture, drawnAlpha, quad, rect);
    }
    endSpriteBatch();
}

// Fades with the item because it uses the same alpha. A HUD scene without the group leaves the
// item without a background.
void VyInventoryItem::drawBackground() {
    drawGroupAtItem(inventory && inventory->content ? inventory->content->hudScene : nullptr,
                    "inventory_item_background", drawAlpha());
}

// ---- Picking and using ------------------------------------------------------------------------

void VyInventoryItem::picked(std::int32_t countChange, std::int32_t piece) {
    // An item whose total was never declared counts as a single one. Without this its maximum
    // would be 0 and the count below would be held at 0.
    if (roundToInt(numberOf(totalCount)) < 1) {
        totalCount.setNumber(1.0f);
        maxCount.setNumber(1.0f);
    }
    // Makes the next centred layout begin its slide from the place where the item is drawn now.
    restartSlide = true;
    VyInventoryItemBase::picked.setNumber(1.0f);
    // Added in 64 bits because the change comes from the caller and could overflow an int. The
    // result is held between 0 and the maximum: 2 plus 5 with maximum 4 gives 4, and 1 minus 3
    // gives 0.
    const std::int64_t sum = std::int64_t(roundToInt(numberOf(count))) + countChange;
    const std::int64_t limited = std::min<std::int64_t>(sum, roundToInt(numberOf(maxCount)));
    count.setNumber(sum < 0 ? 0.0f : float(limited));
    if (hasPieces) {
        // Only the first pieces have flags: a piece number from an element name ("_NN", up to
        // 99) or a script beyond them is ignored.
        if (piece >= 1 && piece <= ITEM_PIECE_LIMIT)
            piecePicked[piece - 1] = true;
        // A full count shows every piece, including those whose number was not passed.
        if (roundToInt(numberOf(count)) == roundToInt(numberOf(maxCount)))
            std::fill(std::begin(piecePicked), std::end(piecePicked), true);
    }
    if (!inventory)
        return;
    // Joins the bar before the callback, so the script runs with the item already on it.
    inventory->addToBar(this);
    if (VyScriptFunction* function = inventory->rootFunction("on_picked_inventory_item")) {
        EValue position;
        // The same window position as in update: 0 is the first visible slot.
        position.setNumber(displayedSlot - inventory->scrollPosition);
        function->callWithValue(&position);
    }
    // Converts seconds to ticks at 100 a second, so the default 2 seconds become 200.
    if (settings.tooltipVisible != 0.0f)
        inventory->showItemTooltip(this, roundToInt(settings.tooltipShowTime * 100.0f));
}

// Clears only the picked state and the place on the bar. The count, the piece flags and the frame
// stay as they are.
void VyInventoryItem::unpick() {
    VyInventoryItemBase::picked.setNumber(0.0f);
    if (!inventory)
        return;
    inventory->removeFromBar(this);
    if (isCarried())
        inventory->content->interaction.carriedItem = nullptr;
}

void VyInventoryItem::useUp() {
    used.setNumber(1.0f);
    if (inventory) {
        // Removed before the callback below, so the number passed to the script does not include
        // this item.
        inventory->removeFromBar(this);
        if (isCarried())
            inventory->content->interaction.carriedItem = nullptr;
        if (VyScriptFunction* function = inventory->rootFunction("on_use_inventory")) {
            EValue left;
            left.setNumber(float(inventory->bar.count()));
            function->callWithValue(&left);
        }
    }
    // Last, after the script has run. The item object stays alive, but calling update afterwards
    // would build the frame again.
    release();
}

// ---- Saves ------------------------------------------------------------------------------------

bool VyInventoryItem::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    // Streams before version 10 hold no data for this class, so nothing may be read from them and
    // the item keeps its current state.
    if (stream->version < 10)
        return true;
    // One sequence serves both reading and writing, so its order is the file format. The total
    // count is not part of it and has to come from the item's setup.
    if (!stream->serializeValue(VyInventoryItemBase::picked) || !stream->serializeValue(used) ||
        !stream->serializeValue(count) || !stream->serializeValue(maxCount))
        return false;
    // All flags are stored even for an item without pieces, which keeps the record's length the
    // same for every item.
    for (bool& flag : piecePicked) {
        std::uint8_t byte = flag ? 1 : 0;
        if (!stream->serializeByte(byte))
            return false;
        flag = byte != 0;
    }
    std::uint8_t loaded = frameCreated ? 1 : 0;
    if (!stream->serializeByte(loaded))
        return false;
    // Only a set flag has an effect on load: a save made without a frame leaves an existing one
    // standing.
    if (!stream->isWriting() && loaded != 0) {
        // The frame the save had is built again at once.
        release();
        frameCreated = false;
        createFrameElements();
    }
    return true;
}

bool VyInventoryItem::serializeXml(VySaveArchive* archive) {
    if (!archive || !archive->currentNode)
        return true;
    const VySaveNode node = archive->currentNode;
    // Reading is tolerant: a missing child leaves the value unchanged. The current node is put
    // back after each one, because entering a child moves it.
    auto value = [&](EValue& target, VySaveName nodeName) {
        if (archive->isWriting()) {
            archive->serializeValue(target, nodeName);
        } else if (archive->enterChild(nodeName.text())) {
            archive->serializeValue(target);
            archive->currentNode = node;
        }
    };
    auto flag = [&](bool& target, VySaveName nodeName) {
        if (archive->isWriting()) {
            archive->serializeBool(target, nodeName);
        } else if (archive->enterChild(nodeName.text())) {
            archive->serializeBool(target);
            archive->currentNode = node;
        }
    };
    value(VyInventoryItemBase::picked, "_PickedValue");
    value(used, "_UsedValue");
    value(count, "_CountValue");
    value(maxCount, "_MaxCountValue");
    for (int i = 0; i < ITEM_PIECE_LIMIT; i++) {
        char nodeName[32];
        std::snprintf(nodeName, sizeof nodeName, "_ComplexItemsPicked%d", i);
        // The name is copied because the buffer is overwritten on the next turn. These numbers
        // start at 0, while the picture suffixes start at "_01".
        flag(piecePicked[i], VySaveName::copied(nodeName));
    }
    // Starting from the current state means that an archive without this entry rebuilds the frame
    // if there is one and creates none otherwise.
    bool loaded = frameCreated;
    flag(loaded, "_Loaded");
    archive->currentNode = node;
    if (!archive->isWriting() && loaded) {
        release();
        frameCreated = false;
        createFrameElements();
    }
    return true;
}
