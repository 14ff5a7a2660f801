// The content's construction, start and end.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/window/KInput.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContentHost.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VySafeFileName.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/hints/VyTaskDataDocument.h"
#include "source/game/inventory/VyInventory.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/core/services/VyConfigurationNumbers.h"

namespace {

// Accepts a null configuration and then answers as if the key were absent, so callers need no
// check of their own.
VyConfigurationValue* valueOf(VyConfiguration* configuration, const char* key) {
    return configuration ? configuration->findValue(key) : nullptr;
}
// A missing configuration and a missing key both give the fallback. A key that is present wins
// even when its value is 0, so a load share can be switched off by setting it to 0.
float floatOf(VyConfiguration* configuration, const char* key, float fallback) {
    VyConfigurationValue* value = valueOf(configuration, key);
    return value ? value->floatValue : fallback;
}

}  // namespace

// ---- Content type ----------------------------------------------------------------------------

std::int32_t EContentType::codeOfName(const char* contentName) {
    // A null name gets code 0, the same code as a name that matches none of the three below.
    if (!contentName)
        return 0;
    // The bound of 32 takes in the terminating zero of these short words, so this is a whole-word,
    // case-sensitive match: "se" gives 20, but "second" does not.
    if (std::strncmp(contentName, "se", 32) == 0)
        return 20;
    if (std::strncmp(contentName, "ce", 32) == 0)
        return 30;
    if (std::strncmp(contentName, "main", 32) == 0)
        return 10;
    return 0;
}

// The code is worked out from the full name, while typeName keeps only as much of it as the array
// holds. With a null name typeName is not written here.
EContentType::EContentType(const char* contentName) : code(codeOfName(contentName)) {
    if (contentName)
        std::snprintf(typeName, sizeof(typeName), "%s", contentName);
}

// ---- Construction ----------------------------------------------------------------------------

namespace {

// The task document a content starts with: the root "Content" and nothing in it.
std::unique_ptr<VyTaskDataDocument> emptyTaskDocument(VyContent* content) {
    // Called from the constructors' initialiser lists, so the content passed in is still being
    // built at this point.
    auto document = std::make_unique<VyTaskDataDocument>(content);
    document->document.append_child("Content");
    return document;
}

}  // namespace

VyContent::VyContent()
    : contentType(std::make_unique<EContentType>(nullptr)),
      profiles(std::make_unique<VyProfileList>(this)),
      taskDocument(emptyTaskDocument(this)) {}

VyContent::VyContent(VyContentHost* owner, const char* folder, const char* name)
    : engine(owner),
      contentName(name ? internString(name) : nullptr),
      contentFolder(folder ? folder : ""),
      contentType(std::make_unique<EContentType>(name)),
      profiles(std::make_unique<VyProfileList>(this)),
      taskDocument(emptyTaskDocument(this)) {
    // The settings are read in the body because gameConfiguration() may add to the lists of held
    // configurations, which have to be constructed first.
    VyConfiguration* game = gameConfiguration();
    // These switches are on for any value above 0; a missing key, 0 or a negative number leaves
    // them off.
    lazyLoad = configuredInt(game, "lazy_load", 0) > 0;
    singleScene = configuredInt(game, "single_scene", 0) > 0;
    neighbourCount = configuredInt(game, "number_of_neighbors", 1);
    xmlSaveMode = configuredInt(game, "serialization.xml", 0) > 0;
    // The unload helper joins the manager's table now and is read when a scene change first
    // needs it.
    char helperPath[260];
    std::snprintf(helperPath, sizeof(helperPath), "data/%s/unload_helper.cfg", contentFolder.c_str());
    VyResourceManager* manager = engine ? engine->resourceManager : nullptr;
    // Fetched directly and not through retainConfiguration(), so it is not in the retained list
    // and releaseConfigurations() does not give it back.
    if (manager)
        unloadHelper = manager->getConfiguration(helperPath, false);
}

// The engine's configuration is preferred and stays outside this content's lists. Only without one
// is the file fetched through retainConfiguration(), which can return null when the manager has
// nothing for the path.
VyConfiguration* VyContent::gameConfiguration() {
    if (engine && engine->gameConfiguration)
        return engine->gameConfiguration;
    return retainConfiguration("data/game.cfg");
}

