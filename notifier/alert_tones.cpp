#include "notifier/alert_tones.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/error.h"

namespace pellow {
namespace {

// A request is counted in 1/22 tick, and a tone sounds n + n/2 periods for n of them: 33 periods
// for each tick asked, against 32 in a tick, so every tone is 33/32 as long as asked. The display
// is paced by these lengths: a chime tone of 10 ticks sounds 330 periods, and the stages are drawn
// at multiples of it.
constexpr float kCountsPerTick = 22.0f;
constexpr int64_t kMaxLengthPeriods = 65535;  // a tone's length and n are 16-bit counts
// A divisor of 18 gives 1193180 / 18, about 66 kHz: far above hearing, a silent tone.
constexpr uint16_t kSilentDivisor = 18;
// From 37 Hz up the divisor stays within 32767, a signed 16-bit count; lower pitches are refused.
constexpr int16_t kLowestFrequencyHz = 37;
// The chime: a falling run of three tones.
constexpr std::array<int16_t, 3> kChimeFrequenciesHz = {1000, 750, 550};
constexpr float kWholeNumberLimit = 2147483648.0f;  // 2^31: beyond a signed 32-bit whole number

// A tone sounds n + n/2 periods for n counts, within the 16-bit count.
constexpr int64_t LengthPeriodsOf(int64_t counts) {
  return std::min(counts + counts / 2, kMaxLengthPeriods);
}
static_assert(LengthPeriodsOf(static_cast<int64_t>(kCountsPerTick * kChimeToneTicks)) ==
              kChimeToneLengthPeriods);

// Rounds to the nearest whole number, ties to even: the floating-point environment's default
// rounding, which pellow never changes.
float RoundHalfEven(float value) {
  return std::nearbyint(value);
}

// The pitch: the divisor of the tone clock for the frequency asked.
uint16_t DivisorFor(int16_t frequency_hz) {
  if (frequency_hz == 0) return kSilentDivisor;
  if (frequency_hz < kLowestFrequencyHz) RaiseError(ErrorNumber::kIllegalFunctionCall);
  return static_cast<uint16_t>(kToneClockHz / frequency_hz);
}

}  // namespace

void SoundChime(ToneService& tones, BreakCheck& break_check, ChimePlace place) {
  break_check();
  for (size_t i = 0; i < kChimeFrequenciesHz.size(); ++i) {
    // The last request returns as the last stage is due, and the orderly end follows at once.
    if (place == ChimePlace::kLast && i + 1 == kChimeFrequenciesHz.size()) tones.EndAtNextTurn();
    PlayTone(tones, break_check, kChimeFrequenciesHz[i], kChimeToneTicks);
  }
}

void PlayTone(ToneService& tones, BreakCheck& break_check, int16_t frequency_hz,
              float duration_ticks) {
  if (duration_ticks < 0) RaiseError(ErrorNumber::kIllegalFunctionCall);
  if (duration_ticks == 0) {
    SilenceTones(tones);  // the frequency is not looked at
    return;
  }
  // Not below 2^31 covers infinity and NaN too: neither is a whole number of any width.
  const float whole_ticks = RoundHalfEven(duration_ticks);
  if (!(whole_ticks < kWholeNumberLimit)) RaiseError(ErrorNumber::kOverflow);
  if (whole_ticks >= 65536.0f) RaiseError(ErrorNumber::kIllegalFunctionCall);

  // The product is rounded to single precision before it is rounded to a whole number: 1/44 tick
  // gives exactly 0.5 and so nothing, where a wider product would give 1.
  const float scaled = kCountsPerTick * duration_ticks;
  const int64_t counts = std::min(static_cast<int64_t>(RoundHalfEven(scaled)), kMaxLengthPeriods);
  if (counts == 0) return;  // at most 1/44 tick: no tone, no wait

  tones.WaitForTurn(break_check);
  const uint16_t divisor_counts = DivisorFor(frequency_hz);
  tones.Accept(static_cast<uint16_t>(LengthPeriodsOf(counts)), divisor_counts);
}

void SilenceTones(ToneService& tones) {
  tones.Silence();
}

}  // namespace pellow
