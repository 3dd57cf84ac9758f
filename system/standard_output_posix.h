// Writing the sysop's commands' texts (--help, --version, --check) and start-up's want of memory on
// standard output or standard error, whole, through whatever pipe or file they lead to. Called on
// the main thread.
#pragma once

#include <string_view>

namespace pellow {

/// Writes all of `text` on standard output; false when it could not be written, and then the
/// failed write's errno in `failure_errno` where one is given (base/terminal_output.h).
bool WriteStandardOutput(std::string_view text, int* failure_errno = nullptr);

/// The check's report: all of `text` on standard output, with a reader that has gone an
/// ordinary failed write (SIGPIPE is ignored from here on); 0, or the failed write's errno.
int WriteReportOnStandardOutput(std::string_view text);

/// Writes all of `text` on standard error; false when it could not be written.
bool WriteStandardError(std::string_view text);

/// Start-up could not reserve its working memory: "Out of memory" (error 7's text) on a line of
/// its own on standard output. Allocates nothing.
void ReportOutOfMemory();

}  // namespace pellow
