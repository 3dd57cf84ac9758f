#include "console/terminal_description.h"

#include <gtest/gtest.h>

#include <string>

namespace pellow {
namespace {

TEST(WithoutTerminfoPaddingTest, DropsEveryDelayAndNothingElse) {
  const struct {
    std::string entry;
    std::string sent;
  } cases[] = {
      {"\x1b[H\x1b[2J$<50>", "\x1b[H\x1b[2J"},
      {"$<2*/>\x1b[0m$<5>", "\x1b[0m"},
      {"\x1b[?25l", "\x1b[?25l"},
      {"$<5", "$<5"},  // no closing '>': no delay, sent as it is
      {"$5>", "$5>"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutTerminfoPadding(c.entry), c.sent) << c.entry;
}

}  // namespace
}  // namespace pellow
