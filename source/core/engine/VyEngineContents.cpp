// Content loading and switching: a content is built on the loader thread while the running one
// plays on, and handed over on the main thread once the running one's scene change has faded
// out. One load runs at a time; the loader publishes its results (the next content and what
// the running content must be told) under one lock, and the main thread acts on them, so the
// loader never touches the content the main thread runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/ENotificationCenter.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

constexpr int TRANSITION_FADED_OUT = 2;
constexpr int TRANSITION_CONTENT_CHANGE = 4;
constexpr int CONTENT_TYPE_SE = 20;
// How long the HUD tells that progress cannot be saved: 6 s of ticks with the HUD shown.
constexpr int UNSAVED_PROGRESS_NOTICE_TICKS = 600;

void reportMissingContent(VyEngine* engine, const char* name) {
    char text[260];
    std::snprintf(text, sizeof(text), "ERROR: The requested content \"%s\" does not exist!", name ? name : "");
    engine->reportMessage(text);
}

}  // namespace

VyContent* VyEngine::nextContent() {
    std::lock_guard<std::mutex> guard(m_loaderResultLock);
    return m_nextContent;
}

void VyEngine::addLoadingPercentage(float amount) {
    float now = m_loadingPercentage.load();
    while (!m_loadingPercentage.compare_exchange_weak(now, now + amount)) {
    }
}

bool VyEngine::isContentLoadPending() {
    if (m_loaderThread && !m_loaderThread->isFinished())
        return true;
    std::lock_guard<std::mutex> guard(m_loaderResultLock);
    return m_nextContent || m_markContentLoaded || m_takeBackPushed;
}

void VyEngine::loaderThreadMain(void* name, void*) {
    if (VyEngine* engine = getEngine())
        engine->loadContent(static_cast<const char*>(name));
}

bool VyEngine::startContentLoader(const char* name) {
    if (isContentLoadPending()) {
        char text[260];
        std::snprintf(text, sizeof(text), "Content \"%s\" not loaded: another content is still loading",
                      name ? name : "");
        reportMessage(text);
        return false;
    }
    if (currentContent) {
        const VyConfigurationValue* fade =
            gameConfiguration ? gameConfiguration->findValue("scenes.transition.on_content_change") : nullptr;
        if (fade && fade->intValue == 1) {
            currentContent->transitionState = TRANSITION_CONTENT_CHANGE;
            currentContent->transitionFade = 1.0f;
        }
    }
    // The finished holder of the last load is joined at once.
    waitForContentLoader();
    // The thread is given the interned name, which lives as long as the string table.
    m_loaderThread = new KSysThread(&VyEngine::loaderThreadMain, const_cast<char*>(internString(name)));
    return true;
}

int VyEngine::loadContent(const char* name) {
    if (!name)
        return -1;
    EInternedString interned = internString(name);
    EContentInfo* record = contentList.find(interned);
    if (!record)
        record = generatedContentList.find(interned);
    if (!record) {
        reportMissingContent(this, name);
        return -1;
    }
    if (!currentContent)
        return -1;

    if (currentContent->contentName == interned) {
        std::lock_guard<std::mutex> guard(m_loaderResultLock);
        m_markContentLoaded = true;
        return 0;
    }
    if (pushedContent && pushedContent->contentName == interned) {
        std::lock_guard<std::mutex> guard(m_loaderResultLock);
        m_markContentLoaded = true;
        m_takeBackPushed = true;
        m_nextContent = pushedContent;
        return 0;
    }

    m_loadingPercentage.store(0.0f);
    m_loading.store(true);
    VyContent* content = makeContent(record);
    content->init();
    {
        std::lock_guard<std::mutex> guard(m_loaderResultLock);
        m_markContentLoaded = true;
        m_nextContent = content;
    }
    m_loading.store(false);
    return 0;
}

void VyEngine::pushContent(const char* name) {
    EInternedString interned = internString(name);
    if (!contentExists(interned) || !currentContent)
        return;
    // The running content asked for itself: it is only told that it is loaded. Kept aside as
    // well, it would stay behind as the pushed one when the game later changes to another
    // content, and block every later push.
    if (currentContent->contentName == interned) {
        startContentLoader(interned);
        return;
    }
    VyContent* previous = pushedContent;
    pushedContent = currentContent;
    if (!startContentLoader(interned))
        pushedContent = previous;
}

void VyEngine::popContent() {
    if (pushedContent)
        startContentLoader(pushedContent->contentName);
}

void VyEngine::applyLoaderResults() {
    bool mark = false;
    bool takeBack = false;
    {
        std::lock_guard<std::mutex> guard(m_loaderResultLock);
        std::swap(mark, m_markContentLoaded);
        std::swap(takeBack, m_takeBackPushed);
    }
    if (mark && currentContent && currentContent->activeScene)
        currentContent->activeScene->fireEvent("content_loaded");
    // The pushed content is on its way back: it reads the profile list again (the other
    // content may have changed it), its music, stopped by the push, plays again at its own
    // volume, and the slot is free again. Done here on the main thread, which owns both
    // contents, rather than on the loader thread that noticed it.
    if (takeBack) {
        VyContent* back = pushedContent;
        pushedContent = nullptr;
        if (back) {
            back->loadProfileList();
            if (VySound* music = back->currentMusic; music && resourceManager)
                music->play(resourceManager, false, false, 0.0f, 1.0f, music->instanceVolume);
        }
    }
}

