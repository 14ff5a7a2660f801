/*
 * Turns a CAMERA element, three script variables, a zoom about a centre and a shake offset into
 * one scene's view offset, zoom and angle, and maps screen points back into the scene. bind has to
 * run before update: it finds or makes the element, resolves the variables and picks the old or
 * the normal logic, which update and mapPointToScene then follow. The normal logic treats the
 * camera as a placed element and inverts its placement; the old one sums offsets directly. Under
 * the normal logic, point mapping and the visibility test use values stored by the last update, so
 * they lag behind any change made since.
 */
#include "source/SceneObjects/scenes/VySceneCamera.h"

#include <cmath>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneSettings.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyScriptContext.h"
#include "source/core/base/EValueNumbers.h"

namespace {

constexpr float CAMERA_PI = 3.1415927f;
constexpr float CAMERA_E = 2.7182817f;

float radians(float degrees) {
    return degrees * CAMERA_PI / 180.0f;
}

// Finds or creates the variable, so the name exists for scripts afterwards even if the scene never
// declared it. Null without a scene or script context, hence the checks in bind.
EValue* variableRecord(VyScene* scene, const char* name) {
    if (!scene || !scene->scriptContext)
        return nullptr;
    VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable(name);
    return variable ? variable->value : nullptr;
}

}  // namespace

VySceneCamera::VySceneCamera(VyScene* owner) : scene(owner) {
    centreX = screenOffsetX + screenHalfWidth;
    centreY = screenOffsetY + screenHalfHeight;
}

void VySceneCamera::reset() {
    zoom = 1.0f;
    centreX = screenOffsetX + screenHalfWidth;
    centreY = screenOffsetY + screenHalfHeight;
    // The clamp matters only when the half size is less than half the screen: with width 1025,
    // half 512 and no offset, the centre moves from 512 to 513.
    float leastX = screenWidth - screenHalfWidth + screenOffsetX;
    float leastY = screenHeight - screenHalfHeight + screenOffsetY;
    if (centreX < leastX)
        centreX = leastX;
    if (centreY < leastY)
        centreY = leastY;
    shakenX = 0.0f;
    shakenY = 0.0f;
}

// Overwrites the three variables with a neutral camera (no pan, scale 1), so values set earlier
// are lost. The old logic stops after the lookup and may be left with no camera element; the
// normal logic guarantees one.
void VySceneCamera::bind() {
    cameraX = variableRecord(scene, "#CAMERA_X");
    cameraY = variableRecord(scene, "#CAMERA_Y");
    cameraScale = variableRecord(scene, "#CAMERA_SCALE");
    if (cameraX)
        cameraX->setNumber(0.0f);
    if (cameraY)
        cameraY->setNumber(0.0f);
    if (cameraScale)
        cameraScale->setNumber(1.0f);
    cameraElement = scene->findElement(internString("CAMERA"));
    const VyConfigurationValue* force = sceneConfigurationValue("camera.force_old_logic");
    oldLogic = force && force->intValue == 1;
    if (oldLogic)
        return;

    // The offset counts on both sides: a 1024 wide screen with an offset of 171 gives a camera
    // 1366 wide.
    float width = 2.0f * screenOffsetX + screenWidth;
    float height = 2.0f * screenOffsetY + screenHeight;
    if (!cameraElement) {
        // Taken from the scene's pool, so the scene owns it and the camera must not delete it.
        cameraElement = scene->elementPool.produce();
        cameraElement->init(scene, internString("CAMERA"));
        scene->elementList().append(cameraElement);
        cameraElement->xValue.setNumber(screenHalfWidth + screenOffsetX);
        cameraElement->yValue.setNumber(screenHalfHeight + screenOffsetY);
    }
    cameraElement->baseWidth = width;
    cameraElement->baseHeight = height;

    // Elements hung under CAMERA_IGNORE move with the camera, which cancels the view's movement
    // and keeps them fixed on the screen.
    ignoreElement = scene->elementPool.produce();
    ignoreElement->init(scene, internString("CAMERA_IGNORE"));
    ignoreElement->parent = cameraElement;
    ignoreElement->baseWidth = cameraElement->baseWidth;
    ignoreElement->baseHeight = cameraElement->baseHeight;
    // Shifts the origin from the camera's pivot to its corner: for a 1366 by 768 camera with both
    // pivots at one half, x is -683 and y is 384.
    ignoreElement->xValue.setNumber(-(numberOr(cameraElement->transform.pivotX, 0.5f) * cameraElement->baseWidth));
    ignoreElement->yValue.setNumber(numberOr(cameraElement->transform.pivotY, 0.5f) * cameraElement->baseHeight);
    ignoreElement->transform.pivotX.setNumber(0.0f);
    ignoreElement->transform.pivotY.setNumber(0.0f);
    ignoreElement->cameraIgnoreMark = true;
    scene->elementList().append(ignoreElement);
    // First place keeps the parent-first order valid for whatever updateNormalLogic later hangs
    // under this element, without rebuilding the order. Its own parent is not in the list, since
    // the camera updates it separately.
    scene->updateOrder.insertAt(0);
    scene->updateOrder[0] = ignoreElement;
    ignoreElement->ordered = true;

    if (EValue* record = variableRecord(scene, "$CAMERA_IGNORE"))
        record->setPointer(vtElement, ignoreElement);
    if (EValue* record = variableRecord(scene, "$CAMERA"))
        record->setPointer(vtElement, cameraElement);
    // The camera updates its element itself.
    scene->updateOrder.removeFast(cameraElement);
}

