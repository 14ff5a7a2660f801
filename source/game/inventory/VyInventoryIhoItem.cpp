/*
 * Fits, animates, draws and saves an item that is assembled from pieces found in a scene. The
 * piece list must be filled through addPiece before a load, because both save formats match their
 * entries against it by name, and loadImages must have set the drawn size before update scales it.
 * On a tick, update turns the slot position, hover factor and shrink timer into the place values;
 * applyToElement copies these onto scene elements, and draw turns them into one rotated quad
 * shared by the silhouette and its pieces. Shrinking is only started by shrinkAway: update counts
 * it down and sets used, after which update and draw return at once.
 */
#include "source/game/inventory/VyInventoryIhoItem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyTextDrawing.h"
#include "source/core/services/VyTexture.h"
#include "source/game/inventory/VyInventory.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// A missing configuration and a missing key both give the fallback, while a key that is present
// wins even when it holds 0.
float configFloat(const char* key, float fallback) {
    VyConfiguration* game = getGameConfiguration();
    VyConfigurationValue* value = game ? game->findValue(key) : nullptr;
    return value ? value->floatValue : fallback;
}

// The element's picture size: its current texture's, else its own size.
void pictureSize(const ESceneElement* element, float* width, float* height) {
    // Width and height fall back to the element's base size independently of each other. A null
    // element gives 0 by 0, which loadImages tests before it divides.
    VyTexture* texture = element && element->picture ? element->picture->currentTexture() : nullptr;
    *width = texture && texture->width > 0.0f ? texture->width : (element ? element->baseWidth : 0.0f);
    *height = texture && texture->height > 0.0f ? texture->height : (element ? element->baseHeight : 0.0f);
}

// The text after the first underscore of an element's name, or null.
const char* afterUnderscore(const ESceneElement* element) {
    const char* text = element && element->name ? std::strchr(element->name, '_') : nullptr;
    // For example "sil_old_key" gives "old_key". A name that ends in its only underscore gives an
    // empty string, not null.
    return text ? text + 1 : nullptr;
}

// The shrink out of the bar, in ticks: its default, and the longest a game can set (10 s).
constexpr float SHRINK_TIME_DEFAULT = 20.0f;
constexpr float SHRINK_TIME_MAX = 1000.0f;

}  // namespace

VyInventoryIhoItem::VyInventoryIhoItem(VyInventory* owner, VyScene* ownerScene, ESceneElement* silhouette)
    : VyInventoryItem(owner, PieceCollectedDefaults{}), ihoScene(ownerScene), sourceElement(silhouette) {
    // Without an underscore in the element's name, the item keeps the null name that the base
    // constructor was given.
    if (const char* itemName = afterUnderscore(silhouette)) {
        name = internString(itemName);
        nameValue.setText(name);
    }
    VyConfiguration* game = getGameConfiguration();
    // Replaces the pointer number which the base constructor read from the general item key, but
    // only when this more specific key exists.
    if (VyConfigurationValue* pointer = game ? game->findValue("hud.inventory.item_aparatus.hover_pointer") : nullptr)
        hoverPointerValue.setNumber(pointer->floatValue);
    // In update the placement reaches the source element only for an index up to slots - 1, so
    // 1000 keeps it away on a bar of up to 1000 slots until a real index is stored.
    indexValue.setNumber(1000.0f);
    // For this class the factor is the drawn scale itself and rests at 1; in VyInventoryItem it is
    // an offset that rests at 0.
    hoverFactor = 1.0f;
    fadeAlpha = 1.0f;
    fadeTarget = 1.0f;
    visibility = 1.0f;
    maxCount.setNumber(1.0f);
    totalCount.setNumber(0.0f);
    placePivotX.setNumber(0.5f);
    placePivotY.setNumber(0.5f);
}

VyInventoryIhoItem::~VyInventoryIhoItem() {
    // The item owns its Piece records. The scene elements they point to are not deleted here.
    for (Piece* piece : pieces)
        delete piece;
    pieces.removeAll();
}