void VyEngine::handOverNextContent() {
    VyContent* next = nextContent();
    if (!next || currentContent->transitionState != TRANSITION_FADED_OUT)
        return;
    next->transitionState = TRANSITION_FADED_OUT;
    if (currentContent != pushedContent)
        deleteContent(currentContent);
    currentContent = next;
    publishCurrentContent();
    currentContent->applyInputSettings();
    input.clickScene = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_loaderResultLock);
        m_nextContent = nullptr;
    }
    if (currentContent->contentType && currentContent->contentType->code == CONTENT_TYPE_SE)
        ENotificationCenter::instance()->postNotificationName(NOTIFICATION_SE_CONTENT_LOADED);
}

VyContent* VyEngine::makeContent(const EContentInfo* record) {
    auto* content = new VyContent(this, record->type, record->name);
    std::lock_guard<std::mutex> guard(m_loaderResultLock);
    m_madeContents.push_back(content);
    return content;
}

void VyEngine::deleteContent(VyContent* content) {
    {
        std::lock_guard<std::mutex> guard(m_loaderResultLock);
        auto made = std::find(m_madeContents.begin(), m_madeContents.end(), content);
        if (made == m_madeContents.end())
            return;
        m_madeContents.erase(made);
    }
    delete content;
}

void VyEngine::waitForContentLoader() {
    delete m_loaderThread;
    m_loaderThread = nullptr;
}

void VyEngine::deleteContents() {
    waitForContentLoader();
    VyContent* next = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_loaderResultLock);
        std::swap(next, m_nextContent);
        m_markContentLoaded = m_takeBackPushed = false;
    }
    // A loaded content that never took over is deleted too (unless it is the pushed one
    // coming back, deleted below).
    if (next && next != currentContent && next != pushedContent)
        deleteContent(next);
    if (pushedContent && pushedContent != currentContent)
        deleteContent(pushedContent);
    pushedContent = nullptr;
    deleteContent(currentContent);
    currentContent = nullptr;
    publishCurrentContent();
    input.clickScene = nullptr;
}

void VyEngine::publishCurrentContent() {
    if (resourceManager)
        resourceManager->settings().hasContent = currentContent != nullptr;
    // Particle instances without an owner take the running content's records.
    VyParticlePools::setCurrent(currentContent ? &currentContent->particles : nullptr);
}

void VyEngine::update() {
    if (!currentContent)
        return;
    applyLoaderResults();
    handOverNextContent();

    std::lock_guard<std::mutex> guard(m_updateLock);
    if (m_loading.load() && currentContent->activeScene && currentContent->activeScene->scriptContext) {
        VyScriptVariable* percentage =
            currentContent->activeScene->scriptContext->findOrCreateVariable("#e_content_loading_percentage");
        if (percentage && percentage->value)
            percentage->value->setNumber(m_loadingPercentage.load());
    }
    // The content draws its frame first, so a frame shows what the previous frame's ticks left;
    // then the input of this frame is sampled and the frame's logic ticks run.
    if (running)
        currentContent->draw();
    if (running)
        pollInput();
    if (running)
        tellUnsavedProgress();
    if (running)
        currentContent->runTicks();
}

void VyEngine::tellUnsavedProgress() {
    // The message waits for a content that shows a HUD with a message line (a menu without one
    // would let it pass unseen, and a content change would drop it); the log has told it since
    // the start.
    if (!game || game->isStatePathWritable() || !currentContent || !currentContent->showsHud() ||
        !currentContent->hudMessage.text || !game->takeUnwritableStatePathNotice())
        return;
    // The folder as short as the player knows it (the HUD's line is narrow): the home folder
    // as "~"; the log has the whole path.
    std::string folder = game->getStatePath();
    const char* home = std::getenv("HOME");
    const std::size_t homeLength = home ? std::strlen(home) : 0;
    if (homeLength > 1 && folder.compare(0, homeLength, home) == 0 && folder.size() > homeLength &&
        folder[homeLength] == '/')
        folder.replace(0, homeLength, "~");
    const std::string told = UNSAVED_PROGRESS_MESSAGE + folder;
    currentContent->showMessage(told.c_str(), UNSAVED_PROGRESS_NOTICE_TICKS, false);
}

void VyEngine::listContentNames(std::vector<EInternedString>* names) const {
    if (!names)
        return;
    for (const ENamedArray<EContentInfo*>* list : {&contentList, &generatedContentList}) {
        for (const EContentInfo* record : *list) {
            if (record && record->name && std::find(names->begin(), names->end(), record->name) == names->end())
                names->push_back(record->name);
        }
    }
}

void VyEngine::loadProfile() {
    // The copies of a save (the save, its backup, an interrupted save's body) bound the tries.
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts; attempt++) {
        VyContent* starting = nextContent();
        if (!starting || starting == currentContent || !currentContent)
            return;
        VyProfile* profile = currentContent->profiles->current();
        const std::string path =
            starting->gameStatePath(profile ? profile->nameText() : nullptr, starting->contentName);
        if (path.empty())
            return;
        if (starting->loadGame(path.c_str(), true)) {
            if (currentContent->activeScene)
                currentContent->activeScene->fireEvent("profile_loaded");
            return;
        }
        // Nothing of the failed read stays: the content is built again from its files.
        const EInternedString name = starting->contentName;
        {
            std::lock_guard<std::mutex> guard(m_loaderResultLock);
            m_nextContent = nullptr;
        }
        deleteContent(starting);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            break;
        loadContent(name);
    }
    if (currentContent && currentContent->activeScene)
        currentContent->activeScene->fireEvent("corrupted_profile");
}
