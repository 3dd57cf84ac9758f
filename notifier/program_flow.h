// The spine of a run: the main sequence, the error trap, the user break and the orderly end.
// One straight sequence with no loop of its own; every failure is a NotifierError thrown from the
// failing step and caught here once, so no path can skip the orderly end. The trap records what
// it swallowed in the failure log: what the run was doing when the step failed, and the error.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/system_services.h"
#include "base/text_console.h"
#include "notifier/break_check.h"

namespace pellow {

class LogoffAnnouncer;
class ToneService;

/// The banner of row 2, from column 20 (43 characters).
inline constexpr std::string_view kBanner = "PellowmarchCallChimer   (v 1.1)    08-21-93";
/// The credit line of row 4, from column 22 (39 characters, naming the maker).
inline constexpr std::string_view kCreditLine = "pellow for Linux, by the pellow project";

/// What the failure log names as the run's activity when a step fails, for the two steps a check
/// can also take: reading pellow.cfg and comparing its hours with the clock.
inline constexpr std::string_view kReadingConfigActivity = "pellow.cfg";
inline constexpr std::string_view kChoosingAlertActivity = "audio window";

/// Writes the failure log's line "<activity>: <error text> (<number>)", then "; <hint>" when
/// there is one, into `line` (cut to fit, NUL-terminated); returns its length. Allocates nothing:
/// the error trap formats with it.
size_t FormatFailureLine(std::span<char> line, std::string_view activity, ErrorNumber number,
                         std::string_view hint = {});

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
};

/// Runs the main sequence and the orderly end up to showing the cursor, which is the console's
/// owner's to do, as is giving back the terminal. Never throws; every way out ends here.
void RunNotifier(RunServices& services);

}  // namespace pellow
