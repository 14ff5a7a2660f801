// Stand-in for the scene file loader until it lands: a scene reads no file, and its content
// load only orders the elements it already has.
#include "source/SceneObjects/VyScene.h"

void VyScene::loadSceneFile(const char*, const char*) {}

void VyScene::loadContent() {
    loadSceneFile(folder, localName);
    buildUpdateOrder();
    contentLoaded = true;
}
