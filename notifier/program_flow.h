// The spine of a run: the main sequence, the error trap, the user break and the orderly end.
// One straight sequence with no loop of its own; every failure is a NotifierError thrown from the
// failing step and caught here once, so no path can skip the orderly end. The trap records what
// it swallowed in the failure log: what the run was doing when the step failed, and the error.
#pragma once

#include "base/system_services.h"
#include "base/text_console.h"
#include "notifier/break_check.h"

namespace pellow {

class LogoffAnnouncer;
class PushAnnouncer;
class ToneService;

/// The services a run works with; main wires the real ones, tests their fakes.
struct RunServices {
  TextConsole& console;
  BreakCheck& break_check;
  ConfigFileOpener& config_files;
  WallClock& wall_clock;
  ToneService& tones;
  TerminalServices& terminal;
  FailureLog& failure_log;
  /// Tells the desktop of the log-off once the ending is chosen; null: no notice.
  LogoffAnnouncer* logoff = nullptr;
  /// Pushes the ending, or a failure to read pellow.cfg, to the sysop's addresses; null: none.
  PushAnnouncer* pushes = nullptr;
};

/// Runs the main sequence and the orderly end up to showing the cursor, which is the console's
/// owner's to do, as is giving back the terminal. Never throws; every way out ends here.
void RunNotifier(RunServices& services);

}  // namespace pellow
