// The hidden-object list and found effects: the names to find, the animation with which a found
// object leaves the picture, and the strikeout that runs over its name.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/graphics/KGraphic.h"
#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/services/VyConfigurationNumbers.h"
#include "source/SceneObjects/elements/VyElementValues.h"
#include "source/core/base/VyTextChecks.h"

namespace {

// The line overshoots the name by this much in total. A name 100 wide is struck through once the
// line reaches 120, and updateListTexts, drawItemList and the spark's position all use the same
// sum, so they have to change together.
constexpr float STRIKEOUT_MARGIN = 20.0f;
// The clicked picture fades out over this many ticks while its twin sweeps away.
constexpr int CLICKED_FADE_TICKS = 20;

// A property that is missing or is not a number reads as 0, which drawItemList takes as the flag
// being off.
float listCustomNumber(ESceneElement* element, const char* name) {
    ENamedValue* value = element->findCustomProperty(name, false);
    return value && value->value.type == vtNumber ? value->value.payload.number : 0.0f;
}

// Gives null when there is no font table, so callers check the result before measuring or drawing.
KTextFace* listFace() {
    VyFontTable* fonts = getFontTable();
    return fonts ? fonts->getTextFace(truncateToInt(configNumber("hud.ho.inventory_font", 0.0f))) : nullptr;
}

// The particle templates a disappearing picture dissolves into, one instance each.
constexpr const char* DISSOLVE_TEMPLATES[HO_DISSOLVE_PARTICLES] = {"ho_dissolve", "ho_dissolve2", "ho_dissolve3",
                                                                   "ho_dissolve4", "ho_dissolve5"};

// A record's particle is still its own: running, and still an instance of one of the
// hidden-object templates (a finished instance goes back to the content's free list and may
// have been handed to someone else since).
bool ownsParticle(VySceneManager* content, const VyParticleSystemInstance* particle) {
    // The pointer is looked up in the running list before anything is read through it. A record
    // can outlive its particle, so the name test below may only run once the instance is known to
    // be running.
    if (!content || !particle ||
        content->particles.running.indexOf(const_cast<VyParticleSystemInstance*>(particle)) < 0)
        return false;
    const char* name = particle->owner ? static_cast<const char*>(particle->owner->name) : nullptr;
    return name && std::strncmp(name, "ho_", 3) == 0;
}

// Lets the particle run out (it emits no more) and forgets it.
void stopParticle(VySceneManager* content, VyParticleSystemInstance*& particle) {
    // Ownership is tested first because the instance may meanwhile serve another effect, whose
    // loop must not be cut. The pointer is cleared either way, so a second call on the same slot
    // does nothing.
    if (ownsParticle(content, particle))
        particle->loop = false;
    particle = nullptr;
}

void placeParticle(VySceneManager* content, VyParticleSystemInstance* particle, float x, float y) {
    if (!ownsParticle(content, particle))
        return;
    particle->emitterX = x;
    particle->emitterY = y;
}

// Turns a count of characters into a count of bytes, so that a cut never splits a UTF-8 sequence.
// Bytes of the form 10xxxxxx continue a character and are not counted: for "héllo" and 2
// characters the loop stops at byte 3, after the two-byte é. A count at or past the end gives the
// whole size.
size_t leadingBytes(const std::string& text, int characters) {
    size_t i = 0;
    for (int seen = 0; i < text.size(); i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters)
            break;
    }
    return i;
}

// The instance that carries the object's name this frame.
bool carriesName(const VySceneHOItem* object, const ESceneElement* element) {
    // The caller clears nameDrawn before it walks the elements and sets it after a hit, so several
    // instances of one object yield a single name.
    if (object->nameDrawn || !element->hoInfo)
        return false;
    // With nothing counted as found, the first listed instance carries the name. After that it is
    // the latest find, the one whose foundIndex equals the object's lastFoundIndex.
    if (object->foundCount == 0)
        return true;
    return element->hoInfo->foundIndex == object->lastFoundIndex;
}

