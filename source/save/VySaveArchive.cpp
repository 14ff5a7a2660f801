#include "source/save/VySaveArchive.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/resources/KResourceArchiveZip.h"
#include "platform/resources/KResourceFile.h"
#include "platform/system/KSystem.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/save/VySaveGeneration.h"
#include "source/save/VySaveLookups.h"
#include "source/save/VySaveResolver.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveWriter.h"
#include "source/save/VyXmlDepth.h"
#include "source/save/ZipData.h"

namespace {

const char* const GLOBAL_DOCUMENT = "global.sav";

// The names written for the kinds a save stores; COUNT for the others.
VySaveWord saveWordOfKind(std::int32_t kind) {
    switch (kind) {
    case vtNone: return VySaveWord::VT_NONE;
    case vtNumber: return VySaveWord::VT_NUMBER;
    case vtText: return VySaveWord::VT_TEXT;
    case vtElement: return VySaveWord::VT_ELEMENT;
    case vtGroup: return VySaveWord::VT_GROUP;
    case vtScene: return VySaveWord::VT_SCENE;
    case vtInventoryItem: return VySaveWord::VT_INVENTORY_ITEM;
    case vtSound: return VySaveWord::VT_SOUND;
    case vtFunction: return VySaveWord::VT_FUNCTION;
    case vtTask: return VySaveWord::VT_TASK;
    case vtSignal: return VySaveWord::VT_SIGNAL;
    case vtArray: return VySaveWord::VT_ARRAY;
    case vtTime: return VySaveWord::VT_TIME;
    default: return VySaveWord::COUNT;
    }
}

// The number at the start of a text, read as strtod reads it in the C locale (leading spaces
// and a sign allowed), whatever the process's locale; 0 when there is none.
double numberOf(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        text++;
    if (*text == '+')
        text++;
    double number = 0.0;
    const std::from_chars_result read = std::from_chars(text, text + std::strlen(text), number);
    return read.ec == std::errc() ? number : 0.0;
}

// A whole number as the saves keep it, in 32 bits: one beyond them is held to the nearest, so that
// a damaged or hand-made number never turns into another one its low bits happen to make.
std::int32_t integerOf(const pugi::xml_attribute& attribute) {
    if (!attribute)
        return 0;
    const long long number = std::strtoll(attribute.value(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

EInternedString internedOf(const pugi::xml_attribute& attribute) {
    return attribute ? internString(attribute.value()) : nullptr;
}

// A name as an attribute's text: an empty text for none.
const char* textOf(EInternedString name) {
    return name ? name : "";
}

// The names a reference is written as (none without a resolver).
template <typename T>
VySaveResolver::Names namesIn(const VySaveResolver* resolver, const T* object) {
    return resolver ? resolver->namesOf(object) : VySaveResolver::Names{};
}

// The kind an "evalue_type2" names: 0 when absent or not a number ("vtNone").
std::uint32_t kindOf(const pugi::xml_node& node) {
    pugi::xml_attribute attribute = node.attribute("evalue_type2");
    if (!attribute)
        return 0;
    errno = 0;
    const unsigned long kind = std::strtoul(attribute.value(), nullptr, 10);
    return errno || kind > 0xFFFFFFFFul ? 0 : static_cast<std::uint32_t>(kind);
}

// Keeps the current node while a call works below it.
class NodeScope {
public:
    explicit NodeScope(VySaveNode& node) : m_node(node), m_saved(node) {}
    ~NodeScope() { m_node = m_saved; }
    NodeScope(const NodeScope&) = delete;
    NodeScope& operator=(const NodeScope&) = delete;

private:
    VySaveNode& m_node;
    VySaveNode m_saved;
};

}  // namespace

VySaveArchive::VySaveArchive(VySaveResolver* owner) : content(owner), m_globalTree(std::make_shared<VySaveTree>()) {
    currentNode = globalDocument;
}

VySaveArchive::~VySaveArchive() = default;

bool VySaveArchive::beginRead(const char* saveFolder, bool allScenes) {
    if (!saveFolder || std::strlen(saveFolder) > SAVE_FOLDER_LENGTH)
        return false;
    m_folder = saveFolder;
    // A folder a crash left between two generations takes its complete new one, else its backup.
    vysave::recoverGeneration(makeDataPathString(saveFolder));
    // Whatever an earlier read or write of this archive left is not this folder's.
    globalDocument.reset();
    loadZipDocument(&globalDocument, (m_folder + "/" + GLOBAL_DOCUMENT).c_str());
    if (allScenes && content) {
        std::vector<EInternedString> names;
        content->listSceneNames(&names);
        for (EInternedString sceneName : names) {
            if (!sceneName)
                continue;
            pugi::xml_document* document = sceneDocument(sceneName);
            document->reset();
            loadZipDocument(document, (m_folder + "/" + sceneName + ".sav").c_str());
        }
    }
    reading = 1;
    writing = 0;
    currentNode = globalDocument;
    return true;
}

bool VySaveArchive::beginWrite(const char* saveFolder) {
    if (!saveFolder || std::strlen(saveFolder) > SAVE_FOLDER_LENGTH)
        return false;
    m_folder = saveFolder;
    writing = 1;
    reading = 0;
    // The trees of an earlier save may still be with the writer: this save writes new ones.
    m_globalTree = freshTree();
    m_sceneTrees.clear();
    currentNode = VySaveNode(m_globalTree.get(), VySaveTree::ROOT);
    return true;
}

std::shared_ptr<VySaveTree> VySaveArchive::freshTree() {
    for (auto used = m_usedTrees.begin(); used != m_usedTrees.end(); ++used) {
        // Held here alone, the tree is written and no other thread can reach it again.
        if (used->use_count() != 1)
            continue;
        std::shared_ptr<VySaveTree> tree = std::move(*used);
        m_usedTrees.erase(used);
        tree->clear();
        return tree;
    }
    return std::make_shared<VySaveTree>();
}

VySaveNode VySaveArchive::sceneRoot(const char* sceneName) {
    std::shared_ptr<VySaveTree>& tree = m_sceneTrees[sceneName ? sceneName : ""];
    if (!tree)
        tree = freshTree();
    return {tree.get(), VySaveTree::ROOT};
}

pugi::xml_document* VySaveArchive::sceneDocument(const char* sceneName) {
    std::unique_ptr<pugi::xml_document>& document = m_sceneDocuments[sceneName ? sceneName : ""];
    if (!document)
        document = std::make_unique<pugi::xml_document>();
    return document.get();
}

pugi::xml_document* VySaveArchive::openSceneDocument(const char* sceneName) {
    reading = 1;
    writing = 0;
    pugi::xml_document* document = sceneDocument(sceneName);
    document->reset();
    loadZipDocument(document, (m_folder + "/" + (sceneName ? sceneName : "") + ".sav").c_str());
    return document;
}

bool VySaveArchive::parseDocument(pugi::xml_document* document, const void* bytes, std::size_t size) {
    if (!document || (!bytes && size))
        return false;
    pugi::xml_document parsed;
    if (!parsed.load_buffer(bytes, size))
        return false;
    if (xmlNestedDeeperThan(parsed, SAVE_DOCUMENT_DEPTH_LIMIT)) {
        logMessage("Save: a document nested deeper than %d levels is refused as damaged, ERROR",
                   SAVE_DOCUMENT_DEPTH_LIMIT);
        return false;
    }
    document->reset(parsed);
    return true;
}

bool VySaveArchive::loadZipDocument(pugi::xml_document* document, const char* path) {
    if (!document || !path)
        return false;
    // A file still queued or being written reads as its newest text.
    std::string pending;
    if (VySaveWriter::shared().newestText(makeDataPathString(path), &pending))
        return parseDocument(document, pending.data(), pending.size());
    const std::string fullPath = makeDataPathString(path);
    KResourceArchiveZip archive;
    if (archive.open(fullPath.c_str(), 0, "") != K_RESOURCE_OK) {
        // The writer exchanges a save folder with its next generation; a file met in between
        // is read once the folder is back.
        const std::size_t slash = fullPath.find_last_of('/');
        if (slash == std::string::npos || slash == 0 || !vysave::recoverGeneration(fullPath.substr(0, slash)) ||
            archive.open(fullPath.c_str(), 0, "") != K_RESOURCE_OK)
            return false;
    }
    // The size the zip claims is checked before any memory is taken for it.
    KResourceFileInfo info;
    if (archive.getFileInfo("data.xml", &info) && info.size > SAVE_DOCUMENT_BYTE_LIMIT) {
        logMessage("Save: the document of %s claims %u bytes, more than a save holds (%u), ERROR", path, info.size,
                   SAVE_DOCUMENT_BYTE_LIMIT);
        return false;
    }
    unsigned char* bytes = nullptr;
    std::uint32_t size = 0;
    if (!archive.loadFile("data.xml", &bytes, &size))
        return false;
    const bool parsed = parseDocument(document, bytes, size);
    delete[] bytes;
    return parsed;
}

std::string VySaveArchive::printDocument(const pugi::xml_node& document) {
    xml_string_writer writer;
    document.print(writer, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.text;
}

void VySaveArchive::writeAll() {
    if (!content)
        return;
    // The writer makes the folder as it puts the first generation in place; a missing parent
    // leaves the write to fail (and be logged) there.
    // The folder's files of this save are one generation of it.
    std::vector<ZipData*> batch;
    batch.push_back(new ZipData(m_folder + "/" + GLOBAL_DOCUMENT, m_globalTree, nullptr));
    m_usedTrees.push_back(std::move(m_globalTree));
    for (auto& [name, tree] : m_sceneTrees) {
        VyScene* scene = content->sceneToWrite(name.c_str());
        if (!tree->empty() && scene)
            batch.push_back(new ZipData(m_folder + "/" + name + ".sav", tree, scene));
        m_usedTrees.push_back(std::move(tree));
    }
    m_sceneTrees.clear();
    m_globalTree = freshTree();
    currentNode = VySaveNode(m_globalTree.get(), VySaveTree::ROOT);
    for (ExtraFile& file : m_extraFiles) {
        const std::string path = m_folder + "/" + file.name;
        batch.push_back(file.tree ? new ZipData(path, std::move(file.tree), nullptr)
                                  : new ZipData(path.c_str(), file.text.c_str(), nullptr));
    }
    m_extraFiles.clear();
    for (ZipData* record : batch)
        record->generation = m_folder;
    content->queueSaveBatch(&batch);
}

// ---- Typed items ---------------------------------------------------------------------------

void VySaveArchive::serializeChar(std::int8_t& value, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        appendTyped(name, VySaveWord::VALUE, VySaveWord::CHAR, VySaveWord::VALUE, VySaveValue::integer(value));
        return;
    }
    value = static_cast<std::int8_t>(integerOf(currentNode.attribute("value")));
}

void VySaveArchive::serializeFloat(float& value, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        // "%g" (six significant digits) whatever the process's locale.
        appendTyped(name, VySaveWord::VALUE, VySaveWord::FLOAT, VySaveWord::VALUE, VySaveValue::real(value));
        return;
    }
    pugi::xml_attribute attribute = currentNode.attribute("value");
    value = attribute ? static_cast<float>(numberOf(attribute.value())) : 0.0f;
}

void VySaveArchive::serializeBool(bool& value, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        appendTyped(name, VySaveWord::VALUE, VySaveWord::BOOL, VySaveWord::VALUE, VySaveValue::flag(value));
        return;
    }
    const char first = currentNode.attribute("value").value()[0];
    value = first == '1' || first == 'T' || first == 'Y' || first == 't' || first == 'y';
}

void VySaveArchive::serializeInt(std::int32_t& value, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        appendTyped(name, VySaveWord::VALUE, VySaveWord::INT, VySaveWord::VALUE, VySaveValue::integer(value));
        return;
    }
    value = static_cast<std::int32_t>(integerOf(currentNode.attribute("value")));
}

