// Every signal the run takes over, and the one owner of their handlers. SIGINT (a kill; the Ctrl-C
// key itself arrives as a byte) asks for the user break; SIGTERM, SIGHUP and SIGQUIT ask for a
// quiet orderly end, but for the kernel's SIGHUP of a controlling terminal that hung up, which
// raises the hang-up too (base/run_events.h) and so ends the run with error 57 and a log line, as
// a screen that fails a write does; SIGPIPE is ignored so that a closed output is an ordinary
// write failure.
// SIGTSTP (sent by kill, or by the terminal for its suspend key) gives the terminal back, stops
// the run's clock (system/monotonic_clock_posix.h) and the process, and on SIGCONT takes the
// terminal again and asks for the screen to be painted anew. SIGCONT is blocked in every thread
// (set before any thread starts, which inherit it): one that continues a stop from outside
// (SIGSTOP) waits on the process's queue for the run's clock to take it and count the time
// stopped (system/monotonic_clock_posix.h). SIGWINCH
// asks for the screen to be painted at the terminal's new size. A crash (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL) gives the terminal back and then takes the signal's default action.
// Every handler uses async-signal-safe calls only: it raises a flag and writes one byte to a
// wake-up pipe, so that a sleeping wait returns at once. What the handlers give back (the
// keyboard's modes, the screen's sequences) is published to them by the objects that took it.
// Everything is put back as it was when the SignalHandlers object is destroyed.
//
// The handlers run on the notifier's thread alone: every thread pellow starts (the sound thread,
// and the threads the sound libraries start from it) is started under SignalsBlocked and keeps
// every signal above blocked but the crashes, which belong to the thread that faults. So a handler
// never runs on the sound thread or a sound server's real-time thread, and a wait of the notifier's
// thread is the one a signal cuts short.
#pragma once

#include <signal.h>
#include <termios.h>

#include <iterator>
#include <string_view>

#include "base/run_events.h"

namespace pellow {

/// What a taken-over signal does to the run.
enum class SignalRole { kBreak, kEnd, kIgnore, kStop, kResize, kCrash };

struct TakenSignal {
  int number;
  SignalRole role;
};

/// The signals the run takes over: a program it starts gets each of them back at its default.
inline constexpr TakenSignal kTakenSignals[] = {
    {SIGINT, SignalRole::kBreak},    {SIGTERM, SignalRole::kEnd},    {SIGHUP, SignalRole::kEnd},
    {SIGQUIT, SignalRole::kEnd},     {SIGPIPE, SignalRole::kIgnore}, {SIGTSTP, SignalRole::kStop},
    {SIGWINCH, SignalRole::kResize}, {SIGSEGV, SignalRole::kCrash},  {SIGABRT, SignalRole::kCrash},
    {SIGBUS, SignalRole::kCrash},    {SIGFPE, SignalRole::kCrash},   {SIGILL, SignalRole::kCrash},
};

/// Blocks, on the calling thread while it lives, every taken signal but the crashes: a thread
/// started meanwhile keeps them blocked for good.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

class SignalHandlers {
 public:
  /// Installs every handler; `flags` must outlive this object. One object at a time.
  explicit SignalHandlers(RunFlags& flags);
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  /// Readable when a signal has arrived since the last DrainWakeups.
  int wake_fd() const { return wake_read_fd_; }
  /// Empties the wake-up pipe.
  void DrainWakeups();

  /// Whether the run was stopped and continued since the last call, by a suspend or from outside:
  /// while it was stopped, the shell may have drawn over the screen, so it is painted again in
  /// full.
  static bool TakeResumed();
  /// Whether the terminal's size changed since the last call.
  static bool TakeResized();

  /// For TerminalModes: the keyboard terminal `fd` whose `saved` modes a stop or a crash gives
  /// back, and whose `run` modes a continue sets again. Both are copied.
  static void PublishKeyboardModes(int fd, const struct termios& saved, const struct termios& run);
  /// No keyboard modes to give back any more.
  static void WithdrawKeyboardModes();
  /// For TerminalGuard: the screen's descriptor, and what a stop or a crash writes there
  /// (`give_back`) and a continue (`take_over`); both must stay valid until withdrawn.
  static void PublishScreen(int fd, std::string_view give_back, std::string_view take_over);
  /// Nothing to write to the screen any more.
  static void WithdrawScreen();

 private:
  struct sigaction previous_[std::size(kTakenSignals)];
  sigset_t previous_mask_;
  int wake_read_fd_ = -1;
};

}  // namespace pellow
