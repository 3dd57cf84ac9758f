/*
 * Maps error numbers to fixed texts and throws the exception that carries them. RaiseError
 * forwards its arguments to the constructor; the exception stores the number, and what() looks the
 * text up through ErrorText.
 */
#include "base/error.h"

namespace pellow {

const char* ErrorText(ErrorNumber number) {
  switch (number) {
    case ErrorNumber::kIllegalFunctionCall: return "Illegal function call";
    case ErrorNumber::kOverflow: return "Overflow";
    case ErrorNumber::kOutOfMemory: return "Out of memory";
    case ErrorNumber::kTypeMismatch: return "Type mismatch";
    case ErrorNumber::kOutOfStringSpace: return "Out of string space";
    case ErrorNumber::kFileNotFound: return "File not found";
    case ErrorNumber::kDeviceIoError: return "Device I/O error";
    case ErrorNumber::kInputPastEndOfFile: return "Input past end of file";
    case ErrorNumber::kPermissionDenied: return "Permission denied";
    case ErrorNumber::kDiskNotReady: return "Disk not ready";
    case ErrorNumber::kDiskMediaError: return "Disk-media error";
    case ErrorNumber::kPathFileAccessError: return "Path/File access error";
    case ErrorNumber::kPathNotFound: return "Path not found";
  }
  // Reached by a value that is no enumerator, such as 99 cast to ErrorNumber, so the caller still
  // gets a valid string.
  return "Unprintable error";
}

NotifierError::NotifierError(ErrorNumber number, FailureFact fact, int value,
                             std::string_view detail)
    : number_(number), fact_(fact), value_(value) {
  // The copy stops at the array's 160 bytes and returns the count taken, so 170 bytes give a size
  // of 160. No terminator is added; the size marks the end.
  detail_size_ = detail.copy(detail_.data(), detail_.size());
}

void RaiseError(ErrorNumber number, FailureFact fact, int value, std::string_view detail) {
  throw NotifierError(number, fact, value, detail);
}

}  // namespace pellow
