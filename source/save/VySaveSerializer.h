// One vocabulary for saving: an object that keeps the same fields in both save forms writes
// and reads them through one function over this interface, and the form decides how each field
// travels. In the binary stream a field is one or more records in call order (its name is not
// written) and a version gate asks the file's format version; in the XML archive a field is a
// child node of that name of the current node, and every gate is open. The format hooks
// (stream, archive) are for what only one form holds.
//
// Reading stores into a field only what was read: a failed record, or a missing node, leaves
// the field as it was. A failed record fails the call (and the binary read stops there); a
// missing node is no failure.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "source/core/base/EInternedString.h"
#include "source/core/base/EValue.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveTree.h"

class ESceneElement;
class VySaveArchive;
class VySound;

// A field of a run of small fields (a serializer's run): its name, its variable and how it
// travels: a number (four bytes in the stream), a flag (one byte, a bool node) or a small
// number (one byte, a char node).
enum class VySaveFieldKind { Number, Flag, Byte };
template <VySaveFieldKind Kind, typename T>
struct VySaveRunField {
    static constexpr int BYTES = Kind == VySaveFieldKind::Number ? 4 : 1;
    VySaveName name;
    T& value;
};
template <typename T>
VySaveRunField<VySaveFieldKind::Number, T> numberField(VySaveName name, T& value) {
    static_assert(sizeof(T) == 4, "a number field holds four bytes");
    return {name, value};
}
template <typename T>
VySaveRunField<VySaveFieldKind::Flag, T> flagField(VySaveName name, T& value) {
    return {name, value};
}
inline VySaveRunField<VySaveFieldKind::Byte, std::uint8_t> byteField(VySaveName name, std::uint8_t& value) {
    return {name, value};
}

class VySaveSerializer {
public:
    virtual bool isWriting() const = 0;
    // True when the save holds the fields added at that format version.
    virtual bool since(std::int32_t version) const = 0;

    virtual bool field(VySaveName name, std::int32_t& value) = 0;
    virtual bool field(VySaveName name, float& value) = 0;
    // A flag: a byte in the stream, a bool node in the archive.
    virtual bool flag(VySaveName name, bool& value) = 0;
    virtual bool flag(VySaveName name, std::uint8_t& value) = 0;
    // A small number: a byte in the stream, a char node in the archive.
    virtual bool byte(VySaveName name, std::uint8_t& value) = 0;
    virtual bool field(VySaveName name, EInternedString& text) = 0;
    // A script value.
    virtual bool field(VySaveName name, EValue& value) = 0;
    virtual bool field(VySaveName name, ESceneElement*& element) = 0;
    virtual bool field(VySaveName name, VySound*& sound) = 0;

    // The format hooks: the stream or the archive behind the serializer, or null.
    virtual VySaveStream* stream() { return nullptr; }
    virtual VySaveArchive* archive() { return nullptr; }

protected:
    ~VySaveSerializer() = default;

    // One field of a run through the typed calls of the serializer itself (its final class,
    // so that the calls are direct).
    template <typename Self, VySaveFieldKind Kind, typename T>
    VY_SAVE_INLINE static bool runField(Self& self, VySaveRunField<Kind, T> item) {
        if constexpr (Kind == VySaveFieldKind::Number)
            return self.field(item.name, item.value);
        else if constexpr (Kind == VySaveFieldKind::Flag)
            return self.flag(item.name, item.value);
        else
            return self.byte(item.name, item.value);
    }
};

// The binary form: records of the stream. Its calls are in line, so that a saveable written
// over this class itself (a template over the serializer) makes its records without a call
// per field.
class VyStreamSerializer final : public VySaveSerializer {
public:
    explicit VyStreamSerializer(VySaveStream& stream) : m_stream(stream) {}

    VY_SAVE_INLINE bool isWriting() const override { return m_stream.isWriting(); }
    VY_SAVE_INLINE bool since(std::int32_t version) const override { return m_stream.version >= version; }
    // A read never looks at the field before storing into it: the field's memory is usually
    // not in the cache yet, and a load would wait for it where a store does not.
    VY_SAVE_INLINE bool field(VySaveName, std::int32_t& value) override {
        return item(value, &VySaveStream::serializeInt);
    }
    VY_SAVE_INLINE bool field(VySaveName, float& value) override { return item(value, &VySaveStream::serializeFloat); }
    VY_SAVE_INLINE bool flag(VySaveName, bool& value) override {
        std::uint8_t item = m_stream.isWriting() && value ? 1 : 0;
        if (!m_stream.serializeByte(item))
            return false;
        if (!m_stream.isWriting())
            value = item != 0;
        return true;
    }
    VY_SAVE_INLINE bool flag(VySaveName, std::uint8_t& value) override {
        return item(value, &VySaveStream::serializeByte);
    }
    VY_SAVE_INLINE bool byte(VySaveName, std::uint8_t& value) override {
        return item(value, &VySaveStream::serializeByte);
    }
    VY_SAVE_INLINE bool field(VySaveName, EInternedString& text) override {
        return item(text, &VySaveStream::serializeString);
    }
    VY_SAVE_INLINE bool field(VySaveName, EValue& value) override { return m_stream.serializeValue(value); }
    VY_SAVE_INLINE bool field(VySaveName, ESceneElement*& element) override {
        return item(element, &VySaveStream::serializeElementRef);
    }
    VY_SAVE_INLINE bool field(VySaveName, VySound*& sound) override {
        return item(sound, &VySaveStream::serializeSoundRef);
    }
    VySaveStream* stream() override { return &m_stream; }

