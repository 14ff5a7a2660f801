// The content's scene registry: the scene list of "data/<folder>/scenes.cfg", each scene's kind
// from its folder and name, and the system scenes of the user interface.
#include <cstring>
#include <string>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContentHost.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/core/base/VyTextChecks.h"
#include "source/core/services/VyConfigurationNumbers.h"

namespace {

const char* textOf(VyConfiguration* configuration, const char* key, const char* fallback) {
    const char* text = configuration ? configuration->getText(key, fallback) : fallback;
    return text ? text : fallback;
}

// The part of the path after its second '/' (the whole path when it has fewer than two).
const char* afterSecondSlash(const char* path) {
    const char* first = std::strchr(path, '/');
    const char* second = first ? std::strchr(first + 1, '/') : nullptr;
    return second ? second + 1 : path;
}

// The kind of a gameplay child by its name: a prefix form ("zz_") or a whole name ("ho") or
// its prefix form ("ho_"). Returns false for a name of no such form.
bool classifyChild(const char* name, std::uint32_t* flags) {
    auto named = [name](const char* word) {
        const size_t length = std::strlen(word);
        return std::strcmp(name, word) == 0 || (std::strncmp(name, word, length) == 0 && name[length] == '_');
    };
    if (startsWith(name, "zz_")) {
        *flags |= SCENE_FLAG_ZOOM_ZONE;
    } else if (startsWith(name, "mg_")) {
        *flags |= SCENE_FLAG_MINIGAME;
    } else if (named("ho")) {
        *flags |= SCENE_FLAG_HIDDEN_OBJECT;
    } else if (named("iho")) {
        // The interactive hidden-object scene kind marks itself.
    } else if (named("mho")) {
        *flags |= SCENE_FLAG_ZOOM_ZONE | SCENE_FLAG_HIDDEN_OBJECT;
    } else if (named("kho")) {
        *flags |= SCENE_FLAG_KEY_HIDDEN_OBJECT;
    } else if (named("dia")) {
        *flags |= SCENE_FLAG_DIALOGUE;
    } else {
        return false;
    }
    return true;
}

// Whether a data file exists, in a pack or as a loose file, where a configuration of that
// path would be read from.
bool dataFileExists(const char* path) {
    char absolute[MAX_PATH];
    makeDataPath(path, absolute);
    KResourceFileInfo info;
    return getResourceFileInfo(absolute, &info) && !info.isFolder;
}

bool namedInList(VyConfiguration* list, const char* name) {
    if (!list)
        return false;
    for (VyConfigurationValue* value : list->values()) {
        if (value && std::strcmp(value->getText(), name) == 0)
            return true;
    }
    return false;
}

void setFlagProperty(VyScene* scene, const char* name, bool on) {
    ENamedValue* property = scene->customProperties.findOrAdd(internString(name), true);
    if (property)
        property->value.setNumber(on ? 1.0f : 0.0f);
}

// One scene of a generated content's list: the list forms a tree by folder prefix.
struct SceneFound {
    std::string name;
    std::string folder;
    SceneFound* parent = nullptr;
    bool registered = false;
    std::vector<SceneFound*> children;

    void registerTree(VyContent* content, VyScene* parentScene) {
        if (registered)
            return;
        registered = true;
        VyScene* scene = content->registerListedScene(folder.c_str(), parentScene, name.c_str(), false);
        for (SceneFound* child : children)
            child->registerTree(content, scene);
    }
};

// The folder of a scene-list line's value ("folder/name"); false for a value without '/'.
bool splitLine(const char* value, std::string* folder, std::string* name) {
    const char* slash = value ? std::strrchr(value, '/') : nullptr;
    if (!slash)
        return false;
    folder->assign(value, size_t(slash - value));
    name->assign(slash + 1);
    return true;
}

// True when the ancestor's folder is a prefix of the line's text with '/' right after it: the
// line's scene lies in the ancestor's folder or below it.
bool folderInside(const char* ancestor, const char* line) {
    if (!ancestor || !line)
        return false;
    const size_t length = std::strlen(ancestor);
    return std::strncmp(line, ancestor, length) == 0 && line[length] == '/';
}

}  // namespace

