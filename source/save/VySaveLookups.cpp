#include "source/save/VySaveLookups.h"

#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/save/VySaveResolver.h"

VySound* findSavedSound(EInternedString name) {
    VyEngine* engine = getEngine();
    if (!name || !engine || !engine->resourceManager)
        return nullptr;
    return engine->resourceManager->getSound(name, true);
}

EValue* newSavedValue(VySaveResolver* content) {
    if (VyEngine* engine = getEngine())
        return engine->valuePool.produce();
    return content ? content->newValueRecord() : nullptr;
}

EArray<EValue*>* newSavedArray(VySaveResolver* content) {
    if (VyEngine* engine = getEngine())
        return engine->arrayPool.produce();
    return content ? content->newValueArray() : nullptr;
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