// The draw hook of an mho scene's list element: the element's own picture, then the list over it.
void drawMhoList(VyScene* scene) {
    auto* hiddenObject = dynamic_cast<VySceneHo*>(scene);
    ESceneElement* element = hiddenObject ? hiddenObject->mhoListElement : nullptr;
    if (!element)
        return;
    if (element->picture)
        element->drawPicture(scene->drawAlpha);
    // The batch is closed between the picture and the list, so that the picture's quads are out
    // before the names are drawn over them.
    endSpriteBatch();
    hiddenObject->drawItemList();
}

}  // namespace

// ---- Pure rules ----------------------------------------------------------------------------------

int VySceneHo::struckCharacters(float length, int n, float textWidth) {
    // Gives how many leading characters the line has passed. The first 10 units lie before the
    // text: with a width of 100, 10 characters and a length of 60, (60 - 10) * 10 / 100 gives 5.
    // The result is held between 0 and n, because the line starts short of the name and runs on
    // past its end. A zero, negative or NaN width gives 0 instead of a division.
    if (!(textWidth > 0.0f) || n <= 0)
        return 0;
    return truncateToInt((length - 10.0f) * float(n) / textWidth, 0, n);
}

// Scale of the pop for a timer that counts up to 0. It stays at 1 below -49, grows by 0.015 a tick
// to 1.3 at -30, then shrinks by a thirtieth a tick, giving about 0.33 at -1. The sum is taken in
// 64 bits because a timer read from a save can sit at the 32-bit maximum.
float VySceneHo::popFactor(int t) {
    if (t >= -29)
        return 1.3f - float(std::int64_t(t) + 30) / 30.0f;
    if (t < -49)
        return 1.0f;
    return 1.0f + float(t + 50) * 0.015f;
}

// Scale of the sweep: a damped wave sin(p)/p, lifted by 0.22 so that with a positive scale it does
// not fall below 1, since the wave's lowest point is about -0.217. With scale 0.2 it begins at
// 1.244 for phase 0. The case p == 0 is split off to avoid 0/0.
float VySceneHo::sweepFactor(float phase, float scale, float clampStart, float clampFactor) {
    auto raw = [scale](float p) {
        const float sinc = p == 0.0f ? 1.0f : std::sin(p) / p;
        return (sinc + 0.22f) * scale + 1.0f;
    };
    float f = raw(phase);
    // Past clampStart the swing around the value reached there is damped linearly to nothing. With
    // a start of 23 and a factor of 2, k is 0 from phase 23.5 on and the picture rests at about
    // 1.037. At clampStart itself k is 1, so the curve has no jump.
    if (phase >= clampStart) {
        const float fc = raw(clampStart);
        const float k = std::max(0.0f, 1.0f - (phase - clampStart) * clampFactor);
        f = (f - fc) * k + fc;
    }
    return f;
}

// ---- Texts ---------------------------------------------------------------------------------------

const char* VySceneHo::localizedName(const VySceneHOItem* object) const {
    // In a scene with a parent the key is prefixed with the parent's full name, so the same object
    // name can have a different text under each parent.
    std::string key = parentScene ? std::string(parentScene->fullName) + "_" + object->name : object->name;
    VyLocalization* localization = getLocalization();
    return localization ? static_cast<const char*>(localization->getLocalizedText(key.c_str(), 1)) : nullptr;
}

std::string VySceneHo::listText(const VySceneHOItem* object) const {
    std::string text;
    if (const char* localized = localizedName(object))
        text = localized;
    else
        text = std::strncmp(object->name, "ho_", 3) == 0 ? object->name + 3 : object->name;
    // Only objects with several instances show a remainder: 3 instances with 1 found add " (2)".
    // The suffix goes once all are found, which also changes the measured width, so text and width
    // should come from the same state.
    const int instances = object->instances.count();
    if (instances > 1 && object->foundCount < instances)
        text += " (" + std::to_string(instances - object->foundCount) + ")";
    return text;
}

