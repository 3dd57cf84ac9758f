#include "system/standard_output_posix.h"

#include <unistd.h>

#include "base/error.h"
#include "system/terminal_output_posix.h"

namespace pellow {
namespace {

bool WriteAll(int fd, std::string_view text) {
  FdOutput output(fd, false);
  output.Write(text);
  return output.Flush();
}

}  // namespace

bool WriteStandardOutput(std::string_view text) {
  return WriteAll(STDOUT_FILENO, text);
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
