// The content's profiles and game-state saves: when a save is made and what blocks it, the
// two game-state bodies (the scenes, items and mini-scenes write their own parts), loading a
// save with its backup road, the autosave, and resetting, deleting and selecting profiles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindow.h"
#include "platform/game/KGame.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VySafeFileName.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyGameServices.h"
#include "source/game/VyContent.h"
#include "source/game/VyContentHost.h"
#include "source/game/hints/VyTaskDataDocument.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveGeneration.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveWriter.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/save/profiles/VySaveFiles.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/SceneObjects/scenes/VySceneValues.h"

namespace {

// The longest a HUD message lasts, in ticks.
constexpr std::int32_t LONGEST_MESSAGE = 1000000000;

// A saved message lasts what a message can and is no further into it than it is long, so that
// its fade and its end are worked out in range; other numbers are held there, with a log line.
void holdSavedMessage(VyHudMessage& message) {
    const std::int32_t length = message.length < 0 ? 0 : std::min(message.length, LONGEST_MESSAGE);
    const std::int32_t elapsed = message.elapsed < 0 ? 0 : std::min(message.elapsed, length);
    if (length == message.length && elapsed == message.elapsed)
        return;
    logMessage("Saved message time out of range: %d of %d ticks taken as %d of %d", message.elapsed, message.length,
               elapsed, length);
    message.length = length;
    message.elapsed = elapsed;
}

// Game states before this version are refused.
constexpr std::int32_t GAME_STATE_OLDEST = 35;
constexpr std::int32_t GAME_STATE_HEAD_SINCE = 10;
constexpr std::int32_t GAME_STATE_MESSAGE_SINCE = 12;
constexpr int CONTENT_TYPE_MAIN = 10;
// Passes over the pending timed actions before a save: each pass runs what was pending when it
// began, so an action that queues itself again cannot hold the save forever.
constexpr int FLUSH_PASS_LIMIT = 64;

bool roundsToNonZero(const EValue* value) {
    return value && value->type == vtNumber && std::round(value->payload.number) != 0.0f;
}

void setRootNumber(VyScene* root, const char* name, float number) {
    if (!root || !root->scriptContext)
        return;
    VyScriptVariable* variable = root->scriptContext->findOrCreateVariable(name);
    if (variable && variable->value)
        variable->value->setNumber(number);
}

// The first zoom-zone mini-scene of a layer that is not closing, or null.
EMiniSceneInfo* savedMiniScene(EArray<EMiniSceneInfo*>& layer) {
    for (EMiniSceneInfo* record : layer) {
        if (record && record->scene && record->scene->isZoomZone && record->state != EMiniSceneInfo::CLOSING)
            return record;
    }
    return nullptr;
}

bool scriptIsIdle(VyScene* scene) {
    VyScriptContext* context = scene ? scene->scriptContext : nullptr;
    if (!context)
        return true;
    if (context->isBusy() || !context->delayedClosures.isEmpty() || !context->waitingClosures.isEmpty())
        return false;
    for (VyScriptTask* task : context->tasks) {
        if (task && task->state == TASK_COMPLETED)
            return false;
    }
    return !scene->hasPendingElementActions();
}

}  // namespace

// ---- The profile list --------------------------------------------------------------------------

std::string VyContent::profileFolder() const {
    const char* state = getStateFolder();
    if (!state || !state[0])
        return std::string();
    VyGameServices* game = engine ? engine->gameServices : findGameServices();
    return game && game->isCollectorsEdition() ? std::string(state) + "/CE" : std::string(state);
}

void VyContent::initProfileList() {
    profiles->configure(profileFolder(), xmlSaveMode);
    profiles->bindNames(rootScene ? rootScene->scriptContext : nullptr);
    loadProfileList();
    bindProfileVariables();
}

bool VyContent::loadProfileList() {
    if (profiles->saveFolder().empty())
        return false;
    return profiles->read();
}

bool VyContent::saveProfileList() {
    if (profiles->saveFolder().empty())
        return false;
    return profiles->write();
}

bool VyContent::serializeProfileListBinary(VySaveStream* stream) {
    return profiles->serializeBinary(stream);
}

bool VyContent::serializeProfileListXml(VySaveArchive* archive) {
    profiles->serializeXml(archive);
    return true;
}

