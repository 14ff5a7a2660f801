// The engine object: the one context that exists while the game runs. Here: its message path,
// through which engine and script messages reach the host and the log, and its resource manager.
#pragma once

#include <cstdint>

class VyResourceManager;

class VyEngine {
public:
    // A host's receiver of engine messages.
    using MessageCallback = void (*)(const char* text, void* userData);

    // Becomes the process-wide engine until it is deleted.
    VyEngine();
    ~VyEngine();
    VyEngine(const VyEngine&) = delete;
    VyEngine& operator=(const VyEngine&) = delete;

    // Hands the message to the host callback when one is installed and the message level is
    // not negative, then writes it to the log. Messages are logged even without a callback,
    // so script errors are never lost.
    void reportMessage(const char* text);
    void setMessageCallback(MessageCallback callback, void* userData);

    std::int32_t messageLevel = 0;
    // The resource manager through which scripts take and drop their sounds (not owned here).
    VyResourceManager* resourceManager = nullptr;

private:
    MessageCallback m_messageCallback = nullptr;
    void* m_messageUserData = nullptr;
};

// The current engine, or null.
VyEngine* getEngine();
// The engine's message path; without an engine the message goes to the log.
void reportEngineMessage(const char* text);
