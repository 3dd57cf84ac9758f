/*
 * Decides whether a run may alert by looking at the lock, polling the sources until they show no
 * callers, and then taking the lock. The first look lets a run bow out without waiting; the lock's
 * state is judged again after the wait because another run may have alerted meanwhile. Both
 * judgements share one rule.
 */
#include "notifier/callers_gate.h"

#include <algorithm>

namespace pellow {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;

/// The verdict that `state` of the lock forces, if any; `since_end_ms` set for a recent end.
std::optional<GateVerdict> LockVerdict(const AlertLockState& state, int64_t now_ns,
                                       int64_t* since_end_ms) {
  // An unusable lock forces no verdict, so the run goes on without one.
  if (!state.usable) return std::nullopt;
  if (state.held_by_other) return GateVerdict::kAlertUnderWay;
  if (state.ended_ns) {
    // Division drops part milliseconds: 4,999,999,999 ns counts as 4999 and is still quiet,
    // 5,000,000,000 ns is not.
    const int64_t since_ms = (now_ns - *state.ended_ns) / kNsPerMs;
    // A time ahead of now is no alert of this boot's: a lock file from before a restart.
    if (since_ms >= 0 && since_ms < kQuietAfterAlertMs) {
      *since_end_ms = since_ms;
      return GateVerdict::kAlertJustEnded;
    }
  }
  return std::nullopt;
}

int CallersIn(const std::vector<SourceLook>& looks) {
  int callers = 0;
  for (const SourceLook& look : looks) callers += look.reading.callers;
  return callers;
}

}  // namespace

std::vector<SourceLook> LookAtSources(std::vector<OpenSource>& sources, int64_t deadline_ns) {
  std::vector<SourceLook> looks;
  for (OpenSource& open : sources) looks.push_back({open.word, open.source->Read(deadline_ns)});
  return looks;
}

GateOutcome PassGate(std::vector<OpenSource>& sources, const std::vector<CallerWordError>& errors,
                     AlertLock& lock, EventWaiter& clock, const CallersWait& wait) {
  GateOutcome outcome;
  outcome.errors = errors;
  outcome.wait_expected = wait.expected;
  outcome.lock = lock.Look();
  if (const auto verdict = LockVerdict(outcome.lock, lock.NowNs(), &outcome.since_end_ms)) {
    outcome.verdict = *verdict;
    return outcome;
  }

  const int64_t started_ns = clock.NowNs();
  const int64_t deadline_ns = started_ns + wait.wait_ms * kNsPerMs;
  for (;;) {
    // With a wait of 0 the deadline is already here, yet the look still gets 1000 ms.
    const int64_t look_deadline_ns =
        std::max(deadline_ns, clock.NowNs() + kShortestLookMs * kNsPerMs);
    outcome.looks = LookAtSources(sources, look_deadline_ns);
    const int64_t now_ns = clock.NowNs();
    outcome.waited_ms = (now_ns - started_ns) / kNsPerMs;
    // Tested before the deadline, so a board found empty by a late last look still lets the run
    // alert.
    if (CallersIn(outcome.looks) == 0) break;
    if (now_ns >= deadline_ns) {
      outcome.verdict = GateVerdict::kCallersOn;
      return outcome;
    }
    // The cap puts the last look at the deadline: a 50 ms wait with instant looks gives looks at
    // 0, 20, 40 and 50 ms.
    clock.WaitUntil(std::min(now_ns + kCallersLookEveryMs * kNsPerMs, deadline_ns));
  }

  outcome.lock = lock.Take();
  if (const auto verdict = LockVerdict(outcome.lock, lock.NowNs(), &outcome.since_end_ms)) {
    // The lock can be free and taken here although an alert ended moments ago, so a run that bows
    // out must give it back.
    if (outcome.lock.taken) lock.Release();
    outcome.lock.taken = false;
    outcome.verdict = *verdict;
  }
  return outcome;
}

}  // namespace pellow