std::string VyContent::gameStatePath(const char* profileName, const char* content) const {
    if (!profileName || profiles->saveFolder().empty())
        return std::string();
    const std::string base = profiles->gameStateBase(profileName, content);
    return xmlSaveMode ? base : base + ".sav";
}

std::string VyContent::profileTaskDataPath() {
    VyProfile* profile = profiles ? profiles->current() : nullptr;
    if (!profile || !profile->nameText())
        return std::string();
    // Without a state folder there is no profile copy (an empty folder would put it at the file
    // system's root).
    const char* state = getStateFolder();
    if (!state || !*state)
        return std::string();
    VyGameServices* game = engine ? engine->gameServices : findGameServices();
    char path[1024];
    if (!makeTaskDataPath(path, sizeof(path), state, game && game->isCollectorsEdition(), profile->nameText(),
                          contentName))
        return std::string();
    return path;
}

void VyContent::removeProfileTaskData(const char* profileName, const char* content) {
    const char* state = getStateFolder();
    if (!state || !*state)
        return;
    VyGameServices* game = engine ? engine->gameServices : findGameServices();
    char path[1024];
    if (!makeTaskDataPath(path, sizeof(path), state, game && game->isCollectorsEdition(), profileName, content))
        return;
    VySaveWriter::shared().waitAll();
    removeSafely(path);
    // Its folder goes with it when nothing else lies there.
    if (char* slash = std::strrchr(path, '/')) {
        *slash = 0;
        removeSafely(path);
    }
}

bool VyContent::removeSavedGame(const std::string& base, const char* profileName, const char* content) {
    // A save of it still queued is written first; the files the writer kept from a generation
    // that failed go too: a new profile of the same name would load any of them.
    VySaveWriter::shared().waitAll();
    VySaveWriter::shared().forgetGeneration(base);
    // The profile's copy of the task records goes before the save it belongs to.
    if (content)
        removeProfileTaskData(profileName, content);
    // The body of a save killed before it was placed goes too: a load that finds no save would
    // put it in the save's place for a new profile of the same name.
    // Both forms go, whatever the first leaves: the binary save with its companions, and the
    // XML folder with its generations.
    const bool filesGone = VySaveFiles::removeAll(VySaveFileSet::ofBase(base));
    const bool foldersGone = vysave::removeGenerations(makeDataPathString(base.c_str()));
    if (!filesGone || !foldersGone)
        logMessage("Game: save %s could not be removed, ERROR", base.c_str());
    return filesGone && foldersGone;
}

// ---- Which scenes a save holds -----------------------------------------------------------------

namespace {

bool isSavedScene(VyContent* content, VyScene* scene) {
    if (!scene)
        return false;
    if (scene == content->hudScene || scene == content->rootScene || scene->isPlus || scene->isGameplay)
        return true;
    return scene->isSystem && holdsNumber(sceneVariable(scene, "#serialize"), 1.0f);
}

}  // namespace

// ---- The binary game state ---------------------------------------------------------------------