// Ownership depends on whether there is a resource manager. With one, the manager keeps the object
// and this content holds a retain on it; without one, the content loads and owns the object
// itself. Either way the caller gets a borrowed pointer that must not be deleted.
VyConfiguration* VyContent::retainConfiguration(const char* path) {
    if (!path)
        return nullptr;
    VyResourceManager* manager = engine ? engine->resourceManager : nullptr;
    if (manager) {
        VyConfiguration* configuration = manager->getConfiguration(path, false);
        if (!configuration)
            return nullptr;
        // One retain per configuration, however often it is asked for: three requests for the same
        // path leave one entry in the list, matched by the single release made later.
        if (std::find(m_retainedConfigurations.begin(), m_retainedConfigurations.end(), configuration) ==
            m_retainedConfigurations.end()) {
            manager->retain(configuration);
            m_retainedConfigurations.push_back(configuration);
        }
        return configuration;
    }
    // Interned strings are compared by pointer here, so the path must be interned before the
    // search.
    EInternedString interned = internString(path);
    for (const auto& own : m_ownConfigurations) {
        if (own->getPath() == interned)
            return own.get();
    }
    auto configuration = std::make_unique<VyConfiguration>(path);
    configuration->load();
    m_ownConfigurations.push_back(std::move(configuration));
    // The vector holds unique_ptrs, so pointers handed out earlier stay valid when it grows.
    return m_ownConfigurations.back().get();
}

// Undoes retainConfiguration() for one object, by a release or by destroying it, depending on
// which list holds it. A pointer found in neither list is ignored. The caller must not use the
// pointer as its own afterwards.
void VyContent::dropConfiguration(VyConfiguration* configuration) {
    auto retained = std::find(m_retainedConfigurations.begin(), m_retainedConfigurations.end(), configuration);
    if (retained != m_retainedConfigurations.end()) {
        // An entry gets into this list only through a manager, so the engine and its manager must
        // still be in place when it is dropped.
        engine->resourceManager->release(configuration);
        m_retainedConfigurations.erase(retained);
        return;
    }
    for (auto own = m_ownConfigurations.begin(); own != m_ownConfigurations.end(); ++own) {
        if (own->get() == configuration) {
            m_ownConfigurations.erase(own);
            return;
        }
    }
}

// Gives back each retained configuration once and destroys the owned ones. Pointers obtained from
// retainConfiguration() must not be used after this.
void VyContent::releaseConfigurations() {
    VyResourceManager* manager = engine ? engine->resourceManager : nullptr;
    if (manager) {
        for (VyConfiguration* configuration : m_retainedConfigurations)
            manager->release(configuration);
    }
    m_retainedConfigurations.clear();
    m_ownConfigurations.clear();
}

// Amounts are percentage points. The content's own total and the engine's are advanced together,
// so load phases should report through here.
void VyContent::addLoadPercentage(float amount) {
    loadPercentage += amount;
    if (engine)
        engine->addLoadingPercentage(amount);
}

// ---- Start -----------------------------------------------------------------------------------

void VyContent::loadScenes() {
    VyConfiguration* game = gameConfiguration();
    // At least 1, so that the divisions below hold for an empty scene list. With 5 scenes and the
    // default figures a scene is worth 35 / 5 = 7 points for content and 15 / 5 = 3 for scripts.
    const float n = float(scenes.count() > 0 ? scenes.count() : 1);
    const float sceneShare = floatOf(game, "load_percentage_scene_load", 35.0f) / n;
    const float scriptShare = floatOf(game, "load_percentage_script_load", 15.0f) / n;
    for (VyScene* scene : scenes) {
        // A lazy scene loads nothing here but still reports both shares, because n counts it too;
        // otherwise the total would fall short.
        if (!scene->lazy) {
            if (scene->scriptContext)
                scene->scriptContext->loadScripts();
            addLoadPercentage(scriptShare);
            scene->loadContent();
            addLoadPercentage(sceneShare);
        } else {
            addLoadPercentage(sceneShare);
            addLoadPercentage(scriptShare);
        }
    }
    const float initShare = floatOf(game, "load_percentage_scene_init", 10.0f) / n;
    // A second pass, so that a scene is set up only after all the non-lazy scenes have loaded
    // their content.
    for (VyScene* scene : scenes) {
        if (!scene->lazy)
            scene->setUpAfterLoad();
        addLoadPercentage(initShare);
    }
}

