#include "notifier/alert_tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "testing/recording_tone_sink.h"
#include "testing/step_error.h"
#include "testing/virtual_waiter.h"

namespace pellow {
namespace {

constexpr int64_t kT = 330;  // periods of one chime tone

/// Also notes the most tones the queue held right after any append.
class QueueWatchingSink : public testing::RecordingToneSink {
 public:
  void Append(const ScheduledTone& tone) override {
    RecordingToneSink::Append(tone);
    most_waiting = std::max(most_waiting, service->waiting_count(clock->NowNs()));
  }
  const ToneService* service = nullptr;
  EventWaiter* clock = nullptr;
  int most_waiting = 0;
};

struct Rig {
  RunFlags flags;
  testing::VirtualWaiter clock;
  QueueWatchingSink sink;
  BreakCheck check{flags, clock};
  ToneService service{clock, sink};

  Rig() {
    sink.service = &service;
    sink.clock = &clock;
  }
  void Play(int16_t frequency_hz, float duration_ticks) {
    PlayTone(service, check, frequency_hz, duration_ticks);
  }
  int64_t At(int64_t tick) const { return TickTimeNs(service.origin_ns(), tick); }
};

auto Fields(const ScheduledTone& tone) {
  return std::tuple(tone.start_tick, tone.length_periods, tone.divisor_counts);
}

enum class Outcome { kTone, kNothing, kSilenced, kIllegalFunctionCall, kOverflow };

TEST(PlayToneTest, ArgumentsAsTheStepsDecideThem) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    int16_t frequency_hz;
    float duration_ticks;
    Outcome outcome;
    uint32_t length_periods = 0;
    uint16_t divisor_counts = 0;
  };
  const Case cases[] = {
      // Duration 0 silences, whatever the frequency.
      {1000, 0.0f, Outcome::kSilenced},
      {36, 0.0f, Outcome::kSilenced},
      // Negative durations fail first, before the frequency is looked at.
      {1000, -1.0f, Outcome::kIllegalFunctionCall},
      {1000, -0.001f, Outcome::kIllegalFunctionCall},
      {36, -kInfinity, Outcome::kIllegalFunctionCall},
      // At most 1/44 tick sounds nothing, also before the frequency is looked at. 1/44 gives a
      // single-precision product of exactly 0.5, which rounds to 0.
      {1000, 1.0f / 44, Outcome::kNothing},
      {36, 0.01f, Outcome::kNothing},
      {1000, 0.023f, Outcome::kTone, 1, 1193},
      // n = 22 x duration in single precision, ties to even: 5/44 gives 2.5, so n = 2, L = 3.
      {1000, 5.0f / 44, Outcome::kTone, 3, 1193},
      {1000, 0.75f, Outcome::kTone, 24, 1193},  // 16.5 gives n = 16
      {1000, 10.0f, Outcome::kTone, 330, 1193},
      {1000, 2000.0f, Outcome::kTone, 65535, 1193},          // L = 66000, capped
      {1000, 65535.49f, Outcome::kTone, 65535, 1193},        // rounds to 65535: still 16 bits
      {1000, 65535.5f, Outcome::kIllegalFunctionCall},       // rounds to 65536
      {1000, 2147483520.0f, Outcome::kIllegalFunctionCall},  // 32 bits, not 16
      {1000, 2147483648.0f, Outcome::kOverflow},
      {36, 3e9f, Outcome::kOverflow},
      {1000, kInfinity, Outcome::kOverflow},
      {1000, std::numeric_limits<float>::quiet_NaN(), Outcome::kOverflow},
      // Pitch.
      {0, 10.0f, Outcome::kTone, 330, 18},
      {37, 10.0f, Outcome::kTone, 330, 32248},
      {32767, 10.0f, Outcome::kTone, 330, 36},
      {36, 10.0f, Outcome::kIllegalFunctionCall},
      {1, 10.0f, Outcome::kIllegalFunctionCall},
      {-1, 10.0f, Outcome::kIllegalFunctionCall},
      {-32768, 10.0f, Outcome::kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frequency " << c.frequency_hz << " Hz, duration "
                                      << ::testing::PrintToString(c.duration_ticks));
    Rig rig;
    Outcome outcome = Outcome::kNothing;
    try {
      rig.Play(c.frequency_hz, c.duration_ticks);
      if (rig.sink.silences > 0) outcome = Outcome::kSilenced;
      if (!rig.sink.runs.empty()) outcome = Outcome::kTone;
    } catch (const NotifierError& error) {
      outcome = error.number() == ErrorNumber::kOverflow ? Outcome::kOverflow
                                                         : Outcome::kIllegalFunctionCall;
      EXPECT_TRUE(error.number() == ErrorNumber::kOverflow ||
                  error.number() == ErrorNumber::kIllegalFunctionCall);
    }
    EXPECT_EQ(outcome, c.outcome);
    if (outcome == Outcome::kTone && c.outcome == Outcome::kTone) {
      ASSERT_EQ(rig.sink.runs[0].tones.size(), 1u);
      EXPECT_EQ(rig.sink.runs[0].tones[0].length_periods, c.length_periods);
      EXPECT_EQ(rig.sink.runs[0].tones[0].divisor_counts, c.divisor_counts);
    }
    if (outcome != Outcome::kTone) {
      EXPECT_TRUE(rig.sink.runs.empty());
    }
  }
}

