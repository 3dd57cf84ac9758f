// The run's events: the request flags raised beside the main sequence, the wait that keystrokes
// and signals cut short, and the two ways a break check leaves a step.
//
// The keyboard watcher and the signal handlers only raise the request flags in RunFlags (lock-free
// atomics, so a signal handler may set them); the break check, on the notifier's thread, reads and
// clears them. Two presses between two checks therefore count as one.
#pragma once

#include <atomic>
#include <cstdint>

namespace pellow {

/// How long, in whole waits, the run's clock may stand still before the run ends: longer than any
/// alert.
inline constexpr int kStillClockWaitS = 30;

/// Requests raised beside the main sequence, and the run's own state.
struct RunFlags {
  // Set by the keyboard watcher or a signal handler; cleared by the break check.
  std::atomic<bool> break_requested{false};  // Ctrl-C, SIGINT
  std::atomic<bool> hold_requested{false};   // Ctrl-S
  std::atomic<bool> echo_requested{false};   // Ctrl-P
  std::atomic<bool> hold_ended{false};       // the key that ends a hold
  std::atomic<bool> end_requested{false};    // SIGTERM, SIGHUP, SIGQUIT: a quiet orderly end
  // The screen's or the keyboard's terminal hung up (its SIGHUP, a failed write or read): set
  // with end_requested and never cleared; the break check ends the run with error 57 for it.
  std::atomic<bool> hung_up{false};
  // The run's clock stood still through 30 s of whole waits (system/terminal_events_posix.h):
  // set with end_requested and never cleared; the break check ends the run with error 57 for it.
  std::atomic<bool> clock_stood_still{false};

  // The notifier's thread only.
  bool held = false;
  bool printer_echo = false;
  bool break_taken = false;
  bool hang_up_taken = false;      // the hang-up has ended a step and been logged
  bool still_clock_taken = false;  // the still clock has ended a step and been logged
};

/// What the notifier's thread needs to wait: the monotonic clock and a sleep that keystrokes and
/// signals cut short. Implemented on the terminal and the signals in system/, on a virtual clock
/// in tests.
class EventWaiter {
 public:
  virtual ~EventWaiter() = default;
  /// Monotonic time in nanoseconds (never the wall clock).
  virtual int64_t NowNs() = 0;
  /// Hands keystrokes and signals that have arrived to the watcher, without waiting.
  virtual void Collect() = 0;
  /// Shows the screen as drawn so far, then sleeps until `deadline_ns` or until a keystroke or
  /// signal arrives, whichever comes first. May return early; callers re-check their condition.
  virtual void WaitUntil(int64_t deadline_ns) = 0;
};

/// Thrown by the break check that finds a user break pending; caught only by RunNotifier.
struct UserBreak {};
/// Thrown by the break check that finds a terminating signal; caught only by RunNotifier.
struct EndRequested {};

}  // namespace pellow
