// The XML documents of a save, as the logic thread writes them: a compact, write-only tree of
// element nodes, attributes and texts held in flat arrays. Building it costs a few appends per
// node, far less than a DOM: the names of nodes and attributes are the program's constant texts,
// kept by pointer; numbers are kept as numbers; only the other texts are copied in. The save
// writer's thread prints it later, exactly as the saves print a pugixml document (a tab per
// nesting level, no declaration), so that the files are the same whichever built them. The tree
// holds no pointer into the objects that wrote it: the logic thread goes on changing them while
// it is printed.
//
// VySaveNode is the save archive's node: a node of such a tree while a save is written, or a
// pugixml node (a document read back, or one a caller builds in memory). Reading goes to the
// pugixml node; appending goes to whichever the node is.
#pragma once

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

// The calls that append a typed item are made in line wherever they are used: a save is mostly
// such items, and the call around a few slots would cost more than the slots.
#ifndef VY_SAVE_INLINE
#if defined(__GNUC__)
#define VY_SAVE_INLINE [[gnu::always_inline]] inline
#else
#define VY_SAVE_INLINE inline
#endif
#endif

// A name of the save format (a node's or an attribute's, or a fixed value such as a type name):
// a constant text of the program, which a save tree keeps by pointer. Only a literal (or another
// constant expression) makes one, so nothing short-lived can be kept by mistake; a name known only
// at run time is made with copied(), and the tree copies it.
class VySaveName {
public:
    consteval VySaveName(const char* constant) : m_text(constant) {}
    consteval VySaveName(std::nullptr_t) {}
    constexpr VySaveName() = default;
    static VySaveName copied(const char* text) { return VySaveName(text, true); }

    const char* text() const { return m_text; }
    bool isCopied() const { return m_copied; }
    explicit operator bool() const { return m_text != nullptr; }

private:
    VySaveName(const char* text, bool copied) : m_text(text), m_copied(copied) {}

    const char* m_text = nullptr;
    bool m_copied = false;
};

// The words of the save format that the typed items of every save write: the names of their
// attributes and their fixed values. Each has the same index in every tree, so that a typed item
// writes them without looking anything up.
enum class VySaveWord : std::uint32_t {
    TYPE,
    VALUE,
    NAME,
    SCENE,
    ITEM,
    TRUE_TEXT,
    FALSE_TEXT,
    CHAR,
    FLOAT,
    BOOL,
    INT,
    STRING,
    ELEMENT_REF,
    GROUP,
    SCENE_REF_NODE,
    SCENE_REF,
    INVENTORY_ITEM_REF,
    SOUND,
    FUNCTION,
    TASK_REF,
    SIGNAL,
    TIME,
    EVALUE,
    EVALUE_TYPE2,
    EVALUE_TYPE,
    ARRAY_LENGHT,
    VT_NONE,
    VT_NUMBER,
    VT_TEXT,
    VT_ELEMENT,
    VT_GROUP,
    VT_SCENE,
    VT_INVENTORY_ITEM,
    VT_SOUND,
    VT_FUNCTION,
    VT_TASK,
    VT_SIGNAL,
    VT_ARRAY,
    VT_TIME,
    SCENE_NODE,
    ELEMENT_NODE,
    ELEMENT,
    TASK_NODE,
    TASK,
    VAR,
    COUNT
};

// An attribute's value as a typed item gives it: a number, kept as a number and printed by
// whoever prints the tree ("%d", "%u", or "%g" for a float, whatever the locale), a word of
// the format, or a text, copied in.
class VySaveValue {
public:
    static VySaveValue integer(long long value) { return {INTEGER, value, nullptr}; }
    static VySaveValue whole(std::uint32_t value) { return {UNSIGNED, value, nullptr}; }
    static VySaveValue real(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return {FLOAT, bits, nullptr};
    }
    static VySaveValue word(VySaveWord value) { return {WORD, static_cast<long long>(value), nullptr}; }
    static VySaveValue flag(bool value) { return word(value ? VySaveWord::TRUE_TEXT : VySaveWord::FALSE_TEXT); }
    // A null text is an empty one.
    static VySaveValue text(const char* value) { return {TEXT, 0, value}; }

private:
    friend class VySaveTree;
    friend class VySaveNode;
    enum Kind : std::uint8_t { TEXT, WORD, INTEGER, UNSIGNED, FLOAT };
    VySaveValue(Kind kind, long long number, const char* text) : m_kind(kind), m_number(number), m_text(text) {}

