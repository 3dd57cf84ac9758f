// The time zone the wall clock reads in, as the check reports it: the zone TZ names, or the
// system's own (the link /etc/localtime, or /etc/timezone), and the abbreviation in force now.
// The check's report words them (ZoneText, check/check_report.h). Called on the main thread.
#pragma once

#include "base/local_zone.h"

namespace pellow {

/// The zone's name as TZ or the system gives it, without the zone folder's path ("Europe/Berlin",
/// or a rule written out such as "CET-1CEST"), and its abbreviation now ("CET").
LocalZone LocalZoneNow();

}  // namespace pellow
