// The least hit test and pointer take-over the scene relies on, until the element's own
// update and hit test land (then this file goes).
#include "source/SceneObjects/ESceneElement.h"
#include "source/SceneObjects/VyScene.h"
#include "source/SceneObjects/VySceneCamera.h"
#include "source/game/VyContent.h"

namespace {

bool underCameraIgnore(const ESceneElement* element) {
    int guard = 0;
    for (const ESceneElement* e = element; e && guard < 1000; e = e->parent, guard++) {
        if (e->cameraIgnore)
            return true;
    }
    return false;
}

}  // namespace

bool ESceneElement::hitTest(float px, float py) {
    EVector2 point{px, py};
    if (scene && scene->camera && !underCameraIgnore(this))
        point = scene->camera->mapPointToScene(point);
    float width = numberOr(transform.width, 0.0f);
    float height = numberOr(transform.height, 0.0f);
    float left = numberOr(transform.x, 0.0f) - numberOr(transform.pivotX, 0.5f) * width;
    float top = numberOr(transform.y, 0.0f) - numberOr(transform.pivotY, 0.5f) * height;
    return point.x >= left && point.y >= top && point.x < left + width && point.y < top + height;
}

void ESceneElement::takeToPointer() {
    if (scene && scene->content)
        scene->content->carriedElement = this;
}
