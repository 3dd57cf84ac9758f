/*
 * Checks the failure wording through tables of inputs and exact expected texts, then the narrow
 * and empty buffers. The formatters write into a caller's buffer, so the tests look at three
 * things: the characters within the returned length, the NUL right after them, and a length of 0
 * for an empty span.
 */
#include "notifier/failure_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>

namespace pellow {
namespace {

TEST(FailureLineTest, ActivityErrorAndHintCutToFit) {
  const struct {
    // The capacity is what the formatter is told it has, while the array behind it stays at 256
    // bytes. A capacity of 1 leaves room for the NUL alone, hence the empty text.
    size_t capacity;
    std::string_view hint;
    std::string expected;
  } cases[] = {
      {256, "", "pellow.cfg: Input past end of file (62)"},
      {256, "lines end with LF alone",
       "pellow.cfg: Input past end of file (62); lines end with "
       "LF alone"},
      {13, "", "pellow.cfg: "},  // cut, with room for the NUL
      {1, "", ""},
  };
  for (const auto& c : cases) {
    std::array<char, 256> line;
    // Filled with a visible character so that the NUL found later must have been written by the
    // formatter; uninitialised bytes could hold one by chance.
    line.fill('x');
    const size_t length =
        FormatFailureLine(std::span(line.data(), c.capacity), kReadingConfigActivity,
                          ErrorNumber::kInputPastEndOfFile, c.hint);
    EXPECT_EQ(std::string(line.data(), length), c.expected) << c.capacity;
    EXPECT_EQ(line[length], '\0') << c.capacity << ": the line is NUL-terminated";
  }
  // An empty span has no room even for a NUL, so the formatter must return before it writes or
  // subtracts 1 from the size.
  EXPECT_EQ(FormatFailureLine({}, kChoosingAlertActivity, ErrorNumber::kOverflow), 0u);
}

// Each fact a failing part can carry, as the failure log words it; a long one is cut to fit.
TEST(FailureLineTest, EachFactInWords) {
  const struct {
    FailureFact fact;
    // Read according to the fact: ENOENT is an errno, 5000 is milliseconds, 44 a column and 30
    // seconds. The rows worded by strerror expect its English messages.
    int value;
    std::string_view detail;
    std::string words;
  } cases[] = {
      {FailureFact::kNone, 0, "", ""},
      {FailureFact::kCommandNotStarted, ENOENT, "lp", "lp: No such file or directory"},
      {FailureFact::kCommandStoppedReading, 0, "lp", "lp stopped reading the job"},
      {FailureFact::kCommandSaid, 0, "lp: Error - No default destination.",
       "lp: Error - No default destination."},
      {FailureFact::kCommandDidNotEnd, 5000, "lp", "lp did not end within 5 s"},
      {FailureFact::kCommandSignalled, SIGTERM, "/usr/bin/lp",
       "/usr/bin/lp was ended by signal 15"},
      {FailureFact::kCommandExitStatus, 3, "lp", "lp ended with exit status 3"},
      {FailureFact::kColumnPastNarrowScreen, 44, "",
       "column 44 lies past the 40-column screen of a terminal 40 columns wide or less; the "
       "alert's texts need 62"},
      {FailureFact::kStandardOutputFailed, EPIPE, "",
       "the reader of standard output has gone (the pipe leads nowhere)"},
      {FailureFact::kStandardOutputFailed, ENOSPC, "", "standard output: No space left on device"},
      {FailureFact::kStandardOutputFailed, EIO, "", "standard output: Input/output error"},
      {FailureFact::kStandardOutputFailed, ETIMEDOUT, "",
       "standard output took nothing for 2 s (its reader stopped reading)"},
      {FailureFact::kTerminalHungUp, 0, "",
       "the terminal hung up (its window was closed or its line dropped)"},
      {FailureFact::kClockStoodStill, 30, "",
       "the monotonic clock stood still through 30 s of waits (a tool that holds it, as faketime "
       "does without FAKETIME_DONT_FAKE_MONOTONIC=1)"},
  };
  for (const auto& c : cases) {
    // The error number is the same for each row because the wording depends on the fact, value and
    // detail alone.
    const NotifierError error(ErrorNumber::kDeviceIoError, c.fact, c.value, c.detail);
    std::array<char, 256> words;
    words.fill('x');
    const size_t length = FormatFailureFact(words, error);
    EXPECT_EQ(std::string(words.data(), length), c.words) << c.words;
    EXPECT_EQ(words[length], '\0') << c.words;
  }
  std::array<char, 8> small;
  const NotifierError long_one(ErrorNumber::kDeviceIoError, FailureFact::kCommandExitStatus, 3,
                               "lp");
  // Eight bytes hold seven characters and the NUL, so "lp ended with exit status 3" stops at "lp
  // ende". The returned length must be 7, not the full text's 27, or the string would read past
  // the array.
  EXPECT_EQ(std::string(small.data(), FormatFailureFact(small, long_one)), "lp ende");
  EXPECT_EQ(FormatFailureFact({}, long_one), 0u);
}

}  // namespace
}  // namespace pellow