// The width is divided by the text scale, with a scale of 0 or less taken as 1. No face or an
// empty text gives 0, which struckCharacters accepts.
float VySceneHo::listTextWidth(const std::string& text) const {
    KTextFace* face = listFace();
    if (!face || text.empty())
        return 0.0f;
    const int encoding = face->getDefaultEncoding();
    const float scale = textScale > 0.0f ? textScale : 1.0f;
    return face->getStringWidth(convertUtf8Text(text.c_str(), encoding), 0.0f, 1.0f, encoding) / scale;
}

// A riddle needs both the variable at 1 and a single object in the round. In this mode the text
// has its own place and font, and a find is counted without waiting for a strikeout line.
bool VySceneHo::riddleDisplay() {
    const EValue* riddle = numberVariable("#ho_is_riddle");
    return objects.count() == 1 && riddle && riddle->payload.number == 1.0f;
}

// ---- The tick's steps ----------------------------------------------------------------------------

void VySceneHo::updateListTexts() {
    const bool riddle = riddleDisplay();
    for (VySceneHOItem* object : objects)
        object->nameDrawn = false;
    for (ESceneElement* element : elements) {
        VySceneElementHoInfo* record = element->hoInfo;
        VySceneHOItem* object = record ? record->object : nullptr;
        if (!object || object->Index >= listSlots)
            continue;
        const float width = listTextWidth(listText(object));
        if (riddle)
            continue;
        // Same choice of carrier as in drawItemList, which clears the flags and makes the choice
        // again when it draws.
        if (carriesName(object, element))
            object->nameDrawn = true;
        // A width of -1 marks a finished line. stepStrikeout goes on adding to the width until it
        // sees a negative value, and only then counts the find; drawItemList reads a negative
        // width as the full length.
        if (record->strikeoutWidth >= width + STRIKEOUT_MARGIN)
            record->strikeoutWidth = -1.0f;
    }
}

void VySceneHo::layOutListSlots() {
    // Two rows of six over the HUD's list area, when the game lays its lists out there.
    ESceneElement* hudList = content && content->hoListInHud && content->hudScene
                                 ? content->hudScene->findElementByText("_ho_hud_list")
                                 : nullptr;
    // The area is split into six columns and two rows around its centre. An area 600 wide centred
    // at 400 gives slots 100 wide with centres from 150 to 650; slot 7 is column 1 of the second
    // row. Objects with a negative Index have no slot and keep their old position.
    if (hudList) {
        const float w = elementNumber(hudList, "w", 0.0f) / 6.0f;
        const float h = elementNumber(hudList, "h", 0.0f) / 2.0f;
        const float cx = elementNumber(hudList, "cx", 0.0f);
        const float cy = elementNumber(hudList, "cy", 0.0f);
        for (VySceneHOItem* object : objects) {
            if (object->Index < 0)
                continue;
            object->width = w;
            object->height = h;
            object->x = float(object->Index % 6) * w + cx - 2.5f * w;
            object->y = cy + h / 2.0f - float(object->Index / 6) * h;
        }
        return;
    }
    if (!isMhoScene())
        return;
    ESceneElement* background = findElementByText("inventory_mho_background");
    if (!background)
        return;
    float w = configNumber("hud.inventory_ho.w", 168.0f);
    if (const EValue* value = numberVariable("#e_inventory_ho_dw"))
        w = value->payload.number;
    float h = configNumber("hud.inventory_ho.h", 23.0f);
    if (const EValue* value = numberVariable("#e_inventory_ho_dh"))
        h = value->payload.number;
    // The row count is rounded up, so 7 names in 3 columns take 3 rows. The column count is a
    // divisor here and below, so listColumns must not return 0, even for an empty list.
    const int n = objects.count();
    const int columns = listColumns(n);
    const int rows = (n + columns - 1) / columns;
    // Centres the block on the background, counting at most three rows. Three rows lie at cy + h,
    // cy and cy - h; a fourth carries on at cy - 2h without moving the others.
    const float g = float(std::min(rows, 3) - 1) * h / 2.0f;
    const float cx = elementNumber(background, "cx", 0.0f);
    const float cy = elementNumber(background, "cy", 0.0f);
    for (int i = 0; i < n; i++) {
        VySceneHOItem* object = objects[i];
        object->x = object->baseX = float(i % columns) * w + cx - float(columns - 1) * w / 2.0f;
        object->y = object->baseY = g + cy - float(i / columns) * h;
    }
}

