// The one table of the board's caller sources on Linux: each kind that PELLOW_CALLERS may name
// and the file that reads it (tcp_callers_posix.h, sbbs_callers_posix.h, mqtt_callers_posix.h).
// The notifier's thread only.
#pragma once

#include <optional>
#include <vector>

#include "notifier/callers_gate.h"
#include "notifier/callers_setting.h"

namespace pellow {

/// A source for each source `setting` names, in its order; `own_node` is the node whose log-off
/// started the run (SBBSNNUM), if known. Nothing is read or connected yet.
std::vector<OpenSource> OpenCallerSources(const CallersSetting& setting,
                                          std::optional<int> own_node);

}  // namespace pellow
