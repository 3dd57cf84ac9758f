// How the notifier's thread waits for the sound thread (sound/tone_player.h): a wake-up that the
// other thread gives, bounded in real time whatever the clocks read (a clock that a test tool holds
// still, or one that stands still while the run is stopped), and cut short at once by a signal
// that asks the run to end or to break. The Linux one is system/signal_wake_posix.h.
//
// Threads: Notify from any thread; Wait on one thread at a time.
#pragma once

#include <cstdint>

namespace pellow {

class ThreadWake {
 public:
  /// Why a Wait returned.
  enum class Woken { kNotified, kTimedOut, kInterrupted };

  virtual ~ThreadWake() = default;
  /// Wakes the thread in Wait, or the next Wait at once.
  virtual void Notify() = 0;
  /// Until Notify has been called since the last Wait returned, `limit_ns` of real time has
  /// passed, or a signal asks the run to end or to break.
  virtual Woken Wait(int64_t limit_ns) = 0;
};

}  // namespace pellow
