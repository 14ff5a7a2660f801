#include "source/game/hints/VyTaskDataDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/services/VyFileData.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/hints/ETaskInfoType.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveTree.h"
#include "source/save/XMLDataStore.h"
#include "source/save/ZipData.h"
#include "source/script/ETaskInfo.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptContext.h"

namespace {

// A number value and its nearest integer.
bool roundsTo(const EValue& value, long wanted) {
    return value.type == vtNumber && std::lround(value.payload.number) == wanted;
}

bool roundsToNonZero(const EValue& value) {
    return value.type == vtNumber && std::lround(value.payload.number) != 0;
}

// '1' when the element cannot be hinted: "no_hint" set, or hidden with "pro_active" 0.
char noHintDigit(const ESceneElement* element) {
    if (!element)
        return '0';
    if (roundsToNonZero(element->noHintValue))
        return '1';
    return !element->visible && roundsTo(element->proActiveValue, 0) ? '1' : '0';
}

pugi::xml_node contentRoot(pugi::xml_document& document) {
    pugi::xml_node root = document.child("Content");
    return root ? root : document.append_child("Content");
}

bool isOneValue(const EValue* value) {
    return value && value->type == vtNumber && value->payload.number == 1.0f;
}

}  // namespace

pugi::xml_node findNodeByRootSceneName(const pugi::xml_node& node, const char* sceneName) {
    if (!sceneName)
        return pugi::xml_node();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        pugi::xml_attribute attribute = child.attribute("RootSceneName");
        if (attribute && std::strcmp(attribute.value(), sceneName) == 0)
            return child;
    }
    return pugi::xml_node();
}

void VyTaskDataDocument::writeSceneTasks(VyScene* scene) {
    if (!scene || !scene->fullName || !scene->scriptContext)
        return;
    VyScene* root = scene->getRootScene();
    pugi::xml_node contentNode = contentRoot(document);
    pugi::xml_node tree = findNodeByRootSceneName(contentNode, root->fullName);
    if (tree) {
        tree.remove_child(XMLDataStore::findKeyed(tree, scene->fullName));
    } else {
        tree = contentNode.append_child("Scene");
        tree.append_attribute("RootSceneName") = root->fullName;
    }
    // A scene's name that cannot be an element name is written as the stores write such keys,
    // so that the document always reads back; a plain name is the element's name.
    pugi::xml_node sceneNode = XMLDataStore::appendKeyed(tree, scene->fullName);
    VyScriptVariable* skip = scene->scriptContext->findVariable(internString("#skip_started"));
    scene->skipStarted = skip && isOneValue(skip->value);
    if (scene->skipStarted)
        sceneNode.append_attribute("SkipStarted") = "1";

    for (VyScriptTask* task : scene->scriptContext->tasks) {
        if (!task || (!task->isTask && !task->targetScene))
            continue;
        pugi::xml_node taskNode = sceneNode.append_child("Task");
        taskNode.append_attribute("Name") = task->name ? task->name : "";
        ETaskInfo* record = scene->taskInfos.find(task->name);
        if (record) {
            for (VyInventoryItemBase* item : record->items) {
                if (item)
                    taskNode.append_child("InventoryItem").append_attribute("Name") = item->name ? item->name : "";
            }
        }
        // The task's digit, then one per sub-task, within the record's limit.
        std::string states(1, static_cast<char>('0' + task->state));
        std::string mask(1, noHintDigit(task->element));
        for (VyScriptTask* sub : task->subTasks) {
            if (!sub || static_cast<int>(states.size()) >= TASK_INFO_STATE_LIMIT)
                continue;
            states += static_cast<char>('0' + sub->state);
            mask += noHintDigit(sub->element);
        }
        taskNode.append_attribute("States") = states.c_str();
        if (mask.find('1') != std::string::npos) {
            taskNode.append_attribute("ElementsNoHintable") = mask.c_str();
            if (record)
                record->noHintMask = mask;
        }
        const int type = !task->targetScene ? 1 : task->targetScene->parentScene ? 2 : 3;
        taskNode.append_attribute("TaskType") = type;
    }
}

