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

/// Monotonic time (ns) of tick `tick` (>= 0) of a timeline whose tick 0 is at `origin_ns`: the
/// first nanosecond by which TicksElapsed counts it, so that a sleep until then never wakes a
/// nanosecond before the tick it waits for.
constexpr int64_t TickTimeNs(int64_t origin_ns, int64_t tick) {
  return origin_ns + (tick * kTickCounts * kNsPerSecond + kToneClockHz - 1) / kToneClockHz;
}

/// The last tick that has come by `now_ns` (0 at the origin; negative before it).
constexpr int64_t TicksElapsed(int64_t origin_ns, int64_t now_ns) {
  const int64_t elapsed = now_ns - origin_ns;
  const int64_t scaled = elapsed * kToneClockHz;
  const int64_t per_tick = kTickCounts * kNsPerSecond;
  return scaled >= 0 ? scaled / per_tick : -((-scaled + per_tick - 1) / per_tick);
}

}  // namespace pellow
