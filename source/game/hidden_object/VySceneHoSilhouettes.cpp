// The silhouette bar of a hidden-object game: instead of names, the silhouettes of a few objects
// at a time, page by page or refilled as places free up; a found object's silhouette crumbles
// into sand and the others slide together.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/effects/VyEffectPieces.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyTextDrawing.h"
#include "source/core/services/VyTexture.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "platform/text/KTextFace.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/services/VyConfigurationNumbers.h"
#include "source/SceneObjects/elements/VyElementValues.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"

namespace {

// The element's picture size: its current texture's, else its own size.
void silhouettePictureSize(const ESceneElement* element, float* width, float* height) {
    // Width and height fall back separately, so a texture with only one usable side still gives
    // that side. The result can still be zero when the element has no size either, so
    // fitSilhouette checks for that before dividing.
    VyTexture* texture = element->picture ? element->picture->currentTexture() : nullptr;
    *width = texture && texture->width > 0.0f ? texture->width : element->baseWidth;
    *height = texture && texture->height > 0.0f ? texture->height : element->baseHeight;
}

// Null entries in the effect list are skipped. stepSilhouettes takes a missing sand effect on a
// completed object as the sign that it may leave the bar, and drawSilhouettes hides the picture
// while the effect is there.
bool hasSandEffect(const ESceneElement* element) {
    for (VyEffect* effect : element->effects)
        if (effect && effect->kind == EFFECT_SAND)
            return true;
    return false;
}

// The record of an instance, or of its picked twin, that is playing its disappear animation.
const VySceneElementHoInfo* disappearingRecord(const VySceneHOItem* object) {
    // The first match in instance order wins, and an instance's own record goes before its twin's,
    // so when several vanish at once one timer alone drives the pulse.
    for (ESceneElement* instance : object->instances) {
        const VySceneElementHoInfo* own = instance->hoInfo;
        if (own && own->disappearing)
            return own;
        if (own && own->picked && own->picked->hoInfo && own->picked->hoInfo->disappearing)
            return own->picked->hoInfo;
    }
    return nullptr;
}

}  // namespace

// A triangle wave fed through a sine: p runs 0 to 34, q rises to 17 and falls back, and the factor
// goes from 1 to about 1.17. Timer 34 gives 105 % 35 = 0 and so exactly 1; timer 0 gives p = 1 and
// about 1.01. The second "+ 35) % 35" keeps p in range for negative timers: -80 gives -9, then 26,
// so q = 9 and the factor is about 1.09.
float VySceneHo::silhouettePulse(int disappearTimer) {
    // In a wide type: a loaded save may hold any timer.
    const int p = int(((std::int64_t(disappearTimer) + 71) % 35 + 35) % 35);
    const float q = float(p) > 17.5f ? float(35 - p) : float(p);
    return 1.0f + std::sin(q * 0.5714286f * 3.14159265f / 180.0f);
}

// The configuration sets both counter offsets first, then a script variable may replace either
// axis by itself. They are read here and not at drawing time; drawSilhouettes only adds them to
// the counter's place.
void VySceneHo::onContentInit() {
    counterOffsetX = configNumber("hud.sil_inventory.num.counter.x", 0.0f);
    counterOffsetY = configNumber("hud.sil_inventory.num.counter.y", 0.0f);
    if (const EValue* x = numberVariable("#e_sil_inventory_counter_x"))
        counterOffsetX = x->payload.number;
    if (const EValue* y = numberVariable("#e_sil_inventory_counter_y"))
        counterOffsetY = y->payload.number;
}

// Calls a script function with one text argument, and does nothing without a script context. The
// handler may restart or end the game, so after this returns a caller must not touch an object
// until it has compared objectsGeneration with the value it held before.
void VySceneHo::callWithName(const char* function, const char* name) {
    if (!scriptContext)
        return;
    VyScriptFunction* target = scriptContext->findOrCreateFunction(internString(function));
    if (!target)
        return;
    EValue value;
    value.setText(internString(name));
    target->callWithValue(&value);
}

