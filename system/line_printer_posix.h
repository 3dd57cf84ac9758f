// The standard printer on Linux: the system's default print queue, reached through the `lp`
// command (LPDEST and PRINTER choose the queue, as they do for `lp` itself). Switching printer
// echo on starts one `lp` job, fed through a pipe; every echoed line goes into it with CR LF;
// switching echo off, or the end of the run, closes the job. `lp` is started with posix_spawnp,
// never through a shell, and its own messages go to /dev/null so they cannot reach the screen.
// The notifier's thread only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "base/line_echo.h"
#include "system/terminal_output_posix.h"

namespace pellow {

class LinePrinter : public LineEcho {
 public:
  /// `command` is the print command looked up on PATH.
  explicit LinePrinter(const char* command = "lp") : command_(command) {}
  /// Closes an open job, ignoring how it ends.
  ~LinePrinter() override;
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  /// Starts a job; error 57 when the command cannot be started.
  void OpenJob();
  /// Ends the job: the command reads the end of its input and is waited for (a bounded time);
  /// error 57 when it failed to take the text.
  void CloseJob();
  /// Sends `text` and CR LF into the open job (none open: nothing); error 57 on failure.
  void EchoLine(std::string_view text) override;

 private:
  /// Closes the pipe and waits for the command; false when it did not end well.
  bool FinishJob();

  const char* command_;
  pid_t child_ = -1;
  std::optional<FdOutput> job_input_;  // the write end of the job's input pipe
};

}  // namespace pellow
