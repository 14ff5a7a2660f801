// The hidden-object list and found effects: the names to find, the animation with which a found
// object leaves the picture, and the strikeout that runs over its name.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

constexpr float STRIKEOUT_MARGIN = 20.0f;
// A found instance's disappear animation starts at this timer value.
constexpr int DISAPPEAR_START = -70;

float configNumber(const char* key, float fallback) {
    VyConfiguration* game = getGameConfiguration();
    VyConfigurationValue* value = game ? game->findValue(key) : nullptr;
    return value ? value->floatValue : fallback;
}

float elementNumber(ESceneElement* element, const char* name, float fallback) {
    EValue* value = element ? element->getProperty(internString(name)) : nullptr;
    return value && value->type == vtNumber ? value->payload.number : fallback;
}

KTextFace* listFace() {
    VyFontTable* fonts = getFontTable();
    return fonts ? fonts->getTextFace(int(configNumber("hud.ho.inventory_font", 0.0f))) : nullptr;
}

// The instance that carries the object's name this frame.
bool carriesName(const VySceneHOItem* object, const ESceneElement* element) {
    if (object->nameDrawn || !element->hoInfo)
        return false;
    if (object->foundCount == 0)
        return true;
    return element->hoInfo->foundIndex == object->lastFoundIndex;
}

}  // namespace

// ---- Pure rules ----------------------------------------------------------------------------------

int VySceneHo::struckCharacters(float length, int n, float textWidth) {
    if (!(textWidth > 0.0f) || n <= 0)
        return 0;
    const int count = int((length - 10.0f) * float(n) / textWidth);
    return std::clamp(count, 0, n);
}

float VySceneHo::popFactor(int t) {
    if (t >= -29)
        return 1.3f - float(t + 30) / 30.0f;
    if (t < -49)
        return 1.0f;
    return 1.0f + float(t + 50) * 0.015f;
}

float VySceneHo::sweepFactor(float phase, float scale, float clampStart, float clampFactor) {
    auto raw = [scale](float p) {
        const float sinc = p == 0.0f ? 1.0f : std::sin(p) / p;
        return (sinc + 0.22f) * scale + 1.0f;
    };
    float f = raw(phase);
    if (phase >= clampStart) {
        const float fc = raw(clampStart);
        const float k = std::max(0.0f, 1.0f - (phase - clampStart) * clampFactor);
        f = (f - fc) * k + fc;
    }
    return f;
}

// ---- Texts ---------------------------------------------------------------------------------------

std::string VySceneHo::listText(const VySceneHOItem* object) const {
    std::string text;
    std::string key = parentScene ? std::string(parentScene->fullName) + "_" + object->name : object->name;
    VyLocalization* localization = getLocalization();
    const void* localized = localization ? localization->getLocalizedText(key.c_str(), 1000000) : nullptr;
    if (localized)
        text = static_cast<const char*>(localized);
    else
        text = std::strncmp(object->name, "ho_", 3) == 0 ? object->name + 3 : object->name;
    const int instances = object->instances.count();
    if (instances > 1 && object->foundCount < instances)
        text += " (" + std::to_string(instances - object->foundCount) + ")";
    return text;
}

float VySceneHo::listTextWidth(const std::string& text) const {
    KTextFace* face = listFace();
    if (!face || text.empty())
        return 0.0f;
    const int encoding = face->getDefaultEncoding();
    const float scale = textScale > 0.0f ? textScale : 1.0f;
    return face->getStringWidth(convertUtf8Text(text.c_str(), encoding), 0.0f, 1.0f, encoding) / scale;
}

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
        if (carriesName(object, element))
            object->nameDrawn = true;
        if (record->strikeoutWidth >= width + STRIKEOUT_MARGIN)
            record->strikeoutWidth = -1.0f;
    }
}

void VySceneHo::layOutListSlots() {
    if (!isMhoScene())
        return;
    ESceneElement* background = findElementByText("inventory_mho_background");
    if (!background) {
        char message[256];
        std::snprintf(message, sizeof(message), "Missing element \"inventory_mho_background\" in scene %s",
                      fullName ? static_cast<const char*>(fullName) : "");
        reportEngineMessage(message);
        return;
    }
    float w = configNumber("hud.inventory_ho.w", 168.0f);
    if (const EValue* value = numberVariable("#e_inventory_ho_dw"))
        w = value->payload.number;
    float h = configNumber("hud.inventory_ho.h", 23.0f);
    if (const EValue* value = numberVariable("#e_inventory_ho_dh"))
        h = value->payload.number;
    const int n = objects.count();
    const int columns = listColumns(n);
    const int rows = (n + columns - 1) / columns;
    const float g = float(std::min(rows, 3) - 1) * h / 2.0f;
    const float cx = elementNumber(background, "cx", 0.0f);
    const float cy = elementNumber(background, "cy", 0.0f);
    for (int i = 0; i < n; i++) {
        VySceneHOItem* object = objects[i];
        object->x = object->baseX = float(i % columns) * w + cx - float(columns - 1) * w / 2.0f;
        object->y = object->baseY = g + cy - float(i / columns) * h;
    }
}

bool VySceneHo::isMhoScene() const {
    return localName && std::strncmp(localName, "mho", 3) == 0 && (localName[3] == '\0' || localName[3] == '_');
}

