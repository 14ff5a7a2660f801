// Script objects in their stores: the entries an object writes, the members a store gives back,
// and the reset of an object.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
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

// The entry text "kind|text" of a value, whole: a text that fills the first buffer is made
// again in a buffer that grows until it fits.
void appendEntry(XMLDataStoreSnapshot& snapshot, const char* key, size_t keyLength, const EValue* value,
                 const VyScriptHost* host) {
    char first[512];
    const auto [digitsEnd, error] = std::to_chars(first, first + 16, static_cast<int>(value->type));
    (void)error;
    *digitsEnd = '|';
    const int head = static_cast<int>(digitsEnd - first) + 1;
    first[head] = 0;
    if (value->type == vtText) {
        // A text's text form is the text itself.
        const char* text = value->payload.text ? value->payload.text : "";
        std::string entry(first, static_cast<size_t>(head));
        entry += text;
        snapshot.addEntry(key, keyLength, entry.data(), entry.size());
        return;
    }
    EValue::appendText(value, first, sizeof(first), host);
    size_t length = std::strlen(first);
    if (length + 1 < sizeof(first)) {
        snapshot.addEntry(key, keyLength, first, length);
        return;
    }
    std::vector<char> buffer(sizeof(first) * 4);
    for (;;) {
        std::memcpy(buffer.data(), first, static_cast<size_t>(head));
        buffer[static_cast<size_t>(head)] = 0;
        EValue::appendText(value, buffer.data(), buffer.size(), host);
        length = std::strlen(buffer.data());
        if (length + 1 < buffer.size() || buffer.size() >= ENTRY_TEXT_LIMIT)
            break;
        buffer.resize(buffer.size() * 2);
    }
    snapshot.addEntry(key, keyLength, buffer.data(), length);
}

using VisitedObjects = std::unordered_set<const VyScriptObject*>;

// The walk's state: the host that names things, the objects met so far and the two members
// no store keeps.
struct SnapshotWalk {
    const VyScriptHost* host;
    VisitedObjects visited;
    EInternedString isLoaded = internString("is_loaded");
    EInternedString isSaved = internString("is_saved");
};

void writeObject(const VyScriptObject* object, XMLDataStoreSnapshot& snapshot, SnapshotWalk& walk);

void writeNested(const EValue* value, const char* key, size_t keyLength, XMLDataStoreSnapshot& snapshot,
                 SnapshotWalk& walk) {
    snapshot.openStore(key, keyLength);
    const VyScriptObject* inner = EValue::asObject(value);
    if (inner && walk.visited.insert(inner).second)
        writeObject(inner, snapshot, walk);
    snapshot.closeStore();
}

void writeObject(const VyScriptObject* object, XMLDataStoreSnapshot& snapshot, SnapshotWalk& walk) {
    const auto& entries = object->members.entries();
    std::string key;
    for (int i = 0; i < entries.count(); i++) {
        const ENamedValue* member = entries[i];
        if (!member || !member->name || member->name == walk.isLoaded || member->name == walk.isSaved)
            continue;
        const char* name = member->name;
        const size_t nameLength = std::strlen(name);
        const EValue& value = member->value;
        if (value.type == vtObject) {
            writeNested(&value, name, nameLength, snapshot, walk);
        } else if (value.type == vtArray) {
            const EArray<EValue*>* array = EValue::asArray(&value);
            for (int index = 0; array && index < array->count(); index++) {
                const EValue* element = (*array)[index];
                if (!element)
                    continue;
                char digits[16];
                digits[0] = '.';
                const auto [end, error] = std::to_chars(digits + 1, digits + sizeof(digits), index);
                (void)error;
                key.assign(name, nameLength);
                key.append(digits, static_cast<size_t>(end - digits));
                if (element->type == vtObject)
                    writeNested(element, key.c_str(), key.size(), snapshot, walk);
                else
                    appendEntry(snapshot, key.c_str(), key.size(), element, walk.host);
            }
        } else {
            appendEntry(snapshot, name, nameLength, &value, walk.host);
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
        // Numbers and texts, nearly every entry, are read straight from the entry's text.
        const char* const payloadText = bar ? bar + 1 : "";
        if (kind == vtNumber) {
            value->setNumber(textToFloat(payloadText));
            return;
        }
        if (kind == vtText) {
            value->setText(internString(payloadText));
            return;
        }
        const std::string payload = payloadText;
        const std::string tail1 = payload.size() > 1 ? payload.substr(1) : "";
        const std::string tail2 = payload.size() > 2 ? payload.substr(2) : "";
        switch (kind) {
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

    // An entry's value: a nested object when the entry has a "type", else its "data" decoded
    // (both found in one pass over the entry's attributes).
    void readValue(pugi::xml_node node, int depth, EValue* value) const {
        const char* data = nullptr;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const char* name = attribute.name();
            if (std::strcmp(name, "type") == 0) {
                value->setPointer(vtObject, nestedObject(node, depth));
                return;
            }
            if (!data && std::strcmp(name, "data") == 0)
                data = attribute.value();
        }
        decode(data ? data : "", value);
    }

    // The members of an object by name. A small object is searched in its member list; a large
    // one (a store read into it would make that a search per entry of every member) through an
    // index made on first need.
    struct MemberIndex {
        static constexpr int LINEAR_LIMIT = 32;
        VyScriptObject* object;
        std::unordered_map<EInternedString, EValue*> byName;

        explicit MemberIndex(VyScriptObject* owner) : object(owner) {}
        EValue* member(const char* key) {
            EInternedString name = internString(key);
            const auto& entries = object->members.entries();
            if (entries.count() < LINEAR_LIMIT && byName.empty())
                return object->getMember(name, true);
            if (byName.empty()) {
                byName.reserve(static_cast<size_t>(entries.count()) * 2);
                for (int i = entries.count() - 1; i >= 0; i--)
                    byName[entries[i]->name] = &entries[i]->value;
            }
            auto found = byName.find(name);
            if (found != byName.end())
                return found->second;
            ENamedValue* added = object->members.add(name);
            EValue* value = added ? &added->value : nullptr;
            byName.emplace(name, value);
            return value;
        }
    };

    void readMembers(VyScriptObject* object, pugi::xml_node root, int depth) const {
        MemberIndex members(object);
        std::vector<EInternedString> seenBases;
        pugi::xml_node node = root.first_child();
        while (node) {
            const char* key = node.name();
            if (node.type() != pugi::node_element || std::strcmp(key, "save_version") == 0) {
                node = node.next_sibling();
                continue;
            }
            const char* dot = std::strrchr(key, '.');
            if (!dot) {
                if (EValue* member = members.member(key))
                    readValue(node, depth, member);
                node = node.next_sibling();
                continue;
            }
            const std::string base(key, static_cast<size_t>(dot - key));
            EInternedString baseName = internString(base.c_str());
            if (std::find(seenBases.begin(), seenBases.end(), baseName) != seenBases.end()) {
                node = node.next_sibling();
                continue;
            }
            seenBases.push_back(baseName);
            EArray<EValue*>* array = context->newArray();
            if (EValue* member = members.member(baseName))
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
                readValue(node, depth, element);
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

void VyScriptObject::writeEntries(XMLDataStoreSnapshot& snapshot) const {
    SnapshotWalk walk{context ? context->host : nullptr, {this}};
    writeObject(this, snapshot, walk);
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
    XMLDataStoreSnapshot pending;
    VyScriptObjectSaveManager* manager = VyScriptObjectSaveManager::existing();
    if (manager && manager->pendingSnapshot(store.path(), &pending))
        store.loadSnapshot(pending);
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
