// The monotonic clock on Linux, the one clock every wait and the tone timeline run on: it never
// jumps, and libfaketime can be told to leave it alone while it freezes the wall clock.
// Safe to call from any thread.
#pragma once

#include <cstdint>

namespace pellow {

/// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNowNs();

}  // namespace pellow
