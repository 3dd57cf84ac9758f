/*
 * Sends whole texts to standard output or standard error through one helper, which queues the text
 * in an FdOutput, flushes it and hands back the result with its errno. The out-of-memory report
 * alone goes round that helper.
 */
#include "system/standard_output_posix.h"

#include <signal.h>
#include <unistd.h>

#include "base/error.h"
#include "system/terminal_output_posix.h"

namespace pellow {
namespace {

bool WriteAll(int fd, std::string_view text, int* failure_errno = nullptr) {
  FdOutput output(fd, false);
  output.Write(text);
  const bool written = output.Flush();
  if (failure_errno != nullptr) *failure_errno = output.failure_errno();
  return written;
}

}  // namespace

bool WriteStandardOutput(std::string_view text, int* failure_errno) {
  return WriteAll(STDOUT_FILENO, text, failure_errno);
}

int WriteReportOnStandardOutput(std::string_view text) {
  // This has to come before the write: with SIGPIPE at its default, a pipe whose reader has gone
  // would end the process before any errno could be returned.
  signal(SIGPIPE, SIG_IGN);
  int failure_errno = 0;
  WriteAll(STDOUT_FILENO, text, &failure_errno);
  return failure_errno;
}

bool WriteStandardError(std::string_view text) {
  return WriteAll(STDERR_FILENO, text);
}

void ReportOutOfMemory() {
  // Plain writes: FdOutput's queue would allocate. What does not get through is left unsaid.
  const char* text = ErrorText(ErrorNumber::kOutOfMemory);
  for (const std::string_view piece :
       {std::string_view("\r\n"), std::string_view(text), std::string_view("\r\n")}) {
    [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, piece.data(), piece.size());
  }
}

}  // namespace pellow
