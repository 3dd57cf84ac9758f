/*
 * Reads the caller settings from the environment, opens the sources they name and has PassGate
 * decide whether the run goes on. The constructor leaves `lock_` null when the setting names
 * nothing; the destructor goes by that and by `holds_back_`. LookAtCallers reads the same
 * variables and sources for a report, but creates no lock and records no line.
 */
#include "system/start_gate_posix.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "notifier/board_nodes.h"
#include "notifier/callers_gate.h"
#include "notifier/callers_report.h"
#include "system/caller_sources_posix.h"
#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

// The gate's wait, before any handler or terminal is set up: a plain sleep on the run's clock.
class SleepingWaiter : public EventWaiter {
 public:
  int64_t NowNs() override { return MonotonicNowNs(); }
  void Collect() override {}
  void WaitUntil(int64_t deadline_ns) override {
    const int64_t left_ns = deadline_ns - MonotonicNowNs();
    if (left_ns <= 0) return;
    // Whole seconds and the rest apart, as tv_nsec must stay below one second: 2,500,000,000 ns
    // left becomes 2 s and 500,000,000 ns.
    const struct timespec pause = {static_cast<time_t>(left_ns / 1'000'000'000),
                                   static_cast<long>(left_ns % 1'000'000'000)};
    nanosleep(&pause, nullptr);
  }
};

/// Says `line` on standard error where that is a terminal; not on the terminal another run's
/// alert draws or drew on, which the line would draw over.
void SayOnTerminal(const std::string& line, const AlertLockState& lock) {
  struct stat status {};
  if (!isatty(STDERR_FILENO) || fstat(STDERR_FILENO, &status) != 0) return;
  // `st_rdev` is the number of the terminal device itself, so the two match even when it was
  // opened under different paths. A holder_terminal of 0 matches nothing and lets the line
  // through.
  if (lock.holder_terminal != 0 && lock.holder_terminal == status.st_rdev) return;
  const std::string text = "pellow: " + line + "\n";
  static_cast<void>(write(STDERR_FILENO, text.data(), text.size()));
}

}  // namespace

StartGate::StartGate(FailureLog& log) {
  const CallersSetting setting = ParseCallersSetting(getenv("PELLOW_CALLERS"));
  if (!setting.Named()) return;
  const CallersWait wait = ParseCallersWait(getenv("PELLOW_CALLERS_WAIT"));
  std::vector<OpenSource> sources = OpenCallerSources(setting, OwnNodeFrom(getenv("SBBSNNUM")));
  lock_ = std::make_unique<PosixAlertLock>();
  SleepingWaiter clock;
  const GateOutcome outcome = PassGate(sources, setting.errors, *lock_, clock, wait);
  const std::string line = GateLogLine(outcome);
  if (!line.empty()) log.Record(line);
  holds_back_ = GateHoldsBack(outcome);
  if (holds_back_) SayOnTerminal(line, outcome.lock);
}

CallersFacts LookAtCallers() {
  const CallersSetting setting = ParseCallersSetting(getenv("PELLOW_CALLERS"));
  const CallersWait wait = ParseCallersWait(getenv("PELLOW_CALLERS_WAIT"));
  std::vector<OpenSource> sources = OpenCallerSources(setting, OwnNodeFrom(getenv("SBBSNNUM")));
  // A configured wait of 0 still leaves the sources kShortestLookMs to answer in.
  const int64_t bound_ms = std::max(wait.wait_ms, kShortestLookMs);
  std::vector<SourceLook> looks = LookAtSources(sources, MonotonicNowNs() + bound_ms * 1'000'000);
  return {setting, std::move(looks), wait};
}

StartGate::~StartGate() {
  // A run that was held back has no alert of its own to mark as ended.
  if (lock_ && !holds_back_) lock_->MarkEnded();
}

}  // namespace pellow
