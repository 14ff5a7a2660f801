/*
 * Carries single fields to and from the XML archive, each as a typed child node. The overloads
 * hand visit a closure around one typed archive call, and visit picks the direction and runs it at
 * most once. As visit returns true on every path, a run of fields here goes on to its last one.
 */
#include "source/save/VySaveSerializer.h"

#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"

// ---- Archive -----------------------------------------------------------------------------

bool VyArchiveSerializer::isWriting() const {
    return m_archive.isWriting();
}

template <typename Call>
bool VyArchiveSerializer::visit(VySaveName name, Call call) {
    if (m_archive.isWriting()) {
        call(name);
        return true;
    }
    if (m_archive.enterChild(name.text())) {
        // The child is already the current node, so the call gets no name. Without leaveChild
        // after it, the next field would be looked up inside this child.
        call(nullptr);
        m_archive.leaveChild();
    }
    return true;
}

bool VyArchiveSerializer::field(VySaveName name, std::int32_t& value) {
    return visit(name, [&](VySaveName node) { m_archive.serializeInt(value, node); });
}

bool VyArchiveSerializer::field(VySaveName name, float& value) {
    return visit(name, [&](VySaveName node) { m_archive.serializeFloat(value, node); });
}

bool VyArchiveSerializer::flag(VySaveName name, bool& value) {
    return visit(name, [&](VySaveName node) { m_archive.serializeBool(value, node); });
}

bool VyArchiveSerializer::flag(VySaveName name, std::uint8_t& value) {
    bool item = value != 0;
    visit(name, [&](VySaveName node) {
        m_archive.serializeBool(item, node);
        // Storing inside the closure keeps the old byte when the node is missing: a 7 stays 7,
        // while a node that is read gives 0 or 1.
        if (!m_archive.isWriting())
            value = item ? 1 : 0;
    });
    return true;
}

bool VyArchiveSerializer::byte(VySaveName name, std::uint8_t& value) {
    // The bits pass through a signed char and back: 200 travels as -56 and returns as 200.
    auto item = static_cast<std::int8_t>(value);
    visit(name, [&](VySaveName node) {
        m_archive.serializeChar(item, node);
        if (!m_archive.isWriting())
            value = static_cast<std::uint8_t>(item);
    });
    return true;
}

bool VyArchiveSerializer::field(VySaveName name, EInternedString& text) {
    return visit(name, [&](VySaveName node) { m_archive.serializeString(text, node); });
}

bool VyArchiveSerializer::field(VySaveName name, EValue& value) {
    return visit(name, [&](VySaveName node) { m_archive.serializeValue(value, node); });
}

bool VyArchiveSerializer::field(VySaveName name, ESceneElement*& element) {
    return visit(name, [&](VySaveName node) { m_archive.serializeElementRef(element, node); });
}

bool VyArchiveSerializer::field(VySaveName name, VySound*& sound) {
    return visit(name, [&](VySaveName node) { m_archive.serializeSoundRef(sound, node); });
}