// Compares the script's wish with silhouettesOn and acts only on a difference; the flag itself is
// not changed here. Leaving the mode puts the objects back at their base places and shows them.
// Entering hides them, so that stepSilhouettes announces each one to the script as it reaches the
// bar.
void VySceneHo::switchSilhouetteMode() {
    const EValue* value = numberVariable("#ho_is_siluete");
    const bool wanted = value && value->payload.number == 1.0f;
    if (silhouettesOn && !wanted) {
        for (VySceneHOItem* object : objects) {
            object->x = object->baseX;
            object->y = object->baseY;
            object->shown = true;
        }
    } else if (!silhouettesOn && wanted && !objects.isEmpty()) {
        bool everyOne = true;
        for (VySceneHOItem* object : objects) {
            object->shown = false;
            everyOne = everyOne && object->silhouette;
        }
        // The hiding above has already been applied to every object by now, so refusing the mode
        // must also show them all again.
        if (!everyOne) {
            // An object without a silhouette could never be found in the bar: the list stays.
            if (EValue* variable = this->variable("#ho_is_siluete"))
                variable->setNumber(0.0f);
            for (VySceneHOItem* object : objects)
                object->shown = true;
        }
    }
}

// The script variable wins over the configuration, and fractions are cut off. The result may be
// zero or negative; fillSilhouetteList then adds nothing.
int VySceneHo::silhouetteCapacity() {
    int n = truncateToInt(configNumber(
        isMhoScene() ? "hud.inventory_mho.sil_visible_items" : "hud.inventory_ho.sil_visible_items", 5.0f));
    if (const EValue* value = numberVariable("#e_ho_siluete_visible_items_count"))
        n = truncateToInt(value->payload.number);
    return n;
}

// Scales the silhouette to the largest size that fits the slot with its proportions kept. In a 300
// by 300 slot, a 200 by 100 picture has ratios 1.5 and 3, so width decides and it becomes 300 by
// 150; a 100 by 200 picture becomes 150 by 300. The slot size must be set before this is called.
void VySceneHo::fitSilhouette(VySceneHOItem* object) {
    ESceneElement* element = object->silhouette;
    if (!element)
        return;
    float W = 0.0f;
    float H = 0.0f;
    silhouettePictureSize(element, &W, &H);
    // Each of these four sizes is a divisor below, so an element with an empty side keeps the
    // scale it had.
    if (W <= 0.0f || H <= 0.0f || element->baseWidth <= 0.0f || element->baseHeight <= 0.0f)
        return;
    const float w = silhouetteSlotWidth;
    const float h = silhouetteSlotHeight;
    float fittedW = w;
    float fittedH = H * w / W;
    if (w / W > h / H) {
        fittedW = W * h / H;
        fittedH = h;
    }
    // The proportions come from the picture, but the forced scale is relative to the element's
    // base size, which can differ from the texture's.
    element->forcedScaleXOn = element->forcedScaleYOn = true;
    element->forcedScaleX = fittedW / element->baseWidth;
    element->forcedScaleY = fittedH / element->baseHeight;
    element->transform.width.setNumber(fittedW);
    element->transform.height.setNumber(fittedH);
}

float VySceneHo::silhouetteGap(const char* key) {
    // A gap that is no number, or wider than any screen, would send every silhouette after a place
    // it never reaches: held to a screen's width either way (no number: the configured gap).
    const float configured = configNumber(key, 0.0f);
    const EValue* value = numberVariable("#e_ho_siluete_distance");
    // The fallback must itself be usable, so a configured gap that is not finite becomes 0 and any
    // other is clamped.
    const float fallback =
        std::isfinite(configured) ? std::clamp(configured, -SILHOUETTE_GAP_MAX, SILHOUETTE_GAP_MAX) : 0.0f;
    return heldSetting(value ? value->payload.number : configured, fallback, -SILHOUETTE_GAP_MAX, SILHOUETTE_GAP_MAX,
                       "hidden-object", value ? "#e_ho_siluete_distance" : key, reportedSilhouetteGap);
}

