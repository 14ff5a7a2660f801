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

#include "source/core/base/EInternedString.h"
#include "source/core/base/EValue.h"
#include "source/save/VySaveTree.h"

class ESceneElement;
class VySaveArchive;
class VySaveStream;
class VySound;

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
};

// The binary form: records of the stream.
class VyStreamSerializer final : public VySaveSerializer {
public:
    explicit VyStreamSerializer(VySaveStream& stream) : m_stream(stream) {}

    bool isWriting() const override;
    bool since(std::int32_t version) const override;
    bool field(VySaveName name, std::int32_t& value) override;
    bool field(VySaveName name, float& value) override;
    bool flag(VySaveName name, bool& value) override;
    bool flag(VySaveName name, std::uint8_t& value) override;
    bool byte(VySaveName name, std::uint8_t& value) override;
    bool field(VySaveName name, EInternedString& text) override;
    bool field(VySaveName name, EValue& value) override;
    bool field(VySaveName name, ESceneElement*& element) override;
    bool field(VySaveName name, VySound*& sound) override;
    VySaveStream* stream() override { return &m_stream; }

private:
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

private:
    // Writing: the typed call with the node name. Reading: the typed call on the first child
    // of that name, when there is one.
    template <typename Call>
    bool visit(VySaveName name, Call call);

    VySaveArchive& m_archive;
};
