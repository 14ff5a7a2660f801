#include "source/save/VySaveSerializer.h"

#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"

// ---- Stream ------------------------------------------------------------------------------

bool VyStreamSerializer::isWriting() const {
    return m_stream.isWriting();
}

bool VyStreamSerializer::since(std::int32_t version) const {
    return m_stream.version >= version;
}

// A read never looks at the field before storing into it: the field's memory is usually not
// in the cache yet, and a load would wait for it where a store does not.
bool VyStreamSerializer::field(const char*, std::int32_t& value) {
    std::int32_t item = m_stream.isWriting() ? value : 0;
    if (!m_stream.serializeInt(item))
        return false;
    value = item;
    return true;
}

bool VyStreamSerializer::field(const char*, float& value) {
    float item = m_stream.isWriting() ? value : 0.0f;
    if (!m_stream.serializeFloat(item))
        return false;
    value = item;
    return true;
}

bool VyStreamSerializer::flag(const char*, bool& value) {
    std::uint8_t item = m_stream.isWriting() && value ? 1 : 0;
    if (!m_stream.serializeByte(item))
        return false;
    value = item != 0;
    return true;
}

bool VyStreamSerializer::flag(const char*, std::uint8_t& value) {
    return byte(nullptr, value);
}

bool VyStreamSerializer::byte(const char*, std::uint8_t& value) {
    std::uint8_t item = m_stream.isWriting() ? value : 0;
    if (!m_stream.serializeByte(item))
        return false;
    value = item;
    return true;
}

bool VyStreamSerializer::field(const char*, EInternedString& text) {
    EInternedString item = m_stream.isWriting() ? text : nullptr;
    if (!m_stream.serializeString(item))
        return false;
    text = item;
    return true;
}

bool VyStreamSerializer::field(const char*, EValue& value) {
    return m_stream.serializeValue(value);
}

bool VyStreamSerializer::field(const char*, ESceneElement*& element) {
    ESceneElement* item = m_stream.isWriting() ? element : nullptr;
    if (!m_stream.serializeElementRef(item))
        return false;
    element = item;
    return true;
}

bool VyStreamSerializer::field(const char*, VySound*& sound) {
    VySound* item = m_stream.isWriting() ? sound : nullptr;
    if (!m_stream.serializeSoundRef(item))
        return false;
    sound = item;
    return true;
}

// ---- Archive -----------------------------------------------------------------------------

bool VyArchiveSerializer::isWriting() const {
    return m_archive.isWriting();
}

template <typename Call>
bool VyArchiveSerializer::visit(const char* name, Call call) {
    if (m_archive.isWriting()) {
        call(name);
        return true;
    }
    if (m_archive.enterChild(name)) {
        call(nullptr);
        m_archive.leaveChild();
    }
    return true;
}

bool VyArchiveSerializer::field(const char* name, std::int32_t& value) {
    return visit(name, [&](const char* node) { m_archive.serializeInt(value, node); });
}

bool VyArchiveSerializer::field(const char* name, float& value) {
    return visit(name, [&](const char* node) { m_archive.serializeFloat(value, node); });
}

bool VyArchiveSerializer::flag(const char* name, bool& value) {
    return visit(name, [&](const char* node) { m_archive.serializeBool(value, node); });
}

bool VyArchiveSerializer::flag(const char* name, std::uint8_t& value) {
    bool item = value != 0;
    visit(name, [&](const char* node) {
        m_archive.serializeBool(item, node);
        if (!m_archive.isWriting())
            value = item ? 1 : 0;
    });
    return true;
}

bool VyArchiveSerializer::byte(const char* name, std::uint8_t& value) {
    auto item = static_cast<std::int8_t>(value);
    visit(name, [&](const char* node) {
        m_archive.serializeChar(item, node);
        if (!m_archive.isWriting())
            value = static_cast<std::uint8_t>(item);
    });
    return true;
}

bool VyArchiveSerializer::field(const char* name, EInternedString& text) {
    return visit(name, [&](const char* node) { m_archive.serializeString(text, node); });
}

bool VyArchiveSerializer::field(const char* name, EValue& value) {
    return visit(name, [&](const char* node) { m_archive.serializeValue(value, node); });
}

bool VyArchiveSerializer::field(const char* name, ESceneElement*& element) {
    return visit(name, [&](const char* node) { m_archive.serializeElementRef(element, node); });
}

bool VyArchiveSerializer::field(const char* name, VySound*& sound) {
    return visit(name, [&](const char* node) { m_archive.serializeSoundRef(sound, node); });
}
