// Notification centres: named notifications go to the observers registered under the name,
// integer-keyed events to plain callbacks. The game posts integer events on gameEventCenter
// and named notifications on the shared centre.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "source/core/base/EArray.h"
#include "source/core/base/EObject.h"
#include "source/core/base/EValue.h"

class ENotification : public EObject {
public:
    explicit ENotification(const char* name, intptr_t word = 0) : name(name ? name : ""), word(word) {}

    std::string name;
    intptr_t word;  // 0 when posted by name
    std::map<std::string, EValue> extras;
};

// What an observer runs for one notification name; deleting it releases it.
class ENotificationHandler {
public:
    virtual ~ENotificationHandler() = default;
    virtual void invoke() = 0;
};

// An observer: its handler for each notification name it listens to (it owns them). The
// class name is spelt as the rest of the system spells it: keep it.
class NotificationListner {
public:
    virtual ~NotificationListner();
    std::map<std::string, ENotificationHandler*> handlers;
};

using ENotificationCallback = void (*)(void* first, void* second);

// The plain callbacks registered for one integer key.
struct ENotificationList {
    int key = 0;
    EArray<ENotificationCallback> callbacks;
};

class ENotificationCenter : public EObject {
public:
    ENotificationCenter();
    // Removes every observer from every name, then deletes the keyed lists.
    ~ENotificationCenter() override;
    ENotificationCenter(const ENotificationCenter&) = delete;
    ENotificationCenter& operator=(const ENotificationCenter&) = delete;

    // The shared centre, made on first use.
    static ENotificationCenter* instance();
    // Deletes the shared centre (the engine does so when it is destroyed).
    static void releaseInstance();

    // Runs, in registration order, the handler of every observer registered under the
    // notification's name.
    void postNotification(ENotification* notification);
    // Posts a notification {name, 0, no extras}.
    void postNotificationName(const char* name);
    // Calls the callbacks of the first list with this key, from the last registered to the
    // first; nothing when no list has the key.
    void postEvent(int key, void* first, void* second);
    // Registers a callback for an integer key (a new list for a key not seen yet), and takes
    // every registration of it off that key again.
    void addEventCallback(int key, ENotificationCallback callback);
    void removeEventCallback(int key, ENotificationCallback callback);
    // Registers the observer under a notification name with its handler for that name (the
    // observer owns the handler; one it had for the name before is deleted). Posting the name
    // then invokes the handler.
    void addObserver(NotificationListner* observer, const char* name, ENotificationHandler* handler);
    // Deletes the observer's handler for every name it is registered under and takes it off
    // those names' lists.
    void removeObserver(NotificationListner* observer);

    int observerCount() const { return m_observers.count(); }
    int keyedListCount() const { return m_keyedLists.count(); }

private:
    EArray<NotificationListner*> m_observers{10};
    std::map<std::string, std::list<NotificationListner*>> m_observersByName;
    EArray<ENotificationList*> m_keyedLists{10};
};

// Integer events posted on gameEventCenter; the arguments are the game and the engine (none
// for GAME_EVENT_STARTED).
enum EGameEvent : int {
    GAME_EVENT_ENGINE_INSTALLED = 5,
    GAME_EVENT_ENGINE_REPLACED = 6,  // right after 5, for every engine but the first of the run
    GAME_EVENT_STARTED = 7,          // after the window was made, before the splash
};
// Integer event of the shared centre: the script binder bound a word (the script context and
// the bound value).
constexpr int SCRIPT_EVENT_WORD_BOUND = 3;
// Named notification of the shared centre: a content of type "se" became current.
constexpr const char* NOTIFICATION_SE_CONTENT_LOADED = "data_se_content_loaded";

extern ENotificationCenter gameEventCenter;
