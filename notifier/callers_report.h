// The words for what the start of a run found about the board's callers and the other runs
// (notifier/callers_gate.h): the run's one line in the system log, the line a run that bows out
// writes to a terminal, and the lines of `pellow --check` that name each source, what it reads
// now and how long a run waits. Portable; tested on outcomes written by hand.
#pragma once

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

/// The check's lines about the callers: each source and what it reads now (`looks`, in the
/// setting's order), each word that names no source, the wait, and what a run would do.
std::vector<std::string> CallersCheckLines(const CallersSetting& setting,
                                           const std::vector<SourceLook>& looks,
                                           const CallersWait& wait);

}  // namespace pellow
