// The name of the time zone the wall clock reads in, as the check reports it: the zone TZ names,
// or the system's own (the link /etc/localtime, or /etc/timezone), with the abbreviation in force
// now. Called on the main thread.
#pragma once

#include <string>

namespace pellow {

/// For instance "Europe/Berlin, CET", "UTC", or the abbreviation alone when no name is known.
std::string LocalZoneName();

}  // namespace pellow
