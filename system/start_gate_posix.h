// The start of a run on Linux where PELLOW_CALLERS names the board's callers: the gate of
// notifier/callers_gate.h on the real sources, the lock file and the run's clock, its one line
// in the system log, and for a run that bows out the same line on standard error when that is a
// terminal. Without PELLOW_CALLERS it does nothing and the run is as before. Call on the main
// thread before the terminal is touched; the object holds the alert's lock until it is
// destroyed at the run's end.
#pragma once

#include <memory>

#include "base/system_services.h"
#include "notifier/callers_report.h"
#include "system/alert_lock_posix.h"

namespace pellow {

class StartGate {
 public:
  /// Passes the gate for this run's environment; records its line in `log`.
  explicit StartGate(FailureLog& log);
  /// Records the alert's end and gives the lock back, where this run took it.
  ~StartGate();
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  /// Whether the run ends now, without drawing or sounding anything.
  bool HoldsBack() const { return holds_back_; }

 private:
  std::unique_ptr<PosixAlertLock> lock_;
  bool holds_back_ = false;
};

/// For `pellow --check`: what PELLOW_CALLERS and PELLOW_CALLERS_WAIT name, and each source read
/// now, within the run's wait.
CallersFacts LookAtCallers();

}  // namespace pellow