void VySceneHo::bindMhoListHook() {
    if (!isMhoScene())
        return;
    mhoListElement = findElementByText("inventory_mho_background");
    if (!mhoListElement) {
        char message[256];
        std::snprintf(message, sizeof(message), "Missing element \"inventory_mho_background\" in scene %s",
                      fullName ? static_cast<const char*>(fullName) : "");
        reportEngineMessage(message);
        return;
    }
    // From here on the element's drawing runs through drawMhoList, which finds the element again
    // through mhoListElement, so the member has to be set along with the hook.
    mhoListElement->customDraw = drawMhoList;
}

bool VySceneHo::isMhoScene() const {
    // Accepts "mho" itself or a name that goes on with an underscore, so "mho_desk" counts and
    // "mhouse" does not. Reading the fourth character is in bounds because the first three have
    // already matched.
    return localName && std::strncmp(localName, "mho", 3) == 0 && (localName[3] == '\0' || localName[3] == '_');
}

// A nonzero override variable beats the configuration; zero means no override. In stepDisappear 2
// is the pop, 3 waits without an effect, and other values run the sweep.
int VySceneHo::disappearType() {
    if (const EValue* value = numberVariable("#e_override_ho_pick"))
        if (value->payload.number != 0.0f)
            return truncateToInt(value->payload.number);
    return truncateToInt(configNumber("hud.ho.disappear_type", 1.0f));
}

// Hands the item from the disappearance to stepStrikeout. The forced depth and scale are released
// here so that the picture does not keep them if it is shown again.
void VySceneHo::endDisappear(ESceneElement* picked, VySceneElementHoInfo* record) {
    picked->visible = false;
    picked->forcedZ = false;
    picked->forcedScaleXOn = false;
    picked->forcedScaleYOn = false;
    record->disappearing = 0;
    record->strikingOut = 1;
}

