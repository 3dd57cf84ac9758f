#include "sound/tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/tone_timing.h"

namespace pellow {
namespace {

// One cycle in 4096 points, read with linear interpolation: the images that interpolation leaves
// lie more than 100 dB under the fundamental, far below the 16-bit noise floor.
constexpr int kTableBits = 12;
constexpr uint32_t kTableSize = 1u << kTableBits;
constexpr int kFractionBits = 32 - kTableBits;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr float kFractionScale = 1.0f / static_cast<float>(1u << kFractionBits);

// Harmonics at or above this are left out: nobody hears them, and above half the sample rate
// they would fold back as audible tones that are not the chime's.
constexpr double kHearingLimitHz = 20'000.0;

// Peaks at -10 dBFS: a chime is a notice, not an alarm, and it leaves headroom for the resampler
// of a sound server whose rate differs from ours.
const float kPeakLevel = static_cast<float>(32767.0 * std::pow(10.0, -10.0 / 20.0));

// Tone-clock counts in one cycle of the pitch: the divisor, except that a divisor of 0 stands for
// 65536 counts, the longest cycle a 16-bit divisor can give.
int64_t CycleCounts(uint16_t divisor_counts) {
  return divisor_counts == 0 ? 65536 : divisor_counts;
}

}  // namespace

int64_t FrameOfTick(int64_t tick, int32_t rate_hz) {
  // tick * 2048 / 1193180 s, rounded to the nearest frame, in integers so that nothing drifts.
  const int64_t scaled = tick * kTickCounts * rate_hz;
  return (2 * scaled + kToneClockHz) / (2 * kToneClockHz);
}

int64_t FrameAtTime(int64_t origin_ns, int64_t time_ns, int32_t rate_hz) {
  // Whole seconds apart from the rest, so that no product overflows however long the run.
  const int64_t elapsed_ns = time_ns - origin_ns;
  int64_t seconds = elapsed_ns / kNsPerSecond;
  int64_t rest_ns = elapsed_ns % kNsPerSecond;
  if (rest_ns < 0) {
    rest_ns += kNsPerSecond;
    --seconds;
  }
  return seconds * rate_hz + rest_ns * rate_hz / kNsPerSecond;
}

ToneSynth::ToneSynth(int32_t rate_hz) : rate_hz_(rate_hz), sine_(kTableSize) {
  for (uint32_t i = 0; i < kTableSize; ++i) {
    sine_[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kTableSize));
  }
}

void ToneSynth::Reset() {
  tones_.clear();
  end_limit_frame_ = INT64_MAX;
}

void ToneSynth::Add(const ScheduledTone& tone) {
  int64_t start_frame = FrameOfTick(tone.start_tick, rate_hz_);
  if (!tones_.empty()) start_frame = std::max(start_frame, tones_.back().end_frame);
  const int64_t end_frame =
      std::max(start_frame, FrameOfTick(tone.start_tick + tone.length_periods, rate_hz_));
  if (end_frame == start_frame) return;

  const std::vector<float>& table = TableFor(tone.divisor_counts);
  const uint64_t cycle_counts = static_cast<uint64_t>(CycleCounts(tone.divisor_counts));
  const uint64_t denominator = cycle_counts * static_cast<uint64_t>(rate_hz_);
  // Cycles per frame in 1/2^32 units; a pitch above the sample rate wraps, but its table is empty.
  const uint32_t increment = static_cast<uint32_t>(
      ((static_cast<uint64_t>(kToneClockHz) << 32) + denominator / 2) / denominator);

  // The phase runs on from a tone that sounds up to this one; after silence it begins at a rising
  // zero crossing.
  uint32_t start_phase = 0;
  if (!tones_.empty()) {
    const PlacedTone& before = tones_.back();
    if (before.end_frame == start_frame && !before.table->empty()) {
      start_phase =
          before.start_phase +
          static_cast<uint32_t>(before.end_frame - before.start_frame) * before.phase_increment;
    }
  }
  tones_.push_back(PlacedTone{start_frame, end_frame, start_phase, increment, &table});
}