int VySceneHo::disappearType() {
    if (const EValue* value = numberVariable("#e_override_ho_pick"))
        if (value->payload.number != 0.0f)
            return int(value->payload.number);
    return int(configNumber("hud.ho.disappear_type", 1.0f));
}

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
    float speed = configNumber("hud.ho.disappear_speed", 1.0f);
    if (const EValue* value = numberVariable("#e_ho_disappear_speed"))
        speed = value->payload.number;
    const float phaseStep = configNumber("hud.ho.disappear_phase", 1.0f);
    const float scale = configNumber("hud.ho.disappear_scale", 0.2f);
    const float minPhase = configNumber("hud.ho.disappear_min_x", 0.0f);
    const float clampStart = configNumber("hud.ho.disappear_clamp_start", 23.0f);
    const float clampFactor = configNumber("hud.ho.disappear_clamp_factor", 2.0f);

    for (ESceneElement* element : elements) {
        VySceneElementHoInfo* own = element->hoInfo;
        if (!own || !own->object)
            continue;
        ESceneElement* picked = own->picked ? own->picked : element;
        VySceneElementHoInfo* record = picked->hoInfo;
        if (!record || !record->disappearing)
            continue;
        record->disappearTimer++;
        record->disappearType = std::int16_t(type);
        const int t = record->disappearTimer;
        if (picked != element && element->visible && elementNumber(picked, "alpha", 0.0f) >= 1.0f)
            element->visible = false;
        if (type == 3) {
            if (t >= 0) {
                record->disappearing = 0;
                record->strikingOut = 1;
            }
        } else if (type == 2) {
            const float f = popFactor(t);
            picked->forcedScaleXOn = picked->forcedScaleYOn = true;
            picked->forcedScaleX = picked->forcedScaleY = f;
            if (t >= 0)
                endDisappear(picked, record);
        } else {
            const float phase = float(t - DISAPPEAR_START) * phaseStep + minPhase;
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
            const float x0 = ax - px * w * c - py * h * s;
            const float y0 = ay - py * h * c + px * w * s;
            const float xs[4] = {x0, x0 + h * s, x0 + w * c, x0 + w * c + h * s};
            const float ys[4] = {y0, y0 + h * c, y0 + h * c - w * s, y0 - w * s};
            record->minX = *std::min_element(xs, xs + 4);
            record->maxX = *std::max_element(xs, xs + 4);
            record->minY = *std::min_element(ys, ys + 4);
            record->maxY = *std::max_element(ys, ys + 4);
            if (t >= 0) {
                record->disappearHeight = float(t) * 0.01f * speed * w;
                if (record->disappearHeight >= record->maxX - record->minX)
                    endDisappear(picked, record);
            }
        }
    }
}

void VySceneHo::stepStrikeout() {
    float speed = 2.0f;
    if (const EValue* value = numberVariable("#e_ho_strikeout_speed"))
        speed = value->payload.number;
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
        if (!riddle && own->strikeoutWidth >= 0.0f) {
            own->strikeoutWidth += speed;
            object->alpha = 1.0f;
            continue;
        }
        own->strikeoutParticle = nullptr;
        record->strikingOut = 0;
        own->found = 1;
        if (own->foundIndex == 0) {
            object->lastFoundIndex++;
            own->foundIndex = object->lastFoundIndex;
        }
        object->foundCount++;
        if (object->foundCount == object->instances.count())
            object->alpha = 0.0f;
    }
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
    for (VySceneHOItem* object : objects)
        object->nameDrawn = false;
    for (ESceneElement* element : elements) {
        VySceneElementHoInfo* record = element->hoInfo;
        VySceneHOItem* object = record ? record->object : nullptr;
        if (!object || object->Index >= listSlots)
            continue;
        const std::string text = listText(object);
        const float width = listTextWidth(text);
        const float x0 = std::round(object->x - width / 2.0f);
        const float y = object->y - 10.0f;
        float r = configNumber("ho.color.normal_r", 255.0f), g = configNumber("ho.color.normal_g", 255.0f),
              b = configNumber("ho.color.normal_b", 255.0f);
        const float concealed = [&] {
            ENamedValue* v = element->findCustomProperty("concealed", false);
            return v && v->value.type == vtNumber ? v->value.payload.number : 0.0f;
        }();
        if (object->hasTarget) {
            r = configNumber("ho.color.complex_r", 255.0f);
            g = configNumber("ho.color.complex_g", 255.0f);
            b = configNumber("ho.color.complex_b", 255.0f);
        } else if (concealed > 0.0f) {
            r = configNumber("ho.color.hidden_r", 255.0f);
            g = configNumber("ho.color.hidden_g", 255.0f);
            b = configNumber("ho.color.hidden_b", 255.0f);
        }
        if (riddle) {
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
            const EValue* left = numberVariable("#e_inventory_ho_x");
            drawing->drawOutlinedTextBlockCentered(face, convertUtf8Text(text.c_str(), encoding), -1,
                                                   left ? left->payload.number : cx - dx, cx + dx, cy - dy, 0, 0, 0, 0,
                                                   r / 255.0f, g / 255.0f, b / 255.0f, 1.0f, 0.0f, 1, nullptr);
            continue;
        }
        if (carriesName(object, element)) {
            object->nameDrawn = true;
            if (object->alpha > 0.0f && !blocked)
                drawing->drawOutlinedString(face, convertUtf8Text(text.c_str(), encoding), 0, x0, y, 0, 0, 0, 0,
                                            r / 255.0f, g / 255.0f, b / 255.0f, object->alpha);
        }
        const float length = record->strikeoutWidth < 0.0f ? width + STRIKEOUT_MARGIN : record->strikeoutWidth;
        if (record->foundIndex != object->instances.count() || !(length > 0.0f))
            continue;
        const int n = int(text.size());
        const int struck = struckCharacters(length, n, width);
        if (struck > 0) {
            const std::string part = text.substr(0, size_t(struck));
            drawing->drawOutlinedString(face, convertUtf8Text(part.c_str(), encoding), 0, x0, y, 0, 0, 0, 0, grey, grey,
                                        grey, 1.0f);
        }
    }
}
