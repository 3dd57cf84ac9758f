#include "base/tone_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellow {
namespace {

TEST(ToneTimingTest, TickTimeIsTheFirstInstantAtWhichItsTickHasCome) {
  const int64_t origin_ns = 1'000'000'007;
  for (int64_t tick = 0; tick < 100'000; ++tick) {
    const int64_t at_ns = TickTimeNs(origin_ns, tick);
    ASSERT_EQ(TicksElapsed(origin_ns, at_ns), tick);
    ASSERT_EQ(TicksElapsed(origin_ns, at_ns - 1), tick - 1);
  }
}

// Every 102.4 s span lands on its nanosecond however far into a run, so no rounding accumulates,
// also in a run held for hours or days.
TEST(ToneTimingTest, WholeSpansLandExactlyWhereverTheRunIs) {
  const int64_t origin_ns = 123'456'789;
  std::vector<int64_t> span_counts;
  for (int64_t spans = 0; spans <= 40; ++spans) span_counts.push_back(spans);
  span_counts.insert(span_counts.end(), {76, 1'000, 100'000});  // from 2 h 9 min to 118 days
  for (const int64_t spans : span_counts) {
    const int64_t at_ns = origin_ns + spans * kExactSpanNs;
    EXPECT_EQ(TickTimeNs(origin_ns, spans * kExactSpanTicks), at_ns) << spans;
    EXPECT_EQ(TicksElapsed(origin_ns, at_ns), spans * kExactSpanTicks) << spans;
    EXPECT_EQ(TicksElapsed(origin_ns, at_ns - 1), spans * kExactSpanTicks - 1) << spans;
    EXPECT_EQ(TicksElapsed(origin_ns, at_ns + 1'716'422), spans * kExactSpanTicks + 1) << spans;
  }
}

TEST(ToneTimingTest, BeforeTheOriginTicksCountBackFromMinusOne) {
  const int64_t origin_ns = 5'000'000'000;
  const int64_t period_ns = kTickCounts * kNsPerSecond / kToneClockHz;  // 1716421 ns, rounded down
  const struct {
    int64_t now_ns;
    int64_t tick;
  } cases[] = {
      {origin_ns, 0},
      {origin_ns - 1, -1},
      {origin_ns - period_ns, -1},
      {origin_ns - period_ns - 1, -2},
      {origin_ns - 3 * kNsPerSecond, -1748},  // 3 s are 1747.8 periods
  };
  for (const auto& [now_ns, tick] : cases) {
    EXPECT_EQ(TicksElapsed(origin_ns, now_ns), tick) << origin_ns - now_ns << " ns before";
  }
}

}  // namespace
}  // namespace pellow
