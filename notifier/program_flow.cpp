#include "notifier/program_flow.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config_file.h"
#include "config/config_traps.h"
#include "notifier/alert_choice.h"
#include "notifier/alert_tones.h"
#include "notifier/audio_window.h"
#include "notifier/banner_screen.h"
#include "notifier/failure_line.h"
#include "notifier/logoff_notice.h"
#include "notifier/progress_screens.h"
#include "notifier/push_announcer.h"

namespace pellow {
namespace {

// What the run was doing when a step failed, as the failure log names it: the name tells the
// sysop where to look (the file itself, the hours in it, the terminal or the printer).
constexpr std::string_view kStarting = "start";        // arming the error trap
constexpr std::string_view kDrawingScreen = "screen";  // the clear, banner and credit line
constexpr std::string_view kReadingConfig = kReadingConfigActivity;  // LoadNotifierConfig
constexpr std::string_view kChoosingAlert = kChoosingAlertActivity;  // ChooseAlert
constexpr std::string_view kShowingEnding = "ending";    // ShowEnding and the last check
constexpr std::string_view kTrapCheck = "printer echo";  // all the trap's own check can fail in

void MainSequence(RunServices& services, std::string_view& activity, ConfigReadProgress& read) {
  BreakCheck& break_check = services.break_check;
  TextConsole& console = services.console;

  // Arming the error trap is a step of its own: RunNotifier's handler is in place from here on.
  activity = kStarting;
  break_check();
  activity = kDrawingScreen;
  ShowBanner(console, break_check);

  activity = kReadingConfig;
  const NotifierConfig config = LoadNotifierConfig(services.config_files, break_check, &read);
  activity = kChoosingAlert;
  const AlertChoice choice = ChooseAlert(config, services.wall_clock, break_check);
  if (services.logoff != nullptr) services.logoff->Announce(choice);
  if (services.pushes != nullptr) services.pushes->Announce(choice);
  activity = kShowingEnding;
  ShowEnding(
      choice, console, break_check, [&] { SoundChime(services.tones, break_check); },
      [&] { SoundChime(services.tones, break_check, ChimePlace::kLast); });
  break_check();
}

// Records the failure line: the error, then the failing part's fact in words and the hint, each
// where there is one, and returns it (it lives in `line`). Formatted in place: the trap must not
// fail for want of memory.
std::string_view RecordFailure(std::array<char, 256>& line, FailureLog& log,
                               std::string_view activity, const NotifierError& error,
                               std::string_view hint = {}) {
  std::array<char, 256> joined;  // the fact in words, then "; " and the hint
  const size_t fact_length = FormatFailureFact(joined, error);
  const bool both = fact_length > 0 && !hint.empty();
  const int length =
      std::snprintf(joined.data() + fact_length, joined.size() - fact_length, "%s%.*s",
                    both ? "; " : "", static_cast<int>(hint.size()), hint.data());
  const std::string_view fact_and_hint(
      joined.data(),
      length < 0 ? fact_length : std::min<size_t>(fact_length + length, joined.size() - 1));
  const std::string_view recorded(line.data(),
                                  FormatFailureLine(line, activity, error.number(), fact_and_hint));
  log.Record(recorded);
  return recorded;
}

// What the open or the bytes of pellow.cfg tell about a failed read; none where there is no
// memory to tell it.
std::string ReadHint(std::string_view activity, ErrorNumber number, const ConfigReadProgress& read,
                     const ConfigFileOpener& opener) {
  if (activity != kReadingConfig) return {};
  try {
    if (!read.opened) return OpenFailureHint(opener.OpenFacts());
    return ReadFailureHint(number, read);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// A failed step is abandoned where it stands; nothing is written and nothing is shown, only the
// failure log learns of it. A break pending at this moment is still taken (the check may throw
// UserBreak or EndRequested).
void ErrorTrap(RunServices& services, std::string_view activity, const NotifierError& error,
               const ConfigReadProgress& read) {
  std::array<char, 256> line;
  const std::string_view recorded =
      RecordFailure(line, services.failure_log, activity, error,
                    ReadHint(activity, error.number(), read, services.config_files));
  // A run that pellow.cfg kept from choosing an ending tells the sysop's phone, which would
  // otherwise learn nothing.
  const bool before_ending = activity == kReadingConfig || activity == kChoosingAlert;
  if (before_ending && services.pushes != nullptr) services.pushes->AnnounceFailure(recorded);
  try {
    services.break_check();
  } catch (const NotifierError& late) {
    // Only a printer-echo switch can fail here; the run is ending anyway.
    RecordFailure(line, services.failure_log, kTrapCheck, late);
  }
}

void TakeUserBreak(RunServices& services) {
  services.break_check.flags().break_taken = true;
  services.terminal.DiscardTypedAhead();
  services.console.WriteDirect("*Break*");
}

void OrderlyEnd(RunServices& services) {
  // Files were closed as the failing step unwound.
  SilenceTones(services.tones);
  if (services.break_check.flags().break_taken && services.terminal.InputAndOutputAreTerminal()) {
    services.console.WriteDirect("\r\n");
    services.console.WriteDirect("Hit any key to return to system");
    services.terminal.AwaitAnswerKey();
    services.console.WriteDirect("\r\n");
  }
}

}  // namespace

void RunNotifier(RunServices& services) {
  std::string_view activity = kStarting;
  ConfigReadProgress read;
  try {
    try {
      MainSequence(services, activity, read);
    } catch (const NotifierError& error) {
      ErrorTrap(services, activity, error, read);
    }
  } catch (const UserBreak&) {
    TakeUserBreak(services);
  } catch (const EndRequested&) {
    // A terminating signal: the quiet orderly end, no "*Break*", no prompt.
  }
  OrderlyEnd(services);
  // A terminal that hung up where no step was left to fail (at the prompt after a break) is
  // logged all the same.
  RunFlags& flags = services.break_check.flags();
  std::array<char, 256> line;
  if (flags.hung_up.load() && !flags.hang_up_taken) {
    flags.hang_up_taken = true;
    RecordFailure(line, services.failure_log, kShowingEnding,
                  NotifierError(ErrorNumber::kDeviceIoError, FailureFact::kTerminalHungUp));
  }
  if (flags.clock_stood_still.load() && !flags.still_clock_taken) {
    flags.still_clock_taken = true;
    RecordFailure(line, services.failure_log, kShowingEnding,
                  NotifierError(ErrorNumber::kDeviceIoError, FailureFact::kClockStoodStill,
                                kStillClockWaitS));
  }
}

}  // namespace pellow
