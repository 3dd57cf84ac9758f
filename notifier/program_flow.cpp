#include "notifier/program_flow.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/error.h"
#include "notifier/alert_tones.h"
#include "notifier/audio_window.h"
#include "notifier/config_file.h"
#include "notifier/notifier.h"
#include "notifier/progress_screens.h"

namespace pellow {
namespace {

// What the run was doing when a step failed, as the failure log names it: the name tells the
// sysop where to look (the file itself, the hours in it, the terminal or the printer).
constexpr std::string_view kStarting = "start";              // arming the error trap
constexpr std::string_view kDrawingScreen = "screen";        // the clear, banner and credit line
constexpr std::string_view kReadingConfig = "pellow.cfg";    // LoadNotifierConfig
constexpr std::string_view kChoosingAlert = "audio window";  // ChooseAlert
constexpr std::string_view kShowingEnding = "ending";        // ShowEnding and the last check
constexpr std::string_view kTrapCheck = "printer echo";      // all the trap's own check can fail in

void MainSequence(NotifierParts& parts, std::string_view& activity) {
  BreakCheck& break_check = parts.break_check;
  TextConsole& console = parts.console;

  // Arming the error trap is a step of its own: RunNotifier's handler is in place from here on.
  activity = kStarting;
  break_check();
  activity = kDrawingScreen;
  break_check();
  console.ClearScreen();
  break_check();
  console.SetColour(15, 0);
  console.SetPosition(2, 20);
  console.WriteLine(kBanner);
  break_check();
  console.SetColour(15, 0);
  console.SetPosition(4, 22);
  console.WriteLine(kCreditLine);

  activity = kReadingConfig;
  const NotifierConfig config = LoadNotifierConfig(parts.config_files, break_check);
  activity = kChoosingAlert;
  const AlertChoice choice = ChooseAlert(config, parts.wall_clock, break_check);
  activity = kShowingEnding;
  ShowEnding(choice, console, break_check, [&] { SoundChime(parts.tones, break_check); });
  break_check();
}

// Records "<activity>: <error text> (<number>)". Formatted in place: the trap must not fail for
// want of memory.
void RecordFailure(FailureLog& log, std::string_view activity, ErrorNumber number) {
  std::array<char, 128> line;
  const int length =
      std::snprintf(line.data(), line.size(), "%.*s: %s (%d)", static_cast<int>(activity.size()),
                    activity.data(), ErrorText(number), static_cast<int>(number));
  if (length < 0) return;
  log.Record(std::string_view(line.data(), std::min<size_t>(length, line.size() - 1)));
}

// A failed step is abandoned where it stands; nothing is written and nothing is shown, only the
// failure log learns of it. A break pending at this moment is still taken (the check may throw
// UserBreak or EndRequested).
void ErrorTrap(NotifierParts& parts, std::string_view activity, const NotifierError& error) {
  RecordFailure(parts.failure_log, activity, error.number());
  try {
    parts.break_check();
  } catch (const NotifierError& late) {
    // Only a printer-echo switch can fail here; the run is ending anyway.
    RecordFailure(parts.failure_log, kTrapCheck, late.number());
  }
}

void TakeUserBreak(NotifierParts& parts) {
  parts.break_check.flags().break_taken = true;
  parts.terminal.DiscardTypedAhead();
  parts.console.WriteDirect("*Break*");
}

void OrderlyEnd(NotifierParts& parts) {
  // Files were closed as the failing step unwound.
  SilenceTones(parts.tones);
  if (parts.break_check.flags().break_taken && parts.terminal.InputAndOutputAreTerminal()) {
    parts.console.WriteDirect("\r\n");
    parts.console.WriteDirect("Hit any key to return to system");
    parts.terminal.AwaitAnswerKey();
    parts.console.WriteDirect("\r\n");
  }
}

}  // namespace

void RunNotifier(NotifierParts& parts) {
  std::string_view activity = kStarting;
  try {
    try {
      MainSequence(parts, activity);
    } catch (const NotifierError& error) {
      ErrorTrap(parts, activity, error);
    }
  } catch (const UserBreak&) {
    TakeUserBreak(parts);
  } catch (const EndRequested&) {
    // A terminating signal: the quiet orderly end, no "*Break*", no prompt.
  }
  OrderlyEnd(parts);
}

}  // namespace pellow