TEST(PlayToneTest, DurationIsCheckedBeforeTheWaitAndPitchAfterIt) {
  Rig rig;
  rig.Play(1000, 10.0f);
  rig.Play(750, 10.0f);  // two tones wait: the next request must wait its turn
  const int64_t start_ns = rig.clock.NowNs();
  EXPECT_THROW(rig.Play(36, -1.0f), NotifierError);
  EXPECT_THROW(rig.Play(36, 1e6f), NotifierError);
  EXPECT_NO_THROW(rig.Play(36, 0.01f));
  EXPECT_EQ(rig.clock.NowNs(), start_ns);
  EXPECT_EQ(testing::ErrorNumberOf([&] { rig.Play(36, 10.0f); }),
            testing::NumberOf(ErrorNumber::kIllegalFunctionCall))
      << "36 Hz";
  EXPECT_EQ(rig.clock.NowNs(), rig.At(kT));  // failed only once its turn had come
  EXPECT_EQ(rig.sink.runs[0].tones.size(), 2u);
}

TEST(SoundChimeTest, QueuesItsThreeTonesBackToBack) {
  Rig rig;
  SoundChime(rig.service, rig.check);
  ASSERT_EQ(rig.sink.runs.size(), 1u);
  const std::vector<ScheduledTone>& tones = rig.sink.runs[0].tones;
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(Fields(tones[0]), std::tuple(int64_t{1}, 330u, uint16_t{1193}));
  EXPECT_EQ(Fields(tones[1]), std::tuple(int64_t{331}, 330u, uint16_t{1590}));
  EXPECT_EQ(Fields(tones[2]), std::tuple(int64_t{661}, 330u, uint16_t{2169}));
}

// The stage after gap g is drawn when the gap's last request returns. With t counted in periods
// from the first tone's start (tick 1) that is m * T - 1: one period before tone m + 1, a 750 Hz
// tone, begins: the 20% stage of the full alert comes 4T less one period after the first tone
// begins.
TEST(AlertPacingTest, StagesAreDrawnOnePeriodBeforeTheirToneBegins) {
  struct Alert {
    const char* name;
    int chimes_per_gap;
    std::vector<int64_t> stage_at_t;  // multiples of T
  };
  const Alert alerts[] = {{"full", 2, {4, 10, 16, 22, 28}}, {"short", 1, {1, 4}}};
  for (const auto& [name, chimes_per_gap, stage_at_t] : alerts) {
    SCOPED_TRACE(name);
    Rig rig;
    const int64_t start_ns = rig.clock.NowNs();
    for (const int64_t m : stage_at_t) {
      for (int c = 0; c < chimes_per_gap; ++c) SoundChime(rig.service, rig.check);
      const int64_t now_ns = rig.clock.NowNs();
      const int64_t tick = TicksElapsed(rig.service.origin_ns(), now_ns);
      EXPECT_EQ(tick - 1, m * kT - 1) << "stage after " << m << "T";
      EXPECT_EQ(TicksElapsed(rig.service.origin_ns(), now_ns - 1), tick - 1) << "not at once";
      const ScheduledTone& next = rig.sink.runs[0].tones.at(m);
      EXPECT_EQ(next.start_tick, tick + 1);
      EXPECT_EQ(next.divisor_counts, 1590);
    }
    SilenceTones(rig.service);  // the orderly end follows the last stage at once
    const size_t tone_count = 3 * chimes_per_gap * stage_at_t.size();
    ASSERT_EQ(rig.sink.runs.size(), 1u);
    EXPECT_EQ(rig.sink.runs[0].origin_ns, start_ns);
    EXPECT_EQ(rig.sink.runs[0].tones.size(), tone_count);
    EXPECT_EQ(rig.sink.runs[0].silenced_at_ns, rig.clock.NowNs());
    EXPECT_EQ(rig.sink.most_waiting, 2);
    // Each request sleeps once at most: nothing wakes period by period.
    EXPECT_LE(rig.clock.waits(), static_cast<int>(tone_count));
  }
}