void VySaveArchive::serializeString(EInternedString& text, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        if (text)
            appendTyped(name, VySaveWord::VALUE, VySaveWord::STRING, VySaveWord::VALUE, VySaveValue::text(text));
        return;
    }
    if (pugi::xml_attribute attribute = currentNode.attribute("value"))
        text = internString(attribute.value());
}

bool VySaveArchive::readScenePair(const char* nameKey, EInternedString* sceneName, EInternedString* name) const {
    pugi::xml_attribute nameAttribute = currentNode.attribute(nameKey);
    pugi::xml_attribute sceneAttribute = currentNode.attribute("scene");
    if (!nameAttribute || !sceneAttribute)
        return false;
    *name = internString(nameAttribute.value());
    *sceneName = internString(sceneAttribute.value());
    return true;
}

void VySaveArchive::serializeElementRef(ESceneElement*& element, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        if (!element)
            return;
        const VySaveResolver::Names names = namesIn(content, element);
        appendTyped(name, VySaveWord::ELEMENT_REF, VySaveWord::ELEMENT_REF, VySaveWord::NAME, names.name, names.scene);
        return;
    }
    element = nullptr;
    EInternedString sceneName = nullptr, elementName = nullptr;
    if (content && readScenePair("name", &sceneName, &elementName))
        element = content->findSavedElement(sceneName, elementName);
}