    Kind m_kind;
    long long m_number;
    const char* m_text;
};

// An attribute a typed item appends: a word of the format as its name, and its value.
struct VySaveItemAttribute {
    VySaveWord name;
    VySaveValue value;
};

// How deep the elements of a save's XML document may lie (levels below the document). The game
// writes far less (values nest at most SAVE_VALUE_DEPTH_LIMIT arrays deep); a document read
// that lies deeper is refused as damage, so that none is printed again with a tab per level.
constexpr int SAVE_DOCUMENT_DEPTH_LIMIT = 256;
// The most bytes a save's zipped XML document may hold once inflated. The game's documents are a
// scene each and stay far below (an element writes under three kilobytes: a scene of ten thousand
// elements under thirty megabytes); the document is inflated into memory whole before it is
// parsed, and a zip may claim about a thousand times its own bytes.
constexpr std::uint32_t SAVE_DOCUMENT_BYTE_LIMIT = 128u << 20;

class VySaveTree {
public:
    // The document node, parent of the top-level elements.
    static constexpr std::uint32_t ROOT = 0;
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    VySaveTree();

    // A new last child element of the node; its index.
    std::uint32_t appendChild(std::uint32_t parent, VySaveName name) {
        if (parent >= m_nodes.size())
            return NONE;
        const std::uint32_t index = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.push_back(static_cast<std::uint32_t>(m_run.size()));
        m_run.push_back(Slot{nameWord(name), parent});
        m_run.push_back(Slot{NONE, 0});
        return index;
    }
    // A new last child element with its attributes, appended whole, as the typed items of a
    // save are: named name, or defaultName when name is none. Its index.
    template <typename... Attributes>
    VY_SAVE_INLINE std::uint32_t appendElement(std::uint32_t parent, VySaveName name, VySaveWord defaultName,
                                               const Attributes&... attributes) {
        if (parent >= m_nodes.size())
            return NONE;
        const std::uint32_t nameWordOf = name ? nameWord(name) : static_cast<std::uint32_t>(defaultName);
        const std::uint32_t index = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.push_back(static_cast<std::uint32_t>(m_run.size()));
        Slot* slot = m_run.extend(HEADER_SLOTS + sizeof...(attributes));
        *slot++ = Slot{nameWordOf, parent};
        *slot++ = Slot{NONE, static_cast<std::uint32_t>(sizeof...(attributes))};
        ((*slot++ = attributeSlot(attributes)), ...);
        return index;
    }
    // The text of a word of the format.
    static const char* wordText(VySaveWord word);
    // A new last attribute of the node, its value empty; its index.
    std::uint32_t appendAttribute(std::uint32_t node, VySaveName name) {
        if (node == ROOT || node >= m_nodes.size())
            return NONE;
        const std::uint32_t header = m_nodes[node];
        const std::uint32_t end = static_cast<std::uint32_t>(m_run.size());
        if (header + HEADER_SLOTS + m_run[header + 1].second == end) {
            // Nothing was appended since the node and its attributes: the common case.
            m_run[header + 1].second++;
        } else if (m_lastMore != NONE && m_run[m_lastMore].second == node &&
                   m_lastMore + HEADER_SLOTS + m_run[m_lastMore + 1].second == end) {
            m_run[m_lastMore + 1].second++;
        } else {
            // A node given attributes late (rare) gets a record of further attributes.
            m_lastMore = end;
            m_run.push_back(Slot{MORE_ATTRIBUTES, node});
            m_run.push_back(Slot{NONE, 1});
        }
        const std::uint32_t index = static_cast<std::uint32_t>(m_run.size());
        m_run.push_back(Slot{nameWord(name), EMPTY});
        return index;
    }
    // An attribute's value: a text (copied), a constant text, a whole number, or a float printed
    // as "%g" prints it (six significant digits) whatever the locale. Only an index
    // appendAttribute gave is set.
    void setAttribute(std::uint32_t attribute, const char* value) { setValue(attribute, TEXT, store(value)); }
    void setAttribute(std::uint32_t attribute, VySaveName value) {
        if (!value.text() || !*value.text() || value.isCopied())
            setValue(attribute, TEXT, store(value.text()));
        else
            setValue(attribute, CONSTANT, constantId(value.text()));
    }
    void setAttribute(std::uint32_t attribute, long long value);
    void setAttribute(std::uint32_t attribute, std::uint32_t value) { setValue(attribute, UNSIGNED, value); }
    void setFloatAttribute(std::uint32_t attribute, float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        setValue(attribute, FLOAT, bits);
    }
    // The node's text, printed between its tags (a text child, as pugixml's text().set makes).
    void setText(std::uint32_t node, const char* value);
    std::uint32_t parentOf(std::uint32_t node) const {
        return node < m_nodes.size() ? m_run[m_nodes[node]].second : NONE;
    }
    // True when no element was appended.
    bool empty() const { return m_nodes.size() == 1; }
    // Back to an empty document, keeping the memory for the next save.
    void clear();
    // The tree made a copy of a pugixml document (its names and values copied), to be printed
    // as the document prints: elements with attributes, each holding elements or one text.
    // False (the tree then incomplete) when it holds anything else.
    bool record(const pugi::xml_node& document);

