// Root classes of the platform layer, and the intrusive instance lists that the device
// reset, the archive search order and the sound system walk.
#pragma once

#include "platform/system/KSystem.h"

// Root of the platform layer's classes; no operations of its own.
class KObjectBase {};

class KObjectListable;

// One list of listable objects: count, first, last, guarded by its own lock. Held while
// linking, unlinking and walking, because objects are made and destroyed on the main and
// content-loader threads.
class KObjectList {
public:
    KObjectList();
    ~KObjectList();
    KObjectList(const KObjectList&) = delete;
    KObjectList& operator=(const KObjectList&) = delete;

    void append(KObjectListable* object);
    void prepend(KObjectListable* object);
    // Unlinks an object of this list (nothing when it is in another list or none).
    void unlink(KObjectListable* object);

    // Read without taking the list's lock, so the analysis does not look into them: a walk holds
    // lock(), or a lock of the list's owner around the changes it must see (the archive lock,
    // the sound lock).
    int count() const VY_NO_THREAD_SAFETY_ANALYSIS { return m_count; }
    KObjectListable* first() const VY_NO_THREAD_SAFETY_ANALYSIS { return m_first; }
    KObjectListable* last() const VY_NO_THREAD_SAFETY_ANALYSIS { return m_last; }
    KSysLock* lock() VY_RETURN_CAPABILITY(m_lock) { return &m_lock; }

    // Calls fn(object) for each object from first to last, under the list's lock. The
    // callback may unlink the object it is given.
    template <typename Fn>
    void forEach(Fn fn);

private:
    int m_count VY_GUARDED_BY(m_lock) = 0;
    KObjectListable* m_first VY_GUARDED_BY(m_lock) = nullptr;
    KObjectListable* m_last VY_GUARDED_BY(m_lock) = nullptr;
    KSysLock m_lock;
};

// Base of the listed objects: two links, and the list the object is linked into (if any).
class KObjectListable : public KObjectBase {
public:
    // Links the new object at the end of the given list (none: unlinked).
    explicit KObjectListable(KObjectList* list = nullptr);
    // Unlinks the object from its list.
    virtual ~KObjectListable();
    KObjectListable(const KObjectListable&) = delete;
    KObjectListable& operator=(const KObjectListable&) = delete;

    KObjectListable* listNext() const { return m_listNext; }
    KObjectListable* listPrevious() const { return m_listPrevious; }
    KObjectList* ownerList() const { return m_ownerList; }

private:
    friend class KObjectList;
    KObjectListable* m_listNext = nullptr;
    KObjectListable* m_listPrevious = nullptr;
    KObjectList* m_ownerList = nullptr;
};

template <typename Fn>
void KObjectList::forEach(Fn fn) {
    KSysLockAutoRelease guard(&m_lock);
    KObjectListable* object = m_first;
    while (object) {
        KObjectListable* next = object->m_listNext;
        fn(object);
        object = next;
    }
}
