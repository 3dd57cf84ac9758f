#include "system/time_zone_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/environment_variable.h"

namespace pellow {
namespace {

using testing::ScopedTimeZone;

// The zone as the check names it: TZ's zone, or only the abbreviation where TZ writes a rule out.
TEST(LocalZoneName, NamesTheZoneOfTzAndItsAbbreviation) {
  const struct {
    const char* tz;
    std::string expected;
  } cases[] = {
      {"UTC", "UTC"},
      {"", "UTC"},
      {"JST-9", "JST"},  // a rule written out says no more than its abbreviation
      {"XYZ-5:30", "XYZ"},
  };
  for (const auto& c : cases) {
    const ScopedTimeZone zone(c.tz);
    EXPECT_EQ(LocalZoneName(), c.expected) << "TZ=" << c.tz;
  }
  if (access("/usr/share/zoneinfo/Asia/Tokyo", R_OK) == 0) {
    for (const char* tz : {"Asia/Tokyo", ":Asia/Tokyo", ":/usr/share/zoneinfo/Asia/Tokyo"}) {
      const ScopedTimeZone zone(tz);
      EXPECT_EQ(LocalZoneName(), "Asia/Tokyo, JST") << "TZ=" << tz;
    }
  }
}

}  // namespace
}  // namespace pellow
