#include "source/save/XMLDataStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/save/VyXmlDepth.h"

namespace {

const char* const ROOT_NAME = "value";

// The integer at the start of a text, as atoi reads it (0 for none), without atoi's undefined
// overflow.
int leadingInt(const char* text) {
    if (!text)
        return 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(value);
}

// The text after the first "|", or the whole text when there is none.
const char* afterBar(const char* text) {
    const char* bar = text ? std::strchr(text, '|') : nullptr;
    return bar ? bar + 1 : (text ? text : "");
}

// The name of a child whose key cannot be an element name; the key is its "key" attribute.
const char* const ENCODED_KEY_NAME = "_";

enum class ReadResult { ok, missing, unreadable };

// A file's text in memory from pugixml's allocator, so that a document parsing it in place can
// take it over (and free it with itself); freed here unless taken.
struct FileText {
    FileText() = default;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText() { release(); }
    void release() {
        if (data)
            pugi::get_memory_deallocation_function()(data);
        data = nullptr;
        size = 0;
    }
    // Room for capacity bytes keeping the first size; false when none could be had.
    bool grow(size_t capacity) {
        auto* bigger = static_cast<char*>(pugi::get_memory_allocation_function()(capacity));
        if (!bigger)
            return false;
        if (data)
            std::memcpy(bigger, data, size);
        const size_t kept = size;
        release();
        data = bigger;
        size = kept;
        return true;
    }
    char* data = nullptr;
    size_t size = 0;
};

ReadResult readWholeFile(const std::string& path, FileText& text) {
    if (path.empty() || !fileExists(path.c_str()))
        return ReadResult::missing;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return ReadResult::unreadable;
    // Read in one go at the size the file has now; a file that grew meanwhile is read on. The
    // room is not cleared first: the file's bytes fill it.
    struct stat info {};
    size_t capacity = 1;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0)
        capacity = static_cast<size_t>(info.st_size) + 1;
    bool failed = !text.grow(capacity);
    while (!failed) {
        text.size += std::fread(text.data + text.size, 1, capacity - text.size, file);
        if (text.size < capacity) {
            failed = std::ferror(file) != 0;
            break;
        }
        capacity *= 2;
        failed = !text.grow(capacity);
    }
    std::fclose(file);
    return failed ? ReadResult::unreadable : ReadResult::ok;
}

}  // namespace

std::string storePath(const char* storeName, const char* folder) {
    std::string base = folder && folder[0] ? folder : getStateFolder();
    if (base.empty())
        base = getAppDataFolder();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + (storeName ? storeName : "") + "_store.xml";
}

XMLDataStore::XMLDataStore(const char* storeName, const char* folder, int gameSaveVersion)
    : m_storeName(storeName ? storeName : ""),
      m_folder(folder ? folder : ""),
      m_path(storePath(storeName, folder)),
      m_document(std::make_unique<pugi::xml_document>()),
      m_gameSaveVersion(gameSaveVersion),
      m_topLevel(true) {
    m_root = m_document->child(ROOT_NAME);
}

XMLDataStore::XMLDataStore(pugi::xml_node node) : m_root(node), m_loaded(true) {}

XMLDataStore::~XMLDataStore() = default;
XMLDataStore::XMLDataStore(XMLDataStore&&) noexcept = default;

bool XMLDataStore::parse(const char* data, std::size_t size) {
    m_document->reset();
    return parsed(m_document->load_buffer(data, size, pugi::parse_default, pugi::encoding_utf8));
}

bool XMLDataStore::parsed(const pugi::xml_parse_result& result) {
    if (!result) {
        m_loadState = EStoreLoadState::damaged;
        return false;
    }
    m_root = m_document->child(ROOT_NAME);
    if (!m_root || xmlNestedDeeperThan(*m_document, STORE_NESTING_LIMIT + 2)) {
        // The document is dropped with it: nothing of it is ever written again.
        m_document->reset();
        m_root = pugi::xml_node();
        m_loadState = EStoreLoadState::damaged;
        return false;
    }
    if (!m_root.first_child()) {
        m_loadState = EStoreLoadState::empty;
        return false;
    }
    m_loaded = true;
    m_loadState = EStoreLoadState::loaded;
    readHeader();
    return true;
}

