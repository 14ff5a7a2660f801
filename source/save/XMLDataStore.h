// A small persistent key/value tree kept as one plain XML file, "<folder>/<name>_store.xml":
// the root element "value", one child per entry (named by its key, its text in the attribute
// "data"), nested stores as children with "type" = "store", and "save_version", the save
// version of the game that wrote the file. Script objects are kept in such stores.
//
// A key that cannot be an element name (empty, beginning with a digit, '-' or '.', or holding
// a space or a sign such as '<' or '&') names its child "_" and is kept whole in the child's
// first attribute, "key": <_ key="2nd" data="1|5" />. Every other key is the child's name, as
// it always was, so a store of such keys is written byte for byte as before.
//
// A top-level store owns its document and can be loaded and saved; a nested store wraps a node
// of its parent's document. Files are written through the safe writer, so a reader sees the old
// file or the new one, never part of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

// A store's entries as plain text, taken in one pass and turned into a document later (by
// another thread): entries and nested stores in order, each nested store closed after its
// entries. It refers to nothing outside itself.
class XMLDataStoreSnapshot {
public:
    void addEntry(const char* key, std::size_t keyLength, const char* text, std::size_t textLength);
    void openStore(const char* key, std::size_t keyLength);
    void closeStore();
    bool empty() const { return m_bytes.empty(); }
    std::size_t size() const { return m_bytes.size(); }
    // The records: a tag ('e' entry, 's' nested store, 'x' end of a nested store), then for 'e'
    // and 's' the key and a terminator, for 'e' the text and a terminator.
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// How many stores a store may hold one inside another. A file nested deeper (an element lying
// more than STORE_NESTING_LIMIT + 2 levels down: the root "value", the nested stores, an entry)
// is damaged, so that no file can make a reader, or a write of its document, go on without end
// (each level is a tab more on every line below it). The game writes objects nested deeper cut
// at this depth, so that what it writes always reads back.
constexpr int STORE_NESTING_LIMIT = 200;

// What the last load of a top-level store found.
enum class EStoreLoadState : std::uint8_t {
    notTried,
    missing,     // no file at the path (nor at the fallback)
    unreadable,  // a file that could not be opened or read
    damaged,     // not XML, no root "value", or nested past STORE_NESTING_LIMIT
    empty,       // a root "value" without entries
    loaded,
};

class XMLDataStore {
public:
    // A top-level store, not loaded, at "<folder>/<name>_store.xml"; an empty folder is the
    // per-user state folder. gameSaveVersion is the save version of the running game: what a
    // save writes and what a load compares with.
    XMLDataStore(const char* storeName, const char* folder, int gameSaveVersion = 1);
    // A nested store wrapping a node of its parent's document: loaded, not top-level.
    explicit XMLDataStore(pugi::xml_node node);
    virtual ~XMLDataStore();
    XMLDataStore(XMLDataStore&&) noexcept;
    XMLDataStore(const XMLDataStore&) = delete;
    XMLDataStore& operator=(const XMLDataStore&) = delete;

    // Loads the file at the path (or, when there is none there, at the fallback path). An
    // already loaded store is true at once. True only when the root "value" exists and has at
    // least one child. loadState() tells why a load failed.
    bool load(const char* path);
    bool load() { return load(m_path.c_str()); }
    // The same for a text already in memory.
    bool loadText(const char* data, std::size_t size);
    // The same for a snapshot a save is about to write (its save version being the game's).
    bool loadSnapshot(const XMLDataStoreSnapshot& snapshot);
    // Appends the snapshot's entries and nested stores to this store (a nested store of the
    // same key that exists already is filled, as getSubStore finds it).
    void fill(const XMLDataStoreSnapshot& snapshot);
    // Top-level stores only: writes the save version into "save_version" and the document to
    // the path through the safe writer. False for a nested store or a failed write.
    bool save();
    // A top-level store gets an empty document with a fresh root "value"; a nested store loses
    // every child of its node.
    void clear();
    // The child named by the key, appended with "type" = "store" when missing.
    XMLDataStore getSubStore(const char* key);
    // Appends a child named by the key with "data" = text (no search: a key set twice gives two
    // children).
    void setEntry(const char* key, const char* text);
    // The save version into "save_version" (an existing child's "data" changed when it has one,
    // else a child appended), then the document as the file holds it.
    std::string documentText();

    // Another place to read the store from when the path has no file yet (a store shipped with
    // the game's data); none by default.
    void setFallbackPath(std::string path) { m_fallbackPath = std::move(path); }

    // The key of a child: its "key" attribute when that is its first attribute, else its name.
    static const char* keyOf(pugi::xml_node node) {
        pugi::xml_attribute first = node.first_attribute();
        if (first) {
            const char* name = first.name();
            if (name[0] == 'k' && name[1] == 'e' && name[2] == 'y' && name[3] == 0)
                return first.value();
        }
        return node.name();
    }
    // True when the key can be a child's name and read back as the same text.
    static bool isPlainKey(const char* key);
    // A child of the parent for the key, appended: named by the key when it is plain, else the
    // child "_" whose first attribute "key" holds it. Other documents that name elements after
    // names they do not choose write them the same way.
    static pugi::xml_node appendKeyed(pugi::xml_node parent, const char* key);
    // The first element child of the parent whose key (keyOf) is the key; none when there is none.
    static pugi::xml_node findKeyed(pugi::xml_node parent, const char* key);

    const std::string& storeName() const { return m_storeName; }
    const std::string& folder() const { return m_folder; }
    const std::string& path() const { return m_path; }
    pugi::xml_node root() const { return m_root; }
    int saveVersion() const { return m_saveVersion; }
    int saveRevision() const { return m_saveRevision; }
    const std::string& timestamp() const { return m_timestamp; }
    bool isLoaded() const { return m_loaded; }
    bool isTopLevel() const { return m_topLevel; }
    bool isDeprecated() const { return m_deprecated; }
    int gameSaveVersion() const { return m_gameSaveVersion; }
    EStoreLoadState loadState() const { return m_loadState; }

private:
    // Parses a copy of the text into the document.
    bool parse(const char* data, std::size_t size);
    // What a parse found: the root, the load state and the header.
    bool parsed(const pugi::xml_parse_result& result);
    void readHeader();

    std::string m_storeName;
    std::string m_folder;
    std::string m_path;
    std::string m_fallbackPath;
    std::unique_ptr<pugi::xml_document> m_document;
    pugi::xml_node m_root;
    int m_saveVersion = 0;
    int m_saveRevision = 0;
    std::string m_timestamp;
    int m_gameSaveVersion = 1;
    bool m_loaded = false;
    bool m_topLevel = false;
    bool m_deprecated = false;
    EStoreLoadState m_loadState = EStoreLoadState::notTried;
};

// A handle on one entry of a store: its node, its "data" attribute (added when missing), the
// store it belongs to and its name.
class XMLDataStoreValue {
public:
    XMLDataStoreValue(const char* name, pugi::xml_node node, XMLDataStore* store);
    virtual ~XMLDataStoreValue() = default;

    // The owning store's nested store named by this entry's name; an entry without a store gives
    // a new top-level store named "default" in the state folder.
    XMLDataStore getStore();

    pugi::xml_node node;
    pugi::xml_attribute data;
    XMLDataStore* store;
    std::string name;
};

// The path of a store: "<folder>/<name>_store.xml", the folder being the per-user state folder
// when empty.
std::string storePath(const char* storeName, const char* folder);
