// Where the terminal renderer's bytes go: the screen's terminal (on Linux a file descriptor, see
// system/terminal_output_posix.h), or a recorder in tests. The same interface carries the lines
// of a redirected standard output. Called on the notifier's thread only.
#pragma once

#include <string_view>

namespace pellow {

/// How long a write may make no progress before the output counts as failed: a terminal that
/// stops reading must not stall the run.
inline constexpr int kWriteStallLimitMs = 2000;

class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  /// Queues `bytes`; they are sent by the next Flush, or earlier when the queue is full.
  virtual void Write(std::string_view bytes) = 0;
  /// Sends everything queued, waiting a bounded time at most. False when the bytes could not be
  /// sent (the terminal hung up, the disk is full): what was queued is dropped.
  virtual bool Flush() = 0;
  /// Why the output failed: the errno of the write that failed (EIO for a terminal that hung up,
  /// EPIPE for a pipe whose reader has gone, ENOSPC for a full disk), ETIMEDOUT for a reader
  /// that took nothing within the bound; 0 while no Flush has failed.
  virtual int failure_errno() const = 0;
};

}  // namespace pellow
