#include "notifier/break_check.h"

#include <cstdint>
#include <limits>

#include "base/error.h"

namespace pellow {

void BreakCheck::CheckEnd() {
  if (flags_.hung_up.load() && !flags_.hang_up_taken) {
    // As a standard output whose reader has gone: the step fails, and the log says why.
    flags_.hang_up_taken = true;
    RaiseError(ErrorNumber::kDeviceIoError, FailureFact::kTerminalHungUp);
  }
  if (flags_.clock_stood_still.load() && !flags_.still_clock_taken) {
    flags_.still_clock_taken = true;
    RaiseError(ErrorNumber::kDeviceIoError, FailureFact::kClockStoodStill, kStillClockWaitS);
  }
  if (flags_.end_requested.load()) throw EndRequested{};
}

void BreakCheck::operator()() {
  waiter_.Collect();
  CheckEnd();
  if (flags_.hold_requested.exchange(false)) Hold();
  if (flags_.echo_requested.exchange(false)) {
    const bool on = !flags_.printer_echo;
    if (echo_ != nullptr) echo_->SetPrinterEcho(on);
    flags_.printer_echo = on;
  }
  if (flags_.break_requested.exchange(false)) throw UserBreak{};
}

void BreakCheck::Hold() {
  ++holds_taken_;
  flags_.held = true;
  flags_.hold_ended = false;
  // Any key ends the hold and does nothing else; a break (the key or a SIGINT) only ends it too.
  while (!flags_.hold_ended.exchange(false) && !flags_.break_requested.exchange(false)) {
    CheckEnd();
    waiter_.WaitUntil(std::numeric_limits<int64_t>::max());
    waiter_.Collect();
  }
  flags_.held = false;
}

}  // namespace pellow
