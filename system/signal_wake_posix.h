// The notifier's thread's wait for the sound thread on Linux (base/thread_wake.h): an eventfd the
// other thread writes, polled beside the signals' wake-up pipe with a relative timeout, which the
// kernel counts in real time whatever CLOCK_MONOTONIC reads to this process. A signal that raises
// the end or the break (RunFlags) returns the wait at once; others (a resize) leave it waiting.
#pragma once

#include "base/run_events.h"
#include "base/thread_wake.h"
#include "system/signals_posix.h"

namespace pellow {

class SignalWake : public ThreadWake {
 public:
  /// `flags` and `signals` must outlive this object.
  SignalWake(const RunFlags& flags, const SignalHandlers& signals);
  ~SignalWake() override;
  SignalWake(const SignalWake&) = delete;
  SignalWake& operator=(const SignalWake&) = delete;

  void Notify() override;
  Woken Wait(int64_t limit_ns) override;

 private:
  const RunFlags& flags_;
  const SignalHandlers& signals_;
  int event_fd_;
};

}  // namespace pellow
