// The failures that end a run, shared by every layer. Every failure is raised as a NotifierError
// carrying its error number, and where the part that met it knows one, the fact the sysop needs
// to mend it (a print command's exit status or its own message, the column a narrow screen
// refused); the failure log words that fact (notifier/failure_line.h). A failure never comes back
// to the caller of the failing step, and RunNotifier catches it once.
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <string_view>

namespace pellow {

/// The error numbers a step can fail with; each has a fixed text (ErrorText).
enum class ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,  // a field of pellow.cfg past its 64 KiB (config/field_scanner.h)
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kInputPastEndOfFile = 62,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

/// The fixed text of an error number, e.g. "Input past end of file".
const char* ErrorText(ErrorNumber number);

/// The kind of fact a failing part met; each says what the error's value and detail hold.
enum class FailureFact : int {
  kNone,                    // nothing to tell
  kCommandNotStarted,       // value: the errno of starting it; detail: the command
  kCommandStoppedReading,   // the command ended well before it took its input; detail: the command
  kCommandSaid,             // detail: the first line the command wrote on its error output
  kCommandDidNotEnd,        // value: how long it was waited for, in ms; detail: the command
  kCommandSignalled,        // value: the signal that ended it; detail: the command
  kCommandExitStatus,       // value: its exit status, not 0; detail: the command
  kColumnPastNarrowScreen,  // value: the column a screen 40 columns wide was asked for
  kStandardOutputFailed,    // value: the errno of the failed write (ETIMEDOUT: it took nothing)
  kTerminalHungUp,          // the screen's or the keyboard's terminal hung up
  kClockStoodStill,         // value: the waits, in s, that the run's clock did not move through
};

/// A failed step. Thrown where the failure is met; caught only by the error trap.
class NotifierError : public std::exception {
 public:
  /// The longest detail kept; a longer one is cut. Held in place, so that copying the error
  /// allocates nothing and cannot fail.
  static constexpr size_t kDetailCapacity = 160;

  /// `fact`, with its `value` and `detail`: what tells the sysop why, kNone when nothing does.
  explicit NotifierError(ErrorNumber number, FailureFact fact = FailureFact::kNone, int value = 0,
                         std::string_view detail = {});
  ErrorNumber number() const { return number_; }
  FailureFact fact() const { return fact_; }
  int value() const { return value_; }
  std::string_view detail() const { return {detail_.data(), detail_size_}; }
  const char* what() const noexcept override { return ErrorText(number_); }

 private:
  ErrorNumber number_;
  FailureFact fact_;
  int value_;
  std::array<char, kDetailCapacity> detail_{};
  size_t detail_size_ = 0;
};

/// Fails the current step with `number`, and the fact for the failure log.
[[noreturn]] void RaiseError(ErrorNumber number, FailureFact fact = FailureFact::kNone,
                             int value = 0, std::string_view detail = {});

}  // namespace pellow
