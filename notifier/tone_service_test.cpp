#include "notifier/tone_service.h"

#include <gtest/gtest.h>

#include "testing/recording_tone_sink.h"
#include "testing/virtual_waiter.h"

namespace pellow {
namespace {

constexpr uint16_t kLength = 330;  // the periods of a chime's tone
constexpr uint16_t kDivisor = 1193;

struct ToneServiceTest : ::testing::Test {
  RunFlags flags;
  testing::VirtualWaiter clock;
  testing::RecordingToneSink sink;
  BreakCheck check{flags, clock};
  ToneService service{clock, sink};

  /// The first instant of tick `tick` of the current run.
  int64_t At(int64_t tick) const { return TickTimeNs(service.origin_ns(), tick); }
  void MoveTo(int64_t at_ns) { clock.Advance(at_ns - clock.NowNs()); }
  /// A request as PlayTone makes it, of one chime tone's length.
  void Request() {
    service.WaitForTurn(check);
    service.Accept(kLength, kDivisor);
  }
};

TEST_F(ToneServiceTest, StateFollowsTheTimelineTickByTick) {
  service.Accept(3, 100);
  service.Accept(2, 200);
  struct Expected {
    int64_t tick;
    bool running;
    int waiting_count;
    int64_t periods_left;
  };
  const Expected table[] = {
      {0, true, 2, 0},  // started; the first tone is still a period away
      {1, true, 1, 3},  // the first tone begins with all its periods
      {2, true, 1, 2},  {3, true, 1, 1},
      {4, true, 0, 2},                     // it ran out and the second began at the same tick
      {5, true, 0, 1},  {6, false, 0, 0},  // the queue ran dry: stopped at this tick
      {7, false, 0, 0},
  };
  for (const auto& [tick, running, waiting_count, periods_left] : table) {
    for (const int64_t at_ns : {At(tick), At(tick + 1) - 1}) {
      EXPECT_EQ(service.running(at_ns), running) << "tick " << tick;
      EXPECT_EQ(service.waiting_count(at_ns), waiting_count) << "tick " << tick;
      EXPECT_EQ(service.periods_left(at_ns), periods_left) << "tick " << tick;
    }
  }
  ASSERT_EQ(sink.runs.size(), 1u);
  EXPECT_EQ(sink.runs[0].origin_ns, clock.NowNs());
  ASSERT_EQ(sink.runs[0].tones.size(), 2u);
  EXPECT_EQ(sink.runs[0].tones[0].start_tick, 1);
  EXPECT_EQ(sink.runs[0].tones[1].start_tick, 4);
  EXPECT_EQ(sink.runs[0].tones[1].divisor_counts, 200);
}

TEST_F(ToneServiceTest, FirstTwoRequestsReturnAtOnceBeforeTheFirstToneBegins) {
  const int64_t start_ns = clock.NowNs();
  Request();
  Request();
  EXPECT_EQ(clock.NowNs(), start_ns);
  EXPECT_EQ(clock.waits(), 0);
  EXPECT_EQ(service.waiting_count(clock.NowNs()), 2);
}

TEST_F(ToneServiceTest, SecondRequestWaitsForTheLastPeriodOnceTheFirstToneHasBegun) {
  Request();
  MoveTo(At(5));
  service.WaitForTurn(check);
  // The first tone began at tick 1, so it has one period left at tick 330.
  EXPECT_EQ(clock.NowNs(), At(kLength));
  EXPECT_EQ(service.periods_left(clock.NowNs()), 1);
  EXPECT_TRUE(service.MustWait(clock.NowNs() - 1));
  EXPECT_EQ(clock.waits(), 1);
}

TEST_F(ToneServiceTest, LaterRequestsReturnOnePeriodBeforeTheToneAheadBegins) {
  Request();
  Request();
  // Tone k begins at tick 1 + (k - 1) * 330; request k + 1 returns one period before that.
  for (int64_t request = 3; request <= 8; ++request) {
    service.WaitForTurn(check);
    const int64_t ahead_starts_tick = 1 + (request - 2) * kLength;
    EXPECT_EQ(clock.NowNs(), At(ahead_starts_tick - 1)) << "request " << request;
    EXPECT_TRUE(service.MustWait(clock.NowNs() - 1)) << "request " << request << " waited too long";
    service.Accept(kLength, kDivisor);
    EXPECT_EQ(service.waiting_count(clock.NowNs()), 2) << "request " << request;
  }
  EXPECT_EQ(clock.waits(), 6);  // one sleep per request, however many periods it waits
}

TEST_F(ToneServiceTest, ARequesterWokenLateIsLetGoAsOfWhenItsWaitWasDue) {
  // More than a period late, or most of a tone: the rule let it go when its sleep was to end,
  // so it stays one tone ahead of what is heard, and the run's tones stay back to back.
  for (const int64_t late_ns : {int64_t{2'000'000}, int64_t{20'000'000}, int64_t{500'000'000}}) {
    testing::VirtualWaiter waiter;
    BreakCheck late_check{flags, waiter};
    testing::RecordingToneSink heard;
    ToneService tones{waiter, heard};
    tones.WaitForTurn(late_check);
    tones.Accept(kLength, kDivisor);
    tones.WaitForTurn(late_check);
    tones.Accept(kLength, kDivisor);
    waiter.WakeLate(late_ns);
    for (int64_t request = 3; request <= 8; ++request) {
      tones.WaitForTurn(late_check);
      const int64_t due_ns = TickTimeNs(tones.origin_ns(), 1 + (request - 2) * kLength - 1);
      EXPECT_EQ(waiter.NowNs(), due_ns + late_ns) << late_ns << " ns late, request " << request;
      tones.Accept(kLength, kDivisor);
    }
    ASSERT_EQ(heard.runs.size(), 1u) << late_ns << " ns late";
    ASSERT_EQ(heard.runs[0].tones.size(), 8u) << late_ns << " ns late";
    for (int64_t i = 0; i < 8; ++i) {
      EXPECT_EQ(heard.runs[0].tones[i].start_tick, 1 + i * kLength) << late_ns << " ns late";
    }
    EXPECT_EQ(waiter.waits(), 6) << late_ns << " ns late";
  }
}

TEST_F(ToneServiceTest, FullQueueWaitsWithoutBreakCheckUntilItsFirstToneBegins) {
  for (int i = 0; i < kToneQueueCapacity; ++i) service.Accept(kLength, kDivisor);
  EXPECT_EQ(service.waiting_count(clock.NowNs()), kToneQueueCapacity);
  flags.break_requested = true;  // must not be taken: no break check while waiting for room
  service.Accept(kLength, kDivisor);
  EXPECT_EQ(clock.NowNs(), At(1));
  EXPECT_EQ(clock.waits(), 1);
  EXPECT_EQ(service.waiting_count(clock.NowNs()), kToneQueueCapacity);
  EXPECT_EQ(sink.runs[0].tones.back().start_tick, 1 + kToneQueueCapacity * kLength);
  EXPECT_TRUE(flags.break_requested);
}

TEST_F(ToneServiceTest, ASinkThatNeedsTimeToBeHeardPutsTickZeroLater) {
  const int64_t start_ns = clock.NowNs();
  sink.start_delay_ns = 40'000'000;  // a device still getting ready
  Request();
  EXPECT_EQ(service.origin_ns(), start_ns + sink.start_delay_ns);
  ASSERT_EQ(sink.runs.size(), 1u);
  EXPECT_EQ(sink.runs[0].origin_ns, service.origin_ns());
  // Until tick 0 the run is at its start: on, its first tone waiting, nothing sounding.
  EXPECT_TRUE(service.running(start_ns));
  EXPECT_EQ(service.waiting_count(start_ns), 1);
  EXPECT_EQ(service.periods_left(start_ns), 0);
  Request();
  EXPECT_EQ(clock.NowNs(), start_ns) << "the second request still returns at once";
  // The third returns one period before the second tone begins on the later timeline.
  Request();
  EXPECT_EQ(clock.NowNs(), At(kLength));
  EXPECT_EQ(sink.runs[0].tones[2].start_tick, 1 + 2 * kLength);
}

TEST_F(ToneServiceTest, RequestAfterTheQueueRanDryStartsANewRun) {
  Request();
  const int64_t end_ns = At(1 + kLength);
  EXPECT_TRUE(service.running(end_ns - 1));
  EXPECT_FALSE(service.running(end_ns));
  MoveTo(end_ns + 12'345);
  Request();
  ASSERT_EQ(sink.runs.size(), 2u);
  EXPECT_EQ(sink.runs[1].origin_ns, end_ns + 12'345);
  ASSERT_EQ(sink.runs[1].tones.size(), 1u);
  EXPECT_EQ(sink.runs[1].tones[0].start_tick, 1);
  EXPECT_EQ(clock.waits(), 0);
}

TEST_F(ToneServiceTest, SilenceCutsAtOnceAndLeavesItIdle) {
  Request();
  Request();
  MoveTo(At(100));
  const int64_t cut_ns = clock.NowNs();
  service.Silence();
  EXPECT_EQ(sink.silences, 1);
  EXPECT_EQ(sink.runs[0].silenced_at_ns, cut_ns);
  EXPECT_FALSE(service.running(cut_ns));
  EXPECT_EQ(service.waiting_count(cut_ns), 0);
  EXPECT_EQ(service.periods_left(cut_ns), 0);
  Request();  // no wait for the dropped tones
  EXPECT_EQ(clock.NowNs(), cut_ns);
  ASSERT_EQ(sink.runs.size(), 2u);
  EXPECT_EQ(sink.runs[1].origin_ns, cut_ns);
}

TEST_F(ToneServiceTest, HoldOutlastingTheQueuedTonesLetsThemPlayOutThenStartsAFreshRun) {
  Request();
  Request();
  const int64_t held_ns = At(10);
  const int64_t run_end_ns = At(1 + 2 * kLength);
  const int64_t released_ns = run_end_ns + 3'000'000'000;
  clock.At(held_ns, [&] { flags.hold_requested = true; });
  clock.At(released_ns, [&] { flags.hold_ended = true; });
  EXPECT_TRUE(service.running(run_end_ns - 1));
  EXPECT_FALSE(service.running(run_end_ns));
  Request();  // waits, is held inside its break check, and goes on when the hold ends
  EXPECT_EQ(clock.NowNs(), released_ns);
  ASSERT_EQ(sink.runs.size(), 2u);
  ASSERT_EQ(sink.runs[0].tones.size(), 2u);
  EXPECT_EQ(sink.runs[0].tones[1].start_tick, 1 + kLength);
  EXPECT_EQ(sink.runs[0].silenced_at_ns, -1);  // played out, not cut
  EXPECT_EQ(sink.runs[1].origin_ns, released_ns);
  EXPECT_EQ(sink.runs[1].tones[0].start_tick, 1);
}

}  // namespace
}  // namespace pellow
