// Script objects in their stores: the entries an object writes, the members a store gives back,
// and the reset of an object.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/save/XMLDataStore.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptObjectSaveManager.h"
#include "source/script/VyScriptRecords.h"

namespace {

// How deep nested stores are read; deeper ones are left empty, so no file can exhaust the stack.
constexpr int STORE_NESTING_LIMIT = 200;
// The longest value text an entry keeps (texts are whole below this).
constexpr size_t ENTRY_TEXT_LIMIT = size_t{1} << 24;

// The value's text form, whole: the buffer grows until the text fits.
std::string valueText(const EValue* value, const VyScriptHost* host) {
    std::vector<char> buffer(512);
    for (;;) {
        buffer[0] = 0;
        EValue::appendText(value, buffer.data(), buffer.size(), host);
        if (std::strlen(buffer.data()) + 1 < buffer.size() || buffer.size() >= ENTRY_TEXT_LIMIT)
            return std::string(buffer.data());
        buffer.resize(buffer.size() * 2);
    }
}

std::string entryText(const EValue* value, const VyScriptHost* host) {
    return std::to_string(static_cast<int>(value->type)) + "|" + valueText(value, host);
}

using VisitedObjects = std::unordered_set<const VyScriptObject*>;

void writeObject(const VyScriptObject* object, XMLDataStore& store, const VyScriptHost* host, VisitedObjects& visited);

void writeNested(const EValue* value, const char* key, XMLDataStore& store, const VyScriptHost* host,
                 VisitedObjects& visited) {
    XMLDataStore nested = store.getSubStore(key);
    const VyScriptObject* inner = EValue::asObject(value);
    if (inner && visited.insert(inner).second)
        writeObject(inner, nested, host, visited);
}

void writeObject(const VyScriptObject* object, XMLDataStore& store, const VyScriptHost* host, VisitedObjects& visited) {
    const auto& entries = object->members.entries();
    for (int i = 0; i < entries.count(); i++) {
        const ENamedValue* member = entries[i];
        if (!member || !member->name)
            continue;
        const char* name = member->name;
        if (std::strcmp(name, "is_loaded") == 0 || std::strcmp(name, "is_saved") == 0)
            continue;
        const EValue& value = member->value;
        if (value.type == vtObject) {
            writeNested(&value, name, store, host, visited);
        } else if (value.type == vtArray) {
            const EArray<EValue*>* array = EValue::asArray(&value);
            for (int index = 0; array && index < array->count(); index++) {
                const EValue* element = (*array)[index];
                if (!element)
                    continue;
                std::string key = std::string(name) + "." + std::to_string(index);
                if (element->type == vtObject)
                    writeNested(element, key.c_str(), store, host, visited);
                else
                    store.setEntry(key.c_str(), entryText(element, host).c_str());
            }
        } else {
            store.setEntry(name, entryText(&value, host).c_str());
        }
    }
}

// ---- Reading ------------------------------------------------------------------------------

struct StoreReader {
    VyScriptContext* context;
    VyScriptHost* host;

    // "scene:name" split at the first ':'; false without one.
    static bool splitScoped(const std::string& text, std::string* scene, std::string* name) {
        size_t colon = text.find(':');
        if (colon == std::string::npos)
            return false;
        *scene = text.substr(0, colon);
        *name = text.substr(colon + 1);
        return true;
    }

