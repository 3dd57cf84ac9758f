#include "system/monotonic_clock_posix.h"

#include <time.h>

#include <atomic>

#include "base/tone_timing.h"

namespace pellow {
namespace {

// The time stopped so far: only ever grows, and only in ResumeRunClock.
std::atomic<int64_t> g_stopped_ns{0};
// While a stop is under way, the run's clock at its start; -1 otherwise.
std::atomic<int64_t> g_paused_at_ns{-1};
// CLOCK_MONOTONIC when the stop began; the suspend handler's alone.
int64_t g_pause_raw_ns = 0;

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
    const int64_t now_ns = SystemMonotonicNowNs() - stopped_ns;
    if (g_paused_at_ns.load() < 0 && g_stopped_ns.load() == stopped_ns) return now_ns;
  }
}

void PauseRunClock() {
  g_pause_raw_ns = SystemMonotonicNowNs();
  g_paused_at_ns = g_pause_raw_ns - g_stopped_ns.load();
}

void ResumeRunClock() {
  if (g_paused_at_ns.load() < 0) return;
  g_stopped_ns += SystemMonotonicNowNs() - g_pause_raw_ns;
  g_paused_at_ns = -1;
}

}  // namespace pellow