void VySceneHo::stepDisappear() {
    const int type = disappearType();
    const float speed = disappearSpeed();
    const float phaseStep = configNumber("hud.ho.disappear_phase", 1.0f);
    const float scale = configNumber("hud.ho.disappear_scale", 0.2f);
    const float minPhase = configNumber("hud.ho.disappear_min_x", 0.0f);
    const float clampStart = configNumber("hud.ho.disappear_clamp_start", 23.0f);
    const float clampFactor = configNumber("hud.ho.disappear_clamp_factor", 2.0f);

    for (ESceneElement* element : elements) {
        VySceneElementHoInfo* own = element->hoInfo;
        VySceneHOItem* object = own ? own->object : nullptr;
        if (!object)
            continue;
        // Two records are in play. The timer and the disappearing and strikingOut flags belong to
        // the picture that leaves, which may be the "picked" twin, while particles, line width and
        // find number belong to the clicked element. Without a twin both are the same record.
        ESceneElement* picked = own->picked ? own->picked : element;
        VySceneElementHoInfo* record = picked->hoInfo;
        if (!record || !record->disappearing)
            continue;
        // A save can hold any timer: the largest holds (the disappearance is long over).
        if (record->disappearTimer < std::numeric_limits<std::int32_t>::max())
            record->disappearTimer++;
        record->disappearType = std::int16_t(type);
        const int t = record->disappearTimer;
        // Once the twin shows in full, the clicked picture leaves: the sweep fades it out, the
        // other kinds hide it at once.
        if (picked != element && element->visible && elementNumber(picked, "alpha", 0.0f) >= 1.0f) {
            // The fade is started only if none is running outwards; starting it anew on each tick
            // would keep it from finishing.
            const bool fadingOut = element->fadeTotal > 0 && !element->fadeIn;
            if (type == 2 || type == 3)
                element->visible = false;
            else if (!fadingOut)
                element->startFade(false, CLICKED_FADE_TICKS, true, nullptr);
        }
        if (type == 3) {
            if (t >= 0) {
                record->disappearing = 0;
                record->strikingOut = 1;
            }
        } else if (type == 2) {
            const float f = popFactor(t);
            picked->forcedScaleXOn = picked->forcedScaleYOn = true;
            picked->forcedScaleX = picked->forcedScaleY = f;
            // The picture bursts into the dissolve particles, which follow it.
            if (t == HO_DISAPPEAR_START + 1)
                startDissolve(own, picked, 0.0f, 0.0f);
            if (t >= 0) {
                for (auto*& particle : own->dissolveParticles)
                    stopParticle(content, particle);
                endDisappear(picked, record);
            }
        } else {
            // Subtracted in 64 bits, since a timer at the 32-bit maximum less a negative start
            // would overflow.
            const float phase = float(std::int64_t(t) - HO_DISAPPEAR_START) * phaseStep + minPhase;
            const float f = sweepFactor(phase, scale, clampStart, clampFactor);
            picked->forcedScaleXOn = picked->forcedScaleYOn = true;
            picked->forcedScaleX = picked->forcedScaleY = f;
            const float w = elementNumber(picked, "w", 0.0f);
            const float h = elementNumber(picked, "h", 0.0f);
            const float ax = elementNumber(picked, "abs_x", 0.0f);
            const float ay = elementNumber(picked, "abs_y", 0.0f);
            const float px = elementNumber(picked, "pivot_x", 0.5f);
            const float py = elementNumber(picked, "pivot_y", 0.5f);
            const float angle = elementNumber(picked, "abs_angle", 0.0f) * 3.14159265f / 180.0f;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            // Finds the upright box around the rotated picture. The width runs along (c, -s) and
            // the height along (s, c) from the corner that the pivot leaves at x0, y0. A 100 by 40
            // picture turned 90 degrees about its middle at the origin has x from -20 to 20 and y
            // from -50 to 50.
            const float x0 = ax - px * w * c - py * h * s;
            const float y0 = ay - py * h * c + px * w * s;
            const float xs[4] = {x0, x0 + h * s, x0 + w * c, x0 + w * c + h * s};
            const float ys[4] = {y0, y0 + h * c, y0 + h * c - w * s, y0 - w * s};
            record->minX = *std::min_element(xs, xs + 4);
            record->maxX = *std::max_element(xs, xs + 4);
            record->minY = *std::min_element(ys, ys + 4);
            record->maxY = *std::max_element(ys, ys + 4);
            // Until timer 0 the picture only swings in scale. The wipe and its particles begin
            // here, at the left edge of the box and without an attachment, because the sweep front
            // moves them from now on.
            if (t == 0)
                startDissolve(own, nullptr, record->minX, (record->minY + record->maxY) / 2.0f);
            if (t >= 0) {
                // Despite its name this is the distance wiped across the picture. At speed 1 it
                // grows by 1% of the width per tick, so an upright picture takes 100 ticks; the
                // 100 by 40 picture turned by 90 degrees has a box only 40 wide and takes 40.
                record->disappearHeight = float(t) * 0.01f * speed * w;
                if (record->disappearHeight >= record->maxX - record->minX) {
                    for (auto*& particle : own->dissolveParticles)
                        stopParticle(content, particle);
                    endDisappear(picked, record);
                    // A spark runs along the name with the strikeout.
                    if (object->Index < listSlots && content) {
                        stopParticle(content, own->strikeoutParticle);
                        own->strikeoutParticle =
                            content->startParticleEffect("ho_found", content->hudScene, false, nullptr,
                                                         object->x - object->width / 2.0f + 10.0f, object->y, true);
                    }
                    continue;
                }
            }
            // The sweep front carries the dissolve along the picture, its births kept within half
            // the picture's width and a band about the middle of its height.
            const float spreadX = (record->maxX - record->minX) / 2.0f;
            // The band grows with the square root of the height, so tall pictures do not scatter
            // the particles too far: a box 80 high gives 3.5 * sqrt(16) = 14.
            const float spreadY = 3.5f * std::sqrt(std::max(0.0f, (record->maxY - record->minY) * 0.2f));
            for (VyParticleSystemInstance* particle : own->dissolveParticles) {
                placeParticle(content, particle, record->minX + record->disappearHeight,
                              (record->minY + record->maxY) / 2.0f);
                if (ownsParticle(content, particle)) {
                    particle->boundX = spreadX;
                    particle->boundY = spreadY;
                }
            }
        }
    }
}

