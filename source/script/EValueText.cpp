// The text form of script values.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "source/core/base/EValue.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// How many objects one text may open inside each other, and how many variable references it
// follows; a chain longer than that is a cycle.
constexpr int TEXT_NESTING_LIMIT = 32;
constexpr int OBJECT_NAME_LENGTH = 199;

void appendString(char* buffer, size_t capacity, const char* text) {
    if (!buffer || capacity == 0 || !text)
        return;
    size_t used = strnlen(buffer, capacity);
    if (used >= capacity - 1) {
        buffer[capacity - 1] = 0;
        return;
    }
    size_t room = capacity - 1 - used;
    size_t length = std::strlen(text);
    if (length > room)
        length = room;
    std::memcpy(buffer + used, text, length);
    buffer[used + length] = 0;
}

// The full name of a scene, "" when it has none; null when there is no host to ask.
const char* sceneName(const VyScriptHost* host, const VyScene* scene) {
    if (!host)
        return nullptr;
    EInternedString name = scene ? host->sceneInfo(scene).fullName : nullptr;
    return name ? name : "";
}

const char* recordSceneName(const VyScriptContext* context) {
    // A script record's scene is named by the host of the context that holds it.
    const char* name = context ? sceneName(context->host, context->scene) : "";
    return name ? name : "";
}

// Appends prefix, then "scene:name" when the named thing exists.
void appendScoped(char* buffer, size_t capacity, const char* prefix, const char* scene, const char* name, bool exists) {
    appendString(buffer, capacity, prefix);
    if (!exists)
        return;
    appendString(buffer, capacity, scene);
    appendString(buffer, capacity, ":");
    appendString(buffer, capacity, name);
}

// prefix + "scene:name" of a function, task or signal, the scene being the one whose script
// owns it.
template <typename T>
void appendNamedRecord(char* buffer, size_t capacity, const char* prefix, const T* record) {
    appendScoped(buffer, capacity, prefix, record ? recordSceneName(record->context) : "", record ? record->name : "",
                 record != nullptr);
}

// The objects whose text is being written, outermost first.
struct PrintingObjects {
    const VyScriptObject* objects[TEXT_NESTING_LIMIT];
    int count = 0;

    bool contains(const VyScriptObject* object) const {
        for (int i = 0; i < count; i++) {
            if (objects[i] == object)
                return true;
        }
        return false;
    }
};

void appendValueText(const EValue* value, char* buffer, size_t capacity, const VyScriptHost* host,
                     PrintingObjects& printing) {
    // Variable references are followed to the value they hold.
    for (int hops = 0; value && value->type == vtVariable; hops++) {
        auto* variable = static_cast<const VyScriptVariable*>(value->payload.pointer);
        if (!variable || hops >= TEXT_NESTING_LIMIT)
            return;
        value = variable->value;
    }
    if (!value)
        return;
    // An element, group, function, task or signal that has ended is written like an absent one.
    const void* pointer = value->namesEndedObject() ? nullptr : value->payload.pointer;
    char text[64];
    switch (value->type) {
    case vtNone: appendString(buffer, capacity, "?"); break;
    case vtNumber: {
        float number = value->payload.number;
        // The product is taken in single precision (0.005 stays below a hundredth); its
        // rounding is done in double, so large whole numbers keep their whole form instead of
        // overflowing a 32-bit count.
        float scaled = number * 100.0f;
        // std::to_chars writes what printf writes in the C locale ("%.0f", "%.2f"), without
        // printf's cost: numbers are written by the thousand into saves and stores.
        char* end = text;
        if (std::isnan(number)) {
            *end++ = '0';
        } else if (std::fmod(std::round(static_cast<double>(scaled)), 100.0) == 0.0) {
            // Adding zero turns a negative zero into "0".
            end = std::to_chars(text, text + sizeof(text) - 1, std::round(static_cast<double>(number)) + 0.0,
                                std::chars_format::fixed, 0)
                      .ptr;
        } else {
            end = std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(number), std::chars_format::fixed, 2)
                      .ptr;
        }
        *end = 0;
        appendString(buffer, capacity, text);
        break;
    }
    case vtText: appendString(buffer, capacity, value->payload.text); break;
    case vtElement: {
        auto* element = static_cast<const ESceneElement*>(pointer);
        const bool named = element && host;
        const char* owner = named ? sceneName(host, host->elementScene(element)) : "";
        appendScoped(buffer, capacity, "$", owner, named ? host->elementName(element) : "", named);
        break;
    }
    case vtGroup:
        appendString(buffer, capacity, "$$");
        if (pointer && host)
            appendString(buffer, capacity, host->groupName(static_cast<const ESceneGroup*>(pointer)));
        break;
    case vtScene:
        appendString(buffer, capacity, "c'");
        if (pointer && host)
            appendString(buffer, capacity, sceneName(host, static_cast<const VyScene*>(pointer)));
        break;
    case vtInventoryItem:
        appendString(buffer, capacity, "^");
        if (pointer)
            appendString(buffer, capacity, static_cast<const VyInventoryItemBase*>(pointer)->name);
        break;
    case vtSound:
        appendString(buffer, capacity, "s'");
        if (pointer)
            appendString(buffer, capacity, static_cast<const VySound*>(pointer)->name);
        break;
    case vtFunction: appendNamedRecord(buffer, capacity, "&", static_cast<const VyScriptFunction*>(pointer)); break;
    case vtTask: appendNamedRecord(buffer, capacity, "@", static_cast<const VyScriptTask*>(pointer)); break;
    case vtSignal: appendNamedRecord(buffer, capacity, "!", static_cast<const VyScriptSignal*>(pointer)); break;
    case vtObject: {
        auto* object = static_cast<const VyScriptObject*>(pointer);
        if (!object)
            break;
        char head[OBJECT_NAME_LENGTH + 16];
        std::snprintf(head, sizeof(head), "Object: %.199s", object->name ? object->name : "");
        appendString(buffer, capacity, head);
        // An object met again inside its own text is written as a reference only, so a held
        // value that leads back to the object ends there.
        if (object->value.type == vtNone || printing.contains(object) || printing.count >= TEXT_NESTING_LIMIT)
            break;
        appendString(buffer, capacity, " Value: ");
        printing.objects[printing.count++] = object;
        appendValueText(&object->value, buffer, capacity, host, printing);
        printing.count--;
        break;
    }
    case vtTime:
        std::snprintf(text, sizeof(text), "%lu",
                      static_cast<unsigned long>(static_cast<uint32_t>(value->payload.word)));
        appendString(buffer, capacity, text);
        break;
    default: break;
    }
}

}  // namespace

void EValue::appendText(const EValue* value, char* buffer, size_t capacity, const VyScriptHost* host) {
    PrintingObjects printing;
    appendValueText(value, buffer, capacity, host, printing);
}
