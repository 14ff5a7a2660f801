#include "source/core/services/VyServices.h"

#include <string>

#include "platform/system/KSystem.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"

namespace {

// Written on the main thread only, while no loader thread runs; the loader thread reads it.
VyServices* installed = nullptr;

std::string restartTarget;

}  // namespace

VyServices::VyServices() {
    installed = this;
}

VyServices::~VyServices() {
    if (installed == this)
        installed = nullptr;
}

void VyServices::reportMessage(const char* text) {
    if (!text)
        return;
    if (m_messageCallback && messageLevel >= 0)
        m_messageCallback(text, m_messageUserData);
    logMessage("%s", text);
}

void VyServices::setMessageCallback(MessageCallback callback, void* userData) {
    m_messageCallback = callback;
    m_messageUserData = userData;
}

void VyServices::beginBatch(VyTexture* texture, int blendMode) {
    if (spriteBatch)
        spriteBatch->beginBatch(texture, blendMode);
}

void VyServices::endBatch() {
    if (spriteBatch)
        spriteBatch->endBatch();
}

VyTexture* VyServices::getTexture(const char* name, bool atlasAllowed) {
    if (!name)
        return nullptr;
    if (atlasList)
        return atlasList->getTexture(name, atlasAllowed);
    return resourceManager ? resourceManager->getTexture(name, true) : nullptr;
}

VyResourceManager* getResourceManager() {
    return installed ? installed->resourceManager : nullptr;
}

VyConfiguration* getGameConfiguration() {
    return installed ? installed->gameConfiguration : nullptr;
}

TheoraVideoManager* getVideoManager() {
    return installed ? installed->videoManager : nullptr;
}

VyConfiguration* getHoverList() {
    return installed ? installed->hoverList : nullptr;
}

VyAtlasList* getAtlasList() {
    return installed ? installed->atlasList : nullptr;
}

VySpriteBatch* getSpriteBatch() {
    return installed ? installed->spriteBatch : nullptr;
}

void endSpriteBatch() {
    if (installed)
        installed->endBatch();
}

VyLocalization* getLocalization() {
    return installed ? &installed->localization : nullptr;
}

VyFontTable* getFontTable() {
    return installed ? &installed->fonts : nullptr;
}

VyTextDrawing* getTextDrawing() {
    return installed ? &installed->textDrawing : nullptr;
}

VyInputState* getInputState() {
    return installed ? &installed->input : nullptr;
}

VyTexture* getPictureTexture(const char* name, bool atlasAllowed) {
    return installed ? installed->getTexture(name, atlasAllowed) : nullptr;
}

EProducer<EValue>* getValuePool() {
    return installed ? &installed->valuePool : nullptr;
}

EProducer<EArray<EValue*>>* getArrayPool() {
    return installed ? &installed->arrayPool : nullptr;
}

bool isEngineShuttingDown() {
    return installed && installed->shuttingDown;
}

void reportEngineMessage(const char* text) {
    if (installed)
        installed->reportMessage(text);
    else if (text)
        logMessage("%s", text);
}

int getLanguageIndex() {
    return installed ? installed->languageIndex : 0;
}

void requestEngineQuit() {
    if (!installed)
        return;
    installed->quitRequested = true;
    setRestartTarget("");
}

void requestEngineRestart(const char* sceneName) {
    if (!installed)
        return;
    setRestartTarget(sceneName);
    installed->quitRequested = true;
    installed->restartRequested = true;
}

const char* getRestartTarget() {
    return restartTarget.c_str();
}

void setRestartTarget(const char* sceneName) {
    restartTarget = sceneName ? sceneName : "";
}
