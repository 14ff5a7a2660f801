// The XML form of a save: a folder holding one global document ("global.sav") and one
// document per saved scene ("<scene>.sav"), each a zip file whose single entry "data.xml" holds
// the XML text. Like the binary stream, one object reads and writes: each serialize call
// either appends a typed node to the current node or reads the value back from the node the
// caller made current. A save is written into compact save trees (VySaveTree.h), and writeAll
// hands them to the content's save queue; the writer's thread prints them. References are
// named and resolved through the content's resolver, and objects with a state of their own
// write it themselves (VyArchivedObject), so the archive reaches nothing of the scenes or the
// scripts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EPropertiesArray.h"
#include "source/core/base/EValue.h"
#include "source/save/VyArchivedObject.h"
#include "source/save/VySaveTree.h"

class ESceneElement;
class ESceneGroup;
class VyInventoryItemBase;
class VySaveResolver;
class VyScene;
class VySound;
class VyScriptFunction;
struct VyScriptSignal;
struct VyScriptTask;

// The longest save folder, without its terminator.
constexpr std::size_t SAVE_FOLDER_LENGTH = 1023;

// A pugixml writer that appends everything printed to one growing string.
struct xml_string_writer : pugi::xml_writer {
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

class VySaveArchive {
public:
    // Empty documents, the current node at the global document, neither reading nor writing.
    explicit VySaveArchive(VySaveResolver* owner);
    ~VySaveArchive();
    VySaveArchive(const VySaveArchive&) = delete;
    VySaveArchive& operator=(const VySaveArchive&) = delete;

    // Starts a read of the folder: the global document is loaded, and with allScenes the
    // document of every scene of the content. False (nothing loaded) for a folder longer than
    // the limit.
    bool beginRead(const char* saveFolder, bool allScenes);
    // Starts a write into the folder with the empty global save tree as the current node.
    bool beginWrite(const char* saveFolder);
    // Reads the scene's document from the folder again (made empty when missing) and returns it.
    pugi::xml_document* openSceneDocument(const char* sceneName);
    // The scene's document as it was last read (made empty when missing).
    pugi::xml_document* sceneDocument(const char* sceneName);
    // The document node of the scene's save tree, for writing into (made when missing).
    VySaveNode sceneRoot(const char* sceneName);
    // Loads the entry "data.xml" of the zip file at path into the document. A missing file, a
    // damaged zip, a missing entry or text that does not parse leaves the document as it was
    // (and gives false).
    static bool loadZipDocument(pugi::xml_document* document, const char* path);
    // Parses XML bytes into the document; false (the document as it was) when they do not parse
    // or nest deeper than SAVE_DOCUMENT_DEPTH_LIMIT.
    static bool parseDocument(pugi::xml_document* document, const void* bytes, std::size_t size);
    // The document's text as saves print it: a tab per nesting level, no declaration.
    static std::string printDocument(const pugi::xml_node& document);
    // A further file of the folder (a name without a separator) written with the next writeAll.
    void addFile(const std::string& name, std::string text) {
        m_extraFiles.push_back({name, std::move(text), nullptr});
    }
    // A further file printed from a save tree that nothing changes any more.
    void addFile(const std::string& name, std::shared_ptr<const VySaveTree> tree) {
        m_extraFiles.push_back({name, std::string(), std::move(tree)});
    }
    // Queues the global save tree, every scene's save tree that got nodes (of a scene that exists
    // and is loaded or not lazy) and the added files as one generation of the folder: the
    // folder's other files are carried over, and a crash leaves the previous generation or this
    // one, never a mixture. The trees go to the writer as they are, to be printed on its thread;
    // the archive starts the next save with empty ones.
    void writeAll();

    // Typed items: written as a node (named name, or the type's default) under the current
    // node, or read from the current node's attributes. Nothing happens without a current node.
    void serializeChar(std::int8_t& value, VySaveName name = nullptr);
    void serializeFloat(float& value, VySaveName name = nullptr);
    void serializeBool(bool& value, VySaveName name = nullptr);
    void serializeInt(std::int32_t& value, VySaveName name = nullptr);
    // A null text writes nothing; reading a node without a value keeps the text.
    void serializeString(EInternedString& text, VySaveName name = nullptr);
    void serializeElementRef(ESceneElement*& element, VySaveName name = nullptr);
    void serializeGroupRef(ESceneGroup*& group, VySaveName name = nullptr);
    void serializeSceneRef(VyScene*& scene, VySaveName name = nullptr);
    void serializeInventoryItemRef(VyInventoryItemBase*& item, VySaveName name = nullptr);
    void serializeSoundRef(VySound*& sound, VySaveName name = nullptr);
    void serializeFunctionRef(VyScriptFunction*& function, VySaveName name = nullptr);
    void serializeTaskRef(VyScriptTask*& task, VySaveName name = nullptr);
    void serializeSignalRef(VyScriptSignal*& signal, VySaveName name = nullptr);
    // The whole 64-bit number, in decimal.
    void serializeTime(std::int64_t& value, VySaveName name = nullptr);
    void serializeValue(EValue& value, VySaveName name = nullptr) { serializeValue(value, name, 0); }
    // A value held by pointer: null writes a "vtNone" node; reading into null takes a fresh value.
    void serializeValueRef(EValue*& value, VySaveName name = nullptr) { serializeValueRef(value, name, 0); }
    // The elements of an array from the current node (the first element node when reading).
    void serializeArray(EArray<EValue*>& array, int count) { serializeArray(array, count, 0); }

