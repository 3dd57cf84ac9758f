/*
 * Checks the table of error numbers and texts, then what a raised error carries to its catcher:
 * the default fact, value and detail when just a number is given, and a shortened detail when the
 * one passed is too long. The tests share no state and need no set order.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/step_error.h"

namespace pellow {
namespace {

// Every error number a step can fail with, and the fixed text the failure log shows for it.
TEST(ErrorTest, EachNumberHasItsFixedText) {
  // The integers are written out rather than derived from the enumerators, so renumbering one in
  // the header fails here.
  const struct {
    ErrorNumber number;
    int value;
    std::string text;
  } cases[] = {
      {ErrorNumber::kIllegalFunctionCall, 5, "Illegal function call"},
      {ErrorNumber::kOverflow, 6, "Overflow"},
      {ErrorNumber::kOutOfMemory, 7, "Out of memory"},
      {ErrorNumber::kTypeMismatch, 13, "Type mismatch"},
      {ErrorNumber::kOutOfStringSpace, 14, "Out of string space"},
      {ErrorNumber::kFileNotFound, 53, "File not found"},
      {ErrorNumber::kDeviceIoError, 57, "Device I/O error"},
      {ErrorNumber::kInputPastEndOfFile, 62, "Input past end of file"},
      {ErrorNumber::kPermissionDenied, 70, "Permission denied"},
      {ErrorNumber::kDiskNotReady, 71, "Disk not ready"},
      {ErrorNumber::kDiskMediaError, 72, "Disk-media error"},
      {ErrorNumber::kPathFileAccessError, 75, "Path/File access error"},
      {ErrorNumber::kPathNotFound, 76, "Path not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.number), c.value) << c.text;
    // The expected text is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(ErrorText(c.number), c.text) << c.value;
  }
  // 99 matches no case, so the return after the switch answers. The cast is well defined because
  // the enum fixes int as its underlying type.
  EXPECT_STREQ(ErrorText(static_cast<ErrorNumber>(99)), "Unprintable error");
}

TEST(ErrorTest, RaiseErrorThrowsTheNumberWithItsText) {
  using testing::RaisedError;
  constexpr int kDeviceIo = testing::NumberOf(ErrorNumber::kDeviceIoError);
  EXPECT_EQ(testing::RaisedBy([] { RaiseError(ErrorNumber::kDeviceIoError); }),
            (RaisedError{kDeviceIo, FailureFact::kNone, 0, ""}));
  EXPECT_STREQ(NotifierError(ErrorNumber::kDeviceIoError).what(), "Device I/O error");
  // A fact's detail longer than the error holds is cut, and the fact and its value are kept.
  const std::string said(NotifierError::kDetailCapacity + 10, 'x');
  // The detail passed is 160 + 10 = 170 characters long, so the one caught must equal its first
  // 160.
  EXPECT_EQ(testing::RaisedBy([&] {
              RaiseError(ErrorNumber::kDeviceIoError, FailureFact::kCommandExitStatus, 3, said);
            }),
            (RaisedError{kDeviceIo, FailureFact::kCommandExitStatus, 3,
                         said.substr(0, NotifierError::kDetailCapacity)}));
}

}  // namespace
}  // namespace pellow
