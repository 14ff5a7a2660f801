// Evaluation: the record a parameter slot denotes at this moment. Plain references were bound
// at link time, so reading follows pointers only and allocates nothing; names are compared as
// interned pointers.
#include <cmath>
#include <cstdint>

#include "platform/game/KRandom.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/core/base/EPropertiesArray.h"

namespace {

// A number value rounded to the nearest integer, halves away from zero; anything else is 0.
// Numbers past the 32-bit range give its ends, so that no huge index wraps into a small one.
std::int64_t roundedIndex(const EValue* value) {
    if (!value || value->type != vtNumber)
        return 0;
    const float number = value->payload.number;
    // Whole numbers, the usual index, need no rounding call.
    return truncateToInt(std::round(number));
}

// A script record's member of that name, else its property (made in write mode).
template <typename Record>
EValue* memberOrProperty(Record* record, EInternedString name, bool write) {
    if (EValue* member = record->getMember(name))
        return member;
    return customProperty(&record->properties, name, write);
}

// True when the reference names a game-wide or player-profile variable ("##x", "#&x"), whose
// arrays belong to the root scene.
bool namesRootVariable(const EValue& base) {
    if (base.type != vtVariable || !base.payload.pointer)
        return false;
    const char* name = static_cast<VyScriptVariable*>(base.payload.pointer)->name;
    return name && name[0] == '#' && (name[1] == '#' || name[1] == '&') && name[2];
}

}  // namespace

EValue* VyScriptContext::objectMember(const EValue& reference, bool create) {
    if (reference.type != vtProperty || !reference.payload.pointer)
        return nullptr;
    auto* property = static_cast<EValueProperty*>(reference.payload.pointer);
    VyScriptObject* object = EValue::asObject(evaluate(&property->owner, false));
    return object ? object->getMember(property->name, create) : nullptr;
}

EValue* VyScriptContext::evaluateReference(EValue* value, bool write) {
    if (!value)
        return nullptr;
    switch (value->type) {
    case vtVariable: {
        auto* variable = static_cast<VyScriptVariable*>(value->payload.pointer);
        return variable ? variable->value : nullptr;
    }
    case vtIndexing: {
        auto* indexing = static_cast<EValueIndexing*>(value->payload.pointer);
        std::int64_t index = roundedIndex(evaluate(&indexing->first, false));
        if (indexing->second)
            index = index * 10 + roundedIndex(evaluate(indexing->second, false));
        if (index < 0)
            return nullptr;
        // Storing grows the array to the index: an index past the limit is refused rather
        // than let a script allocate without bound. Reading past the end reads nothing.
        if (write && index >= SCRIPT_ARRAY_ENTRY_LIMIT) {
            reportScriptError(this, "Array index is beyond the limit of %d entries", SCRIPT_ARRAY_ENTRY_LIMIT);
            return nullptr;
        }
        EValue* base = evaluate(&indexing->base, false);
        // A member of a script object that is not there yet is made for writing.
        if (!base && write)
            base = objectMember(indexing->base, true);
        if (!base)
            return nullptr;
        if (write) {
            const int entry = static_cast<int>(index);
            auto* array = base->type == vtArray ? static_cast<EArray<EValue*>*>(base->payload.pointer) : nullptr;
            if (!array || entry >= array->count() || !(*array)[entry]) {
                // What a write makes belongs to the scene of the variable: the root scene for
                // game-wide and player-profile names, else this one.
                VyScriptContext* owningContext = namesRootVariable(indexing->base) ? rootContext() : this;
                if (!array) {
                    array = owningContext->newArray();
                    base->setPointer(vtArray, array);
                }
                VyScene* owningScene = owningContext->scene;
                if ((entry >= array->count() || !(*array)[entry]) && owningScene && host)
                    storeArrayEntry(array, entry, host->newSceneValue(owningScene));
            }
        }
        EArray<EValue*>* array = EValue::asArray(base);
        if (array && index < array->count())
            return (*array)[static_cast<int>(index)];
        return nullptr;
    }
    case vtProperty: {
        auto* property = static_cast<EValueProperty*>(value->payload.pointer);
        EValue* owner = evaluate(&property->owner, false);
        if (!owner || !owner->payload.pointer)
            return nullptr;
        switch (owner->type) {
        case vtElement:
            return host ? host->elementProperty(static_cast<ESceneElement*>(owner->payload.pointer), property->name,
                                                write)
                        : nullptr;
        case vtScene:
            return host ? host->sceneProperty(static_cast<VyScene*>(owner->payload.pointer), property->name, write)
                        : nullptr;
        case vtInventoryItem: {
            auto* item = static_cast<VyInventoryItemBase*>(owner->payload.pointer);
            if (EValue* builtIn = item->getValue(property->name))
                return builtIn;
            return customProperty(&item->customProperties, property->name, write);
        }
        case vtFunction:
            return memberOrProperty(static_cast<VyScriptFunction*>(owner->payload.pointer), property->name, write);
        case vtTask: return memberOrProperty(static_cast<VyScriptTask*>(owner->payload.pointer), property->name, write);
        case vtSignal:
            return memberOrProperty(static_cast<VyScriptSignal*>(owner->payload.pointer), property->name, write);
        case vtObject: return static_cast<VyScriptObject*>(owner->payload.pointer)->getMember(property->name, write);
        default: return nullptr;
        }
    }
    case vtSceneObject: {
        auto* object = static_cast<EValueSceneObject*>(value->payload.pointer);
        EValue* sceneValue = evaluate(&object->scene, false);
        EValue* nameValue = evaluate(&object->name, false);
        if (!sceneValue || sceneValue->type != vtScene || !sceneValue->payload.pointer || !nameValue ||
            nameValue->type != vtText || !nameValue->payload.text)
            return nullptr;
        if (!host)
            return nullptr;
        auto* target = static_cast<VyScene*>(sceneValue->payload.pointer);
        // A name held by a variable may be any text; found records are named by interned text.
        EInternedString name = internString(nameValue->payload.text);
        VyScriptContext* targetContext = host->scriptContextOf(target);
        switch (object->kind) {
        case vtElement: {
            ESceneElement* element = host->findElement(target, name);
            return element ? host->elementValue(element) : nullptr;
        }
        case vtGroup: {
            ESceneGroup* group = host->findGroup(target, name);
            return group ? host->groupValue(group) : nullptr;
        }
        case vtFunction: return targetContext ? &targetContext->findOrCreateFunction(name)->selfValue : nullptr;
        case vtTask: return targetContext ? &targetContext->findOrCreateTask(name)->selfValue : nullptr;
        case vtSignal: return targetContext ? &targetContext->findOrCreateSignal(name)->selfValue : nullptr;
        case vtVariable: {
            VyScriptVariable* variable = targetContext ? targetContext->findOrCreateVariable(name) : nullptr;
            return variable ? variable->value : nullptr;
        }
        default: return nullptr;
        }
    }
    case vtObject: {
        auto* object = static_cast<VyScriptObject*>(value->payload.pointer);
        if (!object)
            return nullptr;
        if (!write)
            return &object->selfValue;
        if (object->value.isNone())
            EValue::copy(&object->value, &object->selfValue);
        return &object->value;
    }
    default: return write ? nullptr : value;
    }
}

