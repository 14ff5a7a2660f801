// The game configuration ("data/game.cfg") as the scene layer reads it.
#pragma once

struct VyConfigurationValue;

// The line of game.cfg named key, or null when the string table does not know the key's
// text, game.cfg has no such line, or there is no game configuration.
const VyConfigurationValue* sceneConfigurationValue(const char* key);
// The float form of that line, or fallback when it is absent.
float sceneConfigurationFloat(const char* key, float fallback);

// The view the last scene draw gave the window (x, y as given to the window, angle, zoom);
// (0, 0, 0, 1) when no scene view is set. The HUD and the pointer are drawn after the scenes
// and rely on it being reset.
struct VyViewRecord {
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
    float zoom = 1.0f;
};
extern VyViewRecord sceneViewRecord;

class KWindow;
// The game window, or null when there is none (tests without a window).
KWindow* sceneWindow();

#include "source/core/base/EValueNumbers.h"

struct VyHitView;
class VyScene;
// The camera state of the scene for element hit tests (null without a camera).
const VyHitView* sceneHitView(VyScene* scene, VyHitView* storage);
