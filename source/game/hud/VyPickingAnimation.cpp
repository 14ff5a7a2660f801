/*
 * Carries a pick-up's picture across the screen: into its slot in the inventory bar, to the
 * journal, or from the pointer back to the slot. start() fills a record and appends it to the
 * running list. tick() takes the record through an optional shrink of the clicked element, the
 * flight and, for a slot, the landing flash, while draw() derives the picture's place and size
 * from the elapsed ticks. deliver() hands the item over once, whichever way the record ends, and
 * release() ends it. An ended record stays in the running list until the sweep at the end of
 * tick() puts it on the free list.
 */
#include "source/game/hud/VyPickingAnimation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/elements/VyTransform.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/services/VyConfigurationNumbers.h"

namespace {

// A record holds one reference on its picture from start() until release() or the destructor gives
// it back through releaseTexture(), so the texture outlasts the scene it came from. A null texture
// or a missing manager makes both calls do nothing, which lets callers pass whatever the record
// holds.
void retainTexture(VyTexture* texture) {
    if (VyResourceManager* manager = getResourceManager(); manager && texture)
        manager->retain(texture);
}

void releaseTexture(VyTexture* texture) {
    if (VyResourceManager* manager = getResourceManager(); manager && texture)
        manager->release(texture);
}

// The piece number of an element name: the two digits after a final '_' ("book_03" gives 3),
// else 0.
int pieceNumber(const char* name) {
    if (!name)
        return 0;
    // The length test comes first because the length is unsigned: for a name of two characters,
    // length - 3 would wrap round to a huge index. A single digit is no piece number either:
    // "book_3" has 'k' three places from its end and gives 0.
    const std::size_t length = std::strlen(name);
    if (length < 3 || name[length - 3] != '_')
        return 0;
    const char tens = name[length - 2];
    const char ones = name[length - 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
        return 0;
    return (tens - '0') * 10 + (ones - '0');
}

// The current texture of an element's picture, or null.
VyTexture* elementTexture(ESceneElement* element) {
    return element && element->picture ? element->picture->currentTexture() : nullptr;
}

// An element's point on the screen through its scene's camera.
void screenPoint(ESceneElement* element, float* x, float* y) {
    *x = numberOr(element->transform.absX, 0.0f);
    *y = numberOr(element->transform.absY, 0.0f);
    // Without a scene or camera the scene coordinates stand as screen coordinates.
    const VySceneCamera* camera = element->scene ? element->scene->camera : nullptr;
    if (!camera)
        return;
    // A zoom of 0 counts as 1, or the point would collapse to the corner. Example: x 500 with the
    // view at 100 and a zoom of 2 gives (500 - 100) * 2 = 800.
    const float zoom = camera->viewZoom != 0.0f ? camera->viewZoom : 1.0f;
    *x = (*x - camera->viewX) * zoom;
    *y = (*y - camera->viewY) * zoom;
}

void placeParticle(VyParticleSystemInstance* particle, float x, float y) {
    if (!particle)
        return;
    particle->emitterX = x;
    particle->emitterY = y;
}

// The flight's and the shrink's default times, and the longest a game can set, in seconds.
constexpr float FLIGHT_SECONDS_DEFAULT = 1.5f;
constexpr float SHRINK_SECONDS_DEFAULT = 0.2f;
constexpr float PICK_UP_SECONDS_MAX = 10.0f;

}  // namespace

VyPickingAnimations::VyPickingAnimations(VySceneManager* owner, VyInventoryBar* inventoryBar)
    : content(owner), bar(inventoryBar) {
    // Ten records wait on the free list from the start.
    for (int i = 0; i < 10; i++) {
        // The records belong to m_pool; the free list and the running list merely point at them.
        // Neither list may delete a record, and a record must not be on both lists at once, since
        // take() would then reset one that is still flying.
        VyPickingAnimation* record = m_pool.produce();
        record->freeLink = m_free;
        m_free = record;
    }
}

// Gives back the picture references and nothing more: a pick still in the air is not delivered
// here. Records already released hold a null picture and pass through unharmed.
VyPickingAnimations::~VyPickingAnimations() {
    for (VyPickingAnimation* record : running) {
        releaseTexture(record->picture);
        record->picture = nullptr;
    }
}

void VyPickingAnimations::readSettings(const VyConfiguration* game) {
    // The flight and the shrink before it hold the pick until they end: a time far beyond a
    // pick-up's second or two would keep the item in the air (and the pick from the game) for
    // ever, so each is held to 0 to 10 s, said once until the setting changes.
    static std::uint32_t reportedFlight = std::bit_cast<std::uint32_t>(FLIGHT_SECONDS_DEFAULT);
    static std::uint32_t reportedShrink = std::bit_cast<std::uint32_t>(SHRINK_SECONDS_DEFAULT);
    flightSeconds =
        heldSetting(configured(game, "hud.inventory.picking_anim_time", FLIGHT_SECONDS_DEFAULT), FLIGHT_SECONDS_DEFAULT,
                    0.0f, PICK_UP_SECONDS_MAX, "pick-up", "hud.inventory.picking_anim_time", reportedFlight);
    // This number is compared with exact values in start(): 1 shrinks the clicked element before a
    // flight to the slot, a value other than 0 and 1 makes the picture start at the element's
    // angle, and 0 does neither.
    scaleAllowed = configured(game, "inventory.pickup.scale.allowed", 0.0f);
    scaleSeconds =
        heldSetting(configured(game, "hud_inventory_scale_anim_time", SHRINK_SECONDS_DEFAULT), SHRINK_SECONDS_DEFAULT,
                    0.0f, PICK_UP_SECONDS_MAX, "pick-up", "hud_inventory_scale_anim_time", reportedShrink);
    // The flight's end point in the journal, unless the active scene's script variables give
    // another one when the flight starts.
    journalX = configured(game, "journal.pick_to_x", 60.0f);
    journalY = configured(game, "journal.pick_to_y", 673.0f);
}

// Takes a record from the free list, or a new one from the pool when the list is empty, so the
// number of flights at once has no fixed limit. The link to the next free record is read before
// the reset wipes it. The reset matters for reused records: a leftover "delivered" flag would make
// deliver() skip the new pick.
VyPickingAnimation* VyPickingAnimations::take() {
    VyPickingAnimation* record = m_free;
    if (record)
        m_free = record->freeLink;
    else
        record = m_pool.produce();
    *record = VyPickingAnimation{};
    return record;
}

// The mode stays set from start() to release(), so a record counts here while its element still
// shrinks and while its landing flash plays. tick() counts differently: it leaves the shrinking
// records out.
bool VyPickingAnimations::carriesItem() const {
    for (const VyPickingAnimation* record : running) {
        if (record->mode != VyPickingAnimation::NONE && record->item)
            return true;
    }
    return false;
}

void VyPickingAnimations::startFoundParticles(VyPickingAnimation* record) {
    if (!content)
        return;
    // Of these four effects the first alone is attached to the picked element, which is why
    // letGoOfEndedElement() has to watch that element. An item put together from pieces gets a
    // fifth effect in slot 4, which draw() puts in front of the picture instead of behind it.
    const char* const names[4] = {"object_found", "object_found2", "object_found3", "object_found4"};
    for (int i = 0; i < 4; i++)
        record->foundParticles[i] = content->startParticleEffect(
            names[i], nullptr, false, i == 0 ? record->element : nullptr, record->startX, record->startY, false);
    if (record->item && record->item->kind == ITEM_PIECES_COLLECTED)
        record->foundParticles[4] = content->startParticleEffect("iho_start_pick", nullptr, false, nullptr,
                                                                 record->startX, record->startY, false);
    // The start point is set on the emitters as well, and draw() moves them along with the picture
    // from then on. Effects that did not start are null and are skipped.
    for (VyParticleSystemInstance* particle : record->foundParticles)
        placeParticle(particle, record->startX, record->startY);
}

// Called from tick() and draw() ahead of the particles' own update and drawing, so that neither
// reads the position of an element that is gone.
void VyPickingAnimations::letGoOfEndedElement(VyPickingAnimation* record) {
    // The first found sparkle follows the picked element; once that element has ended (its
    // scene unloaded during the flight) it stays where it is.
    if (!record->element.ended())
        return;
    for (VyParticleSystemInstance* particle : record->foundParticles) {
        if (particle && particle->attachment)
            particle->setAttachment(nullptr);
    }
}

// Ends the looping but leaves the particles alive, so the sparkle dies out by itself instead of
// vanishing at once. tick() gives back each instance when it is no longer alive.
void VyPickingAnimations::finishFoundParticles(VyPickingAnimation* record) {
    for (VyParticleSystemInstance* particle : record->foundParticles) {
        if (particle)
            particle->loop = false;
    }
}

// Starts a pick-up, or an item's way back to its slot, and returns its record. When nothing can
// fly (no picture, or a used item, and not a way back) the record is released on the spot, which
// still delivers the item and fires the signal, and the result is null. Callers must not take null
// as a pick that failed.
VyPickingAnimation* VyPickingAnimations::start(int mode, ESceneElement* element, VyInventoryItem* item,
                                               VyScriptSignal* signal) {
    const int total = roundedTicks(flightSeconds);
    VyPickingAnimation* record = take();
    // Appended before it is known whether anything flies. A record released further down is
    // therefore still in the list, and the sweep in tick() collects it like the others.
    running.append(record);
    record->mode = mode;
    record->item = item;
    record->endSignal = signal;
    // Kept whether or not the element flies: its name gives the piece that the pick delivers
    // (an element without a picture delivers at once).
    record->element = element;

    if (item && !item->isUsed()) {
        if (item->kind == ITEM_PIECES_COLLECTED && element) {
            auto* pieces = static_cast<VyInventoryIhoItem*>(item);
            // The piece is marked at the start of the flight, while collectPiece() runs at
            // delivery. In between, the piece counts as picked but not yet as collected.
            if (VyInventoryIhoItem::Piece* piece = pieces->pieces.find(element->name))
                piece->picked = true;
        }
        // Raised on the item and on the bar here and lowered again in deliver(). A new way of
        // ending a record has to go through deliver(), or the counts stay up.
        item->runningPickups++;
        if (bar) {
            bar->runningPickups++;
            // The item joins the bar before the target is read further down, since the flight
            // heads for the item's resting place there. An item on its way back is not added a
            // second time.
            if (mode != VyPickingAnimation::BACK_TO_SLOT)
                bar->addToBar(item);
            // Makes the bar scroll to this item at its next step, so the slot comes into view
            // while the picture flies.
            bar->lastPicked = item;
        }
    } else if (item) {
        // A used item gets no pick.
        record->itemGotPick = true;
    }

    // A flight needs a picture to show and an item, if there is one, that is not used up. An
    // element without an item may fly too, for instance to the journal.
    if (element && element->picture && (!item || !item->isUsed())) {
        bool filePicture = false;
        char pickedName[300];
        std::snprintf(pickedName, sizeof(pickedName), "%s_picked", element->name ? element->name : "");
        // An element of the same scene named like the picked one with "_picked" added supplies the
        // flying picture: for "key" the picture of "key_picked" is used. Without one the choice
        // falls to the item's file, where the shrink is on, and at last to the element's own
        // picture.
        ESceneElement* picked = element->scene ? element->scene->findElementByText(pickedName) : nullptr;
        VyTexture* picture = elementTexture(picked);
        if (mode == VyPickingAnimation::TO_SLOT && scaleAllowed == 1.0f) {
            record->startScaleX = numberOr(element->sxValue, 1.0f);
            record->startScaleY = numberOr(element->syValue, 1.0f);
            // Seconds become ticks at 100 a second: the default 0.2 s gives 20 ticks. A time of 0
            // gives 0 ticks, and the flight starts without a shrink.
            record->shrinkTotal = truncateToInt(scaleSeconds * 100.0f);
            record->shrinkTicks = record->shrinkTotal;
            float x = 0.0f, y = 0.0f;
            screenPoint(element, &x, &y);
            if (content)
                record->clickParticle =
                    content->startParticleEffect("object_pick_click", nullptr, false, nullptr, x, y, true);
            // Applies to an item with a total count below 2. The file must also exist as a
            // resource before its texture is used; otherwise the item's main picture flies.
            if (!picture && item && item->getTotalCount() < 2) {
                std::string path = std::string("data/") + contentName + "/" + VyInventory::listFolder() +
                                   (element->name ? element->name : "") + ".png";
                VyTexture* file = getPictureTexture(path.c_str(), true);
                KResourceFileInfo info;
                if (file && getResourceFileInfo(path.c_str(), &info))
                    picture = file;
                else
                    picture = item->mainPicture;
                // Set for the main picture as well as for the file. Either one shows the item as
                // the bar draws it, so the start size further down comes from the item and not
                // from the scene element.
                filePicture = true;
            }
        }
        if (!picture)
            picture = elementTexture(element);
        record->picture = picture;
        // Taken after the final choice, so exactly the picture stored in the record is retained,
        // and release() can give back the same one.
        retainTexture(picture);

        screenPoint(element, &record->startX, &record->startY);
        record->startWidth = numberOr(element->transform.width, 0.0f);
        record->startHeight = numberOr(element->transform.height, 0.0f);
        if (item && (item->kind == ITEM_PIECES_COLLECTED || filePicture)) {
            record->startWidth = item->drawnWidth;
            record->startHeight = item->drawnHeight;
        }
        record->startPivotX = numberOr(element->transform.pivotX, 0.5f);
        record->startPivotY = numberOr(element->transform.pivotY, 0.5f);
        record->startAngle = scaleAllowed != 0.0f && scaleAllowed != 1.0f ? numberOr(element->angleValue, 0.0f) : 0.0f;
        if (mode == VyPickingAnimation::TO_SLOT && item) {
            // The target is the centre of the item's resting place, which is why half the drawn
            // size is added. tick() reads it again, as the bar can move during the flight.
            record->targetX = item->restingLeft + item->drawnWidth / 2.0f;
            record->targetY = item->restingTop + item->drawnHeight / 2.0f;
            record->targetWidth = item->drawnWidth;
            record->targetHeight = item->drawnHeight;
            record->targetAngle = record->startAngle;
        } else if (mode == VyPickingAnimation::TO_JOURNAL) {
            VyScene* active = content ? content->activeScene : nullptr;
            // Looks up a number in the active scene's script by name. A missing scene, script
            // context, name or variable leads to the fallback, so a scene can move the journal
            // target for itself and others keep the configured one.
            auto sceneNumber = [active](const char* name, float fallback) {
                EInternedString interned = findInternedString(name);
                VyScriptVariable* variable = active && active->scriptContext && interned
                                                 ? active->scriptContext->findVariable(interned)
                                                 : nullptr;
                return numberOr(variable ? variable->value : nullptr, fallback);
            };
            record->targetX = sceneNumber("#e_journal_pick_to_x", journalX);
            record->targetY = sceneNumber("#e_journal_pick_to_y", journalY);
            record->targetWidth = 60.0f;
            record->targetHeight = 60.0f;
            record->targetAngle = record->startAngle;
            if (VyScriptContext* root = content ? content->rootScriptContext() : nullptr) {
                // The script hears of the pick as the flight begins, not when the picture arrives.
                // The function is called only if it has a body, either a script definition or a
                // native callback.
                VyScriptFunction* diary = root->functions.find(findInternedString("on_diary_picked"));
                if (diary && (diary->definition || diary->nativeCallback))
                    diary->call(true, nullptr);
            }
        }
        record->phase = VyPickingAnimation::FLYING;
        record->totalTicks = total;
        record->elapsed = 0;
        startFoundParticles(record);
        return record;
    }
    if (mode == VyPickingAnimation::BACK_TO_SLOT) {
        // The way back starts at the pointer and needs no scene element: the item's main picture
        // flies from there at the size it has in the bar. It starts no found particles and has no
        // shrink.
        record->picture = item ? item->mainPicture : nullptr;
        retainTexture(record->picture);
        record->startX = content ? content->interaction.pointerX : 0.0f;
        record->startY = content ? content->interaction.pointerY : 0.0f;
        record->startWidth = item ? item->drawnWidth : 0.0f;
        record->startHeight = item ? item->drawnHeight : 0.0f;
        record->startPivotX = record->startPivotY = 0.5f;
        if (item) {
            record->targetX = item->restingLeft + item->drawnWidth / 2.0f;
            record->targetY = item->restingTop + item->drawnHeight / 2.0f;
            record->targetWidth = item->drawnWidth;
            record->targetHeight = item->drawnHeight;
        }
        record->phase = VyPickingAnimation::FLYING;
        record->totalTicks = total;
        return record;
    }
    // Nothing to fly: release() delivers at once and sets the mode to NONE, after which the next
    // tick() recycles the record.
    release(record);
    return nullptr;
}

// Gives the item, settles the pick-up counts, fires the end signal and ends the sparkles. A flight
// to a slot gets here twice, at the landing and again from release() when the flash is over; the
// "delivered" flag turns the second call into nothing.
void VyPickingAnimations::deliver(VyPickingAnimation* record) {
    if (record->delivered)
        return;
    VyInventoryItem* item = record->item;
    // An item on its way back was in the player's hands already, so it gets no second pick. For a
    // used item start() has set itemGotPick, which skips this step too.
    if (item && !record->itemGotPick && record->mode != VyPickingAnimation::BACK_TO_SLOT) {
        record->itemGotPick = true;
        const int piece = pieceNumber(record->element ? record->element->name : nullptr);
        if (item->kind == ITEM_PIECES_COLLECTED)
            static_cast<VyInventoryIhoItem*>(item)->collectPiece(record->element);
        else
            item->picked(1, piece);
    }
    // The test above 0 keeps the counts from going negative, and pickupCounted limits a record to
    // lowering them once.
    if (item && !record->pickupCounted && item->runningPickups > 0) {
        record->pickupCounted = true;
        item->runningPickups--;
        if (bar && bar->runningPickups > 0)
            bar->runningPickups--;
    }
    finishFoundParticles(record);
    if (item && record->mode != VyPickingAnimation::BACK_TO_SLOT && content)
        content->startParticleEffect("item_in_inventory", content->hudScene, false, nullptr, item->centreX(),
                                     item->centreY(), true);
    // The signal is marked as pending and not run here. The pointer is dropped at once, as the
    // record may live on for its flash and must not touch the signal again.
    if (record->endSignal)
        record->endSignal->firePending = true;
    record->endSignal = nullptr;
    record->delivered = true;
    // Set for a record without an item as well, so it tells that a pick-up ended, not that the
    // inventory changed.
    itemDelivered = true;
}

// Ends a record from whatever stage it is in, delivering what is still undelivered. A second call
// finds the mode NONE and changes nothing.
ESceneElement* VyPickingAnimations::release(VyPickingAnimation* record) {
    if (record->mode == VyPickingAnimation::NONE)
        return pickupFront;
    releaseTexture(record->picture);
    record->picture = nullptr;
    // Must run before the item and the mode are cleared below, because deliver() reads both to
    // decide what to hand over.
    deliver(record);
    record->phase = VyPickingAnimation::DONE;
    if (record->item && bar)
        bar->pickCountdown = 200;
    for (ESceneElement* flash : {pickupBack, pickupFront}) {
        if (flash)
            flash->visible = false;
    }
    record->mode = VyPickingAnimation::NONE;
    record->item = nullptr;
    return pickupFront;
}

void VyPickingAnimations::releaseAll() {
    // A scene switch: nothing of the old scene runs on, the particles go back at once.
    for (VyPickingAnimation* record : running) {
        // The pick is not lost at a scene switch: release() delivers it although the flight is cut
        // short. With the shrink at 0 and the particles gone as well, the next tick() can recycle
        // the record.
        release(record);
        record->shrinkTicks = 0;
        record->clickParticle = nullptr;
        for (VyParticleSystemInstance*& particle : record->foundParticles) {
            if (particle && content)
                content->particles.giveBackInstance(particle);
            particle = nullptr;
        }
    }
}

// Steps the records and returns how many are flying or landing after this tick. Records still
// shrinking are left out, and so is one that is released in this very tick.
int VyPickingAnimations::tick() {
    int flights = 0;
    for (int i = 0; i < running.count(); i++) {
        VyPickingAnimation* record = running[i];
        // The shrink holds back the flight: the elapsed count does not move until shrinkTicks is
        // 0.
        if (record->shrinkTicks > 0) {
            ESceneElement* element = record->element;
            record->shrinkTicks--;
            const float x = record->shrinkTotal > 0 ? float(record->shrinkTicks) / float(record->shrinkTotal) : 0.0f;
            if (element) {
                element->visible = true;
                element->forcedScaleXOn = element->forcedScaleYOn = true;
                element->forcedScaleX = record->startScaleX * x;
                element->forcedScaleY = record->startScaleY * x;
                // The element vanishes at a fifth of its size instead of shrinking to nothing.
                // With 20 ticks that happens on the 16th, where 4 / 20 = 0.2, and the flight
                // begins on the tick after. Without an element the count simply runs down to 0.
                if (x <= 0.2f) {
                    element->visible = false;
                    record->shrinkTicks = 0;
                }
            }
            if (record->clickParticle && record->clickParticle->alive)
                record->clickParticle->update(0);
        } else if (record->mode != VyPickingAnimation::NONE) {
            VyInventoryItem* item = record->item;
            if (record->mode == VyPickingAnimation::TO_SLOT && item) {
                // Read again each tick because the bar can slide or scroll under the flight; a
                // target fixed at the start would leave the picture beside its slot.
                record->targetX = item->restingLeft + item->drawnWidth / 2.0f;
                record->targetY = item->restingTop + item->drawnHeight / 2.0f;
                record->targetWidth = item->drawnWidth;
                record->targetHeight = item->drawnHeight;
            }
            if (record->phase == VyPickingAnimation::FLYING) {
                record->elapsed++;
                if (record->elapsed < record->totalTicks) {
                    // The sparkles stop looping shortly before the arrival, so they are fading as
                    // the picture lands. In a flight of 150 ticks this begins at tick 145.
                    if (record->totalTicks - record->elapsed <= 5)
                        finishFoundParticles(record);
                    flights++;
                } else if (record->mode == VyPickingAnimation::TO_SLOT) {
                    // A flight to the slot delivers on arrival, so the item is in the inventory
                    // while the flash still plays. The other modes have no landing and go straight
                    // to release().
                    if (record->endSignal)
                        record->endSignal->firePending = true;
                    record->endSignal = nullptr;
                    if (record->clickParticle)
                        record->clickParticle->loop = false;
                    deliver(record);
                    record->phase = VyPickingAnimation::LANDING;
                    record->elapsed = 0;
                    record->totalTicks = 79;
                    if (item) {
                        const float x = item->left + item->drawnWidth / 2.0f;
                        const float y = item->top + item->drawnHeight / 2.0f;
                        // The two flash elements are shared between landings, so a later landing
                        // moves them onto its own item and starts them again.
                        for (ESceneElement* flash : {pickupBack, pickupFront}) {
                            if (!flash)
                                continue;
                            flash->forcedPosition = true;
                            flash->forcedX = x;
                            flash->forcedY = y;
                        }
                        if (pickupBack) {
                            // A negative frame delays the back part: it is shown during the
                            // landing once its frame has reached 0, while the front part is
                            // visible from the first tick.
                            pickupBack->currentFrameValue.setNumber(-25.0f);
                            pickupBack->frameTime = -25.0f;
                        }
                        if (pickupFront) {
                            pickupFront->currentFrameValue.setNumber(0.0f);
                            pickupFront->frameTime = 0.0f;
                            pickupFront->visible = true;
                        }
                    }
                    flights++;
                } else {
                    release(record);
                }
            } else if (record->phase == VyPickingAnimation::LANDING) {
                record->elapsed++;
                if (record->elapsed < 79) {
                    if (pickupBack && numberOr(pickupBack->currentFrameValue, 0.0f) >= 0.0f)
                        pickupBack->visible = true;
                    flights++;
                } else {
                    release(record);
                }
            }
        }
        // Runs for ended records too, since their sparkles may still be dying out.
        letGoOfEndedElement(record);
        for (VyParticleSystemInstance*& particle : record->foundParticles) {
            if (!particle)
                continue;
            if (particle->alive) {
                particle->update(record->emissionMode);
            } else {
                // Given back and set to null together; a pointer kept here would be given back a
                // second time by the sweep or by releaseAll().
                if (content)
                    content->particles.giveBackInstance(particle);
                particle = nullptr;
            }
        }
    }
    // Going backwards keeps the indexes still to be visited valid, however the removal closes the
    // gap. A record waits here until its first sparkle has ended, so the effect is not cut off
    // with the flight.
    for (int i = running.count() - 1; i >= 0; i--) {
        VyPickingAnimation* record = running[i];
        if (record->mode == VyPickingAnimation::NONE && !record->foundParticles[0] && record->shrinkTicks == 0) {
            // Particles still running go back with the record.
            for (VyParticleSystemInstance*& particle : record->foundParticles) {
                if (particle && content)
                    content->particles.giveBackInstance(particle);
                particle = nullptr;
            }
            running.removeAtFast(i);
            record->freeLink = m_free;
            m_free = record;
        }
    }
    return flights;
}

// Draws the flights from the state that tick() left. The four found effects lie behind the picture
// and the fifth in front of it.
void VyPickingAnimations::draw() {
    VySpriteBatch* sprites = getSpriteBatch();
    for (VyPickingAnimation* record : running) {
        // While the element shrinks it is still visible in its scene, so the flying picture is
        // held back and the click effect alone is drawn.
        if (record->shrinkTicks > 0) {
            if (record->clickParticle && record->clickParticle->alive)
                record->clickParticle->draw(1.0f, false);
            continue;
        }
        letGoOfEndedElement(record);
        for (int i = 0; i < 4; i++) {
            if (record->foundParticles[i] && record->foundParticles[i]->alive)
                record->foundParticles[i]->draw(1.0f, false);
        }
        // The test on totalTicks guards the division below, since a flight time of 0 s is a
        // permitted setting.
        if (record->mode != VyPickingAnimation::NONE && record->phase == VyPickingAnimation::FLYING &&
            record->picture && record->totalTicks > 0) {
            const float d = float(record->elapsed) / float(record->totalTicks);
            // A parabola that is 0 at both ends and 0.25 halfway. Times 400 it lifts the path by
            // 100 at the middle, and in the size factor below it doubles the picture there: 1 + 4
            // * 0.25 = 2.
            const float arc = d - d * d;
            const float cx = (record->targetX - record->startX) * d + record->startX;
            const float cy = (record->targetY - record->startY) * d + record->startY - arc * 400.0f;
            float w = record->startWidth;
            float h = record->startHeight;
            // The longer side moves toward the target and the other follows from the proportions,
            // so the picture is never distorted. Example: 200 x 100 heading for a width of 80 is
            // 140 wide halfway, and 140 * 100 / 200 = 70 high. The height must be worked out
            // before w is overwritten.
            if (w > h && w != 0.0f) {
                const float width = (record->targetWidth - w) * d + w;
                h = width * h / w;
                w = width;
            } else if (h != 0.0f) {
                const float height = (record->targetHeight - h) * d + h;
                w = height * w / h;
                h = height;
            }
            if (record->mode != VyPickingAnimation::BACK_TO_SLOT) {
                w *= 1.0f + 4.0f * arc;
                h *= 1.0f + 4.0f * arc;
            }
            // Angle and pivot run ahead of the position and settle gently: halfway through the
            // flight e is 2 * 0.5 - 0.25 = 0.75.
            const float e = 2.0f * d - d * d;
            const float angle = (record->targetAngle - record->startAngle) * e + record->startAngle;
            const float px = (record->targetPivotX - record->startPivotX) * e + record->startPivotX;
            const float py = (record->targetPivotY - record->startPivotY) * e + record->startPivotY;
            bool flipX = false, flipY = false;
            if (record->mode != VyPickingAnimation::BACK_TO_SLOT && record->element) {
                // The quad is built from positive sizes, so the mirroring of a negative scale has
                // to be put back here. It is left out for items with a total count of 2 or more,
                // while the element's own flip values count for any item.
                const bool few = !record->item || record->item->getTotalCount() < 2;
                flipX = (numberOr(record->element->sxValue, 1.0f) < 0.0f && few) ||
                        numberOr(record->element->flipXValue, 0.0f) == 1.0f;
                flipY = (numberOr(record->element->syValue, 1.0f) < 0.0f && few) ||
                        numberOr(record->element->flipYValue, 0.0f) == 1.0f;
            }
            // A flight to the slot stays opaque to the end. The others fade over the last 15
            // percent: at d = 0.85 the value is still 1, at d = 0.94 it is 0.4.
            const float alpha = record->mode == VyPickingAnimation::TO_SLOT
                                    ? 1.0f
                                    : std::min(1.0f, std::max(0.0f, (1.0f - d) * 6.6666665f));
            const float radians = angle * std::numbers::pi_v<float> / 180.0f;
            const float c = std::cos(radians), s = std::sin(radians);
            // Corners as x, y pairs in the order top left, top right, bottom right, bottom left,
            // measured from the pivot. The source rectangles below use the same order, and the two
            // must stay matched.
            const float local[8] = {-px * w,         -py * h,         (1.0f - px) * w, -py * h,
                                    (1.0f - px) * w, (1.0f - py) * h, -px * w,         (1.0f - py) * h};
            float corners[8];
            for (int k = 0; k < 4; k++) {
                corners[2 * k] = cx + local[2 * k] * c - local[2 * k + 1] * s;
                corners[2 * k + 1] = cy + local[2 * k] * s + local[2 * k + 1] * c;
            }
            // Mirrors by swapping the left corners with the right ones after the rotation, so the
            // quad keeps its outline and the picture inside it is turned over. The vertical flip
            // does the same with top and bottom.
            if (flipX) {
                std::swap(corners[0], corners[2]);
                std::swap(corners[1], corners[3]);
                std::swap(corners[4], corners[6]);
                std::swap(corners[5], corners[7]);
            }
            if (flipY) {
                std::swap(corners[0], corners[6]);
                std::swap(corners[1], corners[7]);
                std::swap(corners[2], corners[4]);
                std::swap(corners[3], corners[5]);
            }
            VyTexture* picture = record->picture;
            if (record->item && record->item->kind == ITEM_PIECES_COLLECTED) {
                // The item as put together so far flies: each of its picked pieces on the quad.
                static_cast<VyInventoryIhoItem*>(record->item)
                    ->drawPiecesInQuad(corners, record->mode == VyPickingAnimation::BACK_TO_SLOT, alpha);
            } else if (sprites && picture->picture) {
                const float source[8] = {0.0f, 0.0f,           picture->width, 0.0f, picture->width, picture->height,
                                         0.0f, picture->height};
                sprites->beginBatch(picture, 0);
                picture->picture->setBlitColor(1.0f, 1.0f, 1.0f, alpha);
                picture->batchQuad(sprites->batch(), source, corners);
                // An item going back shows the pieces already put into it: each picked one is laid
                // over the main picture on the same quad, with the same fade.
                if (record->mode == VyPickingAnimation::BACK_TO_SLOT && record->item && record->item->hasPieces) {
                    for (int piece = 0; piece < ITEM_PIECE_LIMIT; piece++) {
                        VyTexture* piecePicture = record->item->piecePictures[piece];
                        if (!record->item->piecePicked[piece] || !piecePicture || !piecePicture->picture)
                            continue;
                        const float pieceSource[8] = {0.0f,
                                                      0.0f,
                                                      piecePicture->width,
                                                      0.0f,
                                                      piecePicture->width,
                                                      piecePicture->height,
                                                      0.0f,
                                                      piecePicture->height};
                        sprites->beginBatch(piecePicture, 0);
                        piecePicture->picture->setBlitColor(1.0f, 1.0f, 1.0f, alpha);
                        piecePicture->batchQuad(sprites->batch(), pieceSource, corners);
                    }
                }
            }
            // Moves the emitters to the picture's present place, so the sparkles trail the flight
            // from the next update on.
            for (VyParticleSystemInstance* particle : record->foundParticles)
                placeParticle(particle, cx, cy);
            record->emissionMode = 2;
        }
        if (record->foundParticles[4] && record->foundParticles[4]->alive)
            record->foundParticles[4]->draw(1.0f, false);
    }
    // One flush for every flight's quads (the batch flushes by itself where the picture changes).
    endSpriteBatch();
}