    void decode(const char* entry, EValue* value) const {
        value->clear();
        if (!entry)
            return;
        const char* bar = std::strchr(entry, '|');
        const int kind = std::atoi(entry);
        const std::string payload = bar ? bar + 1 : "";
        const std::string tail1 = payload.size() > 1 ? payload.substr(1) : "";
        const std::string tail2 = payload.size() > 2 ? payload.substr(2) : "";
        switch (kind) {
        case vtNumber: value->setNumber(textToFloat(payload.c_str())); break;
        case vtText: value->setText(internString(payload.c_str())); break;
        case vtElement:
        case vtFunction:
        case vtTask:
        case vtSignal: {
            std::string sceneName, name;
            if (!host || !splitScoped(tail1, &sceneName, &name))
                break;
            VyScene* scene = host->findScene(sceneName.c_str());
            if (!scene)
                break;
            EInternedString interned = internString(name.c_str());
            if (kind == vtElement) {
                if (ESceneElement* element = host->findElement(scene, interned))
                    value->setPointer(vtElement, element);
                break;
            }
            VyScriptContext* owner = host->scriptContextOf(scene);
            if (!owner)
                break;
            if (kind == vtFunction)
                value->setPointer(vtFunction, owner->findOrCreateFunction(interned));
            else if (kind == vtTask)
                value->setPointer(vtTask, owner->findOrCreateTask(interned));
            else
                value->setPointer(vtSignal, owner->findOrCreateSignal(interned));
            break;
        }
        case vtGroup:
            if (host && context->scene) {
                if (ESceneGroup* group = host->findGroup(context->scene, internString(tail2.c_str())))
                    value->setPointer(vtGroup, group);
            }
            break;
        case vtScene:
            if (host) {
                if (VyScene* scene = host->findScene(tail2.c_str()))
                    value->setPointer(vtScene, scene);
            }
            break;
        case vtSound:
            if (VyResourceManager* manager = getResourceManager()) {
                if (VySound* sound = manager->getSound(tail2.c_str(), true))
                    value->setPointer(vtSound, sound);
            }
            break;
        case vtTime: {
            double time = std::strtod(payload.c_str(), nullptr);
            if (time > 0.0 && time < 9.2e18)
                value->setTime(static_cast<std::int64_t>(time));
            break;
        }
        default: break;
        }
    }

    // A value record for an array element: the scene's pool, else the engine's; null without
    // either.
    EValue* newValue() const {
        if (host && context->scene)
            return host->newSceneValue(context->scene);
        EProducer<EValue>* pool = getValuePool();
        return pool ? pool->produce() : nullptr;
    }

    VyScriptObject* nestedObject(pugi::xml_node node, int depth) const {
        VyScriptObject* inner = context->createAnonymousObject();
        if (inner && depth < STORE_NESTING_LIMIT)
            readMembers(inner, node, depth + 1);
        return inner;
    }

    void readMembers(VyScriptObject* object, pugi::xml_node root, int depth) const {
        std::unordered_set<std::string> seenBases;
        pugi::xml_node node = root.first_child();
        while (node) {
            const char* key = node.name();
            if (node.type() != pugi::node_element || std::strcmp(key, "save_version") == 0) {
                node = node.next_sibling();
                continue;
            }
            const char* dot = std::strrchr(key, '.');
            if (!dot) {
                EValue* member = object->getMember(internString(key), true);
                if (member) {
                    if (node.attribute("type"))
                        member->setPointer(vtObject, nestedObject(node, depth));
                    else
                        decode(node.attribute("data").value(), member);
                }
                node = node.next_sibling();
                continue;
            }
            const std::string base(key, static_cast<size_t>(dot - key));
            if (!seenBases.insert(base).second) {
                node = node.next_sibling();
                continue;
            }
            EArray<EValue*>* array = context->newArray();
            if (EValue* member = object->getMember(internString(base.c_str()), true))
                member->setPointer(vtArray, array);
            // The run: this entry and those right after it whose keys are "base.index".
            const std::string prefix = base + ".";
            for (; node && node.type() == pugi::node_element &&
                   std::strncmp(node.name(), prefix.c_str(), prefix.size()) == 0;
                 node = node.next_sibling()) {
                char* end = nullptr;
                const long index = std::strtol(node.name() + prefix.size(), &end, 10);
                if (index < 0 || index >= SCRIPT_ARRAY_ENTRY_LIMIT || !array)
                    continue;
                while (array->count() < index)
                    array->append(nullptr);
                EValue* element = newValue();
                if (!element)
                    continue;
                if (node.attribute("type"))
                    element->setPointer(vtObject, nestedObject(node, depth));
                else
                    decode(node.attribute("data").value(), element);
                array->append(element);
            }
        }
    }
};

void callDeprecatedSave(VyScriptObject* object, const XMLDataStore& store) {
    VyScriptContext* context = object->context;
    VyScriptFunction* function = context ? context->findOrCreateFunction(internString("deprecated_save")) : nullptr;
    if (!function || !function->definition || function->definition->parameterCount() <= 3)
        return;
    EValue* formals[3] = {};
    for (int i = 0; i < 3; i++) {
        EValue& slot = function->definition->parameters[i + 1];
        if (slot.type != vtVariable || !slot.payload.pointer)
            return;
        formals[i] = static_cast<VyScriptVariable*>(slot.payload.pointer)->value;
        if (!formals[i])
            return;
    }
    formals[0]->setText(object->name ? object->name : internString(""));
    formals[1]->setNumber(static_cast<float>(store.saveVersion()));
    formals[2]->setNumber(static_cast<float>(store.gameSaveVersion()));
    function->call(false, nullptr);
}

void setMemberNumber(VyScriptObject* object, const char* name, float number) {
    if (EValue* member = object->getMember(internString(name), true))
        member->setNumber(number);
}

// Makes the file an empty store (no save version) when no file is there.
void createEmptyStore(const std::string& path) {
    if (fileExists(path.c_str()))
        return;
    static const char EMPTY[] = "<?xml version=\"1.0\"?>\n<value />\n";
    writeFileSafely(path.c_str(), EMPTY, sizeof(EMPTY) - 1);
}

using VisitedArrays = std::unordered_set<const EArray<EValue*>*>;

void resetObject(VyScriptObject* object, VisitedObjects& objects, VisitedArrays& arrays);

void resetArray(EArray<EValue*>* array, VisitedObjects& objects, VisitedArrays& arrays) {
    if (!array || !arrays.insert(array).second)
        return;
    for (int i = 0; i < array->count(); i++) {
        EValue* element = (*array)[i];
        if (!element)
            continue;
        if (VyScriptObject* inner = EValue::asObject(element))
            resetObject(inner, objects, arrays);
        element->clear();
    }
}

void resetObject(VyScriptObject* object, VisitedObjects& objects, VisitedArrays& arrays) {
    if (!object || !objects.insert(object).second)
        return;
    const auto& entries = object->members.entries();
    for (int i = 0; i < entries.count(); i++) {
        EValue& value = entries[i]->value;
        if (VyScriptObject* inner = EValue::asObject(&value))
            resetObject(inner, objects, arrays);
        else if (value.type == vtArray)
            resetArray(EValue::asArray(&value), objects, arrays);
    }
    for (int i = 0; i < entries.count(); i++)
        entries[i]->value.clear();
    object->members.removeAll();
}

}  // namespace

