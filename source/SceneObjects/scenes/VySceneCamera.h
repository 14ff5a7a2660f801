// The camera of a loaded scene: which part of the scene is shown (pan, rotation, zoom), driven
// by the scene element "CAMERA" and the scene variables "#CAMERA_X", "#CAMERA_Y" and
// "#CAMERA_SCALE"; the element "CAMERA_IGNORE" carries the elements that stay fixed on screen.
// It also shakes, maps pointer positions into the scene and answers whether a quad is visible.
// game.cfg "camera.force_old_logic" = 1 chooses the older behaviour for the scene.
#pragma once

#include "source/core/base/EValue.h"
#include "source/core/base/EVector2.h"

class ESceneElement;
class VyScene;

class VySceneCamera {
public:
    // Zoom 1, centre at the screen centre, no shake.
    explicit VySceneCamera(VyScene* owner);
    VySceneCamera(const VySceneCamera&) = delete;
    VySceneCamera& operator=(const VySceneCamera&) = delete;

    // Once per load: the three variables, the CAMERA element (made when missing) and
    // CAMERA_IGNORE, unless the old logic is chosen.
    void bind();
    // Recomputes the view (and under the normal logic the pointer mapping and the visible
    // rectangle).
    void update();
    // The content's camera bounce at t seconds.
    void applyShake(float t);
    // A screen point into scene coordinates.
    EVector2 mapPointToScene(EVector2 point) const;
    // Whether a quad with these four corners touches the visible rectangle.
    bool isQuadVisible(const EVector2 corners[4]) const;
    // Zoom 1, centre at the screen centre (raised so the screen stays covered), no shake.
    void reset();

    VyScene* scene;
    ESceneElement* cameraElement = nullptr;
    EValue* cameraX = nullptr;
    EValue* cameraY = nullptr;
    EValue* cameraScale = nullptr;
    float zoom = 1.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float shakenY = 0.0f;
    float shakenX = 0.0f;
    // Filled from zoom and centre when scripts read the scene's "scale", "x" and "y".
    EValue scaleValue;
    EValue xValue;
    EValue yValue;
    // What the scene's draw gives the window.
    float viewX = 0.0f;
    float viewY = 0.0f;
    float viewZoom = 1.0f;
    float viewAngle = 0.0f;
    // The normal logic's pointer mapping.
    float mapTranslationX = 0.0f;
    float mapTranslationY = 0.0f;
    float mapScaleX = 1.0f;
    float mapScaleY = 1.0f;
    float mapAngle = 0.0f;
    bool oldLogic = false;
    // The visible rectangle in scene coordinates.
    float visibleMinX = 0.0f;
    float visibleMaxX = 0.0f;
    float visibleMinY = 0.0f;
    float visibleMaxY = 0.0f;
    ESceneElement* ignoreElement = nullptr;
    // Set when an element's "ignore_camera" was looked up: such elements are moved under
    // CAMERA_IGNORE at the next update.
    bool ignoreRequested = false;

private:
    void updateOldLogic();
    void updateNormalLogic();
};