void VySceneCamera::update() {
    if (oldLogic)
        updateOldLogic();
    else
        updateNormalLogic();
}

void VySceneCamera::updateOldLogic() {
    viewX = 0.0f;
    viewY = 0.0f;
    viewZoom = 1.0f;
    viewAngle = 0.0f;
    if (cameraElement && cameraElement->visible) {
        float s = numberOr(cameraElement->transform.scaleX, 0.0f);
        // The view moves opposite to the element and shrinks as the element grows: with cx 612,
        // half width 512 and scale 2, viewX is -50 and viewZoom is 0.5.
        viewX = -(numberOr(cameraElement->cxValue, 0.0f) - screenHalfWidth) / s;
        viewY = -(numberOr(cameraElement->cyValue, 0.0f) - screenHalfHeight) / s;
        viewZoom = 1.0f / s;
        viewAngle = numberOr(cameraElement->angleValue, 0.0f);
    }
    float k = numberOr(cameraScale, 0.0f);
    float panX = numberOr(cameraX, 0.0f);
    float panY = numberOr(cameraY, 0.0f);
    viewX = screenHalfWidth - centreX + (k * viewX - panX + shakenX) * zoom + screenOffsetX;
    viewZoom = k * viewZoom * zoom;
    viewY = (viewY * k - panY + shakenY) * zoom + (screenHalfHeight - centreY) + screenOffsetY;
}