bool VyContent::serializeGameStateBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    const bool writing = stream->isWriting();
    if (stream->version >= GAME_STATE_HEAD_SINCE) {
        VyScene* scene = transitionState == SCENE_CHANGE_RUNNING && gotoTarget ? gotoTarget : mainScene;
        if (!stream->serializeSceneRef(scene))
            return false;
        if (!writing)
            gotoTarget = scene;
        if (stream->version >= GAME_STATE_MESSAGE_SINCE) {
            std::uint8_t showing = hudMessage.showing ? 1 : 0;
            std::int32_t total = hudMessage.length;
            std::int32_t timer = hudMessage.elapsed;
            if (!stream->serializeByte(showing) || !stream->serializeInt(total) || !stream->serializeInt(timer))
                return false;
            if (!writing) {
                hudMessage.showing = showing != 0;
                hudMessage.length = total;
                hudMessage.elapsed = timer;
                holdSavedMessage(hudMessage);
            }
        }
        VySound* music = currentMusic;
        float volume = musicVolume;
        if (!stream->serializeSoundRef(music) || !stream->serializeFloat(volume))
            return false;
        if (!writing && music && music != currentMusic && gotoTarget && !gotoTarget->isCutscene)
            crossFadeMusic(getMusicFactor(), music, false, 0.5f, 0.5f, false);
    }

    if (writing) {
        if (inventory) {
            for (VyInventoryItem* item : inventory->items) {
                if (!item || item->totalCount.type != vtNumber || item->totalCount.payload.number <= 0.0f)
                    continue;
                std::uint8_t tag = 'I';
                EInternedString name = item->name;
                if (!stream->serializeByte(tag) || !stream->serializeString(name) || !item->serializeBinary(stream))
                    return false;
            }
            for (VyInventoryItem* item : inventory->bar) {
                if (!item)
                    continue;
                std::uint8_t tag = 'K';
                EInternedString name = item->name;
                if (!stream->serializeByte(tag) || !stream->serializeString(name))
                    return false;
            }
        }
        if (!gotoTarget) {
            for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
                EMiniSceneInfo* record = savedMiniScene(*layer);
                if (!record)
                    continue;
                std::uint8_t tag = 'M';
                EInternedString sceneName = record->scene->fullName;
                EInternedString portal = record->sourceElement ? record->sourceElement->name : internString("");
                if (!stream->serializeByte(tag) || !stream->serializeString(sceneName) ||
                    !stream->serializeString(portal))
                    return false;
            }
        }
        for (VyScene* scene : scenes) {
            if (isSavedScene(this, scene) && !scene->serializeBinary(stream))
                return false;
        }
        return true;
    }

    for (;;) {
        std::uint8_t tag = 0;
        // The end of the file ends the records.
        if (!stream->serializeByte(tag))
            break;
        // The kind is known before its name is read, so that an unknown one is named as such
        // wherever it stands.
        if (tag != 'I' && tag != 'K' && tag != 'M' && tag != 'S') {
            logMessage("Unknown serialization type");
            return false;
        }
        EInternedString name = nullptr;
        if (!stream->serializeString(name))
            return false;
        switch (tag) {
        case 'I': {
            VyInventoryItem* item = inventory && name ? inventory->findItem(name) : nullptr;
            if (item) {
                if (!item->serializeBinary(stream))
                    return false;
            } else {
                // The state of an item this content does not have is read and dropped.
                VyInventoryItem stranger(name ? name : internString(""));
                if (!stranger.serializeBinary(stream))
                    return false;
            }
            break;
        }
        case 'K':
            if (VyInventoryItem* item = inventory && name ? inventory->findItem(name) : nullptr)
                addToInventoryBar(item);
            break;
        case 'M': {
            EInternedString portal = nullptr;
            if (!stream->serializeString(portal))
                return false;
            zoomZoneToReopen = name ? findScene(name) : nullptr;
            zoomZoneElement =
                zoomZoneToReopen && gotoTarget && portal && portal[0] ? gotoTarget->findElementByText(portal) : nullptr;
            break;
        }
        case 'S': {
            VyScene* scene = name ? findScene(name) : nullptr;
            if (!scene) {
                logMessage("Game: saved scene %s does not exist, ERROR", name ? name : "");
                return false;
            }
            if (!scene->serializeBinary(stream))
                return false;
            break;
        }
        default: logMessage("Unknown serialization type"); return false;
        }
    }
    setRootNumber(rootScene, "##hud_deserialized", 1.0f);
    return true;
}

// ---- The XML game state ------------------------------------------------------------------------