void VyContent::linkScripts() {
    VyConfiguration* game = gameConfiguration();
    const float n = float(scenes.count() > 0 ? scenes.count() : 1);
    const float linkShare = floatOf(game, "load_percentage_script_pre_init", 5.0f) / n;
    // All links are made before the first init block runs in the loop below, so an init block
    // never runs while another non-lazy scene's scripts are still unlinked.
    for (VyScene* scene : scenes) {
        if (!scene->lazy && scene->scriptContext)
            scene->scriptContext->link();
        addLoadPercentage(linkShare);
    }
    const float initShare = floatOf(game, "load_percentage_script_init", 10.0f) / n;
    for (VyScene* scene : scenes) {
        if (!scene->lazy && scene->scriptContext) {
            scene->scriptContext->runInitBlocks();
            scene->afterInit();
        }
        addLoadPercentage(initShare);
    }
}

void VyContent::activateSystemScenes() {
    VyConfiguration* game = gameConfiguration();
    // Counted first, with the same condition as the activating loop, so the shares add up to the
    // whole: 20 points over 4 scenes is 5 each. The two conditions must be changed together.
    int count = 0;
    for (VyScene* scene : scenes) {
        if (scene->isSystem && !scene->isLockedOnOpen())
            count++;
    }
    // With no scene to activate, the share is 0 and the division is skipped.
    const float share = count > 0 ? floatOf(game, "load_percentage_lock_resources", 20.0f) / float(count) : 0.0f;
    for (VyScene* scene : scenes) {
        if (scene->isSystem && !scene->isLockedOnOpen()) {
            scene->activate();
            addLoadPercentage(share);
        }
    }
    systemScenesActive = true;
}

// Runs the start phases in a fixed order: scene list, inventory, scene loading, script linking,
// system scenes, then the start-up script and the closing passes. The default shares of the phases
// come to 35 + 15 + 10 + 5 + 10 + 20 + 5 = 100. The initialised flag is false throughout and set
// only at the very end.
void VyContent::init() {
    initialised = false;
    loadPercentage = 0.0f;
    particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
    loadSceneList();
    // The items come before the scenes load: a scene's inventory elements find their items and
    // count themselves into the items' totals as they are set up.
    loadInventory();
    loadScenes();
    // The penalty particles start once the particles scene holds its elements, and run for the
    // whole content.
    if (ESceneElement* punishment = particlesScene ? particlesScene->findElementByText("ho_punishment") : nullptr)
        penaltyParticle = startParticleInstance(punishment, hudScene, true, nullptr, 0.0f, 0.0f, false);
    // The scenes that load with the content are loaded and set up: from now on a lookup in a
    // lazy scene loads its tree (script links included), before that it would have run in the
    // middle of the content's own load phases.
    contentReady = true;
    bindScriptGlobals();
    // Repeated after loadInventory() because the inventory holds copies of the bar's fields, and
    // those may have changed while the scenes loaded.
    attachInventoryBar();
    initInventoryBar();
    linkScripts();
    activateSystemScenes();
    initProfileList();
    if (rootScene && rootScene->scriptContext) {
        EInternedString startup = internString("on_startup");
        if (VyScriptFunction* function = rootScene->scriptContext->findOrCreateFunction(startup))
            function->call(false, nullptr);
    }
    defineTextVariables();
    for (VyScene* scene : scenes) {
        // Asks whether the content is loaded, not whether the scene is lazy, so a lazy scene that
        // a lookup has loaded by now is included.
        if (scene->contentLoaded)
            scene->afterContentLoaded();
    }
    VyConfiguration* game = gameConfiguration();
    const float n = float(scenes.count() > 0 ? scenes.count() : 1);
    // Cut to whole points: with 2 scenes 5 / 2 = 2.5 becomes 2, and with 6 or more it becomes 0.
    const float postShare = float(truncateToInt(floatOf(game, "load_percentage_scene_post_init", 5.0f) / n));
    for (VyScene* scene : scenes) {
        scene->onContentInit();
        addLoadPercentage(postShare);
    }
    // Set outright, since the truncated shares, or a start without system scenes, leave the sum
    // below 100. This last step is not passed on to the engine.
    loadPercentage = 100.0f;

    readRunningSettings();
    if (xmlSaveMode)
        loadTaskDocument();
    initialised = true;
}

bool VyContent::loadTaskDocument() {
    // The profile's own document holds the task states of its game; the document the content
    // ships with holds those a new game starts from.
    const std::string own = profileTaskDataPath();
    // The shipped document is tried when there is no profile path or when loading the profile's
    // document fails. Both load into the same taskDocument.
    if (own.empty() || !taskDocument->load(own.c_str(), false)) {
        char path[260];
        const int length = std::snprintf(path, sizeof(path), "data/%s/tasks_data.xml", contentFolder.c_str());
        // A path cut short by the buffer counts as a failure and is not opened. False therefore
        // means neither document loaded, and no scene's tasks have been read.
        if (length < 0 || std::size_t(length) >= sizeof(path) || !taskDocument->load(path, true))
            return false;
    }
    for (VyScene* scene : scenes) {
        if (scene && scene->isGameplay)
            taskDocument->readSceneTasks(scene);
    }
    return true;
}

