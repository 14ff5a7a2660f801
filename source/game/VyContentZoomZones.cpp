// Zoom zones: while a mini-scene opens or closes, its camera zooms and moves so that it grows out
// of the point it belongs to (the element that opened it, a plus item's place), the
// main scene's camera may lean toward the same point, and the mini-scene fades with its
// progress.
#include <algorithm>
#include <cmath>
#include <limits>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneValues.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContent.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

namespace {

float setting(VyConfiguration* game, const char* key, float fallback) {
    VyConfigurationValue* value = game ? game->findValue(key) : nullptr;
    return value ? value->floatValue : fallback;
}

int integerSetting(VyConfiguration* game, const char* key, int fallback) {
    VyConfigurationValue* value = game ? game->findValue(key) : nullptr;
    return value ? value->intValue : fallback;
}

// The scene's variable when it holds a number, else the game.cfg setting.
float numberOrSetting(VyScene* scene, const char* variable, VyConfiguration* game, const char* key, float fallback) {
    const EValue* value = sceneVariable(scene, variable);
    return isNumber(value) ? value->payload.number : setting(game, key, fallback);
}

// The integer part of a number, clamped to the 32-bit range (NaN gives 0).
int integerPart(float value) {
    return truncateToInt(value);
}

float customNumber(ESceneElement* element, const char* name) {
    ENamedValue* property = element ? element->findCustomProperty(name, false) : nullptr;
    return property && property->value.type == vtNumber ? property->value.payload.number : 0.0f;
}

// The half size of the mini-scene's window ("WINDOW_ZONE", else "BACKDROP"), 0 without either.
void windowHalfSize(VyScene* scene, float* x, float* y) {
    ESceneElement* window = scene->findElementByText("WINDOW_ZONE");
    if (!window)
        window = scene->findElementByText("BACKDROP");
    *x = window ? numberOf(window->transform.width) * 0.5f : 0.0f;
    *y = window ? numberOf(window->transform.height) * 0.5f : 0.0f;
}

}  // namespace

void VyContent::readZoomZoneBounce() {
    VyConfiguration* game = gameConfiguration();
    zoomZoneBounce = integerSetting(game, "scenes.zoom_zones.bounce", 0) == 1;
    static const char* const keys[5] = {"scenes.zoom_zones.bounce.t1", "scenes.zoom_zones.bounce.t2",
                                        "scenes.zoom_zones.bounce.t3", "scenes.zoom_zones.bounce.t4",
                                        "scenes.zoom_zones.bounce.t5"};
    static const float defaults[5] = {-0.3f, 5.1f, -5.0f, 2.5475f, -1.3475f};
    for (int i = 0; i < 5; i++)
        zoomZoneBounceCurve[i] = setting(game, keys[i], defaults[i]);
}

bool VyContent::miniSceneSourcePoint(const EMiniSceneInfo* record, float zoom, float* x, float* y) {
    VyScene* scene = record->scene;
    // A plus item's close-up grows out of the item: its left and top as the bar last laid it
    // out (an item that has left the bar keeps its last place).
    if (scene->isPlus) {
        if (auto* item = dynamic_cast<VyInventoryItem*>(findInventoryItem(scene->localName))) {
            *x = item->left;
            *y = item->top;
            return true;
        }
    }
    if (ESceneElement* element = record->sourceElement) {
        *x = numberOf(element->cxValue) + screenOffsetX - zoom * screenOffsetX;
        *y = numberOf(element->cyValue);
        return true;
    }
    return false;
}

