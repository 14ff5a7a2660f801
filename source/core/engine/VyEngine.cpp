#include "source/core/engine/VyEngine.h"

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/sound/KSoundSystem.h"
#include "platform/system/KSystem.h"
#include "source/core/base/ENotificationCenter.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/engine/VyGame.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyVideo.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptObjectSaveManager.h"

namespace {
VyEngine* currentEngine = nullptr;
}

VyEngine::VyEngine() {
    currentEngine = this;
}

VyEngine::~VyEngine() {
    // The loader is waited for before anything it may use goes.
    waitForContentLoader();
    ready = false;
    running = false;
    closing = true;
    // Script-object saves still waiting are written before any content goes.
    VyScriptObjectSaveManager::shutdown();
    deleteContents();
    localization.releaseCharacterSetFile();
    // Atlas textures go back to the manager, so the atlases go before it.
    atlasList = nullptr;
    m_ownedAtlasList.reset();
    const bool gameEngine = game != nullptr;
    releaseOwnedResources();
    spriteBatch = nullptr;
    m_ownedSpriteBatch.reset();
    delete videoManager;
    videoManager = nullptr;
    if (gameEngine) {
        // The game's engine ends the sound system, the game's buffers and the shared centre;
        // the next engine (after a restart) starts them again on first use.
        shutdownSound();
        game->freeBuffers();
        ENotificationCenter::releaseInstance();
    }
    if (currentEngine == this)
        currentEngine = nullptr;
}

void VyEngine::makeVideoManager() {
    if (!videoManager)
        videoManager = createVideoManager();
}

VyEngine* getEngine() {
    return currentEngine;
}
