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
#include <string>
#include <vector>

#include <pugixml.hpp>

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
        m_nodes.push_back(Node{keep(name), parent});
        Node& owner = m_nodes[parent];
        (owner.lastChild == NONE ? owner.firstChild : m_nodes[owner.lastChild].next) = index;
        owner.lastChild = index;
        return index;
    }
    // A new last attribute of the node, its value empty; its index.
    std::uint32_t appendAttribute(std::uint32_t node, VySaveName name) {
        if (node == ROOT || node >= m_nodes.size())
            return NONE;
        Node& owner = m_nodes[node];
        // A node's attributes lie together; when others were appended since, its own move to the
        // end first (a node given attributes late is rare, and has few).
        if (owner.attributeCount == 0) {
            owner.firstAttribute = static_cast<std::uint32_t>(m_attributes.size());
        } else if (owner.firstAttribute + owner.attributeCount != m_attributes.size()) {
            const std::uint32_t moved = static_cast<std::uint32_t>(m_attributes.size());
            for (std::uint32_t a = 0; a < owner.attributeCount; a++)
                m_attributes.push_back(m_attributes[owner.firstAttribute + a]);
            owner.firstAttribute = moved;
        }
        owner.attributeCount++;
        m_attributes.push_back(Attribute{keep(name), 0});
        return static_cast<std::uint32_t>(m_attributes.size() - 1);
    }
    // An attribute's value: a text (copied), a constant text, a whole number, or a float printed
    // as "%g" prints it (six significant digits) whatever the locale. An attribute given late
    // may have moved: only the index appendAttribute just gave is set.
    void setAttribute(std::uint32_t attribute, const char* value) {
        if (attribute < m_attributes.size())
            m_attributes[attribute].value = tagged(TEXT, store(value));
    }
    void setAttribute(std::uint32_t attribute, VySaveName value) {
        if (attribute < m_attributes.size())
            m_attributes[attribute].value = keep(value);
    }
    void setAttribute(std::uint32_t attribute, long long value);
    void setAttribute(std::uint32_t attribute, std::uint32_t value) {
        if (attribute < m_attributes.size())
            m_attributes[attribute].value = tagged(UNSIGNED, value);
    }
    void setFloatAttribute(std::uint32_t attribute, float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        if (attribute < m_attributes.size())
            m_attributes[attribute].value = tagged(FLOAT, bits);
    }
    // The node's text, printed between its tags (a text child, as pugixml's text().set makes).
    void setText(std::uint32_t node, const char* value);
    std::uint32_t parentOf(std::uint32_t node) const { return node < m_nodes.size() ? m_nodes[node].parent : NONE; }
    // True when no element was appended.
    bool empty() const { return m_nodes[ROOT].firstChild == NONE; }
    // Back to an empty document, keeping the memory for the next save.
    void clear();

    // The text of the document: a tab per nesting level, no declaration, a line per element.
    std::string print() const;
    void print(std::string* out) const;

    // A float as the saves print it: "%g", whatever the process's locale; the text's end.
    static char* printFloat(char* text, std::size_t size, float value);

private:
    // A name or value in 64 bits: its kind in the top three, and below them an offset into the
    // character store (TEXT), a pointer to a constant (CONSTANT, user-space addresses fit), or a
    // 32-bit number. Compact records keep a save of half a million nodes quick to build.
    using Value = std::uint64_t;
    enum Kind : std::uint64_t { TEXT, CONSTANT, INTEGER, UNSIGNED, FLOAT };
    static constexpr int KIND_SHIFT = 61;
    static constexpr Value PAYLOAD = (Value(1) << KIND_SHIFT) - 1;
    static constexpr Value tagged(Kind kind, Value payload) { return Value(kind) << KIND_SHIFT | payload; }
    static constexpr Kind kindOf(Value value) { return static_cast<Kind>(value >> KIND_SHIFT); }

    struct Node {
        Value name;
        std::uint32_t parent;
        std::uint32_t firstChild = NONE;
        std::uint32_t lastChild = NONE;
        std::uint32_t next = NONE;
        std::uint32_t firstAttribute = 0;
        std::uint32_t attributeCount = 0;
        std::uint32_t text = NONE;
    };
    struct Attribute {
        Value name;
        Value value;
    };

    // The offset of an empty text in the character store.
    static constexpr std::uint32_t EMPTY = 0;

    // The string copied into the character store, terminated; its offset.
    std::uint32_t store(const char* text) {
        if (!text || !*text)
            return EMPTY;
        const std::uint32_t offset = static_cast<std::uint32_t>(m_chars.size());
        m_chars.append(text, std::strlen(text) + 1);
        return offset;
    }
    // A name: a constant kept by pointer, any other copied.
    Value keep(VySaveName name) {
        if (!name.text() || !*name.text())
            return tagged(TEXT, EMPTY);
        if (name.isCopied())
            return tagged(TEXT, store(name.text()));
        return tagged(CONSTANT, reinterpret_cast<std::uintptr_t>(name.text()));
    }
    const char* textOf(Value value) const {
        return kindOf(value) == CONSTANT ? reinterpret_cast<const char*>(static_cast<std::uintptr_t>(value & PAYLOAD))
                                         : m_chars.data() + (value & PAYLOAD);
    }
    void printValue(Value value, std::string* out) const;
    void printNode(std::uint32_t node, int depth, std::string* out) const;

    std::vector<Node> m_nodes;
    std::vector<Attribute> m_attributes;
    std::string m_chars;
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
    VySaveText text() { return {m_xml, m_tree, m_index}; }
    VySaveNode parent() const;

    // Reading: the pugixml node's (nothing in a save tree, which is never read).
    pugi::xml_node child(const char* name) const { return xml().child(name); }
    pugi::xml_node first_child() const { return xml().first_child(); }
    pugi::xml_attribute attribute(const char* name) const { return xml().attribute(name); }
    const char* name() const { return xml().name(); }

private:
    // The pugixml node as its raw record: a save tree's node makes no call into the library.
    pugi::xml_node_struct* m_xml = nullptr;
    VySaveTree* m_tree = nullptr;
    std::uint32_t m_index = VySaveTree::NONE;
};