void VyInventoryIhoItem::addPiece(ESceneElement* pieceElement) {
    if (!pieceElement)
        return;
    // Counted before the picture is looked for, so total_count can exceed pieces.count().
    // Completion in collectPiece goes by pieces.count().
    totalCount.setNumber(numberOf(totalCount) + 1.0f);
    const char* underscore = pieceElement->name ? std::strchr(pieceElement->name, '_') : nullptr;
    // The suffix keeps its underscore: "iho_cup" looks for "picked_cup", and a name without an
    // underscore looks for plain "picked".
    const std::string pickedName = std::string("picked") + (underscore ? underscore : "");
    ESceneElement* twin = ihoScene ? ihoScene->findElementByText(pickedName.c_str()) : nullptr;
    ESceneElement* shown = twin && twin->picture ? twin : (pieceElement->picture ? pieceElement : nullptr);
    if (!shown)
        return;
    auto* piece = new Piece;
    piece->picture = shown;
    piece->element = pieceElement;
    // The full element name, prefix included, is the key for collectPiece and for both save
    // formats, so renaming an element cuts its piece off from existing saves.
    piece->name = pieceElement->name;
    pieces.append(piece);
}

void VyInventoryIhoItem::loadImages() {
    picturesLoaded = true;
    if (!sourceElement)
        return;
    mainPicture = sourceElement->picture ? sourceElement->picture->currentTexture() : nullptr;
    float pw = 0.0f;
    float ph = 0.0f;
    pictureSize(sourceElement, &pw, &ph);
    const float slotW = inventory ? inventory->ihoSlotWidth : 0.0f;
    const float slotH = inventory ? inventory->ihoSlotHeight : 0.0f;
    const float padding = inventory ? inventory->ihoPadding : 0.0f;
    if (pw > 0.0f && ph > 0.0f) {
        // Fits the picture into the padded slot without distortion. A 160 by 60 picture in a 100
        // by 80 slot with padding 10 gets min(80/160, 60/60) = 0.5 and is drawn 80 by 30.
        const float scale = std::min((slotW - 2.0f * padding) / pw, (slotH - 2.0f * padding) / ph);
        drawnWidth = pw * scale;
        drawnHeight = ph * scale;
    }
    // The hover may grow into the padding but not past the slot: in the 80 by 30 case above,
    // min(100/80, 80/30) = 1.25 lets the width reach 100.
    largestHoverScale =
        drawnWidth > 0.0f && drawnHeight > 0.0f ? std::min(slotW / drawnWidth, slotH / drawnHeight) : 1.0f;
    left = slotW / 2.0f;
    top = slotH / 2.0f;
    placeAngle.setNumber(numberOf(sourceElement->transform.angle));
    placeWidth.setNumber(drawnWidth);
    placeHeight.setNumber(drawnHeight);
    // The scale is the inverse of the fit, so size times scale gives back the picture's own size:
    // 80 times 2 is 160. update keeps this product whenever it changes the size.
    placeScaleX.setNumber(drawnWidth > 0.0f ? pw / drawnWidth : 1.0f);
    placeScaleY.setNumber(drawnHeight > 0.0f ? ph / drawnHeight : 1.0f);
    placePivotX.setNumber(0.5f);
    placePivotY.setNumber(0.5f);
}

// The target may be the silhouette or a piece's picture: both receive the same placement, which
// keeps the pieces lying on the silhouette.
void VyInventoryIhoItem::applyToElement(ESceneElement* target) const {
    if (!target)
        return;
    target->angleValue.setNumber(numberOf(placeAngle));
    target->baseWidth = numberOf(placeWidth);
    target->baseHeight = numberOf(placeHeight);
    target->xValue.setNumber(numberOf(placeX));
    target->yValue.setNumber(numberOf(placeY));
    target->sxValue.setNumber(numberOf(placeScaleX));
    target->syValue.setNumber(numberOf(placeScaleY));
    target->transform.pivotX.setNumber(numberOf(placePivotX));
    target->transform.pivotY.setNumber(numberOf(placePivotY));
}

void VyInventoryIhoItem::shrinkAway() {
    // In ticks. The timer counts up in whole ticks, as a float: a time much beyond a shrink's
    // few seconds would keep the item on the bar (for ever past 2^24, where the count stalls).
    static std::uint32_t reportedShrinkTime = std::bit_cast<std::uint32_t>(SHRINK_TIME_DEFAULT);
    // Read anew at each start, so a changed setting applies to the next shrink.
    shrinkTime = heldSetting(configFloat("hud.inventory_iho.shrink_time", SHRINK_TIME_DEFAULT), SHRINK_TIME_DEFAULT,
                             0.0f, SHRINK_TIME_MAX, "inventory", "hud.inventory_iho.shrink_time", reportedShrinkTime);
    // A timer of zero or more means shrinking. Calling this again during a shrink starts it over
    // from full size, and used is not set until update has counted the time out.
    shrinkTimer = 0.0f;
    if (isCarried())
        inventory->content->interaction.carriedItem = nullptr;
}

