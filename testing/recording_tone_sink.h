// The tone sink of the tone service's tests: it records the runs, the tones, the silences and the
// ends the service hands it, and can act as a sound device that takes a while to get ready.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tone_sink.h"

namespace pellow::testing {

/// Records what the tone service told its sink.
class RecordingToneSink : public ToneSink {
 public:
  struct Run {
    int64_t origin_ns;
    std::vector<ScheduledTone> tones;
    int64_t silenced_at_ns = -1;    // -1: never silenced while this run lasted
    int64_t end_tick = kNoEndTick;  // the end the service last gave it
  };
  /// Tick 0 is `now_ns`, plus `start_delay_ns` when a test sets it (a device getting ready).
  int64_t Start(int64_t now_ns) override {
    runs.push_back(Run{now_ns + start_delay_ns, {}, -1});
    return runs.back().origin_ns;
  }
  void Append(const ScheduledTone& tone) override { runs.back().tones.push_back(tone); }
  void EndAt(int64_t end_tick) override { runs.back().end_tick = end_tick; }
  void Silence(int64_t now_ns) override {
    ++silences;
    if (!runs.empty() && runs.back().silenced_at_ns < 0) runs.back().silenced_at_ns = now_ns;
  }

  std::vector<Run> runs;
  int silences = 0;
  int64_t start_delay_ns = 0;
};

}  // namespace pellow::testing
