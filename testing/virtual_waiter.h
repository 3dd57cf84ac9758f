// A monotonic clock for tests that stands still until the code under test waits, so that whole
// alerts run in microseconds and their timing is asserted exactly. Single-threaded: the events it
// runs are called from inside the wait, on the test's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "base/run_events.h"

namespace pellow::testing {

/// WaitUntil jumps to the deadline (or to the next scripted event, if that comes first) and runs
/// the events due. A wait with no deadline and no event to come would hang a real run: it ends
/// the run as a terminating signal would (EndRequested), so the test sees the hang and goes on.
class VirtualWaiter : public EventWaiter {
 public:
  int64_t NowNs() override { return now_ns_; }
  void Collect() override { RunDueEvents(); }
  void WaitUntil(int64_t deadline_ns) override {
    ++waits_;
    int64_t next = deadline_ns;
    if (!events_.empty() && events_.begin()->first < next) next = events_.begin()->first;
    if (next == INT64_MAX) throw EndRequested{};
    if (next == deadline_ns) next += late_ns_;
    if (next > now_ns_) now_ns_ = next;
    RunDueEvents();
  }

  /// Runs `event` (for instance: raise a flag, as a keystroke would) once the clock reaches
  /// `at_ns`.
  void At(int64_t at_ns, std::function<void()> event) { events_.emplace(at_ns, std::move(event)); }
  void Advance(int64_t by_ns) { now_ns_ += by_ns; }
  /// From now on a wait that runs to its deadline returns `late_ns` after it, as a thread of a
  /// loaded machine does.
  void WakeLate(int64_t late_ns) { late_ns_ = late_ns; }
  int waits() const { return waits_; }

 private:
  void RunDueEvents() {
    while (!events_.empty() && events_.begin()->first <= now_ns_) {
      auto event = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      event();
    }
  }

  int64_t now_ns_ = 1'000'000'000;
  int64_t late_ns_ = 0;
  int waits_ = 0;
  std::multimap<int64_t, std::function<void()>> events_;
};

}  // namespace pellow::testing
