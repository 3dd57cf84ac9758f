// Writing the sysop's commands' texts (--help, --version, --check) and start-up's want of memory on
// standard output or standard error, whole, through whatever pipe or file they lead to. Called on
// the main thread.
#pragma once

#include <string_view>

namespace pellow {

/// Writes all of `text` on standard output; false when it could not be written.
bool WriteStandardOutput(std::string_view text);

/// Writes all of `text` on standard error; false when it could not be written.
bool WriteStandardError(std::string_view text);

/// Start-up could not reserve its working memory: "Out of memory" (error 7's text) on a line of
/// its own on standard output. Allocates nothing.
void ReportOutOfMemory();

}  // namespace pellow