void VyContent::readRunningSettings() {
    VyConfiguration* game = gameConfiguration();
    // Only exactly 1 turns this on, unlike the constructor's switches, which accept any value
    // above 0.
    cameraBounceOn = configuredInt(game, "camera_bounce", 0) == 1;
    cameraBounce.xAmplitude = floatOf(game, "camera_bounce_x_amplitude", 0.0f);
    cameraBounce.xDecay = floatOf(game, "camera_bounce_x_decay", 1.0f);
    cameraBounce.xFrequency = floatOf(game, "camera_bounce_x_frequency", 0.0f);
    cameraBounce.yAmplitude = floatOf(game, "camera_bounce_y_amplitude", 0.0f);
    cameraBounce.yDecay = floatOf(game, "camera_bounce_y_decay", 1.0f);
    cameraBounce.yFrequency = floatOf(game, "camera_bounce_y_frequency", 0.0f);
    // Held to 0 to 1, so the setting can only thin particles out: 1.5 becomes 1 and -0.2 becomes
    // 0.
    particleMultiplier = std::clamp(floatOf(game, "particle_multiplier", 1.0f), 0.0f, 1.0f);
    // The key is worded the other way round: 0 or a missing key leaves the mouse enabled, any
    // other value disables it.
    mouseEnabledSetting = floatOf(game, "disable_mouse", 0.0f) == 0.0f;
    cursorSpeedSetting = floatOf(game, "cursor_speed", 1.0f);
}

// Puts the values stored by readRunningSettings() into effect; reading the settings alone does not
// change the mouse or pointer speed, so this has to follow it.
void VyContent::applyInputSettings() const {
    mouseEnabled = mouseEnabledSetting;
    pointerSpeed = cursorSpeedSetting;
}

// For folder "u", profile "Ann", content "ce" and the collectors' flag, the result is
// "u/CE/profile_Ann_ce/tasks_data.sav", provided safeFileName() leaves both names as they are.
bool VyContent::makeTaskDataPath(char* buffer, std::size_t size, const char* userFolder, bool collectorsEdition,
                                 const char* profileName, const char* contentName) {
    if (!buffer || size == 0)
        return false;
    const std::string profile = safeFileName(profileName);
    const std::string content = safeFileName(contentName ? contentName : "");
    const int length = std::snprintf(buffer, size, "%s/%s/profile_%s_%s/tasks_data.sav", userFolder ? userFolder : "",
                                     collectorsEdition ? "CE" : "SE", profile.c_str(), content.c_str());
    // snprintf returns the length without the terminator, so a result equal to size is already
    // cut. The 34 characters of such a path need a buffer of 35. The buffer is emptied on failure
    // so that no partial path is left in it.
    if (length < 0 || std::size_t(length) >= size) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

// Copies the current values into the inventory, so it must be called again whenever one of them
// changes. Does nothing before the inventory exists.
void VyContent::attachInventoryBar() {
    if (!inventory)
        return;
    inventory->barElement = inventoryBackground;
    inventory->hudBackground = hudInventoryBackground;
    inventory->barLeft = inventoryBarLeft;
    inventory->barTop = inventoryBarTop;
}

void VyContent::loadInventory() {
    // The picking animations are destroyed first, while the old inventory still exists.
    pickingAnimations.reset();
    delete inventory;
    // inventoryBar and inventory point to the same object, and it is freed through inventory
    // alone; deleting both would free it twice.
    inventoryBar = new VyInventoryBar(this);
    inventory = inventoryBar;
    inventory->contentName = contentName;
    attachInventoryBar();
    const std::string base = "data/" + contentFolder + "/" + VyInventory::listFolder();
    VyConfiguration* list = retainConfiguration((base + "inventory.cfg").c_str());
    VyConfiguration* numbers = retainConfiguration((base + "inventory_num.cfg").c_str());
    inventory->loadList(list, numbers, contentFolder.c_str());
    // The interactive hidden-object scenes' objects are items of this inventory.
    for (VyScene* scene : scenes)
        if (auto* interactive = dynamic_cast<VySceneIho*>(scene))
            interactive->inventory = inventory;
}