void VySaveArchive::serializeGroupRef(ESceneGroup*& group, VySaveName /*name*/) {
    if (!currentNode)
        return;
    if (writing) {
        if (!group)
            return;
        const VySaveResolver::Names names = namesIn(content, group);
        appendTyped(nullptr, VySaveWord::ITEM, VySaveWord::GROUP, VySaveWord::VALUE, names.name, names.scene);
        return;
    }
    group = nullptr;
    EInternedString sceneName = nullptr, groupName = nullptr;
    if (content && readScenePair("value", &sceneName, &groupName))
        group = content->findSavedGroup(sceneName, groupName);
}

void VySaveArchive::serializeSceneRef(VyScene*& scene, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        if (scene)
            appendTyped(name, VySaveWord::SCENE_REF_NODE, VySaveWord::SCENE_REF, VySaveWord::VALUE,
                        VySaveValue::text(content ? content->nameOf(scene) : nullptr));
        return;
    }
    if (pugi::xml_attribute attribute = currentNode.attribute("value"))
        scene = content ? content->findSavedScene(internString(attribute.value())) : nullptr;
}

void VySaveArchive::serializeInventoryItemRef(VyInventoryItemBase*& item, VySaveName /*name*/) {
    if (!currentNode)
        return;
    if (writing) {
        if (item)
            appendTyped(nullptr, VySaveWord::ITEM, VySaveWord::INVENTORY_ITEM_REF, VySaveWord::VALUE,
                        VySaveValue::text(content ? content->nameOf(item) : nullptr));
        return;
    }
    EInternedString itemName = internedOf(currentNode.attribute("value"));
    item = content && itemName ? content->findSavedInventoryItem(itemName) : nullptr;
}