    // The text of the document: a tab per nesting level, no declaration, a line per element.
    std::string print() const;
    void print(std::string* out) const;

    // A float as the saves print it: "%g", whatever the process's locale; the text's end.
    static char* printFloat(char* text, std::size_t size, float value);

private:
    // The tree is one run of 8-byte slots, appended in the order the save writes: a node is a
    // header of two slots (its name and parent; its text and attribute count) followed by its
    // attributes, a slot each (the name with the value's kind; the value). Nothing is linked
    // while writing, so that building a node only appends; the printer finds the children.
    // Attributes appended to a node after something else follow a header of their own
    // (MORE_ATTRIBUTES in place of the name, the node in place of the parent).
    struct Slot {
        std::uint32_t first;
        std::uint32_t second;
    };
    static constexpr std::uint32_t HEADER_SLOTS = 2;

    // A name word: the name's index (below 2^28) among the tree's copied names or among the
    // program's constants it met, a bit saying which, and in an attribute's slot the kind of
    // its value.
    static constexpr std::uint32_t COPIED = 1u << 31;
    static constexpr int KIND_SHIFT = 28;
    static constexpr std::uint32_t KIND_MASK = 7u << KIND_SHIFT;
    static constexpr std::uint32_t INDEX_MASK = (1u << KIND_SHIFT) - 1;
    static constexpr std::uint32_t MORE_ATTRIBUTES = 0xFFFFFFFFu;
    // A value: an offset into the character store (TEXT), the index of a constant (CONSTANT),
    // or a 32-bit number.
    enum Kind : std::uint32_t { TEXT, CONSTANT, INTEGER, UNSIGNED, FLOAT };

    // The offset of an empty text in the character store, and the copied name it is.
    static constexpr std::uint32_t EMPTY = 0;

