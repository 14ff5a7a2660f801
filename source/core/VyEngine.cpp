/*
 * Keeps the process-wide pointer to the current engine, set by the constructor, and sends messages
 * through it to the host callback and then the log. Without an engine, messages go straight to the
 * log.
 */
#include "source/core/VyEngine.h"

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/system/KSystem.h"
#include "source/core/VyConfiguration.h"
#include "source/core/VyResourceManager.h"

namespace {
VyEngine* currentEngine = nullptr;
}

VyEngine::VyEngine() {
    currentEngine = this;
}

VyEngine::~VyEngine() {
    releaseCharacterSetFile();
    releaseOwnedResources();
    delete videoManager;
    videoManager = nullptr;
    // An engine constructed later has already replaced this one, and its registration must survive
    // this destructor.
    if (currentEngine == this)
        currentEngine = nullptr;
}

void VyEngine::reportMessage(const char* text) {
    if (!text)
        return;
    if (m_messageCallback && messageLevel >= 0)
        m_messageCallback(text, m_messageUserData);
    // The fixed format keeps percent signs in the message from being read as conversions.
    logMessage("%s", text);
}

void VyEngine::setMessageCallback(MessageCallback callback, void* userData) {
    m_messageCallback = callback;
    m_messageUserData = userData;
}

VyEngine* getEngine() {
    return currentEngine;
}

void reportEngineMessage(const char* text) {
    if (VyEngine* engine = getEngine())
        engine->reportMessage(text);
    else if (text)
        logMessage("%s", text);
}
