// The failures that end a run, shared by every layer. Every failure is raised as a NotifierError
// carrying its error number, and where the part that met it knows one, the fact the sysop needs
// to mend it (a print command's own message); it never comes back to the caller of the failing
// step, and RunNotifier catches it once.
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

/// A failed step. Thrown where the failure is met; caught only by the error trap.
class NotifierError : public std::exception {
 public:
  /// The longest detail kept; a longer one is cut. Held in place, so that copying the error
  /// allocates nothing and cannot fail.
  static constexpr size_t kDetailCapacity = 160;

  /// `detail`: the fact that tells the sysop why, empty when there is none to tell.
  explicit NotifierError(ErrorNumber number, std::string_view detail = {});
  ErrorNumber number() const { return number_; }
  std::string_view detail() const { return {detail_.data(), detail_size_}; }
  const char* what() const noexcept override { return ErrorText(number_); }

 private:
  ErrorNumber number_;
  std::array<char, kDetailCapacity> detail_{};
  size_t detail_size_ = 0;
};

/// Fails the current step with `number`, and `detail` for the failure log.
[[noreturn]] void RaiseError(ErrorNumber number, std::string_view detail = {});

}  // namespace pellow
