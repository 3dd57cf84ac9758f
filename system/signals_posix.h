// The signals a run takes over. SIGINT (a kill; the Ctrl-C key itself arrives as a byte) asks for
// the user break; SIGTERM, SIGHUP and SIGQUIT ask for a quiet orderly end; SIGPIPE is ignored so
// that a closed output is an ordinary write failure. The handlers only raise a RunFlags flag and
// write one byte to a wake-up pipe, so a sleeping wait returns at once. Everything is put back as
// it was when the object is destroyed.
#pragma once

#include <signal.h>

#include "base/run_events.h"

namespace pellow {

class SignalHandlers {
 public:
  /// Installs the handlers; `flags` must outlive this object.
  explicit SignalHandlers(RunFlags& flags);
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  /// Readable when a signal has arrived since the last DrainWakeups.
  int wake_fd() const { return wake_read_fd_; }
  /// Empties the wake-up pipe.
  void DrainWakeups();

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
  struct sigaction previous_[sizeof(kSignals) / sizeof(kSignals[0])];
  int wake_read_fd_ = -1;
};

}  // namespace pellow
