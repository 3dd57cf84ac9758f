// `pellow --check` on Linux: pellow.cfg of the current directory read by the run's own opener and
// reader, the decision on the real wall clock, the zone's name, and the sound probe of ALSA's
// default device, reported on standard output. Nothing is drawn on the terminal and nothing is
// played. Called on the main thread, before any other thread exists.
#pragma once

#include "notifier/check_report.h"

namespace pellow {

/// Runs the check in the current directory and writes its report; returns the exit status (0 or
/// 1, see CheckExitStatus). `send_push_test`: also send each push address a test notice.
int RunConfigCheck(bool send_push_test = false);

/// The check's facts about pellow.cfg of the current directory and the clock, gathered as a run
/// would: same opener, same reader, same decision.
ConfigCheck CheckConfigHere();

}  // namespace pellow
