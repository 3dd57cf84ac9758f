#include "system/monotonic_clock_posix.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "base/tone_timing.h"

namespace pellow {
namespace {

// The time stopped so far: only ever grows, and only in ResumeRunClock.
std::atomic<int64_t> g_stopped_ns{0};
// While a stop is under way, the run's clock at its start; -1 otherwise.
std::atomic<int64_t> g_paused_at_ns{-1};
// CLOCK_MONOTONIC when the stop began; the suspend handler's alone.
int64_t g_pause_raw_ns = 0;
// The latest CLOCK_MONOTONIC that any thread read the run's clock at: the process ran then.
std::atomic<int64_t> g_last_read_raw_ns{0};
// Taken by a reader that finds the clock unread for longer than kUnreadSpanNs.
std::mutex g_unread_mutex;
// A stop from outside was counted, and the screen not yet painted again for it.
std::atomic<bool> g_continued_from_outside{false};

// While the alert plays, the sound thread reads the clock at every block (21 to 43 ms apart at
// most), the notifier's thread at every wait. A span this long without a reading may be a stop
// from outside (SIGSTOP); one shorter is not worth looking for.
constexpr int64_t kUnreadSpanNs = 10'000'000;

// The SIGCONT that ended a stop, taken off the process's queue: the run blocks it in every thread
// (system/signals_posix.h), so that it waits there until a reader of the clock takes it.
bool TakePendingContinue() {
  sigset_t continued;
  sigemptyset(&continued);
  sigaddset(&continued, SIGCONT);
  const struct timespec now = {0, 0};
  return sigtimedwait(&continued, nullptr, &now) == SIGCONT;
}

void RaiseLastRead(int64_t raw_ns) {
  int64_t last_ns = g_last_read_raw_ns.load();
  while (last_ns < raw_ns && !g_last_read_raw_ns.compare_exchange_weak(last_ns, raw_ns)) {
  }
}

// A reading at `raw_ns` that comes long after the last one: when a SIGCONT is waiting, the
// process was stopped from outside for all of that span (it read the clock just before, so it
// was running then), and the span is counted as stopped: the run's clock goes on from its last
// reading, as after a suspend. The one reader that takes the SIGCONT counts the span, once.
void TakeUnreadSpan(int64_t raw_ns) {
  const std::lock_guard<std::mutex> lock(g_unread_mutex);
  const int64_t last_ns = g_last_read_raw_ns.load();
  if (g_paused_at_ns.load() >= 0 || raw_ns - last_ns <= kUnreadSpanNs) return;
  if (TakePendingContinue()) {
    g_stopped_ns += raw_ns - last_ns;
    g_continued_from_outside = true;
  }
  RaiseLastRead(raw_ns);
}

}  // namespace

int64_t SystemMonotonicNowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

int64_t MonotonicNowNs() {
  // A thread that reads the clock just as the process stops or goes on must not see the stopped
  // time counted: it reads again until no stop began or ended around its reading.
  for (;;) {
    const int64_t paused_at_ns = g_paused_at_ns.load();
    if (paused_at_ns >= 0) return paused_at_ns;
    const int64_t stopped_ns = g_stopped_ns.load();
    const int64_t raw_ns = SystemMonotonicNowNs();
    if (raw_ns - g_last_read_raw_ns.load() > kUnreadSpanNs) {
      TakeUnreadSpan(raw_ns);
      continue;
    }
    RaiseLastRead(raw_ns);
    if (g_paused_at_ns.load() < 0 && g_stopped_ns.load() == stopped_ns) {
      return raw_ns - stopped_ns;
    }
  }
}

bool TakeContinuedFromOutside() {
  return g_continued_from_outside.exchange(false);
}

void PauseRunClock() {
  g_pause_raw_ns = SystemMonotonicNowNs();
  g_paused_at_ns = g_pause_raw_ns - g_stopped_ns.load();
}

void ResumeRunClock() {
  if (g_paused_at_ns.load() < 0) return;
  // The SIGCONT that continued the suspend must not be counted again by a reader.
  TakePendingContinue();
  const int64_t raw_ns = SystemMonotonicNowNs();
  g_stopped_ns += raw_ns - g_pause_raw_ns;
  RaiseLastRead(raw_ns);
  g_paused_at_ns = -1;
}

}  // namespace pellow
