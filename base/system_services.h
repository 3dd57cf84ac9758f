// The operating-system services the notifier relies on, as interfaces. The Linux implementations
// are in system/ (*_posix.cpp); tests hand the notifier in-memory and virtual ones
// (in testing/). Nothing outside system/ calls the operating system directly.
// All of these are called on the notifier's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pellow {

/// A clock reading of the time of day, local time.
struct ClockReading {
  int hour = 0;        // 0-23
  int minute = 0;      // 0-59
  int second = 0;      // 0-59
  int hundredths = 0;  // 0-99, of the current second, truncated
};

/// The time of day (local time, TZ honoured; never fails).
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual ClockReading TimeOfDay() = 0;
};

/// A sequential source of bytes: an open file, or a byte string in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `capacity` bytes; returns the count, 0 at the end of the file. A failure raises
  /// its NotifierError.
  virtual size_t ReadBlock(uint8_t* buffer, size_t capacity) = 0;
};

/// What the open of the configuration file met where it failed, as far as the opener can tell.
enum class ConfigOpenCause {
  kUnknown,       // it did not fail, or failed for a reason not told apart here
  kNoSuchName,    // no name in the folder matches pellow.cfg, in any letter case
  kDanglingLink,  // pellow.cfg is a symbolic link to nothing
  kLinkLoop,      // pellow.cfg is a symbolic link that leads round in a loop of links
  kNotReadable,   // the user it runs as may not read the file (or pass through its folder)
  kDirectory,     // the name is a directory
  kFifo,          // the name is a FIFO (a named pipe)
  kOtherType,     // the name is a device
  kSocket,        // the name is a socket
};

/// The facts of a failed open, for the failure log and the check.
struct ConfigOpenFacts {
  ConfigOpenCause cause = ConfigOpenCause::kUnknown;
  std::string folder;       // the folder searched, "" where it has no path
  std::string name;         // the name met, "pellow.cfg" or another spelling; "" for none
  std::string link_target;  // where the name leads, when it is a symbolic link that failed
};

/// Opens the configuration file.
class ConfigFileOpener {
 public:
  virtual ~ConfigFileOpener() = default;
  /// Opens pellow.cfg in the current directory for reading; a failure raises its NotifierError.
  /// The file is closed when the source is destroyed.
  virtual std::unique_ptr<ByteSource> OpenConfigFile() = 0;
  /// What the last open met, where it failed.
  virtual ConfigOpenFacts OpenFacts() const { return {}; }
};

/// The terminal as the orderly end and the user break meet it.
class TerminalServices {
 public:
  virtual ~TerminalServices() = default;
  /// Whether standard input and standard output are both the terminal.
  virtual bool InputAndOutputAreTerminal() = 0;
  /// Discards keys typed ahead and not yet read.
  virtual void DiscardTypedAhead() = 0;
  /// The prompt's wait: a short pause, typed-ahead keys discarded, then one keystroke awaited
  /// without echo (Ctrl-C and Ctrl-S do not answer it). Returns early on a terminating signal or
  /// when the terminal is gone.
  virtual void AwaitAnswerKey() = 0;
};

/// Where a failure that the error trap swallows is recorded for the operator, out of sight of the
/// screen: the run itself ends quietly, the record tells afterwards why nothing sounded.
class FailureLog {
 public:
  virtual ~FailureLog() = default;
  /// Records one line such as "pellow.cfg: Input past end of file (62)". Never fails and never
  /// writes to the terminal; with nowhere to record, the line is dropped.
  virtual void Record(std::string_view line) noexcept = 0;
};

}  // namespace pellow
