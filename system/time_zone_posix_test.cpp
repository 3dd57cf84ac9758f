#include "system/time_zone_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/environment_variable.h"

namespace pellow {
namespace {

using testing::ScopedTimeZone;

// TZ's zone, without the zone folder, and the abbreviation in force.
TEST(LocalZoneNow, TheZoneOfTzAndItsAbbreviation) {
  const struct {
    const char* tz;
    LocalZone expected;
  } cases[] = {
      {"UTC", {"UTC", "UTC"}},
      {"JST-9", {"JST-9", "JST"}},
      {"XYZ-5:30", {"XYZ-5:30", "XYZ"}},
  };
  for (const auto& c : cases) {
    const ScopedTimeZone zone(c.tz);
    const LocalZone found = LocalZoneNow();
    EXPECT_EQ(found.name, c.expected.name) << "TZ=" << c.tz;
    EXPECT_EQ(found.abbreviation, c.expected.abbreviation) << "TZ=" << c.tz;
  }
  {
    // An empty TZ is UTC, under the name the C library gives it: "UTC" from the zone file, or
    // glibc's own "Universal" where that legacy file is not installed (Debian 13).
    const ScopedTimeZone zone("");
    const LocalZone found = LocalZoneNow();
    EXPECT_EQ(found.name, "");
    EXPECT_TRUE(found.abbreviation == "UTC" || found.abbreviation == "Universal")
        << found.abbreviation;
  }
  if (access("/usr/share/zoneinfo/Asia/Tokyo", R_OK) == 0) {
    for (const char* tz : {"Asia/Tokyo", ":Asia/Tokyo", ":/usr/share/zoneinfo/Asia/Tokyo"}) {
      const ScopedTimeZone zone(tz);
      const LocalZone found = LocalZoneNow();
      EXPECT_EQ(found.name + ", " + found.abbreviation, "Asia/Tokyo, JST") << "TZ=" << tz;
    }
  }
}

}  // namespace
}  // namespace pellow
