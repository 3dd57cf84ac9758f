// A virtual clock for the tone player's tests: the player's clock, its sound thread's sleep and
// its notifier's waits (sound/sound_thread_sleep.h, base/thread_wake.h) all on one clock whose time
// moves only when it is moved, so that a whole run takes microseconds and its timing is exact.
//
// Time moves in lock-step with the sound thread: only once that thread sleeps, and to its
// deadline at the furthest, so that it wakes at every deadline it asked for. It moves when the
// test calls AdvanceTo, and while the player's Start or Shutdown waits (a wait that is not
// notified times out once its limit has passed on this clock). The sound thread is the only one
// that sleeps on it; any thread may read it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "base/thread_wake.h"
#include "sound/sound_thread_sleep.h"

namespace pellow::testing {

class VirtualSoundClock : public SoundThreadSleep, public ThreadWake {
 public:
  int64_t NowNs() const { return now_ns_.load(); }
  /// Moves time to `until_ns`, stopping at each deadline the sound thread sleeps until and
  /// letting it run there; returns once the thread sleeps again at `until_ns`.
  void AdvanceTo(int64_t until_ns);

  void SleepUntil(Mutex& mutex, std::condition_variable_any& wake,
                  std::optional<int64_t> deadline_ns, const std::function<bool()>& woken) override
      REQUIRES(mutex);
  void Notify() override;
  Woken Wait(int64_t limit_ns) override;

 private:
  /// With `lock` on mutex_: waits until the sound thread sleeps (or a notice comes, where
  /// `or_notified`), then moves time one step towards `until_ns`; false when a notice came first.
  bool Step(std::unique_lock<std::mutex>& lock, int64_t until_ns, bool or_notified);

  std::atomic<int64_t> now_ns_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  // The sound thread's sleep, while it sleeps: how often it has gone to sleep, what it sleeps
  // on and until when.
  bool asleep_ = false;
  uint64_t sleeps_ = 0;
  Mutex* sleeper_mutex_ = nullptr;
  std::condition_variable_any* sleeper_wake_ = nullptr;
  const std::function<bool()>* sleeper_woken_ = nullptr;
  std::optional<int64_t> sleeper_deadline_ns_;
  bool notified_ = false;  // a Notify that no Wait has taken yet
};

}  // namespace pellow::testing