void VyInventoryIhoItem::collectPiece(ESceneElement* pieceElement) {
    if (isPicked() || !pieceElement)
        return;
    Piece* piece = pieces.find(pieceElement->name);
    // The flight marked the piece picked when it set off; what counts is whether it was
    // collected before.
    if (!piece || piece->collected)
        return;
    // Collected implies picked: draw tests only picked, so a piece delivered without a marked
    // flight would otherwise be counted but not drawn.
    piece->picked = true;
    piece->collected = true;
    count.setNumber(numberOf(count) + 1.0f);
    applyToElement(piece->picture);
    // Completion is measured against the pieces that have a picture: with three in the list, the
    // third delivery makes the item picked, after which further calls return at the top.
    if (truncateToInt(numberOf(count)) >= pieces.count())
        VyInventoryItemBase::picked.setNumber(1.0f);
}

void VyInventoryIhoItem::update(float slotX, float slotY, bool input) {
    if (isUsed())
        return;
    // Returns at once when the particle instance exists; until then each tick tries again.
    startHoverParticle("iho_hover");
    float pw = 0.0f;
    float ph = 0.0f;
    pictureSize(sourceElement, &pw, &ph);
    if (shrinkTimer >= 0.0f) {
        // Tested before the division, so a shrink time of 0 ends here instead of dividing by zero.
        // With 20 ticks, timer 0 draws full size, timer 10 half size, and timer 20 sets used.
        if (shrinkTimer >= shrinkTime) {
            used.setNumber(1.0f);
            // Holds one less than the scene's tick count, or -1 without a scene.
            leftAtTick = ihoScene ? std::int32_t(ihoScene->tickCount) - 1 : -1;
        } else {
            const float f = 1.0f - shrinkTimer / shrinkTime;
            placeWidth.setNumber(drawnWidth * f);
            placeHeight.setNumber(drawnHeight * f);
            // An item without a drawn size gets scale 0, since the division would have no finite
            // result.
            placeScaleX.setNumber(drawnWidth * f > 0.0f ? pw / (drawnWidth * f) : 0.0f);
            placeScaleY.setNumber(drawnHeight * f > 0.0f ? ph / (drawnHeight * f) : 0.0f);
            shrinkTimer += 1.0f;
        }
        // Place and hover are left alone during a shrink, so the item shrinks about its last
        // centre, ignores the slot position and cannot be taken.
        return;
    }
    VySceneManager* content = inventory ? inventory->content : nullptr;
    // The default 3 is 0.03 a tick, so growing from 1 to a limit of 1.25 takes 9 ticks.
    float u = configFloat("hud.inventory_iho.upscale_speed", 3.0f) * 0.01f;
    // A speed below zero (or not a number) stands the hover still: the item would otherwise
    // grow without end away from the pointer.
    if (!(u >= 0.0f))
        u = 0.0f;
    const int slots = inventory ? inventory->ihoVisibleSlots : 0;
    const int index = truncateToInt(numberOf(indexValue));
    // Copies the placement left by the previous call, because this tick's is computed further
    // down. An item not yet complete, or outside the visible slots, leaves the source element
    // where it is.
    if (isPicked() && index >= 0 && index <= slots - 1)
        applyToElement(sourceElement);
    bool over = false;
    // A taken item cannot be hovered until draw clears the flag. Input counts when the item's own
    // scene is active or the active scene has a parent.
    if (input && content && !taken && sourceElement &&
        (content->activeScene == ihoScene || (content->activeScene && content->activeScene->parentScene))) {
        over = sourceElement->containsPoint(content->interaction.pointerX, content->interaction.pointerY);
    }
    if (over) {
        // Here over implies a content pointer and therefore an inventory, which is why both are
        // used unchecked. Taking needs an empty pointer and the tick of the press itself, not a
        // held button.
        if (!content->interaction.carriedItem && content->interaction.pressEdge) {
            // Set before the script call, so the callback already finds the item on the pointer.
            content->interaction.carriedItem = this;
            if (VyScriptFunction* function = inventory->rootFunction("on_take_inventory_item"))
                function->callWithValue(&selfValue);
            taken = true;
        }
        hoverFactor = std::min(hoverFactor + u, largestHoverScale);
        emitFlag = true;
        inventory->hoveredItem = this;
    } else {
        hoverFactor = std::max(hoverFactor - u, 1.0f);
        emitFlag = false;
    }
    const float w = hoverFactor * drawnWidth;
    const float h = hoverFactor * drawnHeight;
    placeWidth.setNumber(w);
    placeHeight.setNumber(h);
    placeScaleX.setNumber(w > 0.0f ? pw / w : 0.0f);
    placeScaleY.setNumber(h > 0.0f ? ph / h : 0.0f);
    const float slotW = inventory ? inventory->ihoSlotWidth : 0.0f;
    const float slotH = inventory ? inventory->ihoSlotHeight : 0.0f;
    // The slot position is the slot's top-left corner; the item is placed by its centre.
    placeX.setNumber(slotW * 0.5f + slotX);
    placeY.setNumber(slotH * 0.5f + slotY);
    maxCount.setNumber(1.0f);
    // Computed from the resting size and not from the hovered one, so these corners stay put while
    // the picture grows.
    left = numberOf(placeX) - drawnWidth / 2.0f;
    top = numberOf(placeY) - drawnHeight / 2.0f;
    restingLeft = left;
    restingTop = top;
    xValue.setNumber(numberOf(placeX));
    yValue.setNumber(numberOf(placeY));
    if (hoverParticle) {
        hoverParticle->emitterX = numberOf(placeX);
        hoverParticle->emitterY = numberOf(placeY);
        hoverParticle->update(emitFlag ? 2 : 0);
    }
}

