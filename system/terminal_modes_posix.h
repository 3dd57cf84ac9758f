// The keyboard terminal and its modes for the run. While the notifier runs, typed keys are not
// echoed, arrive one byte at a time, and reach the keyboard watcher as bytes: Ctrl-C is not turned
// into a SIGINT for the whole foreground process group (which would also hit a script that runs
// the notifier), Ctrl-\ not into a SIGQUIT, and Ctrl-S is not taken by the terminal's flow
// control. Where the run is a job of a job-control shell, the terminal's suspend key (Ctrl-Z)
// keeps its meaning: it stops the foreground job, the run with it, as in any terminal program,
// and the shell's `fg` continues it. Elsewhere nothing could continue a stopped run, and the key
// arrives as a byte like the others. The modes are given back
// exactly as they were (`stty -g` is the same before and after), on every way out: a stop or a
// crash gives them back from its signal handler (system/signals_posix.h).
#pragma once

#include <termios.h>

#include <string_view>

namespace pellow {

/// The terminal keys come from, and whether the run opened it for that.
class KeyboardTerminal {
 public:
  /// No keyboard.
  KeyboardTerminal() = default;
  /// Keys from `fd`, closed at the end when `owned`.
  KeyboardTerminal(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~KeyboardTerminal();
  KeyboardTerminal(KeyboardTerminal&& other) noexcept;
  KeyboardTerminal& operator=(KeyboardTerminal&&) = delete;
  KeyboardTerminal(const KeyboardTerminal&) = delete;

  /// -1: no keyboard.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

/// The keyboard: standard input when it is a terminal; otherwise the terminal the screen is drawn
/// on (`screen_fd`, -1 for none), read through that descriptor or, when it was opened for writing
/// only, through the terminal's device opened anew; in either case only when the run is in that
/// terminal's foreground process group, else none. A run started in the background must not be
/// stopped by touching the terminal's modes or input.
KeyboardTerminal ForegroundKeyboard(int screen_fd);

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
  /// Types `keys` back into the terminal's input, for whatever reads it next, leaving out the
  /// characters that the saved modes give the power to end or stop that reader: end of file,
  /// interrupt and quit. Call it while the run's modes are in force. Needs TIOCSTI; false when
  /// the system refuses it (then nothing is typed back, and the keys are lost) or the modes were
  /// not taken over.
  bool TypeBack(std::string_view keys) const;

 private:
  int fd_ = -1;
  struct termios saved_ = {};
};

}  // namespace pellow
