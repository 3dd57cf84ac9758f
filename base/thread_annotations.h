// The locking rules of the code where the compiler checks them: clang's thread-safety analysis
// (-Wthread-safety) reads these annotations, and on other compilers they are empty. Every member
// that a lock guards carries GUARDED_BY(that lock); a function that must be called with a lock held
// says REQUIRES(it). Mutex and MutexLock are std::mutex and a lock of it as capabilities the
// analysis knows (libstdc++'s own carry no annotations); MutexLock is what a condition variable
// (std::condition_variable_any) waits with.
#pragma once

#include <mutex>

#if defined(__clang__)
#define PELLOW_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PELLOW_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) PELLOW_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY PELLOW_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) PELLOW_THREAD_ANNOTATION(guarded_by(lock))
#define REQUIRES(...) PELLOW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) PELLOW_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) PELLOW_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) PELLOW_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(lock) PELLOW_THREAD_ANNOTATION(assert_capability(lock))

namespace pellow {

/// A std::mutex the analysis knows.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

/// Holds a Mutex from construction to destruction; a wait lets it go and takes it again.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void unlock() RELEASE() {
    held_ = false;
    mutex_.unlock();
  }

 private:
  Mutex& mutex_;
  bool held_ = true;
};

}  // namespace pellow