// Fills the bar in one of two ways. With a positive refill count, free places are topped up from
// any objects still to be found; otherwise a whole page is set out once the bar is empty. Slot
// sizes must be current, since each object is fitted as it joins.
void VySceneHo::fillSilhouetteList() {
    const int capacity = silhouetteCapacity();
    int refill = truncateToInt(configNumber("hud.inventory_ho.sil_refresh_after", 0.0f));
    if (const EValue* value = numberVariable("#sil_refresh_after"))
        refill = truncateToInt(value->payload.number);
    if (refill < 0)
        refill = 0;

    // Waits until at least refill places are free, then fills them all. With capacity 5 and refill
    // 2, four silhouettes leave one place and nothing happens; three leave two places and the bar
    // goes back up to five.
    if (refill > 0) {
        // In a wide type: a script may set any count while the bar holds silhouettes.
        if (std::int64_t(capacity) - visibleSilhouettes.count() < refill)
            return;
        for (VySceneHOItem* object : objects) {
            if (visibleSilhouettes.count() >= capacity)
                break;
            // An object without a silhouette is merely passed over here, while in page mode it
            // ends the silhouette mode.
            if (isComplete(object) || !object->silhouette || visibleSilhouettes.indexOf(object) >= 0)
                continue;
            visibleSilhouettes.append(object);
            fitSilhouette(object);
        }
        return;
    }

    // A page stays until its last silhouette has left. The capacity check also protects the
    // division below from zero.
    if (!visibleSilhouettes.isEmpty() || capacity < 1)
        return;
    const EValue* delayValue = numberVariable("#ho_next_slot_delay");
    // Held within a billion ticks, so that a deadline stays in range.
    const int delay = delayValue ? truncateToInt(delayValue->payload.number, -1000000000, 1000000000) : 0;
    int last = -1;
    int page = 0;
    for (int i = 0; i < objects.count(); i++) {
        VySceneHOItem* object = objects[i];
        if (isComplete(object))
            continue;
        // Pages are fixed ranges of the object list, and the first unfinished object picks the
        // page. With capacity 5 and the first unfinished object at index 7, the page is 7 / 5 + 1
        // = 2 and last is 9, so only unfinished objects from 7 to 9 join.
        if (last < 0) {
            page = i / capacity + 1;
            last = page * capacity - 1;
        }
        if (i > last)
            break;
        // Objects already added in this pass are taken out again, so no half page remains when the
        // variable is turned off.
        if (!object->silhouette) {
            visibleSilhouettes.removeAll();
            if (EValue* variable = this->variable("#ho_is_siluete"))
                variable->setNumber(0.0f);
            return;
        }
        // The first page appears at once; later ones wait. The first call sets the deadline and
        // leaves the bar empty, so later calls come back here until it has passed. With delay 30
        // at tick 100 the deadline is 130, and the page appears at tick 131. Zero means that no
        // wait is running.
        if (page > 1 && delay > 0) {
            if (nextPageDeadline == 0) {
                nextPageDeadline = delay + int(tickCount);
                break;
            }
            if (int(tickCount) <= nextPageDeadline)
                break;
        }
        if (visibleSilhouettes.indexOf(object) < 0) {
            visibleSilhouettes.append(object);
            fitSilhouette(object);
        }
    }
    // Cleared only after the loop, because each object of the page tests the deadline. Clearing it
    // at the first object would make the second start a new wait and cut the page to one
    // silhouette.
    if (nextPageDeadline != 0 && int(tickCount) > nextPageDeadline)
        nextPageDeadline = 0;
}