VyScene* VyContent::registerListedScene(const char* path, VyScene* parent, const char* name, bool system) {
    if (!path || !name)
        return nullptr;
    VyConfiguration* game = gameConfiguration();
    std::uint32_t flags = 0;

    const char* commonPrefix = textOf(game, "scenes.paths.common", "common/");
    if (startsWith(afterSecondSlash(path), commonPrefix)) {
        if (configuredInt(game, "scenes.custom_system_scenes", 0) == 1) {
            // Without the list file every common scene is a system scene; a list that names
            // nothing makes none of them one.
            const char* const listPath = "data/systemScenes.cfg";
            if (!dataFileExists(listPath) || namedInList(retainConfiguration(listPath), name))
                flags |= SCENE_FLAG_SYSTEM;
            else
                flags |= SCENE_FLAG_COMMON_NOT_SYSTEM;
        } else {
            flags |= SCENE_FLAG_SYSTEM;
        }
    }
    if (system)
        flags = (flags & ~SCENE_FLAG_COMMON_NOT_SYSTEM) | SCENE_FLAG_SYSTEM;
    // The gameplay and cutscene folders are data paths ("data/scenes/"): they are compared with
    // the whole path. The inventory folder also names the content's own inventory folder
    // ("inventory/" beside "data/<content>/"), so a plus scene is found either way.
    if (startsWith(path, textOf(game, "scenes.paths.gameplay", "data/scenes/")))
        flags |= SCENE_FLAG_GAMEPLAY;
    if (startsWith(path, textOf(game, "scenes.paths.cutscenes", "data/cutscenes/")))
        flags |= SCENE_FLAG_CUTSCENE | SCENE_FLAG_GAMEPLAY;
    const char* inventoryFolder = textOf(game, "scenes.paths.inventory", "data/inventory/");
    if (startsWith(path, inventoryFolder) || startsWith(afterSecondSlash(path), inventoryFolder))
        flags |= SCENE_FLAG_ZOOM_ZONE | SCENE_FLAG_PLUS;

    bool storedInParent = false;
    if ((flags & SCENE_FLAG_GAMEPLAY) && parent)
        storedInParent = classifyChild(name, &flags);
    if (!storedInParent && !parent && !(flags & SCENE_FLAG_ZOOM_ZONE))
        flags |= SCENE_FLAG_LOCATION;

    VyScene* scene = registerScene(path, parent, name, flags);
    if (!scene)
        return nullptr;
    if (storedInParent) {
        ENamedValue* slot = parent->customProperties.findOrAdd(scene->localName, true);
        if (slot)
            slot->value.setPointer(vtScene, scene);
    }
    setFlagProperty(scene, "is_system", scene->isSystem);
    setFlagProperty(scene, "is_gameplay", scene->isGameplay);
    setFlagProperty(scene, "is_zoom_zone", scene->isZoomZone);
    setFlagProperty(scene, "is_mini_game", scene->isMiniGame);
    setFlagProperty(scene, "is_ho", scene->isHiddenObject);
    setFlagProperty(scene, "is_iho", scene->isInteractiveHiddenObject);
    setFlagProperty(scene, "is_kho", scene->isKeyHiddenObject);
    setFlagProperty(scene, "is_dia", scene->isDialogue);
    setFlagProperty(scene, "is_plus", scene->isPlus);
    setFlagProperty(scene, "is_cutscene", scene->isCutscene);

    // The lazy flag: system and plus scenes (and "inventory_plus") always load at the start;
    // "data/lazyLoadedScenes.cfg" names scenes by their full name; the rest keep the content's
    // lazy-load setting the scene took when it was made.
    if (scene->isSystem || scene->isPlus || std::strcmp(name, "inventory_plus") == 0)
        scene->lazy = false;
    else if (configuredInt(retainConfiguration("data/lazyLoadedScenes.cfg"), scene->fullName, 0) == 1)
        scene->lazy = true;
    return scene;
}

void VyContent::readSceneList() {
    rootScene = registerListedScene("data", nullptr, "game", true);

    const std::string listPath = "data/" + contentFolder + "/scenes.cfg";
    VyConfiguration* list = retainConfiguration(listPath.c_str());
    if (!list)
        return;
    if (generated) {
        readGeneratedSceneList(list);
        dropConfiguration(list);
        return;
    }
    // The walk for the first line starts at no scene: the root scene "game" is nobody's parent.
    VyScene* last = nullptr;
    std::string folder;
    std::string name;
    for (VyConfigurationValue* line : list->values()) {
        if (!line || !splitLine(line->getText(), &folder, &name))
            continue;
        VyScene* parent = last;
        while (parent && !folderInside(parent->folder, line->getText()))
            parent = parent->parentScene;
        VyScene* scene = registerListedScene(folder.c_str(), parent, name.c_str(), false);
        if (scene)
            last = scene;
    }
    dropConfiguration(list);
}

void VyContent::readGeneratedSceneList(VyConfiguration* list) {
    std::vector<std::unique_ptr<SceneFound>> nodes;
    SceneFound* last = nullptr;
    std::string folder;
    std::string name;
    for (VyConfigurationValue* line : list->values()) {
        if (!line || !splitLine(line->getText(), &folder, &name))
            continue;
        auto node = std::make_unique<SceneFound>();
        node->name = name;
        node->folder = folder;
        SceneFound* parent = last;
        while (parent && !folderInside(parent->folder.c_str(), line->getText()))
            parent = parent->parent;
        node->parent = parent;
        if (parent)
            parent->children.push_back(node.get());
        last = node.get();
        nodes.push_back(std::move(node));
    }
    // The trees of the "common" content come first.
    EInternedString common = findInternedString("common");
    const VyContentHost::EContentInfo* commonInfo = engine && common ? engine->findContentInfo(common) : nullptr;
    if (commonInfo && commonInfo->type) {
        const std::string commonFolder = std::string("data/") + commonInfo->type;
        for (auto& node : nodes) {
            if (!node->parent && node->folder.compare(0, commonFolder.size(), commonFolder) == 0)
                node->registerTree(this, nullptr);
        }
    }
    for (const std::string& sceneName : generatedSceneNames) {
        for (auto& node : nodes) {
            if (node->name != sceneName)
                continue;
            SceneFound* top = node.get();
            while (top->parent)
                top = top->parent;
            top->registerTree(this, nullptr);
            break;
        }
    }
}

void VyContent::loadSceneList() {
    readSceneList();
    imagesScene = findScene("images");
    hudScene = findScene("hud");
    overHudScene = findScene("over_hud");
    systemMessagesScene = findScene("system_messages");
    journalScene = findScene("journal");
    particlesScene = findScene("particles");
    inventoryScene = findScene("inventory_scene");
    pointersScene = findScene("pointers");
    if (particlesScene) {
        particlesScene->lazy = false;
        particlesScene->isSystem = true;
        setFlagProperty(particlesScene, "is_system", true);
    }
}