const std::vector<float>& ToneSynth::TableFor(uint16_t divisor_counts) {
  auto found = tables_.find(divisor_counts);
  if (found != tables_.end()) return found->second;

  const double pitch_hz =
      static_cast<double>(kToneClockHz) / static_cast<double>(CycleCounts(divisor_counts));
  const double limit_hz = std::min(kHearingLimitHz, rate_hz_ / 2.0);
  std::vector<double> cycle(kTableSize, 0.0);
  bool audible = false;
  for (uint32_t harmonic = 1; harmonic * pitch_hz < limit_hz; harmonic += 2) {
    audible = true;
    for (uint32_t i = 0; i < kTableSize; ++i) {
      cycle[i] += sine_[(static_cast<uint64_t>(harmonic) * i) % kTableSize] / harmonic;
    }
  }

  std::vector<float>& table = tables_[divisor_counts];
  if (!audible) return table;  // empty: the tone sounds above hearing, as silence
  double peak = 0.0;
  for (const double value : cycle) peak = std::max(peak, std::abs(value));
  const double scale = kPeakLevel / peak;
  table.resize(kTableSize + 1);  // one more point, a copy of the first, for the interpolation
  for (uint32_t i = 0; i < kTableSize; ++i) table[i] = static_cast<float>(cycle[i] * scale);
  table[kTableSize] = table[0];
  return table;
}

void ToneSynth::Render(int64_t first_frame, std::span<int16_t> samples) const {
  // The first tone that has not ended before first_frame.
  auto tone = std::upper_bound(
      tones_.begin(), tones_.end(), first_frame,
      [](int64_t frame, const PlacedTone& placed) { return frame < placed.end_frame; });
  // From the end on, silence.
  const int64_t sounding = end_limit_frame_ == INT64_MAX
                               ? static_cast<int64_t>(samples.size())
                               : std::clamp<int64_t>(end_limit_frame_ - first_frame, 0,
                                                     static_cast<int64_t>(samples.size()));
  std::fill(samples.begin() + sounding, samples.end(), int16_t{0});
  samples = samples.first(static_cast<size_t>(sounding));
  int64_t frame = first_frame;
  size_t done = 0;
  while (done < samples.size()) {
    const size_t left = samples.size() - done;
    if (tone == tones_.end() || frame < tone->start_frame) {
      // Before a run's first tone, negative frames included, and after its last, silence.
      const size_t count =
          tone == tones_.end()
              ? left
              : static_cast<size_t>(std::min<int64_t>(left, tone->start_frame - frame));
      std::fill_n(samples.begin() + done, count, int16_t{0});
      done += count;
      frame += count;
      continue;
    }
    const size_t count = static_cast<size_t>(std::min<int64_t>(left, tone->end_frame - frame));
    RenderTone(*tone, frame, samples.subspan(done, count));
    done += count;
    frame += count;
    ++tone;
  }
}

void ToneSynth::RenderTone(const PlacedTone& tone, int64_t first_frame,
                           std::span<int16_t> samples) const {
  if (tone.table->empty()) {
    std::fill(samples.begin(), samples.end(), int16_t{0});
    return;
  }
  const float* table = tone.table->data();
  uint32_t phase = tone.start_phase +
                   static_cast<uint32_t>(first_frame - tone.start_frame) * tone.phase_increment;
  for (int16_t& sample : samples) {
    const uint32_t index = phase >> kFractionBits;
    const float fraction = static_cast<float>(phase & kFractionMask) * kFractionScale;
    const float value = table[index] + (table[index + 1] - table[index]) * fraction;
    sample = static_cast<int16_t>(value < 0.0f ? value - 0.5f : value + 0.5f);
    phase += tone.phase_increment;
  }
}

}  // namespace pellow