bool VyContent::serializeGameStateXml(VySaveArchive* archive) {
    if (!archive)
        return true;
    VySaveNode top = archive->currentNode;
    if (archive->isWriting()) {
        archive->appendChild("CONTENT", "name", contentName);
        VySaveNode node = archive->currentNode;
        VyScene* scene = transitionState == SCENE_CHANGE_RUNNING && gotoTarget ? gotoTarget : mainScene;
        archive->serializeSceneRef(scene, "MainScene");
        bool showing = hudMessage.showing;
        std::int32_t total = hudMessage.length;
        std::int32_t timer = hudMessage.elapsed;
        archive->serializeBool(showing, "_ShowingMessageActive");
        archive->serializeInt(total, "_ShowingMessageTotalTime");
        archive->serializeInt(timer, "_ShowingMessageTimer");
        if (currentMusic) {
            VySound* music = currentMusic;
            archive->serializeSoundRef(music, "Music");
        }
        float volume = musicVolume;
        archive->serializeFloat(volume, "_TargetMusicVolume");
        VySaveNode items = node.append_child("INVENTORY_ITEMS");
        VySaveNode bar = node.append_child("PICKED_INVENTORY_ITEM");
        if (inventory) {
            for (VyInventoryItem* item : inventory->items) {
                if (!item || item->totalCount.type != vtNumber || item->totalCount.payload.number <= 0.0f)
                    continue;
                archive->currentNode = items.append_child("item");
                archive->currentNode.append_attribute("name") = item->name;
                item->serializeXml(archive);
            }
            archive->currentNode = bar;
            for (VyInventoryItem* item : inventory->bar) {
                EInternedString name = item ? item->name : nullptr;
                if (name)
                    archive->serializeString(name);
            }
        }
        static constexpr VySaveName layerNodes[2][2] = {{"MINI_SCENE_BOTTOM", "MiniSceneBottomInfo"},
                                                        {"MINI_SCENE_TOP", "MiniSceneTopInfo"}};
        EArray<EMiniSceneInfo*>* layers[2] = {&bottomLayer, &topLayer};
        for (int i = 0; i < 2; i++) {
            VySaveNode layerNode = node.append_child(layerNodes[i][0]);
            EMiniSceneInfo* chosen = gotoTarget ? nullptr : savedMiniScene(*layers[i]);
            for (EMiniSceneInfo* record : *layers[i]) {
                if (!record)
                    continue;
                VySaveNode info = layerNode.append_child(layerNodes[i][1]);
                if (record == chosen) {
                    info.append_attribute("MiniSceneName") = record->scene->fullName;
                    info.append_attribute("MiniScenePortal") =
                        record->sourceElement && record->sourceElement->name ? record->sourceElement->name : "";
                    break;
                }
            }
        }
        VySaveNode loadedScenes = node.append_child("lOADED_SCENES");
        for (VyScene* each : scenes) {
            if (each && each->lazy && each->contentLoaded)
                loadedScenes.append_child("LoadedScene").append_attribute("SceneName") = each->fullName;
        }
        node.append_child("SCENES");
        // Each saved scene writes its own document; one without changes leaves its document
        // empty, so that its file from an earlier save stays.
        for (VyScene* each : scenes) {
            if (!isSavedScene(this, each) || (each->lazy && !each->contentLoaded))
                continue;
            if (!each->modified)
                continue;
            changedScenes.remove(each);
            archive->currentNode = archive->sceneRoot(each->fullName);
            archive->serializeScene(*each);
            each->modified = false;
            if (each->isGameplay && taskDocument)
                taskDocument->writeSceneTasks(each);
        }
        archive->currentNode = top;
        return true;
    }

    pugi::xml_node node = top.child("CONTENT");
    archive->currentNode = node.child("MainScene");
    VyScene* scene = nullptr;
    archive->serializeSceneRef(scene);
    if (scene)
        gotoTarget = scene;
    auto readChild = [&](const char* name, auto reader) {
        archive->currentNode = node.child(name);
        if (archive->currentNode)
            reader();
    };
    readChild("_ShowingMessageActive", [&] { archive->serializeBool(hudMessage.showing); });
    readChild("_ShowingMessageTotalTime", [&] { archive->serializeInt(hudMessage.length); });
    readChild("_ShowingMessageTimer", [&] { archive->serializeInt(hudMessage.elapsed); });
    if (node.child("_ShowingMessageTotalTime") || node.child("_ShowingMessageTimer"))
        holdSavedMessage(hudMessage);
    readChild("Music", [&] {
        VySound* music = nullptr;
        archive->serializeSoundRef(music);
        if (music && music != currentMusic && gotoTarget && !gotoTarget->isCutscene)
            crossFadeMusic(getMusicFactor(), music, false, 0.5f, 0.5f, false);
    });
    for (pugi::xml_node item = node.child("INVENTORY_ITEMS").child("item"); item; item = item.next_sibling("item")) {
        VyInventoryItem* found =
            inventory ? inventory->findItem(findInternedString(item.attribute("name").value())) : nullptr;
        if (!found)
            continue;
        archive->currentNode = item;
        found->serializeXml(archive);
    }
    for (pugi::xml_node entry = node.child("PICKED_INVENTORY_ITEM").first_child(); entry;
         entry = entry.next_sibling()) {
        EInternedString name = nullptr;
        archive->currentNode = entry;
        archive->serializeString(name);
        if (VyInventoryItem* item = inventory && name ? inventory->findItem(name) : nullptr)
            addToInventoryBar(item);
    }
    for (const char* layerName : {"MINI_SCENE_BOTTOM", "MINI_SCENE_TOP"}) {
        for (pugi::xml_node info = node.child(layerName).first_child(); info; info = info.next_sibling()) {
            const pugi::xml_attribute sceneName = info.attribute("MiniSceneName");
            VyScene* mini = sceneName ? findScene(sceneName.value()) : nullptr;
            // Only a zoom zone of the scene the game goes to reopens, as in the binary form.
            if (!mini || !mini->isZoomZone || !gotoTarget || mini->parentScene != gotoTarget)
                continue;
            const char* portal = info.attribute("MiniScenePortal").value();
            ESceneElement* element = gotoTarget && portal[0] ? gotoTarget->findElementByText(portal) : nullptr;
            openMiniScene(mini, element, false);
        }
    }
    for (pugi::xml_node loaded = node.child("lOADED_SCENES").child("LoadedScene"); loaded;
         loaded = loaded.next_sibling("LoadedScene")) {
        if (VyScene* lazyScene = findScene(loaded.attribute("SceneName").value()))
            lazyScene->markedForLoad = true;
    }
    // The scenes loaded now read their documents; lazy ones read theirs when they load.
    for (VyScene* each : scenes) {
        if (!isSavedScene(this, each) || each->lazy)
            continue;
        pugi::xml_document* document = archive->openSceneDocument(each->fullName);
        archive->currentNode = document->first_child();
        if (archive->currentNode)
            archive->serializeScene(*each);
        document->reset();
    }
    archive->currentNode = top;
    setRootNumber(rootScene, "##hud_deserialized", 1.0f);
    return true;
}