    VY_SAVE_INLINE Slot attributeSlot(const VySaveItemAttribute& attribute) {
        const std::uint32_t name = static_cast<std::uint32_t>(attribute.name);
        const VySaveValue& value = attribute.value;
        switch (value.m_kind) {
        case VySaveValue::WORD: return Slot{name | CONSTANT << KIND_SHIFT, static_cast<std::uint32_t>(value.m_number)};
        case VySaveValue::INTEGER:
            if (value.m_number >= INT32_MIN && value.m_number <= INT32_MAX)
                return Slot{name | INTEGER << KIND_SHIFT,
                            static_cast<std::uint32_t>(static_cast<std::int32_t>(value.m_number))};
            return Slot{name | TEXT << KIND_SHIFT, storeNumber(value.m_number)};
        case VySaveValue::UNSIGNED:
            return Slot{name | UNSIGNED << KIND_SHIFT, static_cast<std::uint32_t>(value.m_number)};
        case VySaveValue::FLOAT: return Slot{name | FLOAT << KIND_SHIFT, static_cast<std::uint32_t>(value.m_number)};
        case VySaveValue::TEXT: break;
        }
        return Slot{name | TEXT << KIND_SHIFT, store(value.m_text)};
    }
    // A number beyond 32 bits (a time, rarely) copied in as its text; its offset.
    std::uint32_t storeNumber(long long value);
    void setValue(std::uint32_t attribute, Kind kind, std::uint32_t value) {
        if (attribute >= m_run.size())
            return;
        Slot& slot = m_run[attribute];
        slot.first = (slot.first & ~KIND_MASK) | kind << KIND_SHIFT;
        slot.second = value;
    }
    // The string copied into the character store, terminated; its offset.
    std::uint32_t store(const char* text) {
        if (!text || !*text)
            return EMPTY;
        const std::uint32_t offset = static_cast<std::uint32_t>(m_chars.size());
        m_chars.append(text, std::strlen(text) + 1);
        return offset;
    }
    // A name: a constant by its index, any other copied.
    std::uint32_t nameWord(VySaveName name) {
        if (!name.text() || !*name.text())
            return COPIED | EMPTY;
        if (name.isCopied())
            return copiedName(name.text());
        return constantId(name.text());
    }
    std::uint32_t copiedName(const char* text);
    // The index of a constant text, found by its address in a small open-addressed table: the
    // constants are few and met again and again.
    std::uint32_t constantId(const char* text) {
        const std::size_t mask = m_constantTable.size() - 1;
        for (std::size_t at = slotOf(text);; at = (at + 1) & mask) {
            const ConstantEntry& entry = m_constantTable[at];
            if (entry.text == text)
                return entry.index;
            if (!entry.text)
                return addConstant(text);
        }
    }
    // The table's slot for an address: the top bits of its multiplicative hash.
    std::size_t slotOf(const char* text) const {
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text)) * 0x9E3779B97F4A7C15ull) >>
            m_constantShift);
    }
    std::uint32_t addConstant(const char* text);
    void placeConstant(const char* text, std::uint32_t index);
    const char* nameOf(std::uint32_t word) const {
        return word & COPIED ? m_chars.data() + m_copiedNames[word & INDEX_MASK] : m_constants[word & INDEX_MASK];
    }
    bool recordChildren(const pugi::xml_node& from, std::uint32_t to, int depth);
    void printValue(const Slot& attribute, std::string* out) const;
    struct Links;
    void printNode(std::uint32_t node, int depth, const Links& links, std::string* out) const;
    void printAttributes(std::uint32_t header, std::string* out) const;

    // An array that only grows at its end (or is emptied), several entries at once without a
    // check each.
    template <typename T>
    class Appended {
    public:
        std::size_t size() const { return m_size; }
        T& operator[](std::size_t index) { return m_items[index]; }
        const T& operator[](std::size_t index) const { return m_items[index]; }
        void push_back(const T& item) { *extend(1) = item; }
        // count entries added at the end, for the caller to fill.
        VY_SAVE_INLINE T* extend(std::size_t count) {
            if (m_capacity - m_size < count)
                grow(count);
            T* at = m_items.get() + m_size;
            m_size += count;
            return at;
        }
        // Empty, its memory kept.
        void clear() { m_size = 0; }

    private:
        void grow(std::size_t count) {
            const std::size_t capacity = std::max(m_capacity * 2, std::max<std::size_t>(m_size + count, 256));
            std::unique_ptr<T[]> items(new T[capacity]);
            if (m_size)
                std::memcpy(items.get(), m_items.get(), m_size * sizeof(T));
            m_items = std::move(items);
            m_capacity = capacity;
        }

        std::unique_ptr<T[]> m_items;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };

    Appended<Slot> m_run;
    // Where each node's header lies in the run, by node index.
    Appended<std::uint32_t> m_nodes;
    // The header of the last record of late attributes, or NONE.
    std::uint32_t m_lastMore = NONE;
    std::string m_chars;
    // The offsets of copied names in the character store (the first the empty name).
    std::vector<std::uint32_t> m_copiedNames;
    // The constants met, by index; kept when the tree is cleared, as constants never change.
    std::vector<const char*> m_constants;
    // The constants' indexes by address, never more than a quarter full so that a look-up
    // nearly always ends at its first slot; its size is 2^(64 - shift).
    struct ConstantEntry {
        const char* text = nullptr;
        std::uint32_t index = 0;
    };
    std::vector<ConstantEntry> m_constantTable = std::vector<ConstantEntry>(256);
    int m_constantShift = 64 - 8;
};

// An attribute being written through a VySaveNode: assigned once, as pugixml's would be.
class VySaveAttribute {
public:
    // The handles are kept as pugixml's raw records: a save tree's attribute makes no call into
    // the library.
    VySaveAttribute(pugi::xml_attribute_struct* attribute, VySaveTree* tree, std::uint32_t index)
        : m_attribute(attribute), m_tree(tree), m_index(index) {}

