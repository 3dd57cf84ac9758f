// How the tone player's sound thread (sound/tone_player.h) sleeps between feeds: on the clock the
// player runs on, until a deadline on that clock or until a request wakes it. The player's own
// sleeps on the steady clock for the time left to the deadline; the tests give a virtual clock's,
// on which time moves only when they, or the player's waiting Start and Shutdown, move it.
//
// Threads: the sound thread alone calls SleepUntil.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/thread_annotations.h"

namespace pellow {

class SoundThreadSleep {
 public:
  virtual ~SoundThreadSleep() = default;
  /// With `mutex` held: waits on `wake`, with `mutex` let go meanwhile, until `woken()` holds or
  /// the clock reaches `deadline_ns` (nullopt: none); may return early. `mutex` is held again on
  /// return, and `woken` is called with it held.
  virtual void SleepUntil(Mutex& mutex, std::condition_variable_any& wake,
                          std::optional<int64_t> deadline_ns, const std::function<bool()>& woken)
      REQUIRES(mutex) = 0;
};

}  // namespace pellow