void VySceneHo::startDissolve(VySceneElementHoInfo* own, ESceneElement* attachment, float x, float y) {
    if (!content)
        return;
    for (int i = 0; i < HO_DISSOLVE_PARTICLES; i++) {
        // An earlier particle is released before its pointer is overwritten. Otherwise a looping
        // one would go on emitting with no record left to stop it.
        stopParticle(content, own->dissolveParticles[i]);
        own->dissolveParticles[i] =
            content->startParticleEffect(DISSOLVE_TEMPLATES[i], this, true, attachment, x, y, true);
    }
}

void VySceneHo::resetRecord(ESceneElement* element) {
    VySceneElementHoInfo* record = element->hoInfo;
    // Particles are let go before the record is reset, while it still holds their pointers. The
    // element must already have a record, as it is not checked here.
    stopParticle(content, record->strikeoutParticle);
    for (auto*& particle : record->dissolveParticles)
        stopParticle(content, particle);
    record->reset(element);
}

float VySceneHo::disappearSpeed() {
    // A sweep that runs by nothing, or backwards, never wipes the picture away, and the object
    // is never struck out nor counted found.
    float speed = configNumber("hud.ho.disappear_speed", 1.0f);
    // The variable replaces the configured speed even when it is 0; the limits below are applied
    // to whichever value was taken.
    if (const EValue* value = numberVariable("#e_ho_disappear_speed"))
        speed = value->payload.number;
    return heldSetting(speed, 1.0f, DISAPPEAR_SPEED_MIN, DISAPPEAR_SPEED_MAX, "hidden-object", "#e_ho_disappear_speed",
                       reportedDisappearSpeed);
}

float VySceneHo::strikeoutSpeed() {
    // A line that grows by nothing never reaches the end of the name, and the object is never
    // counted found.
    const EValue* value = numberVariable("#e_ho_strikeout_speed");
    return heldSetting(value ? value->payload.number : 2.0f, 2.0f, STRIKEOUT_SPEED_MIN, STRIKEOUT_SPEED_MAX,
                       "hidden-object", "#e_ho_strikeout_speed", reportedStrikeoutSpeed);
}

void VySceneHo::stepStrikeout() {
    const float speed = strikeoutSpeed();
    const bool riddle = riddleDisplay();
    for (ESceneElement* element : elements) {
        VySceneElementHoInfo* own = element->hoInfo;
        VySceneHOItem* object = own ? own->object : nullptr;
        if (!object)
            continue;
        ESceneElement* picked = own->picked ? own->picked : element;
        VySceneElementHoInfo* record = picked->hoInfo;
        if (!record || !record->strikingOut)
            continue;
        // While the line is running the name is kept fully opaque and nothing is counted yet. At
        // the default speed of 2, a line starting from 0 over a name 100 wide needs 60 ticks to
        // reach 120. A riddle skips this and is counted at once.
        if (!riddle && own->strikeoutWidth >= 0.0f) {
            own->strikeoutWidth += speed;
            object->alpha = 1.0f;
            continue;
        }
        // The line is done: the spark is released, the flag on the leaving picture's record is
        // cleared so this branch runs once per find, and the clicked element is marked found.
        stopParticle(content, own->strikeoutParticle);
        record->strikingOut = 0;
        own->found = 1;
        // Neither count passes the object's instances, however the records were left.
        if (own->foundIndex == 0) {
            // An element that already has a find number keeps it. Otherwise it takes the next one,
            // starting from 1, which is why 0 can stand for no number.
            if (object->lastFoundIndex < object->instances.count())
                object->lastFoundIndex++;
            own->foundIndex = object->lastFoundIndex;
        }
        if (object->foundCount < object->instances.count())
            object->foundCount++;
        // With the last instance found the name is no longer drawn, as drawItemList skips names
        // with an alpha of 0.
        if (object->foundCount == object->instances.count())
            object->alpha = 0.0f;
    }
    // Called after the loop, so the slots are refilled once this tick's finds have all been
    // counted.
    refillSlots();
}