void XMLDataStore::readHeader() {
    // The three header entries (the first of each name) in one pass over the entries, which a
    // large store has by the thousand.
    pugi::xml_node version, revisionNode, stampNode;
    for (pugi::xml_node child = m_root.first_child(); child; child = child.next_sibling()) {
        const char* name = child.name();
        if (name[0] == 's') {
            if (!version && std::strcmp(name, "save_version") == 0)
                version = child;
            else if (!revisionNode && std::strcmp(name, "save_revision") == 0)
                revisionNode = child;
        } else if (name[0] == 't' && !stampNode && std::strcmp(name, "timestamp") == 0) {
            stampNode = child;
        }
    }
    m_saveVersion = leadingInt(version.attribute("data").as_string(nullptr));
    m_deprecated = m_saveVersion < m_gameSaveVersion;
    pugi::xml_attribute revision = revisionNode.attribute("data");
    m_saveRevision = revision ? leadingInt(afterBar(revision.value())) : 0;
    pugi::xml_attribute stamp = stampNode.attribute("data");
    m_timestamp = stamp ? afterBar(stamp.value()) : "";
}

bool XMLDataStore::load(const char* path) {
    if (m_loaded)
        return true;
    if (!m_topLevel)
        return false;
    FileText text;
    ReadResult read = readWholeFile(path ? path : "", text);
    if (read == ReadResult::missing && !m_fallbackPath.empty())
        read = readWholeFile(m_fallbackPath, text);
    if (read == ReadResult::missing) {
        m_loadState = EStoreLoadState::missing;
        return false;
    }
    if (read == ReadResult::unreadable) {
        m_loadState = EStoreLoadState::unreadable;
        return false;
    }
    // Parsed in place: the document takes the text over and keeps pointing into it (it frees
    // the text itself, even when the parse fails).
    m_document->reset();
    char* data = text.data;
    const size_t size = text.size;
    text.data = nullptr;
    text.size = 0;
    return parsed(m_document->load_buffer_inplace_own(data, size, pugi::parse_default, pugi::encoding_utf8));
}

bool XMLDataStore::loadText(const char* data, std::size_t size) {
    if (m_loaded)
        return true;
    if (!m_topLevel)
        return false;
    return parse(data ? data : "", data ? size : 0);
}

std::string XMLDataStore::documentText() {
    if (!m_topLevel)
        return std::string();
    if (!m_root) {
        m_root = m_document->append_child(ROOT_NAME);
    }
    pugi::xml_node version = m_root.child("save_version");
    char text[16];
    std::snprintf(text, sizeof(text), "%d", m_gameSaveVersion);
    if (version) {
        // An existing entry keeps its place; one without "data" is left as it is.
        if (pugi::xml_attribute data = version.attribute("data"))
            data.set_value(text);
    } else {
        m_root.append_child("save_version").append_attribute("data").set_value(text);
    }
    std::ostringstream out;
    unsigned flags = pugi::format_default;
    if (m_document->first_child().type() == pugi::node_declaration)
        flags |= pugi::format_no_declaration;
    m_document->save(out, "\t", flags, pugi::encoding_utf8);
    return out.str();
}

bool XMLDataStore::save() {
    if (!m_topLevel)
        return false;
    std::string text = documentText();
    return writeFileSafely(m_path.c_str(), text.data(), text.size());
}

void XMLDataStore::clear() {
    if (m_topLevel) {
        m_document->reset();
        m_root = m_document->append_child(ROOT_NAME);
        return;
    }
    while (pugi::xml_node child = m_root.first_child())
        m_root.remove_child(child);
}