TEST(PlayToneTest, BreakWhileWaitingEndsTheWaitThere) {
  Rig rig;
  rig.Play(1000, 10.0f);
  rig.Play(750, 10.0f);
  const int64_t break_ns = rig.At(100);
  rig.clock.At(break_ns, [&] { rig.flags.break_requested = true; });
  EXPECT_THROW(rig.Play(550, 10.0f), UserBreak);
  EXPECT_EQ(rig.clock.NowNs(), break_ns);
  EXPECT_EQ(rig.sink.runs[0].tones.size(), 2u);
  SilenceTones(rig.service);
  EXPECT_EQ(rig.sink.runs[0].silenced_at_ns, break_ns);
  EXPECT_FALSE(rig.service.running(break_ns));
}

}  // namespace
}  // namespace pellow

namespace pellow {
namespace {

// The last chime tells the service where the run ends: a blip into its 750 Hz tone, which
// begins a period after the last request returns; the orderly end that follows cuts there.
TEST(AlertEndTest, TheLastChimeEndsTheRunABlipIntoItsSecondTone) {
  Rig rig;
  SoundChime(rig.service, rig.check);
  SoundChime(rig.service, rig.check, ChimePlace::kLast);
  const testing::RecordingToneSink::Run& run = rig.sink.runs.at(0);
  ASSERT_EQ(run.tones.size(), 6u);
  const int64_t blip_start_tick = run.tones[4].start_tick;
  EXPECT_EQ(run.end_tick, blip_start_tick + ToneService::kEndBlipPeriods);
  EXPECT_EQ(TicksElapsed(rig.service.origin_ns(), rig.clock.NowNs()), blip_start_tick - 1);
  rig.clock.Advance(1'000'000);  // the last stage is drawn
  SilenceTones(rig.service);
  EXPECT_EQ(rig.sink.runs.at(0).silenced_at_ns, rig.At(run.end_tick));
}

TEST(AlertEndTest, ALastRequestLetGoLateKeepsTheEnd) {
  Rig rig;
  SoundChime(rig.service, rig.check);
  // The wait of the last request wakes 10 ms late, past the end: a busy machine, not a hold.
  const int64_t release_ns = rig.At(4 * kT - 1);
  rig.clock.At(release_ns, [&] { rig.clock.Advance(10'000'000); });
  SoundChime(rig.service, rig.check, ChimePlace::kLast);
  const testing::RecordingToneSink::Run& run = rig.sink.runs.at(0);
  EXPECT_EQ(run.end_tick, run.tones[4].start_tick + ToneService::kEndBlipPeriods);
  SilenceTones(rig.service);
  EXPECT_EQ(rig.sink.runs.at(0).silenced_at_ns, rig.clock.NowNs()) << "the end has passed";
}

TEST(AlertEndTest, AHoldBeforeTheEndTakesItBackAndTheQueuedTonesPlayOut) {
  Rig rig;
  SoundChime(rig.service, rig.check);
  // In the wait of the last request, after the end was given.
  rig.clock.At(rig.At(3 * kT + 100), [&] { rig.flags.hold_requested = true; });
  const int64_t released_ns = rig.At(10 * kT);
  rig.clock.At(released_ns, [&] { rig.flags.hold_ended = true; });
  SoundChime(rig.service, rig.check, ChimePlace::kLast);
  EXPECT_EQ(rig.sink.runs.at(0).end_tick, kNoEndTick) << "the end was kept through the hold";
  EXPECT_EQ(rig.sink.runs.at(0).tones.size(), 5u);  // played out; the last starts a new run
  EXPECT_EQ(rig.clock.NowNs(), released_ns);
  SilenceTones(rig.service);
  EXPECT_EQ(rig.sink.runs.back().silenced_at_ns, released_ns) << "a cut at once";
}

}  // namespace
}  // namespace pellow
