#include "system/monotonic_clock_posix.h"

#include <time.h>

#include "base/tone_timing.h"

namespace pellow {

int64_t MonotonicNowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace pellow
