// The lines of `pellow --check` about the board's callers: each source that PELLOW_CALLERS names
// and what it reads now, each word that names no source and what was expected of it, the wait, and
// what a run would do. The facts are gathered by the system layer (system/start_gate_posix.h);
// the phrases are the run's own log line's (notifier/callers_report.h). Portable; tested on facts
// written by hand.
#pragma once

#include <string>
#include <vector>

#include "notifier/callers_report.h"

namespace pellow {

/// The check's lines about the callers, each a label and its text.
std::vector<std::string> CallersCheckLines(const CallersFacts& facts);

}  // namespace pellow