bool XMLDataStore::isPlainKey(const char* key) {
    // What an element name may hold as the XML reader takes it: a letter, '_', ':' or any
    // byte of a multi-byte character first, then also digits, '-' and '.'.
    auto letter = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    };
    if (!key || !letter(static_cast<unsigned char>(key[0])))
        return false;
    for (const char* at = key + 1; *at; at++) {
        const auto c = static_cast<unsigned char>(*at);
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    }
    return true;
}

pugi::xml_node XMLDataStore::appendKeyed(pugi::xml_node parent, const char* key) {
    if (isPlainKey(key))
        return parent.append_child(key);
    pugi::xml_node child = parent.append_child(ENCODED_KEY_NAME);
    child.append_attribute("key").set_value(key);
    return child;
}

pugi::xml_node XMLDataStore::findKeyed(pugi::xml_node parent, const char* key) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && std::strcmp(keyOf(child), key) == 0)
            return child;
    }
    return pugi::xml_node();
}

XMLDataStore XMLDataStore::getSubStore(const char* key) {
    if (!m_root && m_topLevel)
        m_root = m_document->append_child(ROOT_NAME);
    pugi::xml_node child = findKeyed(m_root, key ? key : "");
    if (!child) {
        child = appendKeyed(m_root, key ? key : "");
        child.append_attribute("type").set_value("store");
    }
    return XMLDataStore(child);
}

void XMLDataStore::setEntry(const char* key, const char* text) {
    if (!m_root && m_topLevel)
        m_root = m_document->append_child(ROOT_NAME);
    appendKeyed(m_root, key ? key : "").append_attribute("data").set_value(text ? text : "");
}

void XMLDataStoreSnapshot::addEntry(const char* key, std::size_t keyLength, const char* text, std::size_t textLength) {
    m_bytes += 'e';
    m_bytes.append(key, keyLength);
    m_bytes += '\0';
    m_bytes.append(text, textLength);
    m_bytes += '\0';
}

void XMLDataStoreSnapshot::openStore(const char* key, std::size_t keyLength) {
    m_bytes += 's';
    m_bytes.append(key, keyLength);
    m_bytes += '\0';
}

void XMLDataStoreSnapshot::closeStore() {
    m_bytes += 'x';
}

void XMLDataStore::fill(const XMLDataStoreSnapshot& snapshot) {
    if (!m_root && m_topLevel)
        m_root = m_document->append_child(ROOT_NAME);
    std::vector<pugi::xml_node> open{m_root};
    const std::string& bytes = snapshot.bytes();
    const char* at = bytes.c_str();
    const char* end = at + bytes.size();
    while (at < end) {
        const char tag = *at++;
        if (tag == 'x') {
            if (open.size() > 1)
                open.pop_back();
            continue;
        }
        const char* key = at;
        at += std::strlen(at) + 1;
        if (tag == 's') {
            pugi::xml_node child = findKeyed(open.back(), key);
            if (!child) {
                child = appendKeyed(open.back(), key);
                child.append_attribute("type").set_value("store");
            }
            open.push_back(child);
        } else {
            const char* text = at;
            at += std::strlen(at) + 1;
            appendKeyed(open.back(), key).append_attribute("data").set_value(text);
        }
    }
}

bool XMLDataStore::loadSnapshot(const XMLDataStoreSnapshot& snapshot) {
    if (m_loaded)
        return true;
    if (!m_topLevel)
        return false;
    clear();
    fill(snapshot);
    // As the file will hold it once written.
    documentText();
    if (!m_root.first_child()) {
        m_loadState = EStoreLoadState::empty;
        return false;
    }
    m_loaded = true;
    m_loadState = EStoreLoadState::loaded;
    readHeader();
    return true;
}

XMLDataStoreValue::XMLDataStoreValue(const char* entryName, pugi::xml_node entryNode, XMLDataStore* owner)
    : node(entryNode), store(owner), name(entryName ? entryName : "") {
    data = node.attribute("data");
    if (!data && node)
        data = node.append_attribute("data");
}

XMLDataStore XMLDataStoreValue::getStore() {
    if (store)
        return store->getSubStore(name.c_str());
    return XMLDataStore("default", "");
}