// One tick of the bar: work out the slots, fill the bar, move each silhouette towards its place,
// start or end the crumbling, then tidy the particles. While the script disables the items, all of
// this stands still.
void VySceneHo::stepSilhouettes() {
    const EValue* disabled = numberVariable("#e_ho_disable_items");
    if (disabled && disabled->payload.number == 1.0f)
        return;

    float centreX = 0.0f;
    float centreY = 0.0f;
    float gap = 0.0f;
    float speed = 0.0f;
    if (isMhoScene()) {
        ESceneElement* bar = findElementByText("inventory_mho_background");
        if (!bar) {
            char text[256];
            std::snprintf(text, sizeof text, "Missing element \"inventory_mho_background\" in scene %s",
                          fullName ? fullName : "");
            reportEngineMessage(text);
            return;
        }
        centreX = elementNumber(bar, "x");
        centreY = elementNumber(bar, "y");
        const float n = configNumber("hud.inventory_mho.sil_visible_items", 5.0f);
        gap = silhouetteGap("hud.inventory_mho.sil_dist");
        float W = 0.0f;
        float H = 0.0f;
        silhouettePictureSize(bar, &W, &H);
        const float sx = elementNumber(bar, "sx", 1.0f);
        const float sy = elementNumber(bar, "sy", 1.0f);
        // Nine tenths of the bar's drawn width is shared out after the gaps are taken off. A width
        // of 1000 with five slots and a gap of 25 gives (900 - 100) / 5 = 160. A slot count of
        // zero or less gives width 0 instead of a division by zero.
        silhouetteSlotWidth = n > 0.0f ? (W * sx * 0.9f - (n - 1.0f) * gap) / n : 0.0f;
        silhouetteSlotHeight = H * sy - elementNumber(bar, "h") * sy * 0.2f;
        speed = configNumber("hud.inventory_mho.scroll_speed", 10.0f);
    } else {
        centreX = configNumber("hud.inventory_ho.sil_x", 650.0f);
        centreY = configNumber("hud.inventory_ho.sil_y", 512.0f);
        silhouetteSlotWidth = configNumber("hud.inventory_ho.sil_w", 300.0f);
        silhouetteSlotHeight = configNumber("hud.inventory_ho.sil_h", 300.0f);
        gap = silhouetteGap("hud.inventory_ho.sil_dist");
        speed = configNumber("hud.inventory_ho.scroll_speed", 1.0f);
    }
    // With a speed of zero a silhouette would never arrive, and with a negative one it would move
    // away from its place.
    if (speed < 0.1f)
        speed = 0.1f;

    // Must come after the slot size is set, as fitSilhouette reads it, and before the count, so
    // that new silhouettes are placed in the same tick.
    fillSilhouetteList();

    const int count = visibleSilhouettes.count();
    if (count >= 1) {
        const float w = silhouetteSlotWidth;
        // The left edge of the row, centred on centreX. Three silhouettes of width 300 with gap 20
        // around 650 start at 650 - 450 - 20 = 180, which puts their centres at 330, 650 and 970.
        float start = centreX - float(count) * w / 2.0f;
        if (count > 1)
            start -= float(count - 1) * gap / 2.0f;
        // By index, from a copy: a silhouette that has crumbled leaves the bar during the walk.
        EArray<VySceneHOItem*> bar(visibleSilhouettes.count());
        for (VySceneHOItem* object : visibleSilhouettes)
            bar.append(object);
        // A handler called here may restart or end the game: its objects are gone, and so is
        // the walk.
        const std::uint32_t generation = objectsGeneration;
        int n = 0;
        for (VySceneHOItem* object : bar) {
            // The script hears of an object once, when it first stands in the bar. The flag is set
            // after the call, and only if the objects still exist.
            if (!object->shown) {
                callWithName("e_on_enable_ho_item", object->name);
                if (objectsGeneration != generation)
                    return;
                object->shown = true;
            }
            const float target = start + float(n) * w + w / 2.0f + float(n) * gap;
            // Within one step of the target the silhouette snaps to it; otherwise it would swing
            // back and forth around the place.
            if (std::fabs(target - object->x) <= speed)
                object->x = target;
            else
                object->x += target > object->x ? speed : -speed;
            object->y = centreY;
            // Counted for crumbling silhouettes too, so they keep their place until they leave the
            // bar; only then do the others get new targets and close up.
            n++;
            ESceneElement* element = object->silhouette;
            if (!element)
                continue;
            // The drawing uses object->x and object->y directly. The element is moved along as
            // well, because an attached particle effect takes its position from it.
            if (element->visible) {
                element->transform.absX.setNumber(object->x);
                element->transform.absY.setNumber(object->y);
            } else {
                element->forcedPosition = true;
                element->forcedX = object->x;
                element->forcedY = object->y;
                element->transform.absX.setNumber(object->x);
                element->transform.absY.setNumber(object->y);
            }

            if (isComplete(object)) {
                // The tick count doubles as the mark that the sand has been started, so it starts
                // only once.
                if (object->sandTicks == 0) {
                    startSilhouetteSand(object);
                    if (objectsGeneration != generation)
                        return;
                }
                object->sandTicks++;
                // Covers an effect that is already gone without its finish callback having taken
                // the object out; if the callback did, the object is simply no longer in the list.
                if (!hasSandEffect(element))
                    visibleSilhouettes.remove(object);
                continue;
            }
            // Reached only while the object still has something left to find, so the pulse marks
            // one found instance among several.
            if (const VySceneElementHoInfo* record = disappearingRecord(object)) {
                const float f = silhouettePulse(record->disappearTimer);
                element->transform.width.setNumber(elementNumber(element, "w") * f);
                element->transform.height.setNumber(elementNumber(element, "h") * f);
            }
        }
    }
    pruneFoundParticles();
}

