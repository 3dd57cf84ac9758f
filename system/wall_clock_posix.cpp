#include "system/wall_clock_posix.h"

#include <time.h>

namespace pellow {

ClockReading PosixWallClock::TimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r need not look at TZ again; tzset makes it do so, so that the zone the program
  // runs under is the one the reading is in.
  tzset();
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) {
    // Only a time beyond the range of a broken-down year fails; the reading cannot fail, so such a
    // clock reads as midnight.
    return ClockReading{};
  }
  return ClockReading{local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace pellow
