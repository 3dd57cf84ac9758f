// The one place where an errno value becomes one of the program's error numbers. The same errno
// can mean different things depending on what the failed call was doing, so the caller says that.
#pragma once

#include "base/error.h"

namespace pellow {

/// What a failed call was doing when it set errno.
enum class ErrnoSite {
  kOpenFile,   // opening or examining the configuration file itself
  kDirectory,  // reaching or listing the current directory, to look the file up
  kReadFile,   // reading the open file
};

/// The error number of a failure with `errno_value` at `site`.
ErrorNumber PosixErrorNumber(int errno_value, ErrnoSite site);

}  // namespace pellow
