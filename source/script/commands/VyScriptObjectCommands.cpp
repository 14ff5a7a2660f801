// The script object commands: "new_object", "reset_obj", "obj_to_store", "store_to_obj" and
// "dump". Stores and their saves are the script objects' own (VyScriptObjectStore.cpp,
// VyScriptObjectSaveManager).
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "source/core/services/VyServices.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptObjectSaveManager.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

// Every line "dump" writes is cut to this many characters.
constexpr size_t DUMP_LINE_LENGTH = 499;

VyScriptObject* objectSlot(VyScriptContext* context, VyScriptCommand* command) {
    return EValue::asObject(readSlot(context, command, 0));
}

bool slotIsOne(VyScriptContext* context, VyScriptCommand* command, int index) {
    const EValue* value = readSlot(context, command, index);
    return value && value->type == vtNumber && value->payload.number == 1.0f;
}

void scriptNewObject(VyScriptContext* context, VyScriptCommand* command) {
    EValue* target = writeSlot(context, command, 0);
    VyScriptObject* object = target ? context->createAnonymousObject() : nullptr;
    if (object)
        target->setPointer(vtObject, object);
}

void scriptResetObject(VyScriptContext* context, VyScriptCommand* command) {
    if (VyScriptObject* object = objectSlot(context, command))
        VyScriptObject::reset(object);
}

void scriptObjectToStore(VyScriptContext* context, VyScriptCommand* command) {
    VyScriptObject* object = objectSlot(context, command);
    const char* storeName = slotText(context, command, 1);
    if (!object || !storeName)
        return;
    const bool bump = slotIsOne(context, command, 2);
    VyScriptObjectSaveManager::instance()->requestSave(object, storeName,
                                                       storeLocation(context, slotIsOne(context, command, 3)), bump);
}

void scriptStoreToObject(VyScriptContext* context, VyScriptCommand* command) {
    VyScriptObject* object = objectSlot(context, command);
    const char* storeName = slotText(context, command, 1);
    if (!object || !storeName)
        return;
    VyScriptObject::loadFromStore(object, storeName, storeLocation(context, slotIsOne(context, command, 2)));
}

// ---- dump -------------------------------------------------------------------------------------

// The walk keeps its own list of the property lists and arrays it is inside, rather than calling
// down, so that a chain of objects however deep cannot run out of stack. Every prefix is a blank
// and a number of "- "; past the line length it is never seen, and is kept no longer.
class ObjectDump {
public:
    explicit ObjectDump(const VyScriptHost* host) : m_host(host) {}

    void dump(const VyScriptObject* object) {
        m_objects.insert(object);
        line("Dumping object: " + name(object) + " (properties: " + std::to_string(object->members.entries().count()) +
             ") Value: " + text(&object->value));
        m_walk.push_back({object, nullptr, 0, 0});
        while (!m_walk.empty()) {
            if (m_walk.back().object)
                stepProperties();
            else
                stepElements();
        }
    }

private:
    // A property list shows its lines with dashes + 1 dashes; an array with dashes.
    struct Place {
        const VyScriptObject* object;
        const EArray<EValue*>* array;
        size_t dashes;
        int next;
    };

    static std::string name(const VyScriptObject* object) { return object->name ? object->name : ""; }

    std::string text(const EValue* value) const {
        char buffer[DUMP_LINE_LENGTH + 1] = {};
        EValue::appendText(value, buffer, sizeof(buffer), m_host);
        return buffer;
    }

    static std::string prefix(size_t dashes) {
        std::string text(" ");
        for (size_t i = 0; i < dashes && text.size() < DUMP_LINE_LENGTH; i++)
            text += "- ";
        return text;
    }

    static void line(const std::string& text) { reportEngineMessage(text.substr(0, DUMP_LINE_LENGTH).c_str()); }

    void enterArray(const EArray<EValue*>* array, size_t dashes) {
        if (m_arrays.insert(array).second)
            m_walk.push_back({nullptr, array, dashes, 0});
    }

    // Shows the next property of the innermost property list, and enters what it holds.
    void stepProperties() {
        Place& place = m_walk.back();
        const auto& entries = place.object->members.entries();
        if (place.next >= entries.count()) {
            m_walk.pop_back();
            return;
        }
        const size_t dashes = place.dashes + 1;
        const ENamedValue* member = entries[place.next++];
        const EValue& value = member->value;
        const std::string memberName = member->name ? member->name : "";
        const EArray<EValue*>* array = EValue::asArray(&value);
        if (array)
            line(prefix(dashes) + memberName + " : Array (" + std::to_string(array->count() - 1) + ")");
        else
            line(prefix(dashes) + memberName + " : " + text(&value));
        if (const VyScriptObject* inner = EValue::asObject(&value)) {
            // An object already shown (one that holds itself, a cycle) is not walked again.
            if (m_objects.insert(inner).second)
                m_walk.push_back({inner, nullptr, dashes, 0});
        } else if (array) {
            enterArray(array, dashes + 1);
        }
    }

    // Shows the next element of the innermost array, and enters what it holds.
    void stepElements() {
        Place& place = m_walk.back();
        const EArray<EValue*>* array = place.array;
        if (place.next >= array->count()) {
            m_walk.pop_back();
            return;
        }
        const int i = place.next++;
        const size_t dashes = place.dashes;
        const EValue* element = (*array)[i];
        if (!element || element->isNone())
            return;
        const std::string index = std::to_string(i);
        if (const VyScriptObject* inner = EValue::asObject(element)) {
            line(prefix(dashes) + " [" + index + "] Object:\t" + name(inner));
            if (m_objects.insert(inner).second)
                m_walk.push_back({inner, nullptr, dashes, 0});
        } else if (const EArray<EValue*>* nested = EValue::asArray(element)) {
            enterArray(nested, dashes + 1);
        } else {
            line(prefix(dashes) + " [" + index + "]: " + text(element));
        }
    }

    const VyScriptHost* m_host;
    std::unordered_set<const VyScriptObject*> m_objects;
    std::unordered_set<const EArray<EValue*>*> m_arrays;
    std::vector<Place> m_walk;
};

void scriptDump(VyScriptContext* context, VyScriptCommand* command) {
    if (const VyScriptObject* object = objectSlot(context, command))
        ObjectDump(context->host).dump(object);
}

const VyScriptCommandRow objectRows[] = {
    {CMD_dump, SCRIPT_COMMAND_ORDINARY, "*", scriptDump},
    {CMD_obj_to_store, SCRIPT_COMMAND_ORDINARY, "****", scriptObjectToStore},
    {CMD_store_to_obj, SCRIPT_COMMAND_ORDINARY, "***", scriptStoreToObject},
    {CMD_reset_obj, SCRIPT_COMMAND_ORDINARY, "*", scriptResetObject},
    {CMD_new_object, SCRIPT_COMMAND_ORDINARY, "*", scriptNewObject},
};

}  // namespace

void registerObjectCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(objectRows);
}
