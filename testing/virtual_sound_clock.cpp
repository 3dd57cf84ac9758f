#include "testing/virtual_sound_clock.h"

#include <algorithm>

namespace pellow::testing {

void VirtualSoundClock::SleepUntil(Mutex& mutex, std::condition_variable_any& wake,
                                   std::optional<int64_t> deadline_ns,
                                   const std::function<bool()>& woken) {
  {
    std::lock_guard lock(mutex_);
    asleep_ = true;
    ++sleeps_;
    sleeper_mutex_ = &mutex;
    sleeper_wake_ = &wake;
    sleeper_woken_ = &woken;
    sleeper_deadline_ns_ = deadline_ns;
    changed_.notify_all();
  }
  // The clock moves time and wakes the thread with `mutex` held, so no move goes unseen.
  wake.wait(mutex,
            [&]() REQUIRES(mutex) { return woken() || (deadline_ns && NowNs() >= *deadline_ns); });
  std::lock_guard lock(mutex_);
  asleep_ = false;
  changed_.notify_all();
}

bool VirtualSoundClock::Step(std::unique_lock<std::mutex>& lock, int64_t until_ns,
                             bool or_notified) {
  changed_.wait(lock, [&] { return asleep_ || (or_notified && notified_); });
  if (or_notified && notified_) return false;
  const uint64_t sleeps = sleeps_;
  Mutex* sleeper_mutex = sleeper_mutex_;
  bool runs = true;  // the thread wakes: wait for it to sleep again
  lock.unlock();
  {
    // With the player's lock held, the thread is either inside its wait or not sleeping at all;
    // where it is still in the sleep seen above, what wakes it is read, and time moved.
    MutexLock sleeper(*sleeper_mutex);
    lock.lock();
    if (asleep_ && sleeps_ == sleeps && !(*sleeper_woken_)()) {
      const int64_t to_ns = std::min(until_ns, sleeper_deadline_ns_.value_or(until_ns));
      if (to_ns > NowNs()) now_ns_.store(to_ns);
      runs = sleeper_deadline_ns_ && NowNs() >= *sleeper_deadline_ns_;
      if (runs) sleeper_wake_->notify_all();
    }
    lock.unlock();
  }
  lock.lock();
  if (runs) {
    changed_.wait(lock,
                  [&] { return (asleep_ && sleeps_ != sleeps) || (or_notified && notified_); });
  }
  return true;
}

void VirtualSoundClock::AdvanceTo(int64_t until_ns) {
  std::unique_lock lock(mutex_);
  while (NowNs() < until_ns) Step(lock, until_ns, false);
  changed_.wait(lock, [&] { return asleep_; });
}

void VirtualSoundClock::Notify() {
  std::lock_guard lock(mutex_);
  notified_ = true;
  changed_.notify_all();
}

ThreadWake::Woken VirtualSoundClock::Wait(int64_t limit_ns) {
  std::unique_lock lock(mutex_);
  const int64_t until_ns = NowNs() + limit_ns;
  while (!notified_ && NowNs() < until_ns) Step(lock, until_ns, true);
  if (!notified_) return Woken::kTimedOut;
  notified_ = false;
  return Woken::kNotified;
}

}  // namespace pellow::testing