void VySaveArchive::serializeSoundRef(VySound*& sound, VySaveName name) {
    if (!currentNode)
        return;
    if (writing) {
        if (sound)
            appendTyped(name, VySaveWord::ITEM, VySaveWord::SOUND, VySaveWord::VALUE, VySaveValue::text(sound->name));
        return;
    }
    sound = findSavedSound(internedOf(currentNode.attribute("value")));
}

void VySaveArchive::serializeFunctionRef(VyScriptFunction*& function, VySaveName /*name*/) {
    if (!currentNode)
        return;
    if (writing) {
        if (!function)
            return;
        const VySaveResolver::Names names = namesIn(content, function);
        appendTyped(nullptr, VySaveWord::ITEM, VySaveWord::FUNCTION, VySaveWord::VALUE, names.name, names.scene);
        return;
    }
    function = nullptr;
    EInternedString sceneName = nullptr, functionName = nullptr;
    if (content && readScenePair("value", &sceneName, &functionName))
        function = content->findSavedFunction(sceneName, functionName);
}

void VySaveArchive::serializeTaskRef(VyScriptTask*& task, VySaveName /*name*/) {
    if (!currentNode)
        return;
    if (writing) {
        if (!task)
            return;
        const VySaveResolver::Names names = namesIn(content, task);
        appendTyped(nullptr, VySaveWord::ITEM, VySaveWord::TASK_REF, VySaveWord::VALUE, names.name, names.scene);
        return;
    }
    task = nullptr;
    EInternedString sceneName = nullptr, taskName = nullptr;
    if (content && readScenePair("value", &sceneName, &taskName))
        task = content->findSavedTask(sceneName, taskName);
}

void VySaveArchive::serializeSignalRef(VyScriptSignal*& signal, VySaveName /*name*/) {
    if (!currentNode)
        return;
    if (writing) {
        if (!signal)
            return;
        const VySaveResolver::Names names = namesIn(content, signal);
        appendTyped(nullptr, VySaveWord::ITEM, VySaveWord::SIGNAL, VySaveWord::VALUE, names.name, names.scene);
        return;
    }
    signal = nullptr;
    EInternedString sceneName = nullptr, signalName = nullptr;
    if (content && readScenePair("value", &sceneName, &signalName))
        signal = content->findSavedSignal(sceneName, signalName);
}