// ---- Drawing -------------------------------------------------------------------------------------

void VySceneHo::drawItemList() {
    const EValue* disabled = numberVariable("#e_ho_disable_items");
    if (disabled && disabled->payload.number == 1.0f)
        return;
    if (silhouettesOn) {
        drawSilhouettes();
        return;
    }
    KTextFace* face = listFace();
    VyTextDrawing* drawing = getTextDrawing();
    if (!face || !drawing)
        return;
    const bool riddle = riddleDisplay();
    const EValue* block = numberVariable("#e_block_ho_inventory_render");
    const bool blocked = block && block->payload.number != 0.0f;
    const int encoding = face->getDefaultEncoding();
    const float grey = configNumber("hud.ho.found_alpha", 0.5f);
    // A single name in an mho scene is a block over the scene's own list element.
    ESceneElement* mhoList =
        objects.count() == 1 && isMhoScene() ? findElementByText("inventory_mho_background") : nullptr;
    auto drawName = [&](const std::string& text, float x0, float y, float r, float g, float b, float a) {
        const void* encoded = convertUtf8Text(text.c_str(), encoding);
        // The block form takes its place from the list element's box, so x0 and y count only for
        // the plain string. The grey struck part passes through here as well and so follows the
        // same placement.
        if (mhoList) {
            const float ax = elementNumber(mhoList, "abs_x", 0.0f);
            const float half = elementNumber(mhoList, "w", 0.0f) / 2.0f;
            drawing->drawOutlinedTextBlockCentered(face, encoded, 300, ax - half, ax + half,
                                                   elementNumber(mhoList, "abs_y", 0.0f), 0, 0, 0, 0, r, g, b, a, 0.0f,
                                                   1, nullptr);
        } else {
            drawing->drawOutlinedString(face, encoded, 0, x0, y, 0, 0, 0, 0, r, g, b, a);
        }
    };
    // The flags are still set from updateListTexts. If they were not cleared here, carriesName
    // would refuse those objects and their names would be missing from the frame.
    for (VySceneHOItem* object : objects)
        object->nameDrawn = false;
    for (ESceneElement* element : elements) {
        VySceneElementHoInfo* record = element->hoInfo;
        VySceneHOItem* object = record ? record->object : nullptr;
        if (!object || object->Index >= listSlots)
            continue;
        const std::string text = listText(object);
        const float width = listTextWidth(text);
        // Centres the text on the slot and rounds to a whole unit, so the name, its grey part and
        // the line share one left edge.
        const float x0 = std::round(object->x - width / 2.0f);
        const float y = object->y - 10.0f;
        const float concealed = listCustomNumber(element, "concealed");
        const float subzone = listCustomNumber(element, "subzone");
        const char* colour = "normal";
        // The first match decides: subzone, then complex, then hidden. A riddle whose object is
        // concealed and has no target skips the subzone colour and falls through to hidden.
        if (subzone > 0.0f && (!riddle || object->hasTarget || !(concealed > 0.0f)))
            colour = "subzone";
        else if (object->hasTarget)
            colour = "complex";
        else if (concealed > 0.0f)
            colour = "hidden";
        const std::string key = std::string("ho.color.") + colour;
        const float r = configNumber((key + "_r").c_str(), 255.0f) / 255.0f;
        const float g = configNumber((key + "_g").c_str(), 255.0f) / 255.0f;
        const float b = configNumber((key + "_b").c_str(), 255.0f) / 255.0f;
        if (riddle) {
            // Only the first instance draws the riddle, or the text would be drawn once per
            // instance.
            if (element != object->instances[0])
                continue;
            const float cx = configNumber("hud.inventory_ho.x", 512.0f);
            const float cy = configNumber("hud.inventory_ho.y", 711.0f);
            float dx = configNumber("hud.inventory_ho.dx", 300.0f);
            if (const EValue* v = numberVariable("#e_inventory_ho_dx"))
                dx = v->payload.number;
            float dy = configNumber("hud.inventory_ho.dy", 30.0f);
            if (const EValue* v = numberVariable("#e_inventory_ho_dy"))
                dy = v->payload.number;
            // The variable moves only the left edge; the right edge stays at cx + dx. With the
            // defaults the block runs from 212 to 812.
            const EValue* left = numberVariable("#e_inventory_ho_x");
            KTextFace* riddleFace = riddleTextFace(face);
            drawing->drawOutlinedTextBlockCentered(
                riddleFace, convertUtf8Text(text.c_str(), riddleFace->getDefaultEncoding()), -1,
                left ? left->payload.number : cx - dx, cx + dx, cy - dy, 0, 0, 0, 0, r, g, b, 1.0f, 0.0f, 1, nullptr);
            continue;
        }
        if (carriesName(object, element)) {
            object->nameDrawn = true;
            if (object->alpha > 0.0f && !blocked)
                drawName(text, x0, y, r, g, b, object->alpha);
        }
        const float length = record->strikeoutWidth < 0.0f ? width + STRIKEOUT_MARGIN : record->strikeoutWidth;
        placeParticle(content, record->strikeoutParticle, object->x - (width + STRIKEOUT_MARGIN) / 2.0f + length,
                      object->y);
        // The line belongs to the final find alone. With 3 instances the first two finds just
        // lower the number in the text, and the element with foundIndex 3 draws the line. The
        // spark is placed before this test, so it keeps moving even while drawing is blocked.
        if (record->foundIndex != object->instances.count() || !(length > 0.0f) || blocked)
            continue;
        // The struck part of the name turns grey under the line.
        const int struck = struckCharacters(length, characterCount(text), width);
        if (struck > 0)
            drawName(text.substr(0, leadingBytes(text, struck)), x0, y, grey, grey, grey, 1.0f);
        drawStrikeoutLine(x0, y, length);
    }
}

