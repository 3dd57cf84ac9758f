#include "system/wall_clock_posix.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "testing/environment_variable.h"

namespace pellow {
namespace {

using testing::ScopedTimeZone;

/// Hundredths of the UTC day of a realtime clock value, shifted by `offset_minutes`.
int64_t DayHundredths(const timespec& time, int offset_minutes) {
  const int64_t seconds = (time.tv_sec + offset_minutes * 60) % 86400;
  return seconds * 100 + time.tv_nsec / 10'000'000;
}
int64_t DayHundredths(const ClockReading& r) {
  return ((r.hour * 60 + r.minute) * 60 + r.second) * 100 + r.hundredths;
}

// The reading lies between two realtime readings taken around it, in the zone that TZ names at
// the moment of reading: a POSIX zone string needs no zone database.
TEST(PosixWallClock, ReadsTheRealtimeClockInTheZoneThatTzNames) {
  struct Case {
    const char* zone;
    int offset_minutes;  // east of UTC
  };
  for (const Case& c : {Case{"UTC0", 0}, Case{"XYZ-5:30", 330}, Case{"ABC+11", -660}}) {
    ScopedTimeZone zone(c.zone);
    PosixWallClock clock;
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const ClockReading reading = clock.TimeOfDay();
    clock_gettime(CLOCK_REALTIME, &after);
    const int64_t low = DayHundredths(before, c.offset_minutes + 24 * 60);
    const int64_t high = DayHundredths(after, c.offset_minutes + 24 * 60);
    if (high < low) GTEST_SKIP() << "midnight passed during the reading";
    EXPECT_GE(DayHundredths(reading), low) << c.zone;
    EXPECT_LE(DayHundredths(reading), high) << c.zone;
    EXPECT_LT(reading.hundredths, 100) << c.zone;
  }
}

}  // namespace
}  // namespace pellow
