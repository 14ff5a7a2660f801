/*
 * Keeps a counted, doubly linked list threaded through the objects themselves, so linking and
 * unlinking allocate nothing and need no search. Changes run under the list's own lock, and each
 * object's owner pointer names the one list that may unlink it.
 */
#include "platform/base/KObjectListable.h"

KObjectList::KObjectList() {
    InitializeCriticalSection(&m_lock);
}

KObjectList::~KObjectList() {
    DeleteCriticalSection(&m_lock);
}

// The object must be in no list yet, since its old links are overwritten without being followed.
void KObjectList::append(KObjectListable* object) {
    KSysLockAutoRelease guard(&m_lock);
    object->m_ownerList = this;
    object->m_listNext = nullptr;
    object->m_listPrevious = m_last;
    if (m_last)
        m_last->m_listNext = object;
    else
        m_first = object;
    m_last = object;
    m_count++;
}

void KObjectList::prepend(KObjectListable* object) {
    KSysLockAutoRelease guard(&m_lock);
    object->m_ownerList = this;
    object->m_listPrevious = nullptr;
    object->m_listNext = m_first;
    if (m_first)
        m_first->m_listPrevious = object;
    else
        m_last = object;
    m_first = object;
    m_count++;
}

void KObjectList::unlink(KObjectListable* object) {
    KSysLockAutoRelease guard(&m_lock);
    // Tested under the lock, so a repeated unlink finds a null owner and leaves the count alone.
    if (object->m_ownerList != this)
        return;
    if (object->m_listPrevious)
        object->m_listPrevious->m_listNext = object->m_listNext;
    if (object->m_listNext)
        object->m_listNext->m_listPrevious = object->m_listPrevious;
    if (m_first == object)
        m_first = object->m_listNext;
    if (m_last == object)
        m_last = object->m_listPrevious;
    object->m_listNext = nullptr;
    object->m_listPrevious = nullptr;
    object->m_ownerList = nullptr;
    m_count--;
}

KObjectListable::KObjectListable(KObjectList* list) {
    if (list)
        list->append(this);
}

KObjectListable::~KObjectListable() {
    if (m_ownerList)
        m_ownerList->unlink(this);
}
