#include "source/save/VySaveTree.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The name printed for an element or attribute whose name is empty, as pugixml prints it.
const char* const ANONYMOUS = ":anonymous";

enum : unsigned char { PLAIN = 0, SPECIAL_IN_TEXT = 1, SPECIAL_IN_ATTRIBUTE = 2 };

// Which bytes are escaped in a text and in a double-quoted attribute value: '&' and '<' in
// both, '>' in texts, '"' in attribute values, control characters below 32 except tab, line
// feed and carriage return in texts, and every control character in attribute values.
// Bytes from 128 up travel as they are (the texts are UTF-8).
constexpr auto SPECIAL = [] {
    struct Table {
        unsigned char of[256] = {};
    } table;
    for (int c = 0; c < 32; c++)
        table.of[c] = SPECIAL_IN_ATTRIBUTE | (c == '\t' || c == '\n' || c == '\r' ? 0 : SPECIAL_IN_TEXT);
    for (unsigned char c : {'&', '<'})
        table.of[c] = SPECIAL_IN_TEXT | SPECIAL_IN_ATTRIBUTE;
    table.of[static_cast<unsigned char>('>')] = SPECIAL_IN_TEXT;
    table.of[static_cast<unsigned char>('"')] = SPECIAL_IN_ATTRIBUTE;
    return table;
}();

void appendEscaped(std::string* out, const char* text, unsigned char context) {
    const char* run = text;
    for (const char* s = text;; s++) {
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c && !(SPECIAL.of[c] & context))
            continue;
        out->append(run, static_cast<std::size_t>(s - run));
        if (!c)
            return;
        switch (c) {
        case '&': out->append("&amp;"); break;
        case '<': out->append("&lt;"); break;
        case '>': out->append("&gt;"); break;
        case '"': out->append("&quot;"); break;
        default: {
            const char reference[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            out->append(reference, sizeof(reference));
            break;
        }
        }
        run = s + 1;
    }
}

}  // namespace

VySaveTree::VySaveTree() {
    clear();
}

void VySaveTree::clear() {
    m_nodes.clear();
    m_attributes.clear();
    m_chars.assign(1, '\0');
    m_nodes.push_back(Node{tagged(TEXT, EMPTY), NONE});
}

void VySaveTree::setAttribute(std::uint32_t attribute, long long value) {
    if (attribute >= m_attributes.size())
        return;
    if (value >= INT32_MIN && value <= INT32_MAX) {
        m_attributes[attribute].value = tagged(INTEGER, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
        return;
    }
    // A number beyond 32 bits (a time) is rare: kept as its text.
    char text[24];
    *std::to_chars(text, text + sizeof(text) - 1, value).ptr = '\0';
    m_attributes[attribute].value = tagged(TEXT, store(text));
}

void VySaveTree::setText(std::uint32_t node, const char* value) {
    if (node == ROOT || node >= m_nodes.size())
        return;
    m_nodes[node].text = store(value);
}

char* VySaveTree::printFloat(char* text, std::size_t size, float value) {
    // A whole number below a million prints as its digits in that form, and most saved numbers
    // are whole: they take the much quicker integer conversion.
    const double number = static_cast<double>(value);
    const bool whole = number > -1e6 && number < 1e6 && number == static_cast<double>(static_cast<int>(number)) &&
                       !(number == 0.0 && std::signbit(number));
    return whole ? std::to_chars(text, text + size, static_cast<int>(number)).ptr
                 : std::to_chars(text, text + size, number, std::chars_format::general, 6).ptr;
}

std::string VySaveTree::print() const {
    std::string out;
    print(&out);
    return out;
}

void VySaveTree::print(std::string* out) const {
    // The printed text runs a little longer than the names and values the tree holds.
    out->reserve(out->size() + m_chars.size() + m_nodes.size() * 40 + m_attributes.size() * 16);
    for (std::uint32_t child = m_nodes[ROOT].firstChild; child != NONE; child = m_nodes[child].next)
        printNode(child, 0, out);
}

void VySaveTree::printValue(Value value, std::string* out) const {
    char number[32];
    char* end = number;
    const std::uint32_t low = static_cast<std::uint32_t>(value & PAYLOAD);
    switch (kindOf(value)) {
    case TEXT:
    case CONSTANT: appendEscaped(out, textOf(value), SPECIAL_IN_ATTRIBUTE); return;
    case INTEGER: end = std::to_chars(number, number + sizeof(number), static_cast<std::int32_t>(low)).ptr; break;
    case UNSIGNED: end = std::to_chars(number, number + sizeof(number), low).ptr; break;
    case FLOAT: {
        float single = 0.0f;
        std::memcpy(&single, &low, sizeof(single));
        end = printFloat(number, sizeof(number), single);
        break;
    }
    }
    out->append(number, static_cast<std::size_t>(end - number));
}

void VySaveTree::printNode(std::uint32_t index, int depth, std::string* out) const {
    const Node& node = m_nodes[index];
    const char* name = textOf(node.name);
    if (!*name)
        name = ANONYMOUS;
    out->append(static_cast<std::size_t>(depth), '\t');
    out->push_back('<');
    out->append(name);
    for (std::uint32_t a = node.firstAttribute; a < node.firstAttribute + node.attributeCount; a++) {
        const char* attributeName = textOf(m_attributes[a].name);
        out->push_back(' ');
        out->append(*attributeName ? attributeName : ANONYMOUS);
        out->append("=\"");
        printValue(m_attributes[a].value, out);
        out->push_back('"');
    }
    if (node.text != NONE && node.firstChild == NONE) {
        out->push_back('>');
        appendEscaped(out, m_chars.data() + node.text, SPECIAL_IN_TEXT);
        out->append("</");
        out->append(name);
        out->append(">\n");
        return;
    }
    if (node.firstChild == NONE) {
        out->append(" />\n");
        return;
    }
    out->append(">\n");
    for (std::uint32_t child = node.firstChild; child != NONE; child = m_nodes[child].next)
        printNode(child, depth + 1, out);
    out->append(static_cast<std::size_t>(depth), '\t');
    out->append("</");
    out->append(name);
    out->append(">\n");
}

// ---- The archive's node ------------------------------------------------------------------------

VySaveNode VySaveNode::parent() const {
    if (m_tree)
        return {m_tree, m_tree->parentOf(m_index)};
    return xml().parent();
}

void VySaveAttribute::setFloat(float value) {
    if (m_tree) {
        m_tree->setFloatAttribute(m_index, value);
        return;
    }
    char text[32];
    *VySaveTree::printFloat(text, sizeof(text) - 1, value) = '\0';
    xmlAttribute() = text;
}

void VySaveText::set(const char* value) {
    if (m_tree)
        m_tree->setText(m_index, value);
    else
        pugi::xml_node{m_node}.text().set(value ? value : "");
}
