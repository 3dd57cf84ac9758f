/*
 * Checks the synthesiser by measuring the samples it renders, not its inner state. A typical test
 * builds a fresh ToneSynth, places tones with Add, reads them back through the Render helper and
 * compares them with expectations worked out separately in floating point. Pitch and phase come
 * from rising zero crossings, loudness from the largest sample, and folded harmonics from a
 * windowed Fourier transform. The tests share no mutable state, so their order does not matter.
 * The printed figures are information only; the expectations decide the result.
 */
#include "sound/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

namespace pellow {
namespace {

constexpr int32_t kRateHz = 48000;
constexpr uint16_t kChimeDivisors[] = {1193, 1590, 2169};  // 1000, 750 and 550 Hz asked

double PitchHz(uint16_t divisor) {
  // The clock rate is a literal here, so a change to kToneClockHz makes the pitch test fail
  // instead of moving both sides of the comparison.
  return 1193180.0 / divisor;
}

// Where tick `tick` falls, in frames, worked out in floating point.
double ExactFrame(int64_t tick, int32_t rate_hz) {
  // Tick 1 at 48000 Hz gives 82.39, which the tests round to frame 82.
  return tick * 2048.0 / 1193180.0 * rate_hz;
}

// `first_frame` may be negative, but `count` must not be: it becomes the size of the vector.
std::vector<int16_t> Render(const ToneSynth& synth, int64_t first_frame, int64_t count) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  synth.Render(first_frame, samples);
  return samples;
}

// Rising zero crossings, in fractional frames from the first sample, interpolated linearly.
std::vector<double> RisingCrossings(const std::vector<int16_t>& samples) {
  std::vector<double> crossings;
  for (size_t i = 0; i + 1 < samples.size(); ++i) {
    // The uneven comparison counts a crossing once when a sample is exactly 0: -5, 0, 5 matches
    // only at the first pair. It also keeps the divisor below positive. Samples of -300 and 100
    // put the crossing at i + 300/400 = i + 0.75.
    if (samples[i] < 0 && samples[i + 1] >= 0) {
      crossings.push_back(i + static_cast<double>(-samples[i]) / (samples[i + 1] - samples[i]));
    }
  }
  return crossings;
}

// Averages over the whole span: n crossings enclose n - 1 cycles, so the error in placing the two
// outer crossings is spread over that many cycles. With fewer than two crossings there is no cycle
// to time, and the result is 0.
double MeasuredPitchHz(const std::vector<int16_t>& samples, int32_t rate_hz) {
  const std::vector<double> crossings = RisingCrossings(samples);
  if (crossings.size() < 2) return 0.0;
  return (crossings.size() - 1) * rate_hz / (crossings.back() - crossings.front());
}

double PeakDbfs(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (const int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  // Silence gives minus infinity, which fails a nearness check. A peak of 10362 gives -10.0.
  return 20.0 * std::log10(peak / 32768.0);
}

TEST(ToneSynth, EachToneSoundsAtItsPitchOnTheToneClock) {
  const struct {
    int32_t rate_hz;
    uint16_t divisor;
  } cases[] = {{48000, 1193},  {48000, 1590}, {48000, 2169}, {44100, 1193},
               {48000, 32248}, {48000, 119}};  // and the lowest pitch, 37 Hz, and 10 kHz
  double worst_error_hz = 0.0;
  for (const auto& [rate_hz, divisor] : cases) {
    ToneSynth synth(rate_hz);
    // The fields are start tick, length in periods and divisor. At 48000 Hz, 330 periods last
    // about 0.57 s, so even the 37 Hz tone yields some 20 crossings.
    synth.Add({1, 330, divisor});
    const double measured = MeasuredPitchHz(Render(synth, 0, synth.end_frame()), rate_hz);
    EXPECT_NEAR(measured, PitchHz(divisor), 0.05) << "divisor " << divisor << " at " << rate_hz;
    worst_error_hz = std::max(worst_error_hz, std::abs(measured - PitchHz(divisor)));
  }
  std::printf("largest pitch error: %.4f Hz\n", worst_error_hz);
}

TEST(ToneSynth, EachToneLastsItsPeriodsToTheNearestFrame) {
  const struct {
    int32_t rate_hz;
    int64_t start_tick;
    uint32_t length_periods;
  } cases[] = {
      {48000, 1, 330}, {48000, 331, 330}, {44100, 7, 1}, {48000, 12345, 100}, {22050, 1, 65535}};
  for (const auto& [rate_hz, start_tick, length_periods] : cases) {
    ToneSynth synth(rate_hz);
    synth.Add({start_tick, length_periods, 1193});
    const int64_t start = std::llround(ExactFrame(start_tick, rate_hz));
    const int64_t end = std::llround(ExactFrame(start_tick + length_periods, rate_hz));
    constexpr int64_t kMargin = 50;
    // The margin shows a tone that starts early or ends late. At 22050 Hz tick 1 is frame 38, so
    // this render begins at frame -12.
    const std::vector<int16_t> samples = Render(synth, start - kMargin, end - start + 2 * kMargin);
    auto is_sound = [](int16_t sample) { return sample != 0; };
    const int64_t first_sound =
        std::find_if(samples.begin(), samples.end(), is_sound) - samples.begin() - kMargin;
    // base() of the reverse iterator points one past the last nonzero sample, hence the - 1. The
    // check below needs the tone's final frame to be nonzero, so a case that ends on a zero
    // crossing would fail it.
    const int64_t last_sound = std::find_if(samples.rbegin(), samples.rend(), is_sound).base() -
                               samples.begin() - 1 - kMargin;
    // A tone after silence begins at a rising zero crossing, so its first sample may be 0.
    EXPECT_GE(first_sound, 0) << "tick " << start_tick << " at " << rate_hz;
    EXPECT_LE(first_sound, 1) << "tick " << start_tick << " at " << rate_hz;
    EXPECT_EQ(last_sound, end - start - 1) << "tick " << start_tick << " at " << rate_hz;
  }
}

TEST(ToneSynth, BeforeTickZeroAndAfterTheLastToneIsSilence) {
  // The sound thread feeds a device with the frames before a run's tick 0 while it waits for the
  // device to be heard: frames far below zero, with or without tones on the timeline.
  ToneSynth synth(kRateHz);
  const std::vector<int16_t> silence(4096, 0);
  // 2,880,000 frames are one minute at 48000 Hz.
  EXPECT_EQ(Render(synth, -2'880'000, 4096), silence) << "an empty timeline";
  synth.Add({1, 330, 1193});
  EXPECT_EQ(Render(synth, -2'880'000, 4096), silence) << "long before tick 0";
  const std::vector<int16_t> across_zero = Render(synth, -4096, 4096 + 200);
  EXPECT_TRUE(std::all_of(across_zero.begin(), across_zero.begin() + 4096 + FrameOfTick(1, kRateHz),
                          [](int16_t sample) { return sample == 0; }));
  // The last sample is frame 199, 117 frames into the tone. That is 2.44 cycles at 1000 Hz, well
  // inside a positive half-wave.
  EXPECT_NE(across_zero.back(), 0) << "the first tone has begun";
  EXPECT_EQ(Render(synth, synth.end_frame(), 4096), silence) << "after the last tone";
}

TEST(ToneSynth, PhaseRunsOnAcrossToneBoundaries) {
  ToneSynth synth(kRateHz);
  for (int i = 0; i < 3; ++i) synth.Add({1 + 330 * i, 330, kChimeDivisors[i]});
  const std::vector<int16_t> samples = Render(synth, 0, synth.end_frame());

  int largest_step_within = 0;  // the steepest the waveform itself goes
  for (int i = 0; i < 3; ++i) {
    // The range stops short of both ends of the tone, so the step across a boundary never enters
    // the limit it is later tested against.
    const int64_t from = FrameOfTick(1 + 330 * i, kRateHz) + 1;
    const int64_t to = FrameOfTick(331 + 330 * i, kRateHz) - 1;
    for (int64_t n = from; n + 1 < to; ++n) {
      largest_step_within = std::max(largest_step_within, std::abs(samples[n + 1] - samples[n]));
    }
  }
  const std::vector<double> crossings = RisingCrossings(samples);
  for (int i = 1; i < 3; ++i) {
    const int64_t boundary = FrameOfTick(1 + 330 * i, kRateHz);
    EXPECT_LE(std::abs(samples[boundary] - samples[boundary - 1]), largest_step_within)
        << "boundary " << i;
    // The phase at the boundary as the tone before left it and as the tone after takes it up,
    // each from its own rising zero crossing nearest the boundary.
    auto after = std::lower_bound(crossings.begin(), crossings.end(), boundary + 0.0);
    // Both neighbours must exist before *(after - 1) and *after are read.
    ASSERT_TRUE(after != crossings.begin() && after != crossings.end());
    const double before_cycles =
        (boundary - *(after - 1)) * PitchHz(kChimeDivisors[i - 1]) / kRateHz;
    const double after_cycles = (*after - boundary) * PitchHz(kChimeDivisors[i]) / kRateHz;
    // With a continuous phase the two parts add up to a whole number of cycles, such as 0.3 + 0.7.
    // A phase restarted at the boundary would give 0.3 + 1.0, a mismatch of 0.3.
    const double mismatch = std::remainder(before_cycles + after_cycles, 1.0);
    EXPECT_NEAR(mismatch, 0.0, 0.01) << "boundary " << i;
  }
}

TEST(ToneSynth, PeaksNearMinusTenDbfs) {
  for (const uint16_t divisor : {1193, 1590, 2169, 32248, 119}) {
    ToneSynth synth(kRateHz);
    synth.Add({1, 330, divisor});
    const double peak_dbfs = PeakDbfs(Render(synth, 0, synth.end_frame()));
    // The table is scaled to the peak, but a render reads it only at its own phases and can miss
    // the top slightly; the 10 kHz tone has fewer than five samples a cycle.
    EXPECT_NEAR(peak_dbfs, -10.0, 0.3) << "divisor " << divisor;
    if (divisor == 1193) std::printf("peak of the 1000 Hz tone: %.2f dBFS\n", peak_dbfs);
  }
}

TEST(ToneSynth, PitchesAboveHearingOrHalfTheRateAreSilent) {
  const struct {
    int32_t rate_hz;
    uint16_t divisor;
  } cases[] = {{48000, 18}, {22050, 100}};  // 66 kHz; 11.9 kHz above 22050 Hz's half
  for (const auto& [rate_hz, divisor] : cases) {
    ToneSynth synth(rate_hz);
    synth.Add({1, 330, divisor});
    // A silent tone still takes up its time on the timeline, so the render is not empty and all_of
    // has samples to check.
    const std::vector<int16_t> samples = Render(synth, 0, synth.end_frame());
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }))
        << "divisor " << divisor << " at " << rate_hz;
  }
}