// ---- Saving ------------------------------------------------------------------------------------

bool VyContent::isSaveAllowed() {
    if (busy || blocked || tasksRunning || transitionState != 0)
        return false;
    for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (EMiniSceneInfo* record : *layer) {
            if (record && record->state != EMiniSceneInfo::OPEN)
                return false;
        }
    }
    if (pickingAnimations) {
        for (VyPickingAnimation* record : pickingAnimations->running) {
            if (record && record->phase == VyPickingAnimation::FLYING)
                return false;
        }
    }
    if (!mainScene || !mainScene->isGameplay || (activeScene && !activeScene->isGameplay))
        return false;
    if (!scriptIsIdle(mainScene))
        return false;
    for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
        for (EMiniSceneInfo* record : *layer) {
            if (record && !scriptIsIdle(record->scene))
                return false;
        }
    }
    return !roundsToNonZero(saveDisabledValue);
}

bool VyContent::saveGame(bool forced) {
    VyProfile* profile = profiles->current();
    if (!profile)
        return false;
    VyScene* deciding = activeScene && activeScene->isGameplay ? activeScene : mainScene;
    if (holdsNumber(sceneVariable(deciding, "#singleplay"), 1.0f))
        return false;
    if (contentType && contentType->code == CONTENT_TYPE_MAIN)
        return false;

    if (ESceneElement* carried = interaction.carriedElement)
        carried->releaseFromPointer();
    if (ESceneElement* moved = interaction.movedElement)
        moved->runEndMoveHandlers();
    interaction.carriedElement = nullptr;
    interaction.movedElement = nullptr;

    if (!xmlSaveMode || transitionState == SCENE_CHANGE_RUNNING) {
        for (int pass = 0; pass < FLUSH_PASS_LIMIT; pass++) {
            int ran = 0;
            if (deciding && !deciding->isCutscene) {
                ran += deciding->flushPendingActions();
                for (EArray<EMiniSceneInfo*>* layer : {&bottomLayer, &topLayer}) {
                    for (EMiniSceneInfo* record : *layer) {
                        if (record && record->scene)
                            ran += record->scene->flushPendingActions();
                    }
                }
            }
            if (hudScene)
                ran += hudScene->flushPendingActions();
            if (overHudScene)
                ran += overHudScene->flushPendingActions();
            if (ran == 0)
                break;
        }
    }
    if (transitionState == SCENE_CHANGE_RUNNING && deciding) {
        deciding->leaving();
        deciding->leave();
        forEachActiveScript(&VyScriptContext::tickSignals);
        forEachActiveScript(&VyScriptContext::run);
    }
    if (pickingAnimations) {
        for (int i = pickingAnimations->running.count() - 1; i >= 0; i--) {
            VyPickingAnimation* record = pickingAnimations->running[i];
            if (record && record->phase == VyPickingAnimation::FLYING)
                releasePickingAnimation(record);
        }
    }
    if (!forced && !isSaveAllowed())
        return false;
    if (pausedValue)
        pausedValue->setNumber(0.0f);

    const std::string path = gameStatePath(profile->nameText(), contentName);
    if (path.empty())
        return false;
    ::mkdir(profiles->saveFolder().c_str(), 0777);
    // The saves are written on the save writer's thread. A write that fails there is logged at
    // once, shown on the HUD at the next tick and reported by this content's next save (or wait
    // for its saves); taken before this save is queued, whose own failure (which may come at
    // once) the next report tells.
    const bool earlierWritten = !takeSaveFailures();
    if (xmlSaveMode) {
        // The first save reads nothing of the folder: the scenes it does not write keep their
        // files, carried over into the new generation by the writer, and every load reads the
        // folder afresh.
        if (!saveArchive)
            saveArchive = new VySaveArchive(this);
        saveArchive->beginWrite(path.c_str());
        serializeGameStateXml(saveArchive);
        // The task document is part of the save's generation; it is recorded once for both of
        // its files and printed on the writer's thread.
        const std::shared_ptr<const VySaveTree> tasks = taskDocument ? taskDocument->record() : nullptr;
        if (tasks)
            saveArchive->addFile("tasks_data.sav", tasks);
        else if (taskDocument)
            saveArchive->addFile("tasks_data.sav", VySaveArchive::printDocument(taskDocument->document));
        saveArchive->writeAll();
        if (taskDocument) {
            // The profile's own copy, read when the content starts again; there is none without
            // a state folder. The folder is made before the document is queued into it.
            const std::string own = profileTaskDataPath();
            if (!own.empty()) {
                const std::string folder = own.substr(0, own.rfind('/'));
                ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0777);
                ::mkdir(folder.c_str(), 0777);
                taskDocument->queueSave(own.c_str(), tasks);
            }
        }
        saveProfileList();
        return earlierWritten;
    }
    // The body's records are made here; the save writer's thread scrambles, writes and syncs
    // them, keeps the backup, places the file and syncs the folder, in the order saves are
    // queued.
    const VySaveFileSet files = VySaveFileSet::ofBase(path.substr(0, path.size() - 4));
    auto stream = std::make_unique<VySaveStream>(this);
    stream->deferScrambling();
    const bool body = stream->beginWrite() && serializeGameStateBinary(stream.get());
    bool saved = VySaveFiles::queueBinary(std::move(stream), body, files, "game state", this, &failedSaveWrites);
    // The list, written only when it changed, is written here: a content being made reads it.
    if (!profiles->write())
        saved = false;
    return earlierWritten && saved;
}

