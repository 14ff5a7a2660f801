#include "source/SceneObjects/VyScene.h"

#include "source/script/VyScriptContext.h"

VyScene::VyScene(VyContent* owner) : content(owner) {
    scriptContext = new VyScriptContext(owner, this);
}

VyScene::~VyScene() {
    delete scriptContext;
    scriptContext = nullptr;
    clearReferenceLinks();
}

void VyScene::unloadContent() {
    delete scriptContext;
    scriptContext = new VyScriptContext(content, this);
}

VyScene* VyScene::getRootScene() {
    VyScene* scene = this;
    while (scene->parentScene)
        scene = scene->parentScene;
    return scene;
}

void VyScene::clearReferenceLinks() {
    referenceLinks.deleteAll();
}
