// The time zone the wall clock reads in, as the system layer finds it (system/time_zone_posix.h)
// and `pellow --check` reports it. Facts only.
#pragma once

#include <string>

namespace pellow {

/// The time zone the wall clock reads in.
struct LocalZone {
  std::string name;          // TZ's or the system's, e.g. "Europe/Berlin" or "CET-1CEST"; or ""
  std::string abbreviation;  // in force now, e.g. "CET"; "" when unknown
};

}  // namespace pellow