void VyScriptObject::writeEntries(XMLDataStore& store) const {
    VisitedObjects visited{this};
    writeObject(this, store, context ? context->host : nullptr, visited);
}

bool VyScriptObject::loadFromStore(VyScriptObject* object, const char* storeName, const VyStoreLocation& location) {
    if (!object || !isStoreNameSafe(storeName))
        return false;
    setMemberNumber(object, "is_loaded", 0.0f);
    VyScriptHost* host = object->context ? object->context->host : nullptr;
    XMLDataStore store(storeName, location.folder.c_str(), currentSaveVersion(host));
    if (!location.fallbackFolder.empty())
        store.setFallbackPath(storePath(storeName, location.fallbackFolder.c_str()));
    // A save still waiting to be written holds the newest text of the store.
    std::string pending;
    VyScriptObjectSaveManager* manager = VyScriptObjectSaveManager::existing();
    if (manager && manager->pendingText(store.path(), &pending))
        store.loadText(pending.data(), pending.size());
    else
        store.load();
    if (!store.isLoaded()) {
        const std::string& path = store.path();
        if (store.loadState() == EStoreLoadState::damaged && fileExists(path.c_str())) {
            // Kept for whoever wants to look at it; the game goes on with an empty store.
            const std::string aside = path + ".bad";
            if (std::rename(path.c_str(), aside.c_str()) == 0)
                logMessage("Script object store \"%s\" is damaged; kept as \"%s\"", path.c_str(), aside.c_str());
        }
        if (store.loadState() == EStoreLoadState::missing || store.loadState() == EStoreLoadState::damaged) {
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
            createEmptyStore(path);
        }
        return false;
    }
    if (object->context) {
        StoreReader reader{object->context, host};
        reader.readMembers(object, store.root(), 0);
    }
    setMemberNumber(object, "is_loaded", 1.0f);
    if (store.isDeprecated())
        callDeprecatedSave(object, store);
    return true;
}

void VyScriptObject::reset(VyScriptObject* object) {
    VisitedObjects objects;
    VisitedArrays arrays;
    resetObject(object, objects, arrays);
}