// In-place radix-2 transform without scaling, which is enough for ratios of magnitudes. The length
// must be a power of two.
void Fft(std::vector<std::complex<double>>& values) {
  const size_t n = values.size();
  // Puts the values in bit-reversed order. j counts along with i, but carries from the top bit
  // down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from
  // being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  // Each pass joins neighbouring transforms of length / 2 into one of `length`. The difference is
  // stored before the sum because both need the old values[i + k].
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / length);
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> twiddle = 1.0;
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> odd = values[i + k + length / 2] * twiddle;
        values[i + k + length / 2] = values[i + k] - odd;
        values[i + k] += odd;
        twiddle *= step;
      }
    }
  }
}

// The strongest component below 20 kHz that is not a harmonic of `pitch_hz`, in dB relative to
// the fundamental, from a Blackman-Harris-windowed spectrum of `samples` (a power of two long).
double StrongestForeignComponentDb(const std::vector<double>& samples, double pitch_hz,
                                   int32_t rate_hz) {
  const size_t n = samples.size();
  std::vector<std::complex<double>> spectrum(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = 2.0 * std::numbers::pi * i / n;
    // Without the window, leakage from the strong harmonics would spread between them and hide
    // weak folded tones.
    const double window =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    spectrum[i] = samples[i] * window;
  }
  Fft(spectrum);
  const double bin_hz = static_cast<double>(rate_hz) / n;
  constexpr double kHarmonicHalfWidthBins = 8;  // past the window's main lobe (4 bins)
  double fundamental = 0.0;
  double foreign = 0.0;
  for (size_t bin = 0; bin * bin_hz < 20'000.0; ++bin) {
    const double hz = bin * bin_hz;
    // Multiple 0 counts as a harmonic too, so a constant offset is not taken for a foreign tone;
    // neither are even harmonics.
    const double nearest_harmonic = std::round(hz / pitch_hz) * pitch_hz;
    const double magnitude = std::abs(spectrum[bin]);
    if (std::abs(hz - nearest_harmonic) > kHarmonicHalfWidthBins * bin_hz) {
      foreign = std::max(foreign, magnitude);
    } else if (std::round(hz / pitch_hz) == 1) {
      fundamental = std::max(fundamental, magnitude);
    }
  }
  return 20.0 * std::log10(foreign / fundamental);
}

