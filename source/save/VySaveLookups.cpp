#include "source/save/VySaveLookups.h"

#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"
#include "source/save/VySaveResolver.h"

VySound* findSavedSound(EInternedString name) {
    VyResourceManager* manager = getResourceManager();
    if (!name || !manager)
        return nullptr;
    return manager->getSound(name, true);
}

EValue* newSavedValue(VySaveResolver* content) {
    if (EProducer<EValue>* pool = getValuePool())
        return pool->produce();
    return content ? content->newValueRecord() : nullptr;
}

EArray<EValue*>* newSavedArray(VySaveResolver* content) {
    if (EProducer<EArray<EValue*>>* pool = getArrayPool())
        return pool->produce();
    return content ? content->newValueArray() : nullptr;
}
