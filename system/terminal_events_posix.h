// Waiting on Linux: the monotonic clock, the keyboard terminal and the signals' wake-up pipe.
// Keys are read as they arrive, in every wait and at every break check, and handed to the
// keyboard watcher; keys it leaves alone are kept and typed back into the terminal's input at the
// end, so the program that runs next still finds them (system/terminal_modes_posix.h says which
// are left out, and where the system refuses to type keys back). Sleeping is ppoll on the
// descriptors with the deadline as its timeout: a key or a signal ends a wait at once, and nothing
// spins. A screen's terminal that hangs up (its poll reports it, or a write to it fails) or a
// keyboard that does raises the hang-up and the end request in RunFlags: the run ends as it does
// when its standard output's reader has gone. A clock that stands still through 30 s of whole
// waits (a test tool holding CLOCK_MONOTONIC) raises the still clock and the end request: the
// step fails with error 57, logged, rather than leave the run waiting for ever. The notifier's
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/run_events.h"
#include "base/system_services.h"
#include "notifier/keyboard_watcher.h"
#include "system/signals_posix.h"
#include "system/terminal_modes_posix.h"

namespace pellow {

class TerminalEvents : public EventWaiter, public TerminalServices {
 public:
  /// `keyboard_fd` is the terminal keys come from, or -1, with its `modes` (which type the kept
  /// keys back); `screen_fd` the terminal the screen is drawn on, or -1; `show_screen` flushes
  /// what was drawn and returns why the screen's terminal took no more (its failure_errno, 0
  /// while it takes what is drawn).
  TerminalEvents(RunFlags& flags, SignalHandlers& signals, int keyboard_fd, int screen_fd,
                 const TerminalModes& modes, std::function<int()> show_screen);
  ~TerminalEvents() override;

  int64_t NowNs() override;
  void Collect() override;
  void WaitUntil(int64_t deadline_ns) override;

  bool InputAndOutputAreTerminal() override;
  void DiscardTypedAhead() override;
  void AwaitAnswerKey() override;

  /// Types the kept keys back into the terminal's input (once; also done by the destructor).
  void ReturnKeptKeys();

 private:
  /// Sleeps until `deadline_ns` or until a key or signal arrives.
  void Sleep(int64_t deadline_ns);
  /// Reads the bytes waiting on the keyboard without blocking; false when the terminal is gone.
  bool ReadWaitingBytes(std::string& bytes);
  /// Shows the screen; a terminal that failed the write for any reason but a stall hung up.
  void ShowScreen();
  /// Raises the hang-up and the end request, and waits on the screen no more.
  void HangUp();

  RunFlags& flags_;
  SignalHandlers& signals_;
  KeyboardWatcher watcher_;
  int keyboard_fd_;
  int screen_fd_;
  const TerminalModes& modes_;
  std::function<int()> show_screen_;
  std::string kept_keys_;
  int64_t still_clock_ns_ = 0;  // waited in whole while the clock stood still, since it last moved
};

}  // namespace pellow
