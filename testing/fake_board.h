// Fakes of the board's caller sources and of the alert lock, for the start of a run's gate
// (notifier/callers_gate.h) on the virtual clock: a source whose callers leave at set times, one
// that cannot be read, and a lock whose other runs the test plays.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/alert_lock.h"
#include "base/caller_source.h"
#include "testing/virtual_waiter.h"

namespace pellow::testing {

/// Callers on port 23 who leave at the given times of the virtual clock.
class LeavingCallers : public CallerSource {
 public:
  LeavingCallers(VirtualWaiter& clock, std::vector<int64_t> leave_at_ns)
      : clock_(clock), leave_at_ns_(std::move(leave_at_ns)) {}
  CallerReading Read(int64_t deadline_ns) override {
    ++reads_;
    last_deadline_ns_ = deadline_ns;
    CallerReading reading;
    for (const int64_t at_ns : leave_at_ns_) reading.callers += clock_.NowNs() < at_ns ? 1 : 0;
    if (reading.callers > 0) reading.at.push_back({23, reading.callers});
    return reading;
  }
  int reads() const { return reads_; }
  int64_t last_deadline_ns() const { return last_deadline_ns_; }

 private:
  VirtualWaiter& clock_;
  std::vector<int64_t> leave_at_ns_;
  int reads_ = 0;
  int64_t last_deadline_ns_ = 0;
};

/// A source that cannot be read, after taking `takes_ns` of the virtual clock.
class UnreadableSource : public CallerSource {
 public:
  UnreadableSource(VirtualWaiter& clock, int64_t takes_ns) : clock_(clock), takes_ns_(takes_ns) {}
  CallerReading Read(int64_t) override {
    clock_.Advance(takes_ns_);
    return {CallerPlaces::kNodes, 0, {}, SourceFault{"/srv/ctrl/node.dab", 2, ""}};
  }

 private:
  VirtualWaiter& clock_;
  int64_t takes_ns_;
};

/// The lock as the other runs leave it; `on_take` plays what they do just before this run
/// takes it.
class FakeAlertLock : public AlertLock {
 public:
  explicit FakeAlertLock(VirtualWaiter& clock) : clock_(clock) {}
  AlertLockState Look() override { return state_; }
  AlertLockState Take() override {
    if (on_take) on_take(state_);
    if (state_.usable && !state_.held_by_other) {
      state_.taken = true;
      ++takes;
    }
    return state_;
  }
  void MarkEnded() override {
    state_.taken = false;
    state_.ended_ns = NowNs();
  }
  void Release() override {
    state_.taken = false;
    ++releases;
  }
  int64_t NowNs() override { return clock_.NowNs(); }

  AlertLockState& state() { return state_; }
  std::function<void(AlertLockState&)> on_take;
  int takes = 0;
  int releases = 0;

 private:
  VirtualWaiter& clock_;
  AlertLockState state_;
};

}  // namespace pellow::testing
