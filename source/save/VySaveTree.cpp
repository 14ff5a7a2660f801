#include "source/save/VySaveTree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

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

namespace {

// The texts of the words of the format, in the order of VySaveWord.
constexpr const char* WORD_TEXTS[] = {"type",
                                      "value",
                                      "name",
                                      "scene",
                                      "item",
                                      "true",
                                      "false",
                                      "char",
                                      "float",
                                      "bool",
                                      "int",
                                      "string",
                                      "element_ref",
                                      "group",
                                      "SceneRef",
                                      "scene_ref",
                                      "inventoryItem_ref",
                                      "sound",
                                      "function",
                                      "task_ref",
                                      "signal",
                                      "time",
                                      "evalue",
                                      "evalue_type2",
                                      "evalue_type",
                                      "array_lenght",
                                      "vtNone",
                                      "vtNumber",
                                      "vtText",
                                      "vtElement",
                                      "vtGroup",
                                      "vtScene",
                                      "vtInventoryItem",
                                      "vtSound",
                                      "vtFunction",
                                      "vtTask",
                                      "vtSignal",
                                      "vtArray",
                                      "vtTime",
                                      "Scene",
                                      "Element",
                                      "element",
                                      "Task",
                                      "task",
                                      "var"};
static_assert(std::size(WORD_TEXTS) == static_cast<std::size_t>(VySaveWord::COUNT));

}  // namespace

VySaveTree::VySaveTree() {
    // The words of the format take the first indexes, in their order.
    for (const char* word : WORD_TEXTS)
        addConstant(word);
    clear();
}

const char* VySaveTree::wordText(VySaveWord word) {
    return WORD_TEXTS[static_cast<std::size_t>(word)];
}

void VySaveTree::clear() {
    m_run.clear();
    m_nodes.clear();
    m_lastMore = NONE;
    m_chars.assign(1, '\0');
    m_copiedNames.assign(1, EMPTY);
    m_nodes.push_back(0);
    m_run.push_back(Slot{COPIED | EMPTY, NONE});
    m_run.push_back(Slot{NONE, 0});
}

std::uint32_t VySaveTree::copiedName(const char* text) {
    // More names than an index holds cannot be kept in memory anyway; past that they print
    // empty rather than as another name.
    if (m_copiedNames.size() > INDEX_MASK)
        return COPIED | EMPTY;
    m_copiedNames.push_back(store(text));
    return COPIED | static_cast<std::uint32_t>(m_copiedNames.size() - 1);
}

std::uint32_t VySaveTree::addConstant(const char* text) {
    if (m_constants.size() > INDEX_MASK)
        return COPIED | EMPTY;
    const std::uint32_t index = static_cast<std::uint32_t>(m_constants.size());
    m_constants.push_back(text);
    if (m_constants.size() * 4 > m_constantTable.size()) {
        // Grown to twice the size and filled again.
        m_constantTable.assign(m_constantTable.size() * 2, ConstantEntry{});
        m_constantShift--;
        for (std::uint32_t i = 0; i < m_constants.size(); i++)
            placeConstant(m_constants[i], i);
    } else {
        placeConstant(text, index);
    }
    return index;
}

void VySaveTree::placeConstant(const char* text, std::uint32_t index) {
    const std::size_t mask = m_constantTable.size() - 1;
    std::size_t at = slotOf(text);
    while (m_constantTable[at].text)
        at = (at + 1) & mask;
    m_constantTable[at] = ConstantEntry{text, index};
}