// ---- Loading -----------------------------------------------------------------------------------

bool VyContent::loadGame(const char* path, bool profileSave) {
    if (!path || !path[0])
        return false;
    bool loaded = false;
    if (xmlSaveMode) {
        // The folder asked for is read, in the newest text of each file (one still queued
        // comes from the writer), even when the archive last worked on another folder.
        if (!saveArchive)
            saveArchive = new VySaveArchive(this);
        saveArchive->beginRead(path, false);
        serializeGameStateXml(saveArchive);
        // The task records of the scenes the game state leaves unloaded come with the profile.
        if (profileSave)
            loadTaskDocument();
        loaded = true;
    } else {
        const std::string file = path;
        const bool ownSave = profileSave && file.size() > 4 && file.compare(file.size() - 4, 4, ".sav") == 0;
        const VySaveFileSet files = VySaveFileSet::ofBase(ownSave ? file.substr(0, file.size() - 4) : file);
        // A save queued by any content (the one that runs saves what this one loads) is written
        // before its files are looked at.
        VySaveWriter::shared().waitAll();
        if (!VySaveFiles::exists(file)) {
            // A save lost between the steps of an older writer comes back from its copies; the
            // content is started again before it is read.
            if (ownSave && VySaveFiles::restoreBackup(files))
                return false;
            return true;
        }
        VySaveStream stream(this);
        if (stream.openRead(path)) {
            loaded = stream.version >= GAME_STATE_OLDEST && serializeGameStateBinary(&stream);
            if (stream.version < GAME_STATE_OLDEST)
                logMessage("Game: save %s of version %d is too old, ERROR", path, stream.version);
            stream.close();
        }
        if (!loaded) {
            logMessage("Game: save %s could not be read, ERROR", path);
            // A quick save is only read; a profile's own save is put aside, never removed, and
            // its backup takes its place for a content started again.
            if (ownSave && VySaveFiles::putAside(file))
                VySaveFiles::restoreBackup(files);
            return false;
        }
    }
    loadProfileList();
    int maxWidth = 0;
    int maxHeight = 0;
    KWindow* window = engine && engine->window ? engine->window
                                               : (KGame::getGameBase() ? KGame::getGameBase()->getWindow() : nullptr);
    const bool hd = window && window->getMaxTextureSize(&maxWidth, &maxHeight) && maxWidth > 4095 && maxHeight > 4095;
    setRootNumber(rootScene, "##hd_support", hd ? 1.0f : 0.0f);
    VyGameServices* game = engine ? engine->gameServices : findGameServices();
    setRootNumber(rootScene, "##widescreen", game && game->isWide() ? 1.0f : 0.0f);
    return true;
}

