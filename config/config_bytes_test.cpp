#include "config/config_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/field_scanner.h"
#include "config/number_field.h"
#include "config/text_field.h"
#include "testing/memory_config_file.h"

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

// The traps find where a number a sysop wrote ends by the same bytes that end the scanner's
// number field; a text field runs on over a space.
TEST(ConfigBytesTest, EachNumberFieldEndEndsTheScannersNumberField) {
  for (const char end : config_bytes::kNumberFieldEnds) {
    ConfigReader reader(std::make_unique<testing::MemoryByteSource>(std::string("8") + end + "22"));
    EXPECT_EQ(ScanField(reader, FieldKind::kNumber), "8") << static_cast<int>(end);
    EXPECT_EQ(ScanField(reader, FieldKind::kNumber), "22") << static_cast<int>(end);
  }
  ConfigReader reader(std::make_unique<testing::MemoryByteSource>("S T,8"));
  EXPECT_EQ(ScanField(reader, FieldKind::kText), "S T");
}

}  // namespace
}  // namespace pellow
