// The failures that end a run, shared by every layer. Every failure is raised as a NotifierError
// carrying its error number; it never comes back to the caller of the failing step, and
// RunNotifier catches it once.
#pragma once

#include <exception>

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

/// A failed step. Thrown where the failure is met; caught only by the error trap.
class NotifierError : public std::exception {
 public:
  explicit NotifierError(ErrorNumber number) : number_(number) {}
  ErrorNumber number() const { return number_; }
  const char* what() const noexcept override { return ErrorText(number_); }

 private:
  ErrorNumber number_;
};

/// Fails the current step with `number`.
[[noreturn]] void RaiseError(ErrorNumber number);

}  // namespace pellow
