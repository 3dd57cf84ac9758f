/*
 * Runs the settings reader on literal values, with no environment or file, to pin the order of
 * addresses and the outside flag's default.
 */
#include "notifier/push_settings.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

using Addresses = std::vector<std::string>;

TEST(PushSettingsTest, AddressesComeFromTheVariableThenTheFile) {
  // The file text mixes both line ends, a blank line, an indented "#" line and stray spaces; four
  // addresses must remain.
  const PushSettings settings = ReadPushSettings(
      "  https://ntfy.sh/a\tmqtt://h/t  ",
      "# the phone\r\nhttps://:tk@ntfy.example/b \r\n\r\n   # spare\n  mqtts://u:p@h/t\n", nullptr);
  EXPECT_EQ(settings.addresses, (Addresses{"https://ntfy.sh/a", "mqtt://h/t",
                                           "https://:tk@ntfy.example/b", "mqtts://u:p@h/t"}));
  EXPECT_TRUE(settings.outside);
  EXPECT_EQ(ReadPushSettings(nullptr, "", nullptr).addresses, Addresses{});
}

TEST(PushSettingsTest, OutsideTheHoursPushesUnlessTurnedOff) {
  for (const char* off : {"no", "NO", "0", "off", "False"}) {
    EXPECT_FALSE(ReadPushSettings("x", "", off).outside) << off;
  }
  // An empty or unknown word leaves the pushes on, as unset does.
  for (const char* on : {"yes", "1", "", "nope"}) {
    EXPECT_TRUE(ReadPushSettings("x", "", on).outside) << on;
  }
}

}  // namespace
}  // namespace pellow
