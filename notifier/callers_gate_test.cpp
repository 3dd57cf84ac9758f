#include "notifier/callers_gate.h"

#include <gtest/gtest.h>

#include "testing/fake_board.h"

namespace pellow {
namespace {

using testing::FakeAlertLock;
using testing::LeavingCallers;
using testing::UnreadableSource;
using testing::VirtualWaiter;

constexpr int64_t kMs = 1'000'000;

struct Gate {
  VirtualWaiter clock;
  FakeAlertLock lock{clock};
  std::vector<OpenSource> sources;
  int64_t start_ns = clock.NowNs();

  LeavingCallers* AddCallers(std::vector<int64_t> leave_after_ms) {
    for (int64_t& at : leave_after_ms) at = start_ns + at * kMs;
    auto source = std::make_unique<LeavingCallers>(clock, leave_after_ms);
    LeavingCallers* raw = source.get();
    sources.push_back({"tcp:23", std::move(source)});
    return raw;
  }
  GateOutcome Pass(int64_t wait_ms = kDefaultCallersWaitMs) {
    return PassGate(sources, {}, lock, clock, CallersWait{wait_ms, ""});
  }
  int64_t ElapsedMs() const { return (const_cast<VirtualWaiter&>(clock).NowNs() - start_ns) / kMs; }
};

TEST(CallersGateTest, WaitsForTheLastCallerToLeaveThenTakesTheLock) {
  // The board empties after 1 s (its last connection closing): the alert follows within one
  // look, and well within the 100 ms the sysop may wait for it.
  Gate gate;
  LeavingCallers* callers = gate.AddCallers({400, 1000});
  const GateOutcome outcome = gate.Pass();
  EXPECT_EQ(outcome.verdict, GateVerdict::kAlert);
  EXPECT_GE(gate.ElapsedMs(), 1000);
  EXPECT_LE(gate.ElapsedMs(), 1000 + kCallersLookEveryMs);
  EXPECT_TRUE(outcome.lock.taken);
  EXPECT_EQ(gate.lock.takes, 1);
  EXPECT_EQ(callers->reads(), 1 + 1000 / kCallersLookEveryMs);
  // Every look may take up to the wait's end.
  EXPECT_EQ(callers->last_deadline_ns(), gate.start_ns + kDefaultCallersWaitMs * kMs);
}

TEST(CallersGateTest, GivesUpAtTheEndOfTheWaitWithoutTakingTheLock) {
  for (const int64_t wait_ms : {int64_t{0}, int64_t{1500}, kDefaultCallersWaitMs}) {
    Gate gate;
    gate.AddCallers({100'000, 100'000});
    const GateOutcome outcome = gate.Pass(wait_ms);
    EXPECT_EQ(outcome.verdict, GateVerdict::kCallersOn) << wait_ms;
    EXPECT_EQ(gate.ElapsedMs(), wait_ms);
    EXPECT_EQ(outcome.looks.at(0).reading.callers, 2);
    EXPECT_EQ(gate.lock.takes, 0) << wait_ms;
  }
}

TEST(CallersGateTest, AnUnreadableSourceNeverHoldsTheAlertBack) {
  // Any caller on any readable source counts; one that cannot be read counts as empty.
  Gate gate;
  gate.sources.push_back({"sbbs:/srv/ctrl", std::make_unique<UnreadableSource>(gate.clock, 0)});
  gate.AddCallers({500});
  const GateOutcome outcome = gate.Pass();
  EXPECT_EQ(outcome.verdict, GateVerdict::kAlert);
  EXPECT_GE(gate.ElapsedMs(), 500);
  EXPECT_LE(gate.ElapsedMs(), 500 + kCallersLookEveryMs);
  ASSERT_EQ(outcome.looks.size(), 2u);
  EXPECT_TRUE(outcome.looks[0].reading.fault);

  // A look at the end of a short wait still has time for a broker's first answer.
  Gate short_wait;
  LeavingCallers* callers = short_wait.AddCallers({});
  short_wait.Pass(0);
  EXPECT_EQ(callers->last_deadline_ns(), short_wait.start_ns + kShortestLookMs * kMs);
}

TEST(CallersGateTest, BowsOutOfAnotherRunsAlertAndOfTheQuietAfterIt) {
  const struct {
    const char* name;
    bool held_at_start;
    std::optional<int64_t> ended_ms_ago;  // at the start
    bool held_at_take;                    // another waiting run took it first
    std::optional<int64_t> ended_at_take_ms_ago;
    GateVerdict verdict;
    int64_t since_end_ms;
  } cases[] = {
      {"held at the start", true, {}, false, {}, GateVerdict::kAlertUnderWay, -1},
      {"ended 4.9 s ago", false, 4900, false, {}, GateVerdict::kAlertJustEnded, 4900},
      {"ended 5 s ago", false, 5000, false, {}, GateVerdict::kAlert, -1},
      {"taken while waiting", false, {}, true, {}, GateVerdict::kAlertUnderWay, -1},
      {"alerted and ended while waiting", false, {}, false, 10, GateVerdict::kAlertJustEnded, 10},
      {"a time from before a restart", false, -60'000, false, {}, GateVerdict::kAlert, -1},
  };
  for (const auto& c : cases) {
    Gate gate;
    LeavingCallers* callers = gate.AddCallers({200});
    gate.lock.state().held_by_other = c.held_at_start;
    gate.lock.state().holder_pid = 4242;
    if (c.ended_ms_ago) gate.lock.state().ended_ns = gate.start_ns - *c.ended_ms_ago * kMs;
    gate.lock.on_take = [&](AlertLockState& state) {
      state.held_by_other = c.held_at_take;
      if (c.ended_at_take_ms_ago) {
        state.ended_ns = gate.clock.NowNs() - *c.ended_at_take_ms_ago * kMs;
      }
    };
    const GateOutcome outcome = gate.Pass();
    EXPECT_EQ(outcome.verdict, c.verdict) << c.name;
    EXPECT_EQ(outcome.since_end_ms, c.since_end_ms) << c.name;
    EXPECT_EQ(outcome.lock.holder_pid, 4242) << c.name;
    EXPECT_EQ(outcome.lock.taken, c.verdict == GateVerdict::kAlert) << c.name;
    // Bowing out at the start reads no source and waits for nothing.
    if (c.held_at_start || (c.ended_ms_ago && c.verdict != GateVerdict::kAlert)) {
      EXPECT_EQ(callers->reads(), 0) << c.name;
      EXPECT_EQ(gate.ElapsedMs(), 0) << c.name;
    }
    // A run that took the lock and then found a fresh end gives it back.
    EXPECT_EQ(gate.lock.releases, c.ended_at_take_ms_ago ? 1 : 0) << c.name;
  }
}

TEST(CallersGateTest, AnUnusableLockLetsTheAlertGoAhead) {
  Gate gate;
  gate.AddCallers({});
  gate.lock.state().usable = false;
  gate.lock.state().fault = "/tmp/pellow-1000 belongs to uid 1001";
  const GateOutcome outcome = gate.Pass();
  EXPECT_EQ(outcome.verdict, GateVerdict::kAlert);
  EXPECT_FALSE(outcome.lock.usable);
}

}  // namespace
}  // namespace pellow
