// The step at the start of a run that decides whether it alerts at all, before anything is
// drawn or sounded: one alert at a time for the runs of one user, and none while callers are
// still on the board. A run bows out when another run's alert is under way or ended less than
// 5 seconds ago (a hook fired twice, several nodes' hooks at once); otherwise it waits, up to
// PELLOW_CALLERS_WAIT, for every source to show the board empty, looking every 20 ms; then it
// takes the lock, which it holds until its alert has ended. Runs that wait side by side all see
// the board empty at once, and the lock lets one of them alert. A source that cannot be read
// counts as empty: it never silences the sysop. Portable: tested on fake sources, a fake lock
// and the virtual clock. The notifier's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/alert_lock.h"
#include "base/caller_source.h"
#include "base/run_events.h"
#include "notifier/callers_setting.h"

namespace pellow {

/// How long after an alert's end another run bows out: a hook that fires twice, or a second
/// node's hook for the same emptying, comes within this.
inline constexpr int64_t kQuietAfterAlertMs = 5000;
/// How often a waiting run looks at the sources: well within the 100 ms in which an emptied
/// board's alert starts.
inline constexpr int64_t kCallersLookEveryMs = 20;
/// The least time a look may take, even at the end of a short wait: enough for a broker on the
/// board's network to answer a first connection.
inline constexpr int64_t kShortestLookMs = 1000;

/// What the gate decided.
enum class GateVerdict {
  kAlert,           // the run alerts (holding the lock, where there is one)
  kAlertUnderWay,   // another run's alert is under way: no alert
  kAlertJustEnded,  // another run's alert ended less than kQuietAfterAlertMs ago: no alert
  kCallersOn,       // callers were still on when the wait ended: no alert
};

/// One source and what its last look found.
struct SourceLook {
  std::string word;  // the source as PELLOW_CALLERS names it, any password hidden
  CallerReading reading;
};

/// Everything the gate found, for its one log line.
struct GateOutcome {
  GateVerdict verdict = GateVerdict::kAlert;
  AlertLockState lock;                  // the lock as last found
  int64_t since_end_ms = -1;            // kAlertJustEnded: how long ago that alert ended
  std::vector<SourceLook> looks;        // each source's last look, in PELLOW_CALLERS's order
  std::vector<CallerWordError> errors;  // the words of PELLOW_CALLERS that name no source
  int64_t waited_ms = 0;                // how long the run waited for the board to empty
  std::string wait_expected;            // PELLOW_CALLERS_WAIT was not used: what was expected
};

/// A source opened for a word of PELLOW_CALLERS.
struct OpenSource {
  std::string word;
  std::unique_ptr<CallerSource> source;
};

/// Looks at the lock, waits up to `wait_ms` on `clock` for the board to empty, and takes the
/// lock. On kAlert the lock is held (where it is usable); the caller gives it back with
/// MarkEnded once the alert has ended.
GateOutcome PassGate(std::vector<OpenSource>& sources, const std::vector<CallerWordError>& errors,
                     AlertLock& lock, EventWaiter& clock, const CallersWait& wait);

/// Every source's look now, with `deadline_ns` (for `pellow --check`).
std::vector<SourceLook> LookAtSources(std::vector<OpenSource>& sources, int64_t deadline_ns);

}  // namespace pellow
