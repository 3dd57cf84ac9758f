// The tone service's clock. pellow counts time and pitch in counts of a 1193180 Hz tone clock: a
// tone-timer period is 2048 counts (1/32 of a clock tick of 65536 counts), 2048 / 1193180 s,
// about 1.7164 ms, and a tone's pitch is the clock divided by its divisor. The periods are laid
// on the monotonic clock: tick k of a service run falls at origin + k * 2048 / 1193180 s, computed
// exactly in integers so that no rounding accumulates over a run.
#pragma once

#include <cstdint>

namespace pellow {

/// The tone clock; the divisor rule divides it by the frequency.
inline constexpr int64_t kToneClockHz = 1193180;
/// Tone-clock counts in one tone-timer period: the span between two ticks of the tone service.
inline constexpr int64_t kTickCounts = 2048;
/// Nanoseconds in a second: every conversion between the monotonic clock and seconds uses it.
inline constexpr int64_t kNsPerSecond = 1'000'000'000;

/// 59659 periods of 2048 counts are 122,181,632 counts of the tone clock, 102.4 s exactly: the
/// conversions below count whole such spans apart, so that a run held for hours or days (the
/// products of nanoseconds and clock counts would pass 64 bits after about 2 h 9 min) still
/// converts exactly.
inline constexpr int64_t kExactSpanTicks = 59659;
inline constexpr int64_t kExactSpanNs = 102'400'000'000;
static_assert(kExactSpanTicks * kTickCounts * kNsPerSecond == kExactSpanNs * kToneClockHz);

/// `value` divided by `divisor` (> 0), rounded down also below zero.
constexpr int64_t FloorDivide(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

/// Monotonic time (ns) of tick `tick` (>= 0) of a timeline whose tick 0 is at `origin_ns`: the
/// first nanosecond by which TicksElapsed counts it, so that a sleep until then never wakes a
/// nanosecond before the tick it waits for.
constexpr int64_t TickTimeNs(int64_t origin_ns, int64_t tick) {
  const int64_t spans = FloorDivide(tick, kExactSpanTicks);
  const int64_t rest_ticks = tick - spans * kExactSpanTicks;
  return origin_ns + spans * kExactSpanNs +
         (rest_ticks * kExactSpanNs + kExactSpanTicks - 1) / kExactSpanTicks;
}

/// The last tick that has come by `now_ns` (0 at the origin; negative before it).
constexpr int64_t TicksElapsed(int64_t origin_ns, int64_t now_ns) {
  const int64_t elapsed_ns = now_ns - origin_ns;
  const int64_t spans = FloorDivide(elapsed_ns, kExactSpanNs);
  const int64_t rest_ns = elapsed_ns - spans * kExactSpanNs;
  return spans * kExactSpanTicks + rest_ns * kExactSpanTicks / kExactSpanNs;
}

}  // namespace pellow
