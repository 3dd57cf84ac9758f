// The words for what the start of a run found about the board's callers and the other runs
// (notifier/callers_gate.h): the run's one line in the system log, which a run that bows out also
// writes to a terminal, and the phrases that `pellow --check` shares with it
// (check/callers_check.h). Portable; tested on outcomes written by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/caller_source.h"
#include "notifier/callers_gate.h"
#include "notifier/callers_setting.h"

namespace pellow {

/// A source's fault in words: "/srv/sbbs/ctrl/node.dab: No such file or directory".
std::string SourceFaultText(const SourceFault& fault);

/// The run's one system log line for `outcome`, e.g. "2 callers still on (tcp:23); no alert";
/// "" for an alert that has nothing to tell (every source read, the lock held).
std::string GateLogLine(const GateOutcome& outcome);

/// Whether the run ends here, without drawing or sounding.
bool GateHoldsBack(const GateOutcome& outcome);

/// "1 caller", "3 callers".
std::string CallersText(int callers);

/// A length of time in whole seconds and tenths: "3 s", "1.5 s".
std::string SecondsText(int64_t ms);

/// Where a look found its callers: "2 on port 23, 1 on port 22", "node 2 in use, node 5
/// logging out".
std::string PlacesText(const CallerReading& reading);

/// What PELLOW_CALLERS names and what its sources read now, for `pellow --check`.
struct CallersFacts {
  CallersSetting setting;
  std::vector<SourceLook> looks;  // each source's look, in the setting's order
  CallersWait wait;
};

}  // namespace pellow