KTextFace* VySceneHo::riddleTextFace(KTextFace* listFont) const {
    VyFontTable* fonts = getFontTable();
    VyConfiguration* game = getGameConfiguration();
    VyConfigurationValue* id = game ? game->findValue("hud.ho_riddle.inventory_font") : nullptr;
    // A missing setting, font table or face leads to the list's own font, so the caller gets a
    // usable face as long as it passed one.
    KTextFace* face = id && fonts ? fonts->getTextFace(truncateToInt(id->floatValue)) : nullptr;
    return face ? face : listFont;
}

void VySceneHo::drawStrikeoutLine(float x0, float y, float length) {
    ESceneElement* line = content && content->hudScene ? content->hudScene->findElementByText("ho_strikeout") : nullptr;
    // The element only lends its picture: it may never have been drawn itself.
    if (line && !line->resourcesAcquired)
        line->acquireResources();
    VyTexture* picture = line && line->picture ? line->picture->currentTexture() : nullptr;
    VySpriteBatch* sprites = getSpriteBatch();
    if (!picture || !picture->picture || !sprites)
        return;
    const float left = x0 + configNumber("hud.ho.strikeout_offset_x", 0.0f);
    const float top = y + configNumber("hud.ho.strikeout_offset_y", 0.0f);
    const float source[8] = {0.0f, 0.0f, picture->width, 0.0f, picture->width, picture->height, 0.0f, picture->height};
    // The whole picture is stretched sideways to the current length and keeps its own height, so
    // the line grows by stretching instead of being uncovered.
    const float corners[8] = {
        left, top, left + length, top, left + length, top + picture->height, left, top + picture->height};
    sprites->beginBatch(picture, 0);
    // Sets plain white, so that a tint left on the shared picture by an earlier draw does not
    // colour the line.
    picture->picture->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
    picture->batchQuad(sprites->batch(), source, corners);
    // The names drawn after it go over the line, not under it.
    sprites->endBatch();
}
