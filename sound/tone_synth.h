// The sound of a service run's timeline, as 16-bit samples at a given rate. Each tone is a
// band-limited square wave at the tone's pitch (kToneClockHz / divisor): the odd harmonics
// that lie below the limit of hearing and below half the sample rate, and nothing above them, so
// that nothing folds back into the audible band. Frame n of a run is the moment
// origin + n / rate; a tone covers the frames from the one nearest its first tick to the one
// nearest the tick after its last period, so tones that follow each other leave no gap, and one
// phase runs on across them so that a change of pitch makes no click.
//
// Portable (no operating-system calls). Threads: one owner at a time (the sound thread).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/tone_sink.h"

namespace pellow {

/// The frame nearest to the time of tick `tick` of a run, at `rate_hz` frames a second.
int64_t FrameOfTick(int64_t tick, int32_t rate_hz);

/// The last frame of a run whose tick 0 is at `origin_ns` that is due by `time_ns` (negative
/// before the origin).
int64_t FrameAtTime(int64_t origin_ns, int64_t time_ns, int32_t rate_hz);

class ToneSynth {
 public:
  /// A synthesiser for `rate_hz` frames a second (mono), with an empty timeline.
  explicit ToneSynth(int32_t rate_hz);

  /// Forgets the timeline and its end: a new run begins, silent until tones are added.
  void Reset();
  /// The timeline is silent from `frame` on, whatever tones it holds (INT64_MAX: no such end).
  void EndAt(int64_t frame) { end_limit_frame_ = frame; }
  /// Places `tone` on the timeline after the tones already there. A tone that would overlap the
  /// one before it begins where that one ends.
  void Add(const ScheduledTone& tone);
  /// The frame at which the last tone ends, or the end set before it: the timeline is silent
  /// from there on (0 when empty).
  int64_t end_frame() const {
    const int64_t last = tones_.empty() ? 0 : tones_.back().end_frame;
    return last < end_limit_frame_ ? last : end_limit_frame_;
  }

  /// Writes frames [first_frame, first_frame + samples.size()) of the timeline into `samples`.
  void Render(int64_t first_frame, std::span<int16_t> samples) const;

 private:
  struct PlacedTone {
    int64_t start_frame;
    int64_t end_frame;
    uint32_t start_phase;             // in 1/2^32 of a cycle
    uint32_t phase_increment;         // per frame, in 1/2^32 of a cycle
    const std::vector<float>* table;  // one cycle; empty for a tone above hearing
  };

  const std::vector<float>& TableFor(uint16_t divisor_counts);
  void RenderTone(const PlacedTone& tone, int64_t first_frame, std::span<int16_t> samples) const;

  int32_t rate_hz_;
  std::vector<float> sine_;                        // one cycle of a sine, the harmonics' source
  std::map<uint16_t, std::vector<float>> tables_;  // by divisor; kept across runs
  std::vector<PlacedTone> tones_;
  int64_t end_limit_frame_ = INT64_MAX;
};

}  // namespace pellow
