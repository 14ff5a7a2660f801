// Profile variables, their numbered aliases and the profile's two save forms.
#include "source/save/profiles/VyProfile.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "source/core/base/VyStringTable.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/core/base/VyTextChecks.h"

namespace {

// Script functions made from "#" names are part of the script, not of the player.
bool isHashFunction(const EValue* value) {
    if (!value || value->type != vtFunction || !value->payload.pointer)
        return false;
    const auto* function = static_cast<const VyScriptFunction*>(value->payload.pointer);
    return function->name && std::strncmp(function->name, "__hash__", 8) == 0;
}

void appendBytes(std::string& out, const void* bytes, std::size_t size) {
    out.append(static_cast<const char*>(bytes), size);
}

void appendText(std::string& out, EInternedString text) {
    // Null and empty texts differ, as in the list.
    const std::int64_t length = text ? static_cast<std::int64_t>(std::strlen(text)) : -1;
    appendBytes(out, &length, sizeof(length));
    if (text)
        out.append(text, static_cast<std::size_t>(length));
}

// Values held by contents alone: none, numbers (by their bits), texts, times and arrays of
// them, nested no deeper than a save allows. Any other kind is named by a reference whose
// target may change behind the same address, so it is not vouched for.
bool appendValue(std::string& out, const EValue& value, int depth) {
    if (depth >= 64)
        return false;
    const std::int32_t kind = value.type;
    appendBytes(out, &kind, sizeof(kind));
    switch (value.type) {
    case vtNone: return true;
    case vtNumber: appendBytes(out, &value.payload.number, sizeof(float)); return true;
    case vtText: appendText(out, value.payload.text); return true;
    case vtTime: appendBytes(out, &value.payload.time, sizeof(std::int64_t)); return true;
    case vtArray: {
        const auto* array = static_cast<const EArray<EValue*>*>(value.payload.pointer);
        const std::int32_t count = array ? array->count() : 0;
        appendBytes(out, &count, sizeof(count));
        for (std::int32_t i = 0; i < count; i++) {
            const EValue* entry = (*array)[i];
            out.push_back(entry ? '\1' : '\0');
            if (entry && !appendValue(out, *entry, depth + 1))
                return false;
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace

std::size_t VyProfile::numberedBaseLength(const char* name, int* entry) {
    const std::size_t length = name ? std::strlen(name) : 0;
    if (length <= 3 || name[length - 3] != '_' || !isDigit(name[length - 2]) || !isDigit(name[length - 1]))
        return 0;
    *entry = (name[length - 2] - '0') * 10 + (name[length - 1] - '0');
    return length - 3;
}

VyScriptVariable* VyProfile::findOrCreateVariable(const char* text) {
    if (!text)
        return nullptr;
    EInternedString name = internString(text);
    if (VyScriptVariable* found = m_tables->table.find(name))
        return found;
    VyScriptVariable* variable = m_tables->variablePool.produce();
    variable->name = name;
    variable->value = m_tables->valuePool.produce();
    variable->saved = 1;
    variable->owner = nullptr;
    m_tables->table.append(variable);
    linkNumbered(variable);
    return variable;
}

void VyProfile::linkNumbered(VyScriptVariable* variable) {
    int entry = 0;
    const std::size_t baseLength = numberedBaseLength(variable->name, &entry);
    if (baseLength == 0)
        return;
    // The base name is as long as the name asks (no name is cut), up to a bound: a longer base
    // leaves the variable plain, so that one long name of a damaged list ("d_00_00..._00", each
    // base numbered again) cannot make a variable for every prefix of itself.
    if (baseLength > NUMBERED_BASE_LIMIT)
        return;
    const std::string baseName(variable->name, baseLength);
    VyScriptVariable* base = findOrCreateVariable(baseName.c_str());
    if (!base || !base->value)
        return;
    if (!EValue::asArray(base->value))
        base->value->setPointer(vtArray, m_tables->arrayPool.produce());
    storeArrayEntry(EValue::asArray(base->value), entry, variable->value);
}

void VyProfile::relinkNumberedVariables() {
    // linkNumbered may append a base variable: walk by index over the table as it grows.
    for (int i = 0; i < m_tables->table.count(); i++)
        linkNumbered(m_tables->table[i]);
}

void VyProfile::clear() {
    if (nameValue) {
        nameValue->type = vtNone;
        nameValue->payload.word = 0;
    }
    for (VyScriptVariable* variable : m_tables->table) {
        if (variable && variable->value) {
            variable->value->type = vtNone;
            variable->value->payload.word = 0;
        }
    }
}

void VyProfile::swapVariables(VyProfile& other) {
    m_tables.swap(other.m_tables);
}

EInternedString VyProfile::nameText() const {
    return nameValue && nameValue->type == vtText ? nameValue->payload.text : nullptr;
}

void VyProfile::setName(EInternedString name) {
    if (nameValue)
        nameValue->setText(name);
}

bool VyProfile::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    // Lists before version 10 hold no profile records.
    if (stream->version <= 9)
        return true;
    EInternedString name = stream->isWriting() ? nameText() : nullptr;
    if (!stream->serializeString(name))
        return false;
    if (!stream->isWriting())
        setName(name);
    // Lists before version 30 hold names only.
    if (stream->version < 30)
        return true;
    if (stream->isWriting()) {
        for (VyScriptVariable* variable : m_tables->table) {
            if (!variable || !variable->saved || !variable->value)
                continue;
            std::uint8_t tag = 'V';
            EInternedString variableName = variable->name;
            if (!stream->serializeByte(tag) || !stream->serializeString(variableName) ||
                !stream->serializeValue(*variable->value))
                return false;
        }
        std::uint8_t end = 'X';
        return stream->serializeByte(end);
    }
    bool read = true;
    for (;;) {
        std::uint8_t tag = 0;
        // A record that ends without its end tag (the end of the file) is accepted.
        if (!stream->serializeByte(tag))
            break;
        if (tag == 'X')
            break;
        if (tag != 'V')
            continue;
        EInternedString variableName = nullptr;
        if (!stream->serializeString(variableName) || !variableName) {
            read = false;
            break;
        }
        VyScriptVariable* variable = findOrCreateVariable(variableName);
        if (!variable || !variable->value || !stream->serializeValue(*variable->value)) {
            read = false;
            break;
        }
    }
    // A read array is a fresh one: the numbered variables become its entries again.
    relinkNumberedVariables();
    return read;
}

bool VyProfile::appendFingerprint(std::string& out) const {
    appendText(out, nameText());
    for (const VyScriptVariable* variable : m_tables->table) {
        if (!variable || !variable->saved || !variable->value)
            continue;
        out.push_back('V');
        appendText(out, variable->name);
        if (!appendValue(out, *variable->value, 0))
            return false;
    }
    out.push_back('X');
    return true;
}

bool VyProfile::serializeXml(VySaveArchive* archive) {
    if (!archive || !archive->currentNode)
        return true;
    VySaveNode node = archive->currentNode;
    if (archive->isWriting()) {
        EInternedString name = nameText();
        if (name)
            archive->serializeString(name, "Name");
        archive->currentNode = node.append_child("PROFILES_VARS");
        for (VyScriptVariable* variable : m_tables->table) {
            if (!variable || !variable->saved || !variable->value || isHashFunction(variable->value))
                continue;
            archive->serializeVariable(*variable);
        }
        archive->currentNode = node;
        return true;
    }
    EInternedString name = nullptr;
    if (archive->enterChild("Name"))
        archive->serializeString(name);
    archive->currentNode = node;
    setName(name);
    for (pugi::xml_node child = node.child("PROFILES_VARS").first_child(); child; child = child.next_sibling()) {
        const pugi::xml_attribute attribute = child.attribute("name");
        if (!attribute)
            continue;
        VyScriptVariable* variable = findOrCreateVariable(attribute.value());
        if (!variable)
            continue;
        archive->currentNode = child;
        variable->serializeXml(archive);
    }
    archive->currentNode = node;
    relinkNumberedVariables();
    return true;
}
