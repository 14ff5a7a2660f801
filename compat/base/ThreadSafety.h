// Thread-ownership annotations that clang's thread-safety analysis checks (-Wthread-safety): a
// lock type is a capability, a scoped lock a scoped capability, and data names the lock that
// guards it. Other compilers see nothing of them. The analysis looks at one function at a time
// and does not know that critical sections are recursive: a function that takes a lock it
// already holds is reported, one that calls another function which takes it again is not.
#pragma once

#if defined(__clang__)
#define VY_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VY_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define VY_CAPABILITY(kind) VY_THREAD_ANNOTATION(capability(kind))
// A type whose objects hold a lock for their lifetime.
#define VY_SCOPED_CAPABILITY VY_THREAD_ANNOTATION(scoped_lockable)
// Data read and written only while the lock is held.
#define VY_GUARDED_BY(lock) VY_THREAD_ANNOTATION(guarded_by(lock))
// A function that takes the lock and holds it on return, one that lets it go, one that takes
// it when it returns the given value.
#define VY_ACQUIRE(...) VY_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VY_RELEASE(...) VY_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VY_TRY_ACQUIRE(...) VY_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that its callers call with the lock held.
#define VY_REQUIRES(...) VY_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that returns (a pointer to) the given lock.
#define VY_RETURN_CAPABILITY(lock) VY_THREAD_ANNOTATION(lock_returned(lock))
// A function the analysis does not look into; its comment says why it is safe.
#define VY_NO_THREAD_SAFETY_ANALYSIS VY_THREAD_ANNOTATION(no_thread_safety_analysis)