void VySaveTree::setAttribute(std::uint32_t attribute, long long value) {
    if (value >= INT32_MIN && value <= INT32_MAX) {
        setValue(attribute, INTEGER, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
        return;
    }
    // A number beyond 32 bits (a time) is rare: kept as its text.
    setValue(attribute, TEXT, storeNumber(value));
}

std::uint32_t VySaveTree::storeNumber(long long value) {
    char text[24];
    *std::to_chars(text, text + sizeof(text) - 1, value).ptr = '\0';
    return store(text);
}

void VySaveTree::setText(std::uint32_t node, const char* value) {
    if (node == ROOT || node >= m_nodes.size())
        return;
    m_run[m_nodes[node] + 1].first = store(value);
}

bool VySaveTree::record(const pugi::xml_node& document) {
    clear();
    return recordChildren(document, ROOT, 0);
}

bool VySaveTree::recordChildren(const pugi::xml_node& from, std::uint32_t to, int depth) {
    // Deeper than a document of the program goes, the copy stops (the caller prints instead).
    if (depth > SAVE_DOCUMENT_DEPTH_LIMIT)
        return false;
    const pugi::xml_node first = from.first_child();
    if (first.type() == pugi::node_pcdata && !first.next_sibling() && to != ROOT) {
        setText(to, first.value());
        return true;
    }
    for (pugi::xml_node child = first; child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            return false;
        const std::uint32_t node = appendChild(to, VySaveName::copied(child.name()));
        for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute())
            setAttribute(appendAttribute(node, VySaveName::copied(attribute.name())), attribute.value());
        if (!recordChildren(child, node, depth + 1))
            return false;
    }
    return true;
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

// The children of every node in order, found from the parents the run records, and the records
// of late attributes by the node they belong to.
struct VySaveTree::Links {
    std::vector<std::uint32_t> firstChild;
    std::vector<std::uint32_t> next;
    // (node, header) of each record of late attributes, in the order they were appended.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> moreAttributes;
};

void VySaveTree::print(std::string* out) const {
    const std::size_t count = m_nodes.size();
    Links links;
    links.firstChild.assign(count, NONE);
    links.next.assign(count, NONE);
    std::vector<std::uint32_t> lastChild(count, NONE);
    std::uint32_t node = 0;
    for (std::size_t at = 0; at < m_run.size(); at += HEADER_SLOTS + m_run[at + 1].second) {
        const Slot& header = m_run[at];
        if (header.first == MORE_ATTRIBUTES) {
            links.moreAttributes.emplace_back(header.second, static_cast<std::uint32_t>(at));
            continue;
        }
        const std::uint32_t parent = header.second;
        if (parent != NONE) {
            (lastChild[parent] == NONE ? links.firstChild[parent] : links.next[lastChild[parent]]) = node;
            lastChild[parent] = node;
        }
        node++;
    }
    std::stable_sort(links.moreAttributes.begin(), links.moreAttributes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The printed text runs a little longer than the names and values the tree holds.
    out->reserve(out->size() + m_chars.size() + count * 32 + (m_run.size() - 2 * count) * 16);
    for (std::uint32_t child = links.firstChild[ROOT]; child != NONE; child = links.next[child])
        printNode(child, 0, links, out);
}

void VySaveTree::printValue(const Slot& attribute, std::string* out) const {
    char number[32];
    char* end = number;
    const std::uint32_t value = attribute.second;
    switch (static_cast<Kind>((attribute.first & KIND_MASK) >> KIND_SHIFT)) {
    case TEXT: appendEscaped(out, m_chars.data() + value, SPECIAL_IN_ATTRIBUTE); return;
    case CONSTANT: appendEscaped(out, m_constants[value], SPECIAL_IN_ATTRIBUTE); return;
    case INTEGER: end = std::to_chars(number, number + sizeof(number), static_cast<std::int32_t>(value)).ptr; break;
    case UNSIGNED: end = std::to_chars(number, number + sizeof(number), value).ptr; break;
    case FLOAT: {
        float single = 0.0f;
        std::memcpy(&single, &value, sizeof(single));
        end = printFloat(number, sizeof(number), single);
        break;
    }
    }
    out->append(number, static_cast<std::size_t>(end - number));
}

void VySaveTree::printAttributes(std::uint32_t header, std::string* out) const {
    const std::uint32_t end = header + HEADER_SLOTS + m_run[header + 1].second;
    for (std::uint32_t a = header + HEADER_SLOTS; a < end; a++) {
        const char* attributeName = nameOf(m_run[a].first & ~KIND_MASK);
        out->push_back(' ');
        out->append(*attributeName ? attributeName : ANONYMOUS);
        out->append("=\"");
        printValue(m_run[a], out);
        out->push_back('"');
    }
}

void VySaveTree::printNode(std::uint32_t index, int depth, const Links& links, std::string* out) const {
    const std::uint32_t header = m_nodes[index];
    const char* name = nameOf(m_run[header].first);
    if (!*name)
        name = ANONYMOUS;
    out->append(static_cast<std::size_t>(depth), '\t');
    out->push_back('<');
    out->append(name);
    printAttributes(header, out);
    if (!links.moreAttributes.empty()) {
        auto more = std::lower_bound(links.moreAttributes.begin(), links.moreAttributes.end(), index,
                                     [](const auto& entry, std::uint32_t node) { return entry.first < node; });
        for (; more != links.moreAttributes.end() && more->first == index; ++more)
            printAttributes(more->second, out);
    }
    const std::uint32_t text = m_run[header + 1].first;
    const std::uint32_t firstChild = links.firstChild[index];
    if (text != NONE && firstChild == NONE) {
        out->push_back('>');
        appendEscaped(out, m_chars.data() + text, SPECIAL_IN_TEXT);
        out->append("</");
        out->append(name);
        out->append(">\n");
        return;
    }
    if (firstChild == NONE) {
        out->append(" />\n");
        return;
    }
    out->append(">\n");
    for (std::uint32_t child = firstChild; child != NONE; child = links.next[child])
        printNode(child, depth + 1, links, out);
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

VySaveNode VySaveNode::appendXmlItem(VySaveName name, VySaveWord defaultName, const VySaveItemAttribute* attributes,
                                     std::size_t count) {
    pugi::xml_node node = xml().append_child(name ? name.text() : VySaveTree::wordText(defaultName));
    for (std::size_t i = 0; i < count; i++) {
        const VySaveItemAttribute& attribute = attributes[i];
        pugi::xml_attribute made = node.append_attribute(VySaveTree::wordText(attribute.name));
        const VySaveValue& value = attribute.value;
        switch (value.m_kind) {
        case VySaveValue::TEXT: made = value.m_text ? value.m_text : ""; break;
        case VySaveValue::WORD: made = VySaveTree::wordText(static_cast<VySaveWord>(value.m_number)); break;
        case VySaveValue::INTEGER: made = value.m_number; break;
        case VySaveValue::UNSIGNED: made = static_cast<unsigned>(value.m_number); break;
        case VySaveValue::FLOAT: {
            float single = 0.0f;
            const auto bits = static_cast<std::uint32_t>(value.m_number);
            std::memcpy(&single, &bits, sizeof(single));
            char text[32];
            *VySaveTree::printFloat(text, sizeof(text) - 1, single) = '\0';
            made = text;
            break;
        }
        }
    }
    return node;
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