TEST(ToneSynth, NothingFoldsBackIntoHearing) {
  for (const int32_t rate_hz : {48000, 44100}) {
    const double pitch_hz = PitchHz(1193);
    ToneSynth synth(rate_hz);
    synth.Add({1, 2000, 1193});
    constexpr size_t kLength = 1 << 16;  // 0.73 Hz bins at 48 kHz: the folded tones lie 7 Hz off
    // Frames 1000 to 66535 lie wholly inside the tone at both rates, so neither its start nor its
    // end spreads energy over the spectrum.
    const std::vector<int16_t> rendered = Render(synth, 1000, kLength);
    const std::vector<double> ours(rendered.begin(), rendered.end());
    std::vector<double> naive(kLength);  // a plain +-1 square of the same pitch, for comparison
    for (size_t i = 0; i < kLength; ++i) {
      naive[i] = std::sin(2.0 * std::numbers::pi * pitch_hz * i / rate_hz) >= 0 ? 1.0 : -1.0;
    }
    const double ours_db = StrongestForeignComponentDb(ours, pitch_hz, rate_hz);
    const double naive_db = StrongestForeignComponentDb(naive, pitch_hz, rate_hz);
    std::printf("strongest alias at %d Hz: %.1f dB (a plain square: %.1f dB)\n", rate_hz, ours_db,
                naive_db);
    EXPECT_LE(ours_db, -60.0) << "at " << rate_hz;
    // Shows that the measurement can see folding at all. At 48000 Hz the plain square's harmonic
    // 29 folds to about 18,996 Hz, 7 Hz from harmonic 19, at roughly 1/29 of the fundamental, or
    // -29 dB.
    EXPECT_GT(naive_db, -60.0) << "the measurement misses folded harmonics at " << rate_hz;
  }
}

}  // namespace
}  // namespace pellow