void VyInventoryIhoItem::drawElementInQuad(ESceneElement* element, const float quad[8], float alpha) const {
    if (!element || !element->picture)
        return;
    int time = roundToInt(element->frameTime);
    // A numeric "animate_frames" overrides the element's own frame time: below zero holds time 0,
    // above zero follows the scene manager's tick counter. Exactly zero keeps the element's time.
    if (ENamedValue* animate = element->findCustomProperty("animate_frames", false);
        animate && animate->value.type == vtNumber) {
        if (animate->value.payload.number < 0.0f)
            time = 0;
        else if (animate->value.payload.number > 0.0f && inventory && inventory->content)
            time = inventory->content->tickCounter;
    }
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    element->picture->frameRect(time, &rect[0], &rect[1], &rect[2], &rect[3]);
    element->drawQuad(element->picture, alpha, quad, rect);
}

void VyInventoryIhoItem::drawPiecesInQuad(const float quad[8], bool returned, float alpha) const {
    // All pieces fill the same quad, so each picture spans the whole item, and later pieces paint
    // over earlier ones.
    for (const Piece* piece : pieces) {
        if (returned ? piece->collected : piece->picked)
            drawElementInQuad(piece->picture, quad, alpha);
    }
}

void VyInventoryIhoItem::draw(float /*upscale*/) {
    if (isUsed() || !shown)
        return;
    const float w = numberOf(placeWidth);
    const float h = numberOf(placeHeight);
    const float px = numberOf(placePivotX);
    const float py = numberOf(placePivotY);
    const unsigned short index = sinCosIndex(numberOf(placeAngle));
    const float c = cosTable[index];
    const float s = sinTable[index];
    float quad[8];
    // Steps back from the pivot along both rotated axes to the top-left corner; the other corners
    // add the rotated width and height. At angle 0, place (200, 100), size 80 by 30 and pivot 0.5,
    // this gives (160, 85), and the opposite corner is (240, 115).
    quad[0] = numberOf(placeX) - px * w * c - py * h * s;
    quad[1] = numberOf(placeY) - py * h * c + px * w * s;
    quad[2] = quad[0] + w * c;
    quad[3] = quad[1] - w * s;
    quad[4] = quad[0] + w * c + h * s;
    quad[5] = quad[1] + h * c - w * s;
    quad[6] = quad[0] + h * s;
    quad[7] = quad[1] + h * c;
    if (hoverParticle)
        hoverParticle->draw(1.0f, true);
    // Drawn after the hover particles and before the pieces, so it lies between them.
    drawElementInQuad(sourceElement, quad);
    const bool pickupRunning = inventory && inventory->runningPickups > 0;
    // A taken item shows no pieces here while it is carried or a pick-up runs. The first draw with
    // neither clears the flag, which brings the pieces back and lets update hover the item again.
    if (!taken || (!pickupRunning && !isCarried())) {
        taken = false;
        for (Piece* piece : pieces) {
            if (!piece->picked)
                continue;
            applyToElement(piece->picture);
            drawElementInQuad(piece->picture, quad);
        }
    }
    // Ended before the returns below, so the batch is closed whether or not a counter follows.
    endSpriteBatch();
    if (pieces.count() < 2)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%1.0f/%d", numberOf(count), pieces.count());
    VyFontTable* fonts = getFontTable();
    VyTextDrawing* drawing = getTextDrawing();
    // This kind's constructor does not call settings.read(), so the configured inventory font has
    // no effect here unless settings is filled elsewhere.
    KTextFace* face = fonts ? fonts->getTextFace(settings.font) : nullptr;
    if (!face || !drawing)
        return;
    const float slotW = inventory ? inventory->ihoSlotWidth : 0.0f;
    const float slotH = inventory ? inventory->ihoSlotHeight : 0.0f;
    // The place is the slot's centre, so the text starts 30 left of the slot's right edge plus the
    // configured offset: slot width 100 and place 200 give 220.
    const float x = slotW / 2.0f + numberOf(placeX) - 30.0f + configFloat("hud.inventory.iho.num.counter.x", 0.0f);
    const float y = slotH / 2.0f + numberOf(placeY) - 23.0f + configFloat("hud.inventory.iho.num.counter.y", 0.0f) -
                    float(face->getHeight()) / 2.0f;
    const int encoding = face->getDefaultEncoding();
    drawing->drawOutlinedString(face, convertUtf8Text(text, encoding), 2, x, y, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                                1.0f, 1.0f);
}