    // Objects: a node with the object's name, under which the object writes its state, or the
    // object's state read from the current node: a scene ("Scene"), an element ("Element"), a
    // task ("Task"), a script variable ("var",
    // or the name given; its value as an evalue node "value").
    void serializeScene(VyArchivedObject& scene) {
        serializeObject(scene, nullptr, VySaveWord::SCENE_NODE, VySaveWord::SCENE);
    }
    void serializeElement(VyArchivedObject& element) {
        serializeObject(element, nullptr, VySaveWord::ELEMENT_NODE, VySaveWord::ELEMENT);
    }
    void serializeTask(VyArchivedObject& task) {
        serializeObject(task, nullptr, VySaveWord::TASK_NODE, VySaveWord::TASK);
    }
    void serializeVariable(VyArchivedObject& variable, VySaveName name = nullptr) {
        serializeObject(variable, name, VySaveWord::VAR, VySaveWord::VAR);
    }

    // A table of named values under a list node of the current node: one entry node per value,
    // each holding the name (a string node) and the value (held by pointer). Reading visits
    // every child of the list whatever its name; an entry's name finds or adds its value, so a
    // name met twice keeps the later value. Without the list node the table is left alone.
    void serializeNamedValues(EPropertiesArray& table, VySaveName listName, VySaveName entryName, VySaveName nameKey,
                              VySaveName valueKey);
    // Children of the current node in order, each made current for the visitor, the current
    // node restored after: every child, or only those of that name.
    template <typename Visitor>
    void forEachChild(const char* name, Visitor visit) {
        const VySaveNode node = currentNode;
        for (pugi::xml_node child = name ? node.child(name) : node.first_child(); child;
             child = name ? child.next_sibling(name) : child.next_sibling()) {
            currentNode = child;
            visit();
        }
        currentNode = node;
    }
    // The text of an attribute of the current node, interned; null when it has none.
    EInternedString attributeName(const char* attribute) const;
    // Appends a child to the current node and makes it current (writing); the node given an
    // attribute with a name when one is given.
    void appendChild(VySaveName name, VySaveName attribute = nullptr, EInternedString value = nullptr);

    // Moves the current node to its first child of that name and back; false (nothing moved)
    // when there is none.
    bool enterChild(const char* name);
    void leaveChild();

    bool isWriting() const { return writing != 0; }
    // The global document of the save being written, until writeAll hands it to the writer.
    const VySaveTree& globalTree() const { return *m_globalTree; }
    // The scene's document of the save being written (null when it has none), until writeAll.
    const VySaveTree* sceneTree(const char* sceneName) const {
        const auto found = m_sceneTrees.find(sceneName ? sceneName : "");
        return found == m_sceneTrees.end() ? nullptr : found->second.get();
    }

    std::uint8_t writing = 0;
    std::uint8_t reading = 0;
    // Where items are written (a node of a save tree, or of a pugixml document a caller builds)
    // or read from (a node of a document read).
    VySaveNode currentNode;
    // The content it works for: references are named and resolved through it, and written
    // documents go to its save queue.
    VySaveResolver* content;
    // The global document as read; a save writes the global save tree instead.
    pugi::xml_document globalDocument;

private:
    // The "type" attribute of a typed item.
    static VySaveItemAttribute typeIs(VySaveWord type) { return {VySaveWord::TYPE, VySaveValue::word(type)}; }
    // A new child of the current node (named name, or defaultName) with its "type" attribute
    // and one value attribute.
    VY_SAVE_INLINE VySaveNode appendTyped(VySaveName name, VySaveWord defaultName, VySaveWord type, VySaveWord key,
                                          VySaveValue value) {
        return currentNode.append_item(name, defaultName, typeIs(type), VySaveItemAttribute{key, value});
    }
    // The same with the two names of a scene-bound reference: key = name, "scene" = scene.
    VY_SAVE_INLINE VySaveNode appendTyped(VySaveName name, VySaveWord defaultName, VySaveWord type, VySaveWord key,
                                          EInternedString text, EInternedString scene) {
        return currentNode.append_item(name, defaultName, typeIs(type),
                                       VySaveItemAttribute{key, VySaveValue::text(text)},
                                       VySaveItemAttribute{VySaveWord::SCENE, VySaveValue::text(scene)});
    }
    void serializeValue(EValue& value, VySaveName name, int depth);
    void serializeValueRef(EValue*& value, VySaveName name, int depth);
    void serializeArray(EArray<EValue*>& array, int count, int depth);
    // The node (nodeName or defaultName, "type" = type, "name" = the object's name) appended
    // and made current for the object's state when writing; the current node as it is when
    // reading.
    void serializeObject(VyArchivedObject& object, VySaveName nodeName, VySaveWord defaultName, VySaveWord type);
    // The two names of a scene-bound reference ("scene" and nameKey) read from the current
    // node; false when either is missing.
    bool readScenePair(const char* nameKey, EInternedString* sceneName, EInternedString* name) const;

    std::string m_folder;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> m_sceneDocuments;
    // An empty tree: one the writer has finished with, its memory kept, or a new one.
    std::shared_ptr<VySaveTree> freshTree();

    // What the save being written holds; handed to the writer whole by writeAll.
    std::shared_ptr<VySaveTree> m_globalTree;
    std::map<std::string, std::shared_ptr<VySaveTree>> m_sceneTrees;
    // Every tree handed to the writer, taken again once the writer holds it no more: a save
    // then writes into memory already mapped instead of faulting in megabytes of new pages.
    std::vector<std::shared_ptr<VySaveTree>> m_usedTrees;
    struct ExtraFile {
        std::string name;
        std::string text;
        std::shared_ptr<const VySaveTree> tree;
    };
    std::vector<ExtraFile> m_extraFiles;
};
