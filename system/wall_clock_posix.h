// The time of day on Linux: the realtime clock in local time, with the time zone (TZ) as it is
// when the clock is read. Called on the notifier's thread.
#pragma once

#include "base/system_services.h"

namespace pellow {

/// Reads CLOCK_REALTIME as local time; the hundredths are those of the current second, truncated.
class PosixWallClock : public WallClock {
 public:
  ClockReading TimeOfDay() override;
};

}  // namespace pellow
