// Notification centres: named notifications go to the observers registered under the name,
// integer-keyed events to plain callbacks. The game posts integer events on gameEventCenter
// and named notifications on the shared centre.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "source/core/EArray.h"
#include "source/core/EObject.h"
#include "source/core/EValue.h"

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

// An observer: its handler for each notification name it listens to (it owns them).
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

// Integer events of the game: 7 game started, 5 an engine was installed, 6 an engine other
// than the first of the run was installed.
extern ENotificationCenter gameEventCenter;
