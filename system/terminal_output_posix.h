// The screen's terminal and standard output on Linux: a buffered writer on a file descriptor,
// the search for the terminal the screen is drawn on, its size, and the choice of rendering from
// the environment's values. SIGPIPE is ignored for the run (system/signals_posix.h), so a reader
// that went away is an ordinary failed write here.
// Called on the notifier's thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/terminal_output.h"
#include "console/colour_palette.h"

namespace pellow {

/// How long a write may make no progress before the output counts as failed: a terminal that
/// stops reading must not stall the run.
inline constexpr int kWriteStallLimitMs = 2000;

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

  int fd() const { return fd_; }

 private:
  /// Writes all of `bytes`, through interrupted and partial writes; false on failure.
  bool WriteAll(std::string_view bytes);
  /// Waits until the descriptor takes more bytes; false after `deadline_ms` (monotonic).
  bool AwaitWritable(int64_t deadline_ms);

  int fd_;
  bool owned_;
  int stall_limit_ms_;
  std::string queue_;
  bool failed_ = false;
};

/// The terminal the screen is drawn on.
struct ScreenTerminal {
  std::unique_ptr<FdOutput> output;  // null: no terminal at all
  bool is_standard_output = false;   // false: standard output goes elsewhere (redirected)
};

/// Standard output if it is a terminal; else the controlling terminal (/dev/tty), if there is
/// one; else none.
ScreenTerminal OpenScreenTerminal();

/// A terminal's size in cells.
struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

/// The size of the terminal on `fd`; 80 by 25 when it cannot be told.
TerminalSize TerminalSizeOf(int fd);

/// The rendering for the values of COLORTERM, NO_COLOR and TERM (null: not set). TERM=dumb takes
/// no escape sequences at all; a non-empty NO_COLOR asks for no colours; COLORTERM truecolor or
/// 24bit offers 24-bit colour; otherwise the 16 ANSI colours, or what the terminal's terminfo
/// entry has (system/terminal_capabilities_posix.h).
Rendering PickRendering(const char* colorterm, const char* no_color, const char* term);

}  // namespace pellow