// ---- Block and group parameters -----------------------------------------------------------

void VyScriptBlock::clearLocals() {
    if (!locals)
        return;
    for (VyScriptVariable* local : *locals) {
        if (local && local->value)
            local->value->clear();
    }
    // The "_NN" aliases stay entries of their base's array, as at link time: the array comes
    // back with every entry none (the aliases' own records among them).
    for (VyScriptVariable* local : *locals) {
        if (!local || !local->aliasArray || !local->value)
            continue;
        for (EValue* entry : *local->aliasArray) {
            if (entry)
                entry->clear();
        }
        local->value->setPointer(vtArray, local->aliasArray);
    }
}

void VyScriptBlock::runCommands(VyScriptContext* context) {
    for (int i = 0; i < commands.count(); i++)
        context->runCommand(commands[i]);
}

void VyScriptCommand::runBlockParameter(VyScriptContext* context, int index, bool clearLocals) {
    if (index < 0 || index >= parameterCount())
        return;
    EValue* value = context->evaluate(&parameters[index], false);
    if (!value || value->type != vtBlock || !value->payload.pointer)
        return;
    auto* block = static_cast<VyScriptBlock*>(value->payload.pointer);
    if (description->types[index] != 'B') {
        block->runCommands(context);
        return;
    }
    if (clearLocals)
        block->clearLocals();
    VyScriptBlock* previousFrame = context->localFrame;
    context->localFrame = block;
    block->runCommands(context);
    context->localFrame = previousFrame;
}

ESceneGroup* VyScriptCommand::groupParameter(VyScriptContext* context) {
    if (parameterCount() < 1)
        return nullptr;
    EValue* value = context->evaluate(&parameters[0], false);
    if (!value || value->type != vtGroup || !value->payload.pointer)
        return nullptr;
    auto* group = static_cast<ESceneGroup*>(value->payload.pointer);
    if (context->host)
        context->host->markGroupChanged(group);
    return group;
}

VySound* VyScriptCommand::soundParameter(VyScriptContext* context, int index) {
    if (index < 0 || index >= parameterCount())
        return nullptr;
    EValue* value = context->evaluate(&parameters[index], false);
    if (!value || value->type != vtSound || !value->payload.pointer)
        return nullptr;
    auto* sound = static_cast<VySound*>(value->payload.pointer);
    const int variants = sound->variants.count();
    if (variants == 0)
        return sound;
    int chosen = 0;
    if (variants > 1) {
        // The draw is repeated while it gives the variant chosen last time.
        do {
            chosen = static_cast<int>(static_cast<double>(nextRandom()) / 4294967296.0 * (variants - 1 + 0.95));
        } while (chosen == sound->lastVariant);
    }
    sound->lastVariant = chosen;
    return sound->variants[chosen];
}