// Hides the silhouette's element and lets a sand effect and a particle effect take over.
// onSilhouetteSandFinished removes the object from the bar when the sand ends.
void VySceneHo::startSilhouetteSand(VySceneHOItem* object) {
    ESceneElement* element = object->silhouette;
    auto* sand = new VyEffectSand(element, 50, 30, 1.5f);
    sand->setFinishNative(&VySceneHo::onSilhouetteSandFinished);
    sand->attach(scriptContext);
    element->visible = false;
    if (content) {
        // On the element: an attached emitter's position is an offset from the element, which
        // the bar has just put at the silhouette's place.
        if (VyParticleSystemInstance* particle =
                content->startParticleEffect("ho_siluete_found", nullptr, true, element, 0.0f, 0.0f, false))
            foundParticles.append(particle);
    }
    // Kept last, since the handler may destroy the objects; nothing here uses object or element
    // afterwards, and stepSilhouettes checks the generation on return.
    callWithName("e_on_remove_sil_ho_item", object->name);
}

// Gets only the effect, so the scene is found through its element and the object by comparing
// silhouettes. An element outside a hidden-object scene is ignored.
void VySceneHo::onSilhouetteSandFinished(VyEffect* effect) {
    ESceneElement* element = effect ? effect->element : nullptr;
    auto* scene = element ? dynamic_cast<VySceneHo*>(element->scene) : nullptr;
    if (!scene || !scene->isHiddenObject)
        return;
    for (VySceneHOItem* object : scene->visibleSilhouettes) {
        if (object->silhouette == element) {
            // The function returns right after the removal, because the loop must not go on over a
            // list that has just changed.
            scene->visibleSilhouettes.remove(object);
            return;
        }
    }
}

// Walks backwards, so that removing an entry does not shift those still to be visited.
void VySceneHo::pruneFoundParticles() {
    for (int i = foundParticles.count() - 1; i >= 0; i--) {
        VyParticleSystemInstance* particle = foundParticles[i];
        bool wanted = false;
        for (VySceneHOItem* object : visibleSilhouettes)
            wanted = wanted || (particle->attachment && object->silhouette == particle->attachment);
        // Once its silhouette has left the bar, a particle effect stops looping and may play out;
        // it is released only when it is no longer alive.
        if (!wanted)
            particle->loop = false;
        if (particle->alive)
            continue;
        releaseFoundParticle(particle);
        foundParticles.remove(particle);
    }
}

void VySceneHo::stepFoundParticles() {
    // The scene runs these itself (they are not among the content's running instances).
    for (VyParticleSystemInstance* particle : foundParticles)
        if (particle->alive)
            particle->update(2);
}

// The instance goes back to the content's pool, so the caller must also drop it from
// foundParticles. Without content it is only cleared.
void VySceneHo::releaseFoundParticle(VyParticleSystemInstance* particle) {
    particle->clear();
    if (content)
        content->particles.giveBackInstance(particle);
}

// The particles are released first and the list emptied afterwards, so the walk runs over an
// unchanged list. With the deadline at zero, no wait carries over to the next bar.
void VySceneHo::clearSilhouettes() {
    nextPageDeadline = 0;
    visibleSilhouettes.removeAll();
    for (VyParticleSystemInstance* particle : foundParticles)
        releaseFoundParticle(particle);
    foundParticles.removeAll();
    silhouettesOn = false;
}