void VyContent::stepMiniSceneTransition(EMiniSceneInfo* record) {
    if (!record || !record->scene)
        return;
    VyScene* scene = record->scene;
    VyConfiguration* game = gameConfiguration();
    const float ox = screenOffsetX;
    const float oy = screenOffsetY;
    const float width = screenWidth;
    const float height = screenHeight;
    const float hw = width / 2.0f;
    const float hh = height / 2.0f;
    VySceneCamera* camera = scene->camera;
    float zoom = camera ? camera->zoom : 1.0f;

    // 1. The point the scene grows out of (the screen's centre without one of its own).
    float sourceX = 0.0f;
    float sourceY = 0.0f;
    if (!miniSceneSourcePoint(record, zoom, &sourceX, &sourceY)) {
        sourceX = (1.0f - zoom) * ox + hw + ox;
        sourceY = oy + hh;
    }

    // 2. The progress.
    stepMiniScene(record);
    if (!record->scene)
        return;
    const float p = record->progress;
    ESceneElement* source = record->sourceElement;

    // 3. The main scene's camera leans toward the point: for the oldest bottom-layer scene only
    // (or a record of neither layer).
    const bool inBottom = bottomLayer.indexOf(record) >= 0;
    const bool inTop = topLayer.indexOf(record) >= 0;
    const bool leads = (inBottom && bottomLayer[0] == record) || (!inBottom && !inTop);
    if (mainScene && mainScene->camera && source && leads) {
        const float scale = numberOrSetting(scene, "#e_zz_camera_scale", game, "scenes.zoom_zones.camera_scale", 1.0f);
        const float lean = numberOrSetting(scene, "#e_zz_camera_zoom", game, "scenes.zoom_zones.camera_zoom", 1.0f);
        VySceneCamera* main = mainScene->camera;
        main->zoom = (scale - 1.0f) * p + 1.0f;
        if (lean > 0.0f) {
            main->centreX = (sourceX - (hw + ox)) * lean * p + hw + ox;
            main->centreY = (sourceY - (oy + hh)) * lean * p + oy + hh;
        }
    }
    if (!camera) {
        record->alpha = p;
        return;
    }

    // 4. The scene's own zoom follows the progress, on the bounce curve for a zoom zone.
    const EValue* zoomEnabled = sceneVariable(scene, "#e_zz_zoom_enabled");
    if (!isNumber(zoomEnabled) || zoomEnabled->payload.number == 1.0f) {
        if (zoomZoneBounce && scene->isZoomZone) {
            const float* t = zoomZoneBounceCurve;
            zoom = (((t[4] * p + t[3]) * p + t[2]) * p + t[1]) * p * p + t[0] * p;
        } else {
            const float start = numberOrSetting(scene, "#zoom_scale", game, "scenes.zoom_zones.zoom_scale", 0.75f);
            zoom = (1.0f - start) * p + start;
        }
        camera->zoom = zoom;
    }
    zoom = camera->zoom;

    // 5. The view follows while the scene opens.
    if (record->state == EMiniSceneInfo::OPENING && integerSetting(game, "camera.force_old_logic", 0) != 1)
        camera->update();

    // 6. The camera's path: the mirror of the source point, toward the centre (or a place that
    // keeps the window on the screen).
    const EValue* transition = sceneVariable(scene, "#scene_transition");
    const int mode = isNumber(transition) ? integerPart(transition->payload.number)
                                          : integerSetting(game, "scenes.zoom_zones.transition", 0);
    auto mirroredX = [&]() {
        const float start = 2.0f * ox + width - sourceX;
        return sourceX != 0.0f ? (hw + ox - start) * p + start : hw + ox;
    };
    auto mirroredY = [&]() {
        const float start = height - sourceY;
        return sourceY != 0.0f ? (oy + hh - start) * p + start : oy + hh;
    };
    switch (mode) {
    case 0:
        // Centred: the camera at rest (the visible area's centre).
        camera->centreX = hw + ox;
        camera->centreY = hh + oy;
        break;
    case 1:
        camera->centreX = mirroredX();
        camera->centreY = mirroredY();
        break;
    case 2:
        camera->centreX = 2.0f * ox + width - sourceX - customNumber(source, "scene_offset_x");
        camera->centreY = 2.0f * oy + height - sourceY - customNumber(source, "scene_offset_y");
        break;
    case 3: {
        if (!source)
            break;
        const float startX = (hw - sourceX) + width * 0.5f;
        const float startY = (hh - sourceY) + hh;
        float halfX = 0.0f;
        float halfY = 0.0f;
        windowHalfSize(scene, &halfX, &halfY);
        const float marginBar = setting(game, "scenes.zoom_zones.margin_bar", 100.0f);
        const EValue* noInventory = sceneVariable(scene, "#no_inventory");
        const float marginInventory = isNumber(noInventory) && noInventory->payload.number != 0.0f
                                          ? 0.0f
                                          : setting(game, "scenes.zoom_zones.margin_inventory", 310.0f);
        float targetX = width < halfX + startX ? width - halfX : startX;
        targetX = std::max(targetX, halfX);
        float targetY = height < halfY + startY + marginBar ? height - halfY - marginBar : startY;
        targetY = std::max(targetY, halfY + marginInventory);
        camera->centreX = (targetX - startX) * p + startX + ox;
        camera->centreY = (targetY - startY) * p + startY + oy;
        break;
    }
    case 4:
        camera->centreX = mirroredX();
        if (!screenPortrait)
            camera->centreY = mirroredY();
        break;
    default: break;
    }

    // 7. The alpha, from the scene's start alpha up.
    const float startAlpha = numberOrSetting(scene, "#zoom_alpha", game, "scenes.zoom_zones.zoom_alpha", 0.0f);
    record->alpha = (1.0f - startAlpha) * p + startAlpha;
}
