// The task data document: the task-state records of every written gameplay scene of a
// content, as XML. Its root "Content" holds one "Scene" node per root scene (attribute
// "RootSceneName"), each holding a node per written scene of that tree, named by the scene,
// with one "Task" node per task. A scene's name that cannot be an element name is written as
// the script-object stores write such keys: the node "_" whose first attribute "key" holds it.
#pragma once

#include <memory>

#include <pugixml.hpp>

class VySaveTree;
class VyScene;
class VySceneManager;

class VyTaskDataDocument {
public:
    explicit VyTaskDataDocument(VySceneManager* owner) : content(owner) {}

    // Rewrites the scene's node from its live tasks: tasks (not actions) and tasks that lead to
    // a scene, with their state digits, the items their record needs, the mask of elements that
    // cannot be hinted and the kind of scene they lead to.
    void writeSceneTasks(VyScene* scene);
    // Builds or refreshes the scene's records from its node, when the document has one.
    void readSceneTasks(VyScene* scene);
    // Queues the document for writing to the path (a zip holding "data.xml"): the recorded
    // tree given, else the document's text.
    void queueSave(const char* path, std::shared_ptr<const VySaveTree> recorded = nullptr);
    // The document recorded into a save tree, printed later as the document prints now; null
    // when it holds what a tree does not record (its text is then queued instead).
    std::shared_ptr<const VySaveTree> record() const;
    // Reads the document: plain, the file through the data files; else the entry "data.xml" of
    // the zip at path. False (the document as it was) when the file, the entry or the text
    // cannot be read. The first top-level node becomes the current node.
    bool load(const char* path, bool plain);

    // The content whose scenes and items the records name, and whose save queue takes the
    // document.
    VySceneManager* content;
    pugi::xml_document document;
    pugi::xml_node currentNode;
};

// The first child of the node whose "RootSceneName" equals the scene name, or null.
pugi::xml_node findNodeByRootSceneName(const pugi::xml_node& node, const char* sceneName);