void VyTaskDataDocument::readSceneTasks(VyScene* scene) {
    if (!scene || !scene->fullName)
        return;
    VyScene* root = scene->getRootScene();
    pugi::xml_node tree = findNodeByRootSceneName(document.child("Content"), root->fullName);
    pugi::xml_node sceneNode = tree ? XMLDataStore::findKeyed(tree, scene->fullName) : pugi::xml_node();
    if (!sceneNode)
        return;
    if (std::strtol(sceneNode.attribute("SkipStarted").value(), nullptr, 10) == 1)
        scene->skipStarted = true;
    for (pugi::xml_node taskNode = sceneNode.first_child(); taskNode; taskNode = taskNode.next_sibling()) {
        if (taskNode.type() != pugi::node_element)
            continue;
        EInternedString name = internString(taskNode.attribute("Name").value());
        ETaskInfo* record = scene->taskInfos.find(name);
        if (!record) {
            record = new ETaskInfo;
            record->name = name;
            scene->taskInfos.append(record);
        }
        // The states and the mask stay within the limit and the same length.
        record->states = taskNode.attribute("States").value();
        if (record->states.size() > static_cast<size_t>(TASK_INFO_STATE_LIMIT)) {
            logMessage("Task %s of scene %s has %zu states; the first %d are kept", name ? name : "", scene->fullName,
                       record->states.size(), TASK_INFO_STATE_LIMIT);
            record->states.resize(TASK_INFO_STATE_LIMIT);
        }
        pugi::xml_attribute mask = taskNode.attribute("ElementsNoHintable");
        record->noHintMask = mask ? mask.value() : "";
        record->noHintMask.resize(record->states.size(), '0');
        const long type =
            taskNode.attribute("TaskType") ? std::strtol(taskNode.attribute("TaskType").value(), nullptr, 10) : 1;
        record->scene = nullptr;
        if (type == 2) {
            const char* owner =
                scene->parentScene && scene->parentScene->fullName ? scene->parentScene->fullName : scene->fullName;
            record->scene = content ? content->findScene((std::string(owner) + "_" + name).c_str()) : nullptr;
        } else if (type == 3 && std::strlen(name) > 7) {
            record->scene = content ? content->findScene(name + 7) : nullptr;
        }
        for (pugi::xml_node itemNode = taskNode.child("InventoryItem"); itemNode;
             itemNode = itemNode.next_sibling("InventoryItem")) {
            VyInventoryItemBase* item =
                content ? content->findInventoryItem(internString(itemNode.attribute("Name").value())) : nullptr;
            // A refresh does not list an item twice.
            if (item && record->items.indexOf(item) < 0)
                record->items.append(item);
        }
    }
    if (scene->taskInfos.count() >= 2) {
        std::stable_sort(scene->taskInfos.begin(), scene->taskInfos.end(),
                         [](const ETaskInfo* a, const ETaskInfo* b) { return getTaskType(*a) < getTaskType(*b); });
    }
}

void VyTaskDataDocument::queueSave(const char* path, std::shared_ptr<const VySaveTree> recorded) {
    if (!content || !path)
        return;
    if (!recorded)
        recorded = record();
    content->queueSaveFile(recorded ? new ZipData(path, std::move(recorded), nullptr)
                                    : new ZipData(path, VySaveArchive::printDocument(document).c_str(), nullptr));
}

std::shared_ptr<const VySaveTree> VyTaskDataDocument::record() const {
    auto tree = std::make_shared<VySaveTree>();
    if (!tree->record(document))
        return nullptr;
    return tree;
}

bool VyTaskDataDocument::load(const char* path, bool plain) {
    if (!path)
        return false;
    if (plain) {
        VyFileData file;
        if (!file.load(path))
            return false;
        const bool parsed = VySaveArchive::parseDocument(&document, file.data, static_cast<size_t>(file.size));
        file.release();
        if (!parsed)
            return false;
    } else if (!VySaveArchive::loadZipDocument(&document, path)) {
        return false;
    }
    currentNode = document.first_child();
    return true;
}
