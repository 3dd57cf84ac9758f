#include "notifier/program_flow.h"

#include "notifier/alert_tones.h"
#include "notifier/audio_window.h"
#include "notifier/config_file.h"
#include "notifier/notifier.h"
#include "notifier/progress_screens.h"

namespace pellow {
namespace {

void MainSequence(NotifierParts& parts) {
  BreakCheck& break_check = parts.break_check;
  TextConsole& console = parts.console;

  // Arming the error trap is a step of its own: RunNotifier's handler is in place from here on.
  break_check();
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

  const NotifierConfig config = LoadNotifierConfig(parts.config_files, break_check);
  const AlertChoice choice = ChooseAlert(config, parts.wall_clock, break_check);
  ShowEnding(choice, console, break_check, [&] { SoundChime(parts.tones, break_check); });
  break_check();
}

// A failed step is abandoned where it stands; nothing is written and nothing is shown. A break
// pending at this moment is still taken (the check may throw UserBreak or EndRequested).
void ErrorTrap(NotifierParts& parts) {
  try {
    parts.break_check();
  } catch (const NotifierError&) {
    // Only a printer-echo switch can fail here; the run is ending anyway.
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
  try {
    try {
      MainSequence(parts);
    } catch (const NotifierError&) {
      ErrorTrap(parts);
    }
  } catch (const UserBreak&) {
    TakeUserBreak(parts);
  } catch (const EndRequested&) {
    // A terminating signal: the quiet orderly end, no "*Break*", no prompt.
  }
  OrderlyEnd(parts);
}

}  // namespace pellow
