#include "notifier/audio_window.h"

#include <cstdint>
#include <limits>
#include <string>

#include "base/error.h"

namespace pellow {
namespace {

/// The span of hours as the window test reads it.
struct HourSpan {
  int32_t start_hour;
  int32_t end_hour;      // raised by 24 in a midnight window
  bool midnight_window;  // the span runs past midnight
};

/// An end hour below the start hour means the span runs past midnight: the end is counted on the
/// next day's hours (24 and up), where the hours after midnight will be counted too.
HourSpan NormaliseSpan(const NotifierConfig& config) {
  HourSpan span{config.StartHour, config.EndHour, false};
  if (span.end_hour < span.start_hour) {
    if (span.end_hour > std::numeric_limits<int32_t>::max() - 24) {
      RaiseError(ErrorNumber::kOverflow);
    }
    span.end_hour += 24;
    span.midnight_window = true;
  }
  return span;
}

/// One clock reading as a fractional hour, shifted onto the next day's hours in a midnight window.
double CurrentHour(WallClock& clock, const HourSpan& span) {
  double hour = HourOfDay(SecondsSinceMidnight(clock));
  if (span.midnight_window && hour < span.start_hour) hour += 24.0;
  return hour;
}

bool IsShortAlertMode(const std::string& alert_mode) {
  return alert_mode == "S" || alert_mode == "s";
}

}  // namespace

float SecondsSinceMidnight(WallClock& clock) {
  const ClockReading reading = clock.TimeOfDay();
  // At most 86399, well inside a float's 24-bit significand: exact.
  const float whole_seconds =
      static_cast<float>((reading.hour * 60 + reading.minute) * 60 + reading.second);
  // The hundredths are divided and added in single precision: the window's bounds are compared
  // with this float, so where a time rounds decides which ending a run near a bound gets.
  // The float nearest 0.99 is 0.99000001, and the float spacing below 86400 is at most 1/128, so
  // the sum for n:59.99 rounds to at least 1/128 below the next whole second, never up to it: a
  // time before a whole hour stays below that hour (the exhaustive test holds this to every
  // hundredth of the day).
  const float fraction = static_cast<float>(reading.hundredths) / 100.0f;
  return whole_seconds + fraction;
}

double HourOfDay(float seconds_since_midnight) {
  // The division is made in double. A whole hour's seconds are exact in the float, so the quotient
  // is exactly that hour; any earlier time of the day lies at least 1/128 s (the float spacing
  // near midnight) below it, about 2e-6 hours, which no rounding of a double can close. The hour
  // is only ever compared with the bounds as a double: truncating it would let 22:30 pass an end
  // hour of 22.
  return static_cast<double>(seconds_since_midnight) / 3600.0;
}

AlertChoice ChooseAlert(const NotifierConfig& config, WallClock& clock, BreakCheck& break_check) {
  break_check();
  const HourSpan span = NormaliseSpan(config);

  break_check();
  // Two readings, taken in this order whatever the first one shows: the lower bound is tested on
  // the first and the upper bound on the second. Both bounds are inclusive.
  const bool after_start = CurrentHour(clock, span) >= span.start_hour;
  const bool before_end = CurrentHour(clock, span) <= span.end_hour;
  if (!after_start || !before_end) return AlertChoice::AudioDisabled;

  break_check();
  return IsShortAlertMode(config.AlertMode) ? AlertChoice::ShortAlert : AlertChoice::FullAlert;
}

}  // namespace pellow