void VySceneCamera::updateNormalLogic() {
    ESceneElement* camera = cameraElement;
    if (!camera)
        return;
    // bind took the element off the update order, so its refresh, tick and effects have to be run
    // here, before its transform is read.
    camera->refresh();
    camera->tick();
    camera->updateEffects();

    VyTransform& placed = camera->transform;
    // Pan, shake, centre and zoom are folded into the element's own transform, so the inversion
    // below covers them all. A zoom of 2 halves the camera's scale, which doubles viewZoom. This
    // relies on the calls above having computed the transform afresh; otherwise the division would
    // compound with each update.
    float c = zoom * numberOr(cameraScale, 1.0f);
    float panX = numberOr(cameraX, 0.0f);
    float panY = numberOr(cameraY, 0.0f);
    if (placed.absX.type == vtNumber)
        placed.absX.payload.number += (shakenX + centreX - screenHalfWidth - screenOffsetX + panX) / c;
    if (placed.absY.type == vtNumber)
        placed.absY.payload.number += (shakenY + centreY - screenHalfHeight - screenOffsetY + panY) / c;
    if (placed.scaleX.type == vtNumber)
        placed.scaleX.payload.number /= c;
    if (placed.scaleY.type == vtNumber)
        placed.scaleY.payload.number /= c;

    float absoluteScaleX = numberOr(placed.scaleX, 0.0f);
    float absoluteAngle = numberOr(placed.angle, 0.0f);
    float translationX = numberOr(placed.absX, 0.0f);
    float translationY = numberOr(placed.absY, 0.0f);
    mapScaleX = 1.0f / absoluteScaleX;
    mapScaleY = 1.0f / numberOr(placed.scaleY, 0.0f);
    mapAngle = -absoluteAngle;

    float a = radians(absoluteAngle);
    float cosA = std::cos(a);
    float sinA = std::sin(a);
    float pivotX = numberOr(placed.pivotX, 0.5f);
    float pivotY = numberOr(placed.pivotY, 0.5f);
    // The inversion needs the rectangle's centre, but the position is that of the pivot. With
    // pivotX 0, width 200 and no rotation, p is -100 and the x position moves 100 to the right.
    if (pivotX != 0.5f || pivotY != 0.5f) {
        float w = numberOr(placed.width, 0.0f);
        float h = numberOr(placed.height, 0.0f);
        float p = w * pivotX - 0.5f * w;
        float q = -(pivotY * h - 0.5f * h);
        translationX -= p * cosA - q * sinA;
        translationY += q * cosA + p * sinA;
    }
    // Brings the camera's centre to the middle of the screen. With the centre at 612, half width
    // 512, scale 0.5 and no angle, tx is -100 and the translation is -200.
    float tx = screenHalfWidth - translationX;
    float ty = screenHalfHeight - translationY;
    float rotatedX = tx * cosA - ty * sinA;
    float rotatedY = tx * sinA + ty * cosA;
    mapTranslationX = rotatedX / absoluteScaleX;
    mapTranslationY = rotatedY / absoluteScaleX;
    viewX = mapTranslationX;
    viewY = mapTranslationY;
    viewAngle = -absoluteAngle;
    viewZoom = 1.0f / absoluteScaleX;

    // The bounds are the upright box around the camera's corners. When the camera is rotated the
    // box is larger than the real view, so culling keeps some unseen elements but drops no visible
    // one.
    float corners[8];
    placed.getCorners(corners);
    visibleMinX = visibleMaxX = corners[0];
    visibleMinY = visibleMaxY = corners[1];
    for (int i = 1; i < 4; i++) {
        visibleMinX = std::fmin(visibleMinX, corners[2 * i]);
        visibleMaxX = std::fmax(visibleMaxX, corners[2 * i]);
        visibleMinY = std::fmin(visibleMinY, corners[2 * i + 1]);
        visibleMaxY = std::fmax(visibleMaxY, corners[2 * i + 1]);
    }

    // One-shot request. The topmost ancestor is moved, not the flagged element, so one flagged
    // child takes its whole tree out of the camera's movement.
    if (ignoreRequested) {
        ignoreRequested = false;
        for (ESceneElement* element : scene->elementList()) {
            if (numberOr(element->ignoreCameraValue, 0.0f) != 1.0f)
                continue;
            // Climb to the topmost ancestor, stopping at a child of CAMERA_IGNORE.
            ESceneElement* top = element;
            // Limits the climb to the number of elements, so a loop in the parent chain cannot
            // hang the update.
            int guard = 0;
            while (top->parent && top->parent != ignoreElement && guard++ < scene->elementList().count())
                top = top->parent;
            // CAMERA_IGNORE hangs under CAMERA (and whatever carries CAMERA): hanging any of
            // them under it would make the placement feed on itself.
            if (top->parent != ignoreElement && !isSelfOrAncestor(top, ignoreElement))
                top->parent = ignoreElement;
        }
    }
}

