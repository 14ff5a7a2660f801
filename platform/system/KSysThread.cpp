/*
 * Runs an entry function on a thread that works on the object itself, so destruction joins it
 * first.
 */
#include "platform/system/KSystem.h"

KSysThread::KSysThread(Entry entry, void* first) : m_entry(entry), m_first(first) {
    m_handle = CreateThread(nullptr, 0, &KSysThread::threadStart, this, 0, nullptr);
    if (!m_handle)
        logMessage("System: cannot start thread, ERROR");
}

KSysThread::~KSysThread() {
    if (m_handle) {
        WaitForSingleObject(m_handle, INFINITE);
        CloseHandle(m_handle);
    }
}

DWORD KSysThread::threadStart(void* self) {
    auto* thread = static_cast<KSysThread*>(self);
    thread->m_entry(thread->m_first, thread->m_second);
    // Set once the entry has returned; stays false when no thread could be started.
    thread->m_finished = true;
    return 0;
}