// ---- Autosave ----------------------------------------------------------------------------------

namespace {
// The autosave's count of quiet ticks over the listed scenes, one for the whole process.
int autosaveCounter = 0;
}  // namespace

void VyContent::updateAutosave() {
    if (!autosavePending)
        return;
    for (int i = 0; i < changedScenes.count(); i++) {
        VyScene* scene = changedScenes[i];
        if (!scene || !scene->modified || !autosavePending)
            continue;
        if (!isSaveAllowed() || roundsToNonZero(saveDisabledValue))
            continue;
        autosaveCounter++;
        if (autosaveCounter == changedScenes.count()) {
            autosaveCounter = 0;
            autosavePending = false;
            saveGame(false);
            saveProfileList();
        }
    }
}

// ---- Resetting, deleting and selecting profiles ------------------------------------------------

bool VyContent::removeProfileSaves(VyProfile* profile) {
    EInternedString name = profile ? profile->nameText() : nullptr;
    if (!name || profiles->saveFolder().empty())
        return true;
    std::vector<EInternedString> contents{contentName};
    if (engine)
        engine->listContentNames(&contents);
    bool removed = true;
    for (EInternedString content : contents) {
        if (content)
            removed = removeSavedGame(profiles->gameStateBase(name, content), name, content) && removed;
    }
    if (!removed)
        logMessage("Game: profile %s keeps its place, its saves could not be removed, ERROR", name);
    return removed;
}

bool VyContent::resetProfile(int slot) {
    VyProfile* profile = profiles->slot(slot);
    if (!profile || !removeProfileSaves(profile))
        return false;
    profile->clear();
    return saveProfileList() || profiles->saveFolder().empty();
}

bool VyContent::deleteProfile(int slot) {
    VyProfile* profile = profiles->slot(slot);
    if (!profile || !removeProfileSaves(profile))
        return false;
    profile->clear();
    bool listed = saveProfileList();
    for (int i = slot; i < VyProfileList::SLOT_COUNT; i++) {
        VyProfile& here = profiles->slots[i];
        VyProfile& next = profiles->slots[i + 1];
        EValue::copy(here.nameValue, next.nameValue);
        if (here.nameValue->type != vtText)
            here.nameValue->type = vtNone;
        here.swapVariables(next);
    }
    profiles->slots[VyProfileList::SLOT_COUNT].clear();
    listed = saveProfileList() && listed;
    bindProfileVariables();
    return listed || profiles->saveFolder().empty();
}

bool VyContent::selectProfile(int slot) {
    if (!profiles->slot(slot))
        return false;
    profiles->setCurrentSlot(slot);
    bindProfileVariables();
    return true;
}

void VyContent::bindProfileVariables() {
    VyProfile* profile = profiles->current();
    if (!profile)
        profile = &profiles->slots[0];
    for (VyScene* scene : scenes) {
        if (!scene)
            continue;
        for (const VyScene::ProfileVariableBinding& binding : scene->profileVariableBindings) {
            if (binding.slot && binding.name)
                binding.slot->setPointer(vtVariable, profile->findOrCreateVariable(binding.name));
        }
    }
}

void VyContent::addProfileVariableBinding(VyScene* scene, EInternedString name, EValue* slot) {
    VySceneManager::addProfileVariableBinding(scene, name, slot);
    // A scene linked after the start (a lazy tree) is bound at once.
    if (!slot || !name || !profiles)
        return;
    VyProfile* profile = profiles->current();
    if (!profile)
        profile = &profiles->slots[0];
    slot->setPointer(vtVariable, profile->findOrCreateVariable(name));
}
