// The desktop notification of a run nobody watches: a board that starts pellow from a hook sends
// its screen to /dev/null or to a console nobody looks at, so the run also tells the desktop of
// its user that the last caller has logged off (base/desktop_notices.h delivers it). A run whose
// screen is a terminal sends nothing: the sysop sees the screen. PELLOW_NOTIFY=0 turns it off.
// The notifier's thread only.
#pragma once

#include "base/desktop_notices.h"
#include "base/system_services.h"
#include "notifier/alert_choice.h"

namespace pellow {

/// Whether a run sends the log-off notice: only when its screen is not a terminal, and not when
/// `notify_setting` (PELLOW_NOTIFY; null when unset) is 0, no, off or false, in any letter case.
bool LogoffNoticeWanted(bool screen_is_terminal, const char* notify_setting);

/// The notice of an ending chosen at `time`: the log-off, the time, and for the audio-disabled
/// ending that the chimes are off at this hour. Low urgency, and no sound of the daemon's own.
DesktopNotice LogoffNotice(AlertChoice choice, const ClockReading& time);

/// The failure log's line for a notice that did not go out; empty when there is nothing to tell
/// (sent, or no bus to send to).
std::string NoticeFailureLine(const NoticeDelivery& delivery);

/// Sends the log-off notice of a run, once, with the time of day when the ending was chosen.
class LogoffAnnouncer {
 public:
  LogoffAnnouncer(DesktopNotices& notices, WallClock& clock, FailureLog& log)
      : notices_(notices), clock_(clock), log_(log) {}

  /// Sends the notice for `choice`; a notice that could not be sent leaves one line in the
  /// failure log. Returns within the sender's bound and never throws: the run goes on as before.
  void Announce(AlertChoice choice) noexcept;

 private:
  DesktopNotices& notices_;
  WallClock& clock_;
  FailureLog& log_;
};

}  // namespace pellow
