#include "notifier/failure_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace pellow {
namespace {

TEST(FailureLineTest, ActivityErrorAndHintCutToFit) {
  const struct {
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
    line.fill('x');
    const size_t length =
        FormatFailureLine(std::span(line.data(), c.capacity), kReadingConfigActivity,
                          ErrorNumber::kInputPastEndOfFile, c.hint);
    EXPECT_EQ(std::string(line.data(), length), c.expected) << c.capacity;
    EXPECT_EQ(line[length], '\0') << c.capacity << ": the line is NUL-terminated";
  }
  EXPECT_EQ(FormatFailureLine({}, kChoosingAlertActivity, ErrorNumber::kOverflow), 0u);
}

}  // namespace
}  // namespace pellow
