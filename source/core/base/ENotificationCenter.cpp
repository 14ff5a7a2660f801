/*
 * Delivers notifications by two separate routes: text names reach observers through their
 * handlers, integer keys reach plain function pointers. addObserver stores the handler in the
 * observer itself and the observer's address in a list per name, so posting a name looks up both.
 * Those addresses are borrowed: an observer must go through removeObserver before it dies, and one
 * still registered must outlive the centre, whose destructor reaches into it.
 */
#include "source/core/base/ENotificationCenter.h"

#include <algorithm>

ENotificationCenter gameEventCenter;

namespace {
ENotificationCenter* sharedCenter = nullptr;
}  // namespace

NotificationListner::~NotificationListner() {
    for (auto& [name, handler] : handlers)
        delete handler;
}

ENotificationCenter::ENotificationCenter() = default;

ENotificationCenter::~ENotificationCenter() {
    for (auto& [name, observers] : m_observersByName) {
        for (NotificationListner* observer : observers) {
            auto handler = observer->handlers.find(name);
            if (handler != observer->handlers.end()) {
                delete handler->second;
                // Erased as well as deleted, or the observer's own destructor would delete the
                // handler again.
                observer->handlers.erase(handler);
            }
        }
        observers.clear();
    }
    m_observersByName.clear();
    m_keyedLists.deleteAll();
    m_observers.removeAll();
}

ENotificationCenter* ENotificationCenter::instance() {
    if (!sharedCenter)
        sharedCenter = new ENotificationCenter;
    return sharedCenter;
}

void ENotificationCenter::releaseInstance() {
    delete sharedCenter;
    sharedCenter = nullptr;
}

void ENotificationCenter::postNotification(ENotification* notification) {
    if (!notification)
        return;
    auto registered = m_observersByName.find(notification->name);
    if (registered == m_observersByName.end())
        return;
    // A handler must not unregister its own observer here: removeObserver would delete the running
    // handler and the list node this loop stands on.
    for (NotificationListner* observer : registered->second) {
        auto handler = observer->handlers.find(notification->name);
        if (handler != observer->handlers.end() && handler->second)
            handler->second->invoke();
    }
}

void ENotificationCenter::postNotificationName(const char* name) {
    ENotification notification(name, 0);
    postNotification(&notification);
}

void ENotificationCenter::postEvent(int key, void* first, void* second) {
    for (ENotificationList* list : m_keyedLists) {
        if (list->key != key)
            continue;
        // Counting down lets a callback registered once remove itself: with three, if index 1
        // goes, old index 2 slides to 1 and the loop continues at 0.
        for (int i = list->callbacks.count() - 1; i >= 0; i--)
            if (list->callbacks[i])
                list->callbacks[i](first, second);
        return;
    }
}

void ENotificationCenter::addEventCallback(int key, ENotificationCallback callback) {
    for (ENotificationList* list : m_keyedLists) {
        if (list->key == key) {
            list->callbacks.append(callback);
            return;
        }
    }
    auto* list = new ENotificationList;
    list->key = key;
    list->callbacks.append(callback);
    m_keyedLists.append(list);
}

void ENotificationCenter::removeEventCallback(int key, ENotificationCallback callback) {
    for (ENotificationList* list : m_keyedLists) {
        if (list->key != key)
            continue;
        // One remove call takes out one slot, so duplicates need the loop; an emptied list stays
        // for its key.
        while (list->callbacks.indexOf(callback) >= 0)
            list->callbacks.remove(callback);
    }
}

void ENotificationCenter::addObserver(NotificationListner* observer, const char* name, ENotificationHandler* handler) {
    if (!observer || !name || !handler) {
        // Ownership passes in even when the registration is refused, so the caller must not free
        // the handler.
        delete handler;
        return;
    }
    ENotificationHandler*& slot = observer->handlers[name];
    // Registering the same handler again must keep it alive; a new name starts with a null slot,
    // harmless to delete.
    if (slot != handler)
        delete slot;
    slot = handler;
    std::list<NotificationListner*>& observers = m_observersByName[name];
    if (std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
    if (m_observers.indexOf(observer) < 0)
        m_observers.append(observer);
}

void ENotificationCenter::removeObserver(NotificationListner* observer) {
    if (!observer)
        return;
    while (m_observers.indexOf(observer) >= 0)
        m_observers.remove(observer);
    for (auto& [name, observers] : m_observersByName) {
        if (std::find(observers.begin(), observers.end(), observer) == observers.end())
            continue;
        // Handlers under names not registered with this centre stay with the observer.
        auto handler = observer->handlers.find(name);
        if (handler != observer->handlers.end()) {
            delete handler->second;
            observer->handlers.erase(handler);
        }
        observers.remove(observer);
    }
}