// Computes the offsets at time t after the bounce began; the next update applies them. An axis
// with zero frequency or amplitude keeps its previous offset, which reset clears.
void VySceneCamera::applyShake(float t) {
    VySceneManager* content = scene ? scene->content : nullptr;
    if (!content)
        return;
    const VySceneManager::CameraBounce& bounce = content->cameraBounce;
    if (bounce.yFrequency != 0.0f && bounce.yAmplitude != 0.0f) {
        // The absolute sine makes the offset bounce to one side only. With frequency 1, decay 2,
        // amplitude 10 and t 0.25, the sine is 1 and about 6.07 is subtracted.
        shakenY = numberOr(cameraY, 0.0f) - std::fabs(std::sin(2.0f * CAMERA_PI * bounce.yFrequency * t)) *
                                                std::pow(CAMERA_E, -(bounce.yDecay * t)) * bounce.yAmplitude;
    }
    if (bounce.xFrequency != 0.0f && bounce.xAmplitude != 0.0f) {
        // The cosine swings to both sides and starts at full amplitude when t is 0.
        shakenX = numberOr(cameraX, 0.0f) - std::pow(CAMERA_E, -(bounce.xDecay * t)) * bounce.xAmplitude *
                                                std::cos(2.0f * CAMERA_PI * bounce.xFrequency * t);
    }
}

EVector2 VySceneCamera::mapPointToScene(EVector2 point) const {
    if (!oldLogic) {
        // Undoes the view in reverse: translation, rotation, then scale. Continuing the example in
        // updateNormalLogic, screen x 512 gives dx 200, then 100 after dividing by 2, so the
        // result is 612, the camera's centre.
        float dx = point.x - (screenHalfWidth + screenOffsetX) - mapTranslationX;
        float dy = point.y - (screenHalfHeight + screenOffsetY) - mapTranslationY;
        float a = radians(mapAngle);
        float cosA = std::cos(a);
        float sinA = std::sin(a);
        return {screenHalfWidth + (dx * cosA - dy * sinA) / mapScaleX,
                screenHalfHeight + (dy * cosA + dx * sinA) / mapScaleY};
    }
    EVector2 p{point.x - screenOffsetX, point.y - screenOffsetY};
    if (cameraElement && cameraElement->visible) {
        float s = numberOr(cameraElement->transform.scaleX, 0.0f);
        float u =
            (p.x - screenHalfWidth) * s + numberOr(cameraElement->cxValue, 0.0f) + screenOffsetX - screenHalfWidth;
        float v =
            (p.y - screenHalfHeight) * s + numberOr(cameraElement->cyValue, 0.0f) + screenOffsetY - screenHalfHeight;
        unsigned short index = sinCosIndex(-numberOr(cameraElement->angleValue, 0.0f));
        float sinA = sinTable[index];
        float cosA = cosTable[index];
        p = {u * cosA + v * sinA + screenHalfWidth, screenHalfHeight + v * cosA - u * sinA};
    }
    // Undoes the zoom about the centre. With zoom 2, centreX 612, half width 512 and no offset, x
    // 512 becomes 562.
    if (zoom != 1.0f) {
        p.x = (centreX - screenHalfWidth) / zoom + screenHalfWidth + (p.x - screenHalfWidth) / zoom - screenOffsetX;
        p.y = (centreY - screenHalfHeight) / zoom + screenHalfHeight + (p.y - screenHalfHeight) / zoom - screenOffsetY;
    }
    return p;
}

// Tests the quad's upright bounding box against the bounds stored by updateNormalLogic, so a
// rotated quad near a corner may pass without really showing.
bool VySceneCamera::isQuadVisible(const EVector2 corners[4]) const {
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    for (int i = 1; i < 4; i++) {
        minX = std::fmin(minX, corners[i].x);
        maxX = std::fmax(maxX, corners[i].x);
        minY = std::fmin(minY, corners[i].y);
        maxY = std::fmax(maxY, corners[i].y);
    }
    // Touching an edge counts as visible: for a range of 0 to 1024, spans -50 to 0 and 1024 to
    // 1100 are kept, while -50 to -1 is outside.
    auto outside = [](float low, float high, float rangeMin, float rangeMax) {
        return (low <= rangeMin && high < rangeMin) || (low > rangeMin && low > rangeMax);
    };
    return !outside(minX, maxX, visibleMinX, visibleMaxX) && !outside(minY, maxY, visibleMinY, visibleMaxY);
}
