// Where the tone service's timeline becomes sound. The service tells a ToneSink, on the
// notifier's thread, when it starts (and learns from the sink where its tick 0 lies), each tone it
// accepts, and when it is silenced; the sink makes them audible on its own (see
// sound/tone_player.h) or records them (tests).
// A sink never fails the run: a missing or failing sound device only means silence.
#pragma once

#include <cstdint>

namespace pellow {

/// No known end: a run lasts as long as its tones.
inline constexpr int64_t kNoEndTick = INT64_MAX;

/// One accepted tone, placed on the timeline of the service run it belongs to.
struct ScheduledTone {
  int64_t start_tick;       // the tick at which it begins to sound (see tone_timing.h)
  uint32_t length_periods;  // how many tone-timer periods it sounds
  uint16_t divisor_counts;  // pitch: kToneClockHz / divisor_counts Hz
};

class ToneSink {
 public:
  virtual ~ToneSink() = default;
  /// A service run begins at `now_ns`. Returns its tick 0 on the monotonic clock: `now_ns`, or
  /// a little later when the sound needs that long to be heard (a device still getting ready),
  /// so that the run's start is heard whole and the run stays in step with what is heard. May
  /// wait for the device, but never longer than a bounded moment.
  virtual int64_t Start(int64_t now_ns) = 0;
  /// A tone was accepted. Tones of one run arrive in order and follow each other with no gap;
  /// after the last one ends the run is over and nothing sounds until the next Start.
  virtual void Append(const ScheduledTone& tone) = 0;
  /// The run ends at tick `end_tick`, whatever it holds: nothing sounds from there on, so the
  /// sound stops there by itself rather than where a later Silence finds it. kNoEndTick takes
  /// that back (the run goes on as its tones say).
  virtual void EndAt(int64_t end_tick) = 0;
  /// SilenceTones: whatever sounds or waits is cut off at `cut_ns`: now, or the run's end (see
  /// EndAt) when that lies a moment ahead, so that the end is heard as the timeline has it. The
  /// sink is ready for the next Start at once.
  virtual void Silence(int64_t cut_ns) = 0;
};

}  // namespace pellow
