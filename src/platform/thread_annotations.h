// Clang's thread-safety analysis (-Wthread-safety): the locks are
// capabilities, and a member that a lock guards says so, so that the
// compiler finds an access without the lock. Nothing for other compilers.
#pragma once

#if defined(__clang__)
#define QOVRA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QOVRA_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks.
#define QOVRA_CAPABILITY(name) QOVRA_THREAD_ANNOTATION(capability(name))
// A class whose objects hold a lock for their lifetime.
#define QOVRA_SCOPED_CAPABILITY QOVRA_THREAD_ANNOTATION(scoped_lockable)
// A member read and written only with the lock held.
#define QOVRA_GUARDED_BY(lock) QOVRA_THREAD_ANNOTATION(guarded_by(lock))
// A pointer member whose target is read and written only with the lock held.
#define QOVRA_PT_GUARDED_BY(lock) QOVRA_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function that takes, gives back or tries to take a lock.
#define QOVRA_ACQUIRE(...) QOVRA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QOVRA_RELEASE(...) QOVRA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QOVRA_TRY_ACQUIRE(...) QOVRA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function its caller calls with the lock held, or without it.
#define QOVRA_REQUIRES(...) QOVRA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QOVRA_EXCLUDES(...) QOVRA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function returning the lock that guards what its object holds.
#define QOVRA_RETURN_CAPABILITY(lock) QOVRA_THREAD_ANNOTATION(lock_returned(lock))
// A function the analysis cannot follow (a lock taken through a pointer the
// compiler cannot see is the same); says why where it is used.
#define QOVRA_NO_THREAD_SAFETY_ANALYSIS QOVRA_THREAD_ANNOTATION(no_thread_safety_analysis)