void VySaveArchive::serializeTime(std::int64_t& value, VySaveName /*name*/) {
    if (!currentNode)
        return;
    if (writing) {
        // The whole 64-bit number; files that kept only the low 32 bits read the same as before.
        appendTyped(nullptr, VySaveWord::ITEM, VySaveWord::TIME, VySaveWord::VALUE, VySaveValue::integer(value));
        return;
    }
    pugi::xml_attribute attribute = currentNode.attribute("value");
    value = attribute ? std::strtoll(attribute.value(), nullptr, 10) : 0;
}

// ---- Values ----------------------------------------------------------------------------------

namespace {}  // namespace

void VySaveArchive::serializeValue(EValue& value, VySaveName name, int depth) {
    if (!currentNode || depth >= SAVE_VALUE_DEPTH_LIMIT)
        return;
    NodeScope scope(currentNode);
    if (writing) {
        // An element, group, function, task or signal that has ended is saved as no value.
        value.forgetEndedObject();
        const VySaveItemAttribute kindNumber{VySaveWord::EVALUE_TYPE2,
                                             VySaveValue::whole(static_cast<std::uint32_t>(value.type))};
        const VySaveItemAttribute type = typeIs(VySaveWord::EVALUE);
        const VySaveWord kind = saveWordOfKind(value.type);
        if (kind == VySaveWord::COUNT) {
            currentNode.append_item(name, VySaveWord::VALUE, kindNumber, type);
            return;
        }
        const VySaveItemAttribute kindText{VySaveWord::EVALUE_TYPE, VySaveValue::word(kind)};
        if (value.type == vtArray) {
            EArray<EValue*>* array = EValue::asArray(&value);
            currentNode = currentNode.append_item(
                name, VySaveWord::VALUE, kindNumber, type, kindText,
                VySaveItemAttribute{VySaveWord::ARRAY_LENGHT, VySaveValue::integer(array ? array->count() : 0)});
        } else {
            currentNode = currentNode.append_item(name, VySaveWord::VALUE, kindNumber, type, kindText);
        }
    } else {
        // A kind other than the one held makes the old payload meaningless: it is cleared, so
        // a pointer of one kind is never read as another. A kind whose payload a save does not
        // hold (a script object) keeps what a value of that kind holds, as the node carries
        // nothing to replace it; into a value of another kind it reads as none.
        std::uint32_t kind = kindOf(currentNode.xml());
        if (!isSavedValueKind(static_cast<std::int32_t>(kind)) && kind != static_cast<std::uint32_t>(value.type))
            kind = vtNone;
        if (static_cast<std::uint32_t>(value.type) != kind)
            value.payload.word = 0;
        value.type = static_cast<EValueType>(kind);
        // An array value always reads into a fresh array, as the binary form does: the array the
        // value held may be longer than the saved one or shared with other values, and its
        // entries must not outlive the read.
        if (value.type == vtArray) {
            value.payload.pointer = newSavedArray(content);
            if (!value.payload.pointer) {
                value.clear();
                return;
            }
        }
        const int count = static_cast<int>(integerOf(currentNode.attribute("array_lenght")));
        currentNode = currentNode.first_child();
        if (value.type == vtArray) {
            serializeArray(*EValue::asArray(&value), count, depth + 1);
            return;
        }
    }
    switch (value.type) {
    case vtNumber: serializeFloat(value.payload.number); break;
    case vtText: serializeString(value.payload.text); break;
    case vtElement:
        serializeElementRef(pointerOf<ESceneElement>(value));
        if (reading)
            value.setPointer(vtElement, value.payload.pointer);
        break;
    case vtGroup: serializeGroupRef(pointerOf<ESceneGroup>(value)); break;
    case vtScene: serializeSceneRef(pointerOf<VyScene>(value)); break;
    case vtInventoryItem: serializeInventoryItemRef(pointerOf<VyInventoryItemBase>(value)); break;
    case vtSound: serializeSoundRef(pointerOf<VySound>(value)); break;
    case vtFunction: serializeFunctionRef(pointerOf<VyScriptFunction>(value)); break;
    case vtTask: serializeTaskRef(pointerOf<VyScriptTask>(value)); break;
    case vtSignal: serializeSignalRef(pointerOf<VyScriptSignal>(value)); break;
    case vtTime: serializeTime(value.payload.time); break;
    case vtArray:
        if (EArray<EValue*>* array = EValue::asArray(&value))
            serializeArray(*array, array->count(), depth + 1);
        break;
    default: break;
    }
}

