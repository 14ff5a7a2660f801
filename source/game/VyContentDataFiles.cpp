// The list of data files a content needs.
#include <cstdio>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"

void VyContent::collectDataFiles(std::vector<std::string>* list) {
    if (!list)
        return;
    for (VyScene* scene : scenes) {
        if (scene)
            scene->collectDataFiles(list);
    }
    if (!xmlSaveMode)
        return;
    // The task document the content ships with, named by the content's type.
    char path[MAX_PATH];
    const int length = std::snprintf(path, sizeof(path), "data/%s/tasks_data.xml", contentType->typeName);
    if (length < 0 || std::size_t(length) >= sizeof(path))
        return;
    char absolute[MAX_PATH];
    if (fileExists(makeDataPath(path, absolute)))
        list->push_back(internString(path));
}
