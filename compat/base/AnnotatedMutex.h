// A standard mutex the thread-safety analysis knows as a lock (ThreadSafety.h), and the scoped
// holder of it: data can name the mutex that guards it, and a touch of that data outside the
// lock is an error of the analysis. The holder can let the lock go and take it again, and waits
// on a condition variable with the lock held before and after the wait.
#pragma once

#include <condition_variable>
#include <mutex>

#include "compat/base/ThreadSafety.h"

class VY_CAPABILITY("mutex") VyMutex {
public:
    void lock() VY_ACQUIRE() { m_mutex.lock(); }
    void unlock() VY_RELEASE() { m_mutex.unlock(); }
    // For the holder, which waits on condition variables with it.
    std::mutex& native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

class VY_SCOPED_CAPABILITY VyMutexLock {
public:
    explicit VyMutexLock(VyMutex& mutex) VY_ACQUIRE(mutex) : m_lock(mutex.native()) {}
    ~VyMutexLock() VY_RELEASE() {}
    VyMutexLock(const VyMutexLock&) = delete;
    VyMutexLock& operator=(const VyMutexLock&) = delete;

    void unlock() VY_RELEASE() { m_lock.unlock(); }
    void lock() VY_ACQUIRE() { m_lock.lock(); }
    // Lets the lock go while it waits for a notification; holds it again on return. Callers
    // wait in a loop over their condition, which they test with the lock held.
    void wait(std::condition_variable& condition) { condition.wait(m_lock); }

private:
    std::unique_lock<std::mutex> m_lock;
};
