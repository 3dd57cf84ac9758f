// The break check that begins every step. It reads and clears the request flags of RunFlags
// (base/run_events.h) on the notifier's thread.
#pragma once

#include "base/run_events.h"
#include "base/step_check.h"

namespace pellow {

/// Switches printer echo, the console's copy of every written line to the printer (on Linux
/// system/printer_echo_switch_posix.h). A break check given none only records the switch in RunFlags.
class EchoSwitch {
 public:
  virtual ~EchoSwitch() = default;
  /// Called by the break check that takes a printer-echo request; may fail the step (error 57).
  virtual void SetPrinterEcho(bool on) = 0;
};

/// The check made at the beginning of every step.
class BreakCheck : public StepCheck {
 public:
  BreakCheck(RunFlags& flags, EventWaiter& waiter, EchoSwitch* echo = nullptr)
      : flags_(flags), waiter_(waiter), echo_(echo) {}

  /// Takes a pending hold (waits, sleeping, until it ends) and printer-echo request; fails the
  /// step with error 57 once for a terminal that hung up, throws EndRequested for a terminating
  /// signal and UserBreak for a pending user break.
  void operator()() override;

  RunFlags& flags() { return flags_; }
  /// How many holds the checks have taken so far: a caller sees whether one came meanwhile.
  int holds_taken() const { return holds_taken_; }

 private:
  void Hold();
  /// Fails the step for a hang-up not yet taken; throws EndRequested for any end request.
  void CheckEnd();

  RunFlags& flags_;
  EventWaiter& waiter_;
  EchoSwitch* echo_;
  int holds_taken_ = 0;
};

}  // namespace pellow
