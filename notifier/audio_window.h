// The decision between the three endings: the span of hours from pellow.cfg, the time of day and
// the alert mode give AudioDisabled, ShortAlert or FullAlert. Both whole-hour bounds are
// inclusive, and a span whose end lies below its start runs past midnight. The decision keeps no
// state; it is made once per run on the notifier's thread.
#pragma once

#include "base/system_services.h"
#include "config/notifier_config.h"
#include "notifier/alert_choice.h"
#include "notifier/break_check.h"

namespace pellow {

/// The time of day as single-precision seconds since midnight, with the clock's hundredths: a
/// whole hour is held exactly, and a time before it never rounds up to it.
float SecondsSinceMidnight(WallClock& clock);

/// The time of day as a fractional hour, neither rounded nor truncated (09:30:00 is 9.5): exactly H
/// at H:00:00.00 and below H at every earlier time of the day.
double HourOfDay(float seconds_since_midnight);

/// Chooses the ending: inside the span of hours the short alert for an alert mode of exactly "S"
/// or "s", else the full alert; outside it AudioDisabled. Reads `clock` twice, the lower bound on
/// the first reading and the upper on the second. Fails with Overflow when an end hour below the
/// start hour cannot be raised by 24 in 32 bits; a break check may throw UserBreak or
/// EndRequested.
AlertChoice ChooseAlert(const NotifierConfig& config, WallClock& clock, BreakCheck& break_check);

}  // namespace pellow
