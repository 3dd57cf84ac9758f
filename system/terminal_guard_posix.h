// Keeps the terminal usable when a run is stopped or crashes. A stop (SIGTSTP sent by kill; the
// Ctrl-Z key itself is an ordinary byte during the run) first gives the terminal back, its modes,
// the cursor and the colours, then stops; on SIGCONT the run's modes are set again and the run
// goes on. A crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) gives the terminal back the same way
// and then takes the signal's default action. The handlers use async-signal-safe calls only.
#pragma once

#include <string_view>

namespace pellow {

class TerminalGuard {
 public:
  /// `screen_fd` is where the screen is drawn (-1: none); `give_back` is written there when the
  /// terminal is given back (show the cursor, reset the colours), `take_over` on resuming.
  /// Both must stay valid while the guard lives.
  TerminalGuard(int screen_fd, std::string_view give_back, std::string_view take_over);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  /// Whether the run was stopped and continued since the last call: while it was stopped, the
  /// shell may have drawn over the screen, so it is painted again in full.
  static bool TakeResumed();
};

}  // namespace pellow
