// The keyboard terminal's modes for the run. While the notifier runs, typed keys are not echoed,
// arrive one byte at a time, and reach the keyboard watcher as bytes: Ctrl-C is not turned into a
// SIGINT for the whole foreground process group (which would also hit a script that runs the
// notifier), and Ctrl-S is not taken by the terminal's flow control. The modes are given back
// exactly as they were (`stty -g` is the same before and after), on every way out: a stop or a
// crash gives them back from its signal handler (system/signals_posix.h).
#pragma once

#include <termios.h>

namespace pellow {

/// The keyboard's descriptor: standard input when it is a terminal and the run is in that
/// terminal's foreground process group; else -1 (no keyboard). A run started in the background
/// must not be stopped by touching the terminal's modes or input.
int ForegroundKeyboard();

class TerminalModes {
 public:
  /// Takes over the modes of `fd` if it is a terminal; otherwise does nothing.
  explicit TerminalModes(int fd);
  ~TerminalModes() { Restore(); }
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  /// Gives the saved modes back now (idempotent).
  void Restore();
  /// Sets the run's modes again (after the process was stopped and continued).
  void Reapply();
  /// Whether the modes were taken over, i.e. `fd` is the keyboard terminal.
  bool active() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  struct termios saved_ = {};
};

}  // namespace pellow
