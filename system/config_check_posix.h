// The facts of `pellow --check` about pellow.cfg of the current directory and the clock on Linux:
// the file read by the run's own opener and reader, the decision on the real wall clock, the
// zone's name. Nothing is drawn and nothing is played. The main thread, before any other thread
// exists.
#pragma once

#include "notifier/config_check_facts.h"

namespace pellow {

/// The check's facts about pellow.cfg of the current directory and the clock, gathered as a run
/// would: same opener, same reader, same decision.
ConfigCheck CheckConfigHere();

}  // namespace pellow