void VySaveArchive::serializeValueRef(EValue*& value, VySaveName name, int depth) {
    if (!currentNode)
        return;
    if (writing) {
        if (value) {
            serializeValue(*value, name, depth);
            return;
        }
        currentNode.append_item(name, VySaveWord::VALUE, typeIs(VySaveWord::EVALUE),
                                VySaveItemAttribute{VySaveWord::EVALUE_TYPE2, VySaveValue::word(VySaveWord::VT_NONE)});
        return;
    }
    if (!value)
        value = newSavedValue(content);
    if (value)
        serializeValue(*value, name, depth);
}

void VySaveArchive::serializeArray(EArray<EValue*>& array, int count, int depth) {
    if (depth >= SAVE_VALUE_DEPTH_LIMIT)
        return;
    if (writing) {
        for (int i = 0; i < array.count() && i < count; i++)
            serializeValueRef(array[i], nullptr, depth);
        return;
    }
    if (!currentNode || count <= 0)
        return;
    NodeScope scope(currentNode);
    // A length beyond the element nodes present is damage (a writer writes a node for every
    // element, null ones included): the array grows only to the nodes there are.
    int present = 0;
    const pugi::xml_node first = currentNode.xml();
    for (pugi::xml_node node = first; node && present < count; node = node.next_sibling())
        present++;
    if (present > array.count())
        storeArrayEntry(&array, present - 1, nullptr);
    int index = 0;
    for (pugi::xml_node node = first; node && index < present; node = node.next_sibling(), index++) {
        if (kindOf(node) == 0)
            continue;
        currentNode = node;
        serializeValueRef(array[index], nullptr, depth);
    }
}

// ---- Objects ------------------------------------------------------------------------------

void VySaveArchive::serializeObject(VyArchivedObject& object, VySaveName nodeName, VySaveWord defaultName,
                                    VySaveWord type) {
    if (!currentNode)
        return;
    NodeScope scope(currentNode);
    if (writing)
        currentNode =
            appendTyped(nodeName, defaultName, type, VySaveWord::NAME, VySaveValue::text(object.archivedName()));
    object.serializeXml(this);
}

bool VySaveArchive::enterChild(const char* name) {
    const pugi::xml_node child = currentNode.child(name);
    if (!child)
        return false;
    currentNode = child;
    return true;
}

void VySaveArchive::leaveChild() {
    currentNode = currentNode.parent();
}

void VySaveArchive::serializeNamedValues(EPropertiesArray& table, VySaveName listName, VySaveName entryName,
                                         VySaveName nameKey, VySaveName valueKey) {
    if (!currentNode)
        return;
    NodeScope scope(currentNode);
    VySaveNode node = currentNode;
    if (writing) {
        VySaveNode list = node.append_child(listName);
        for (ENamedValue* entry : table.entries()) {
            if (!entry)
                continue;
            currentNode = list.append_child(entryName);
            EInternedString entryNameText = entry->name;
            serializeString(entryNameText, nameKey);
            EValue* value = &entry->value;
            serializeValueRef(value, valueKey);
        }
        return;
    }
    for (pugi::xml_node child = node.child(listName.text()).first_child(); child; child = child.next_sibling()) {
        EInternedString entryNameText = nullptr;
        currentNode = child.child(nameKey.text());
        serializeString(entryNameText);
        if (!entryNameText)
            continue;
        ENamedValue* entry = table.findOrAdd(entryNameText, true);
        EValue* value = entry ? &entry->value : nullptr;
        currentNode = child.child(valueKey.text());
        if (value && currentNode)
            serializeValueRef(value);
    }
}

EInternedString VySaveArchive::attributeName(const char* attribute) const {
    return currentNode ? internedOf(currentNode.attribute(attribute)) : nullptr;
}

void VySaveArchive::appendChild(VySaveName name, VySaveName attribute, EInternedString value) {
    if (!currentNode)
        return;
    VySaveNode child = currentNode.append_child(name);
    if (attribute)
        child.append_attribute(attribute) = textOf(value);
    currentNode = child;
}