    // Fields that follow one another, each a record of a few bytes: a read takes them as one
    // run of records, checked together, and stores each; when the run does not check (a
    // damaged file, the end of the restored bytes) they are read one by one, which stores those
    // before the failing record and fails there. A write puts their records in one go where the
    // stream's open run has room for them all, else one by one.
    template <typename... Fields>
    VY_SAVE_INLINE bool run(Fields... fields) {
        if (m_stream.isWriting()) {
            if (m_stream.tryPutRun<Fields::BYTES...>(wordOf(fields)...))
                return true;
        } else {
            if (const std::uint8_t* plain = m_stream.peekRun<Fields::BYTES...>()) {
                std::size_t offset = 0;
                ((store(fields, plain + offset), offset += Fields::BYTES + 1), ...);
                m_stream.skipRun<Fields::BYTES...>();
                return true;
            }
        }
        return (runField(*this, fields) && ...);
    }

private:
    // A run field's value as its record holds it: a number's bits, a flag as one or zero (a
    // flag kept in a byte as it is), a small number as it is.
    template <VySaveFieldKind Kind, typename T>
    VY_SAVE_INLINE static std::uint32_t wordOf(VySaveRunField<Kind, T> item) {
        if constexpr (Kind == VySaveFieldKind::Number) {
            std::uint32_t word;
            std::memcpy(&word, &item.value, 4);
            return word;
        } else if constexpr (std::is_same_v<T, bool>) {
            return item.value ? 1u : 0u;
        } else {
            return static_cast<std::uint8_t>(item.value);
        }
    }

    template <VySaveFieldKind Kind, typename T>
    VY_SAVE_INLINE static void store(VySaveRunField<Kind, T> item, const std::uint8_t* plain) {
        if constexpr (Kind == VySaveFieldKind::Number) {
            const std::uint32_t word = VySaveStream::wordAt(plain);
            std::memcpy(&item.value, &word, 4);
        } else if constexpr (std::is_same_v<T, bool>) {
            item.value = plain[0] != 0;
        } else {
            item.value = plain[0];
        }
    }

    // The item through a local: a failed read leaves the field as it was, and a write never
    // stores into the field (storing even the same value back would dirty the object's cache
    // lines, which a save of thousands of objects then writes back to memory for nothing).
    template <typename T>
    VY_SAVE_INLINE bool item(T& value, bool (VySaveStream::*call)(T&)) {
        if (m_stream.isWriting()) {
            T local = value;
            return (m_stream.*call)(local);
        }
        T local{};
        if (!(m_stream.*call)(local))
            return false;
        value = local;
        return true;
    }

    VySaveStream& m_stream;
};

// The XML form: typed child nodes of the archive's current node.
class VyArchiveSerializer final : public VySaveSerializer {
public:
    explicit VyArchiveSerializer(VySaveArchive& archive) : m_archive(archive) {}

    bool isWriting() const override;
    bool since(std::int32_t) const override { return true; }
    bool field(VySaveName name, std::int32_t& value) override;
    bool field(VySaveName name, float& value) override;
    bool flag(VySaveName name, bool& value) override;
    bool flag(VySaveName name, std::uint8_t& value) override;
    bool byte(VySaveName name, std::uint8_t& value) override;
    bool field(VySaveName name, EInternedString& text) override;
    bool field(VySaveName name, EValue& value) override;
    bool field(VySaveName name, ESceneElement*& element) override;
    bool field(VySaveName name, VySound*& sound) override;
    VySaveArchive* archive() override { return &m_archive; }

    // A run of fields (see VyStreamSerializer::run): child nodes, one by one.
    template <typename... Fields>
    bool run(Fields... fields) {
        return (runField(*this, fields) && ...);
    }

private:
    // Writing: the typed call with the node name. Reading: the typed call on the first child
    // of that name, when there is one.
    template <typename Call>
    bool visit(VySaveName name, Call call);

    VySaveArchive& m_archive;
};
