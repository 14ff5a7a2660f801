// What the save forms need of the content they work for, so that they reach nothing above
// them: the names a reference is written as, the object a saved name leads to when it is read
// back, records for the values a read makes, and, for the XML archive, the scenes whose
// documents it reads and writes and the queue that takes a written document. The content
// implements it (through its scene manager); the save forms hold it as their content.
#pragma once

#include <memory>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

class ESceneElement;
class ESceneGroup;
class VyInventoryItemBase;
class VyScene;
class VyScriptFunction;
struct EValue;
struct VyScriptSignal;
struct VyScriptTask;
struct ZipData;

class VySaveResolver {
public:
    // A reference as a save writes it: the full name of the scene it belongs to and its own
    // name; both null for a null object, the scene null when it has none.
    struct Names {
        EInternedString scene = nullptr;
        EInternedString name = nullptr;
    };

    // ---- Writing: the names of a referenced object -------------------------------------------
    virtual Names namesOf(const ESceneElement* element) const = 0;
    virtual Names namesOf(const ESceneGroup* group) const = 0;
    // Of a function, task or signal: the scene of the script context that holds it.
    virtual Names namesOf(const VyScriptFunction* function) const = 0;
    virtual Names namesOf(const VyScriptTask* task) const = 0;
    virtual Names namesOf(const VyScriptSignal* signal) const = 0;
    // The full name of a scene; the name of an item.
    virtual EInternedString nameOf(const VyScene* scene) const = 0;
    virtual EInternedString nameOf(const VyInventoryItemBase* item) const = 0;

    // ---- Reading: the object saved names lead to ----------------------------------------------
    // Each is null when a name is missing or names nothing that exists. The functions, tasks
    // and signals of an existing scene are made when missing.
    virtual VyScene* findSavedScene(EInternedString sceneName) = 0;
    virtual ESceneElement* findSavedElement(EInternedString sceneName, EInternedString name) = 0;
    // What a read may keep from one record to the next (made by the resolver, owned by the
    // reading stream and dropped when it closes): a save names most of its scenes' elements,
    // and a search of a scene's list for each would go over the lists again and again. Nothing
    // is kept by default.
    class ReadCache {
    public:
        virtual ~ReadCache() = default;
    };
    virtual std::unique_ptr<ReadCache> makeReadCache() { return nullptr; }
    // findSavedElement, through the read's cache when there is one.
    virtual ESceneElement* findSavedElementCached(EInternedString sceneName, EInternedString name, ReadCache*) {
        return findSavedElement(sceneName, name);
    }
    virtual ESceneGroup* findSavedGroup(EInternedString sceneName, EInternedString name) = 0;
    virtual VyInventoryItemBase* findSavedInventoryItem(EInternedString name) = 0;
    virtual VyScriptFunction* findSavedFunction(EInternedString sceneName, EInternedString name) = 0;
    virtual VyScriptTask* findSavedTask(EInternedString sceneName, EInternedString name) = 0;
    virtual VyScriptSignal* findSavedSignal(EInternedString sceneName, EInternedString name) = 0;
    // A value record and a fresh array of the content's own (the root scene's pools), for
    // what a read makes when the engine's pools are not there; null when there is none.
    virtual EValue* newValueRecord() = 0;
    virtual EArray<EValue*>* newValueArray() = 0;

    // ---- The XML archive's documents ---------------------------------------------------------
    // The full names of the content's scenes, in registration order.
    virtual void listSceneNames(std::vector<EInternedString>* names) const = 0;
    // The scene of that name when its document is to be written: it exists, and it is not
    // loaded lazily or has been loaded (else its state is not in memory); null otherwise.
    virtual VyScene* sceneToWrite(const char* name) = 0;
    // Hands a written document to the save writer; the writer owns the record from then on.
    virtual void queueSaveFile(ZipData* record) = 0;
    // Hands a save's documents to the save writer as one batch, written together and in order.
    virtual void queueSaveBatch(std::vector<ZipData*>* records) = 0;

protected:
    // Never deleted through this interface.
    ~VySaveResolver() = default;
};
