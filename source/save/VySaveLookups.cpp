#include "source/save/VySaveLookups.h"

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"

VyScene* findSavedScene(VyContent* content, EInternedString sceneName) {
    return content && sceneName ? content->findScene(sceneName) : nullptr;
}

ESceneElement* findSavedElement(VyContent* content, EInternedString sceneName, EInternedString name) {
    VyScene* scene = findSavedScene(content, sceneName);
    return scene && name ? scene->findElement(name) : nullptr;
}

ESceneGroup* findSavedGroup(VyContent* content, EInternedString sceneName, EInternedString name) {
    VyScene* scene = findSavedScene(content, sceneName);
    return scene && name ? scene->findGroup(name) : nullptr;
}

VyInventoryItem* findSavedInventoryItem(VyContent* content, EInternedString name) {
    return content ? content->findInventoryItem(name) : nullptr;
}

VySound* findSavedSound(EInternedString name) {
    VyResourceManager* manager = getResourceManager();
    if (!name || !manager)
        return nullptr;
    return manager->getSound(name, true);
}

namespace {

VyScriptContext* savedContext(VyContent* content, EInternedString sceneName, EInternedString name) {
    VyScene* scene = findSavedScene(content, sceneName);
    return scene && name ? scene->scriptContext : nullptr;
}

}  // namespace

VyScriptFunction* findSavedFunction(VyContent* content, EInternedString sceneName, EInternedString name) {
    VyScriptContext* context = savedContext(content, sceneName, name);
    return context ? context->findOrCreateFunction(name) : nullptr;
}

VyScriptTask* findSavedTask(VyContent* content, EInternedString sceneName, EInternedString name) {
    VyScriptContext* context = savedContext(content, sceneName, name);
    return context ? context->findOrCreateTask(name) : nullptr;
}

VyScriptSignal* findSavedSignal(VyContent* content, EInternedString sceneName, EInternedString name) {
    VyScriptContext* context = savedContext(content, sceneName, name);
    return context ? context->findOrCreateSignal(name) : nullptr;
}

EInternedString savedSceneName(const VyScene* scene) {
    return scene ? scene->fullName : nullptr;
}

EValue* newSavedValue(VyContent* content) {
    if (EProducer<EValue>* pool = getValuePool())
        return pool->produce();
    VyScene* root = content ? content->rootScene : nullptr;
    return root ? root->valuePool.produce() : nullptr;
}

EArray<EValue*>* newSavedArray(VyContent* content) {
    if (EProducer<EArray<EValue*>>* pool = getArrayPool())
        return pool->produce();
    VyScene* root = content ? content->rootScene : nullptr;
    return root && root->scriptContext ? root->scriptContext->newArray() : nullptr;
}

bool isSavedValueKind(std::int32_t kind) {
    switch (kind) {
    case vtNone:
    case vtNumber:
    case vtText:
    case vtElement:
    case vtGroup:
    case vtScene:
    case vtInventoryItem:
    case vtSound:
    case vtFunction:
    case vtTask:
    case vtSignal:
    case vtArray:
    case vtTime:
        return true;
    default:
        return false;
    }
}
