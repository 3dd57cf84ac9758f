#include "config/config_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "config/number_field.h"
#include "config/text_field.h"

namespace pellow {
namespace {

// The scanner, the number conversion and the text conversion pass over one set of blanks before a
// value, whichever conversion meets it and whatever form the value has.
TEST(ConfigBytesTest, BothConversionsPassOverTheSameBlanksBeforeAValue) {
  for (const char blank : config_bytes::kBlanks) {
    const std::string before(2, blank);
    EXPECT_EQ(ConvertNumberField(before + "12"), 12) << static_cast<int>(blank);
    EXPECT_EQ(ConvertNumberField(before + "&H10"), 16) << static_cast<int>(blank);
    EXPECT_EQ(ConvertTextField(before + "S"), "S") << static_cast<int>(blank);
    EXPECT_EQ(ConvertTextField(before + "\"S \""), "S ") << static_cast<int>(blank);
  }
  EXPECT_TRUE(config_bytes::IsBlankOrNul('\0'));
  EXPECT_FALSE(config_bytes::IsBlank('\0')) << "a 00h is dropped by the scanner, not a blank";
  EXPECT_FALSE(config_bytes::IsBlankOrNul(config_bytes::kEndOfFileMark));
}

}  // namespace
}  // namespace pellow