    // A text, copied.
    VySaveAttribute& operator=(const char* value) {
        if (m_tree)
            m_tree->setAttribute(m_index, value);
        else
            xmlAttribute() = value ? value : "";
        return *this;
    }
    // A constant text, kept by pointer.
    VySaveAttribute& operator=(VySaveName value) {
        if (m_tree)
            m_tree->setAttribute(m_index, value);
        else
            xmlAttribute() = value.text() ? value.text() : "";
        return *this;
    }
    VySaveAttribute& operator=(bool value) { return *this = value ? VySaveName("true") : VySaveName("false"); }
    VySaveAttribute& operator=(int value) { return assignSigned(value); }
    VySaveAttribute& operator=(long value) { return assignSigned(value); }
    VySaveAttribute& operator=(long long value) { return assignSigned(value); }
    VySaveAttribute& operator=(unsigned value) {
        if (m_tree)
            m_tree->setAttribute(m_index, static_cast<std::uint32_t>(value));
        else
            xmlAttribute() = value;
        return *this;
    }
    // A float in the saves' "%g" form.
    void setFloat(float value);

private:
    VySaveAttribute& assignSigned(long long value) {
        if (m_tree)
            m_tree->setAttribute(m_index, value);
        else
            xmlAttribute() = value;
        return *this;
    }

    pugi::xml_attribute xmlAttribute() const { return pugi::xml_attribute(m_attribute); }

    pugi::xml_attribute_struct* m_attribute;
    VySaveTree* m_tree;
    std::uint32_t m_index;
};

// The text of an element being written through a VySaveNode.
class VySaveText {
public:
    VySaveText(pugi::xml_node_struct* node, VySaveTree* tree, std::uint32_t index)
        : m_node(node), m_tree(tree), m_index(index) {}
    void set(const char* value);

private:
    pugi::xml_node_struct* m_node;
    VySaveTree* m_tree;
    std::uint32_t m_index;
};

class VySaveNode {
public:
    VySaveNode() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a pugixml node or document is a node here.
    VySaveNode(pugi::xml_node node) : m_xml(node.internal_object()) {}
    VySaveNode(VySaveTree* tree, std::uint32_t index) : m_tree(tree), m_index(index) {}

    explicit operator bool() const { return m_tree ? m_index != VySaveTree::NONE : m_xml != nullptr; }
    bool operator!() const { return !static_cast<bool>(*this); }

    // The pugixml node (null for a node of a save tree).
    pugi::xml_node xml() const { return pugi::xml_node(m_xml); }
    bool isTree() const { return m_tree != nullptr; }

    // Writing, into the tree or the pugixml document the node belongs to.
    VySaveNode append_child(VySaveName name) {
        if (m_tree)
            return {m_tree, m_tree->appendChild(m_index, name)};
        return xml().append_child(name.text() ? name.text() : "");
    }
    VySaveAttribute append_attribute(VySaveName name) {
        if (m_tree)
            return {nullptr, m_tree, m_tree->appendAttribute(m_index, name)};
        return {xml().append_attribute(name.text() ? name.text() : "").internal_object(), nullptr, VySaveTree::NONE};
    }
    // A child with its attributes appended whole, as the typed items of a save are: named
    // name, or defaultName when name is none.
    template <typename... Attributes>
    VY_SAVE_INLINE VySaveNode append_item(VySaveName name, VySaveWord defaultName, const Attributes&... attributes) {
        if (m_tree)
            return {m_tree, m_tree->appendElement(m_index, name, defaultName, attributes...)};
        const VySaveItemAttribute list[] = {attributes...};
        return appendXmlItem(name, defaultName, list, sizeof...(attributes));
    }
    VySaveText text() { return {m_xml, m_tree, m_index}; }
    VySaveNode parent() const;

    // Reading: the pugixml node's (nothing in a save tree, which is never read).
    pugi::xml_node child(const char* name) const { return xml().child(name); }
    pugi::xml_node first_child() const { return xml().first_child(); }
    pugi::xml_attribute attribute(const char* name) const { return xml().attribute(name); }
    const char* name() const { return xml().name(); }

private:
    VySaveNode appendXmlItem(VySaveName name, VySaveWord defaultName, const VySaveItemAttribute* attributes,
                             std::size_t count);

    // The pugixml node as its raw record: a save tree's node makes no call into the library.
    pugi::xml_node_struct* m_xml = nullptr;
    VySaveTree* m_tree = nullptr;
    std::uint32_t m_index = VySaveTree::NONE;
};