bool VyInventoryIhoItem::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    // An item saved while shrinking away is used by the time it would load.
    if (!isUsed() && isShrinking())
        used.setNumber(1.0f);
    if (!VyInventoryItem::serializeBinary(stream))
        return false;
    std::int32_t n = pieces.count();
    // A save made with a different number of pieces is refused before any piece flag is changed;
    // the base values have been read by then.
    if (!stream->serializeInt(n) || n != pieces.count())
        return false;
    for (int i = 0; i < n; i++) {
        EInternedString pieceName = stream->isWriting() ? pieces[i]->name : nullptr;
        if (!stream->serializeString(pieceName))
            return false;
        // Reading looks pieces up by name, so their order may differ from the save's. An unknown
        // name fails the load here, whereas the XML form skips it.
        Piece* piece = stream->isWriting() ? pieces[i] : pieces.find(pieceName);
        if (!piece)
            return false;
        std::uint8_t flag = piece->picked ? 1 : 0;
        if (!stream->serializeByte(flag))
            return false;
        piece->picked = piece->collected = flag != 0;
    }
    return true;
}

bool VyInventoryIhoItem::serializeXml(VySaveArchive* archive) {
    // Having no node to work on is not a failure, and the item keeps its state.
    if (!archive || !archive->currentNode)
        return true;
    if (!isUsed() && isShrinking())
        used.setNumber(1.0f);
    VyInventoryItem::serializeXml(archive);
    VySaveNode node = archive->currentNode;
    if (archive->isWriting()) {
        std::int32_t n = pieces.count();
        archive->serializeInt(n, "Count");
        VySaveNode list = node.append_child("PIECES");
        for (Piece* piece : pieces) {
            // The serialize calls work on the archive's current node, so it moves to each new
            // entry and is put back after the loop.
            archive->currentNode = list.append_child("Piece");
            EInternedString pieceName = piece->name;
            bool flag = piece->picked;
            archive->serializeString(pieceName, "PiecesName");
            archive->serializeBool(flag, "PieceIsPicked");
        }
        archive->currentNode = node;
        return true;
    }
    // Starts at -1 so that a missing "Count" matches no item, not even one without pieces.
    std::int32_t n = -1;
    if (archive->enterChild("Count"))
        archive->serializeInt(n);
    archive->currentNode = node;
    if (n != pieces.count())
        return false;
    for (pugi::xml_node entry = node.child("PIECES").child("Piece"); entry; entry = entry.next_sibling("Piece")) {
        EInternedString pieceName = nullptr;
        bool flag = false;
        archive->currentNode = entry;
        if (archive->enterChild("PiecesName"))
            archive->serializeString(pieceName);
        // Entering "PiecesName" moved the current node, so the entry is set again before its
        // second child is looked up.
        archive->currentNode = entry;
        if (archive->enterChild("PieceIsPicked"))
            archive->serializeBool(flag);
        // A name the item does not have is ignored.
        if (Piece* piece = pieceName ? pieces.find(pieceName) : nullptr)
            piece->picked = piece->collected = flag;
    }
    archive->currentNode = node;
    return true;
}