// Draws the found particles first, beneath the silhouettes, then each silhouette with its counter
// and its own particles on top.
void VySceneHo::drawSilhouettes() {
    for (VyParticleSystemInstance* particle : foundParticles)
        if (particle->alive)
            particle->draw(1.0f, true);
    const EValue* runtime = numberVariable("#runtime_loading");
    const bool acquire = (runtime && runtime->payload.number == 1.0f) || runtimeLoading;
    VyFontTable* fonts = getFontTable();
    KTextFace* face = fonts ? fonts->getTextFace(truncateToInt(configNumber("hud.inventory.font", 0.0f))) : nullptr;
    VyTextDrawing* drawing = getTextDrawing();
    for (VySceneHOItem* object : visibleSilhouettes) {
        ESceneElement* element = object->silhouette;
        if (!element)
            continue;
        // With runtime loading, an element's resources are fetched when it is first drawn in the
        // bar.
        if (acquire && !element->resourcesAcquired)
            element->acquireResources();
        if (element->picture && !hasSandEffect(element)) {
            int time = truncateToInt(std::round(element->frameTime));
            // A numeric "animate_frames" overrides the element's own frame time: negative holds
            // frame time 0, positive follows the content's tick counter, and zero changes nothing.
            if (ENamedValue* animate = element->findCustomProperty("animate_frames", false);
                animate && animate->value.type == vtNumber) {
                if (animate->value.payload.number < 0.0f)
                    time = 0;
                else if (animate->value.payload.number > 0.0f && content)
                    time = content->tickCounter;
            }
            const float w = elementNumber(element, "w");
            const float h = elementNumber(element, "h");
            const float px = elementNumber(element, "pivot_x", 0.5f);
            const float py = elementNumber(element, "pivot_y", 0.5f);
            const float angle = elementNumber(element, "abs_angle") * 3.14159265f / 180.0f;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            float quad[8];
            // The four corners in order around the picture, turned about the pivot, which lies at
            // the object's place. Without rotation, a 200 by 100 picture with a central pivot at
            // (650, 512) has corners (550, 462), (750, 462), (750, 562) and (550, 562).
            quad[0] = object->x - px * w * c - py * h * s;
            quad[1] = object->y - py * h * c + px * w * s;
            quad[2] = quad[0] + w * c;
            quad[3] = quad[1] - w * s;
            quad[4] = quad[0] + w * c + h * s;
            quad[5] = quad[1] + h * c - w * s;
            quad[6] = quad[0] + h * s;
            quad[7] = quad[1] + h * c;
            float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            element->picture->frameRect(time, &rect[0], &rect[1], &rect[2], &rect[3]);
            element->drawQuad(element->picture, 1.0f, quad, rect);
        } else if (element->skeleton && element->skeletonLoaded && !hasSandEffect(element)) {
            // A skeleton of its own is drawn whole where the bar holds it: the element is hidden,
            // so its own tick does not place it.
            element->placeSkeleton();
            element->skeleton->update(0.0f);
            element->skeleton->draw(1.0f);
        }
        // Only objects with several instances get a counter, such as "2/3". In a 300 by 300 slot
        // it sits 60 to the right of the centre and 150 - 27 = 123 below it, before the offsets.
        // It is still drawn while the silhouette crumbles.
        if (object->instances.count() > 1 && face && drawing) {
            char text[32];
            std::snprintf(text, sizeof text, "%d/%d", object->foundCount, object->instances.count());
            const float x = object->x + silhouetteSlotWidth * 0.2f + counterOffsetX;
            const float y = object->y + silhouetteSlotHeight * 0.5f - 27.0f + counterOffsetY;
            drawing->drawOutlinedString(face, convertUtf8Text(text, face->getDefaultEncoding()), 2, x, y, 0.0f, 0.0f,
                                        0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (element->particleInstance && element->particleInstance->alive)
            element->particleInstance->draw(1.0f, true);
    }
    endSpriteBatch();
}
