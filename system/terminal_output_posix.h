// The screen's terminal, standard output and the printer's pipe on Linux: a buffered writer on a
// file descriptor that gives up on a reader that stops reading. SIGPIPE is ignored for the run
// (system/signals_posix.h), so a reader that went away is an ordinary failed write here.
// Called on the notifier's thread only.
#pragma once

#include <string>
#include <string_view>

#include "base/terminal_output.h"

namespace pellow {

/// Queues bytes and writes them to a file descriptor, whole, at Flush. After a failed write
/// every later Flush fails too and nothing more is written.
class FdOutput : public TerminalOutput {
 public:
  /// Writes to `fd`, and closes it at the end when `owned`.
  FdOutput(int fd, bool owned, int stall_limit_ms = kWriteStallLimitMs);
  /// Sends what is still queued, then closes an owned descriptor.
  ~FdOutput() override;
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  void Write(std::string_view bytes) override;
  bool Flush() override;
  int failure_errno() const override { return failure_errno_; }

  int fd() const { return fd_; }

 private:
  /// Writes all of `bytes`, through interrupted and partial writes; on failure the errno that
  /// failed it (ETIMEDOUT for a stall), else 0.
  int WriteAll(std::string_view bytes);
  /// Waits until the descriptor takes more bytes, or has an error to report on the next write;
  /// false after `deadline_ms` (monotonic).
  bool AwaitWritable(int64_t deadline_ms);

  int fd_;
  bool owned_;
  int stall_limit_ms_;
  std::string queue_;
  bool failed_ = false;
  int failure_errno_ = 0;
};

}  // namespace pellow
