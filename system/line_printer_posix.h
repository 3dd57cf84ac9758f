// The standard printer on Linux: the system's default print queue, reached through the `lp`
// command (LPDEST and PRINTER choose the queue, as they do for `lp` itself). A span of printer
// echo is one print job titled "pellow", fed through a pipe, every echoed line with CR LF. The
// job is started by the first line the span echoes, so a span that echoes nothing never touches
// the printer; switching echo off, or the end of the run, ends it. `lp` is started with
// posix_spawnp, never through a shell; what it prints goes to /dev/null, so it cannot reach the
// screen, and what it says on its error output is kept: when the job fails, error 57 carries its
// words, or else how it ended, to the failure log. The notifier's thread only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/line_echo.h"
#include "system/terminal_output_posix.h"

namespace pellow {

class LinePrinter : public LineEcho {
 public:
  /// `command` is the print command looked up on PATH.
  explicit LinePrinter(const char* command = "lp") : command_(command) {}
  /// Ends an open job, ignoring how it ends.
  ~LinePrinter() override;
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  /// Sends `text` and CR LF into the span's job, starting the job with its first line; error 57
  /// when the command cannot be started, refuses the job or fails to take the text.
  void EchoLine(std::string_view text) override;
  /// Ends the span: an open job's command reads the end of its input and is waited for (a
  /// bounded time); error 57 when it failed. No job open: nothing.
  void CloseJob();

 private:
  /// Starts the command with the job's input and error output on pipes.
  void StartJob();
  /// After the first line: waits (a bounded time) until the command has taken what is in the
  /// pipe; false when it ended instead.
  bool CommandTookInput();
  /// How a job failed, as error 57 carries it (base/error.h).
  struct JobFailure {
    FailureFact fact;
    int value;
    std::string detail;
  };
  /// Closes the job's input and waits for the command; how it failed, none when it ended well.
  std::optional<JobFailure> FinishJob();
  /// Ends the job and fails the step with how it failed.
  [[noreturn]] void FailJob();
  /// Fails the step with error 57 and `failure`.
  [[noreturn]] static void Raise(const JobFailure& failure);

  const char* command_;
  pid_t child_ = -1;
  std::optional<int> ended_status_;    // the command's wait status, once it was reaped
  std::optional<FdOutput> job_input_;  // the write end of the job's input pipe
  int job_errors_fd_ = -1;             // the read end of the command's error output
};

}  // namespace pellow
