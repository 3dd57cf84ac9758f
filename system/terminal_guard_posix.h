// Keeps the terminal the screen is drawn on usable when a run is stopped or crashes: while the
// guard lives, the stop and crash handlers (system/signals_posix.h) write its give-back sequence
// there (show the cursor, reset the colours) before the process stops or dies, and its take-over
// sequence when a stopped run goes on. The keyboard's modes are given back by the same handlers
// (system/terminal_modes_posix.h).
#pragma once

#include <string_view>

namespace pellow {

class TerminalGuard {
 public:
  /// `screen_fd` is where the screen is drawn (-1: none); `give_back` is written there when the
  /// terminal is given back, `take_over` on resuming. Both must stay valid while the guard lives.
  TerminalGuard(int screen_fd, std::string_view give_back, std::string_view take_over);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
};

}  // namespace pellow
