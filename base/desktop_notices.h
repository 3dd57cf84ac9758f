// Desktop notifications: a short message shown by the notification daemon of the run's user, on
// that user's session bus. The notifier decides whether a run sends one and what it says
// (notifier/logoff_notice.h); system/ delivers it (system/session_bus_notices_posix.h); tests hand
// the notifier a recording fake. Called on the notifier's thread only.
#pragma once

#include <string>

namespace pellow {

/// How urgently the desktop is asked to show a notice, as the notification daemons grade it.
enum class NoticeUrgency { kLow, kNormal, kCritical };

/// One desktop notification.
struct DesktopNotice {
  std::string summary;  // the first line, which daemons show in bold
  std::string body;
  NoticeUrgency urgency = NoticeUrgency::kNormal;
  bool silent = false;  // asks the daemon to play no sound of its own
};

/// What became of a notice handed to the desktop.
struct NoticeDelivery {
  enum class Outcome {
    kSent,    // written to the session bus; its answer is not awaited
    kNoBus,   // the run's user has no session bus to reach: nothing was tried
    kFailed,  // the bus was there but the notice could not be written to it in time
  };
  Outcome outcome = Outcome::kNoBus;
  std::string bus_address;  // the bus tried, as its address reads ("unix:path=...")
  int error_number = 0;     // errno of the failure; ETIMEDOUT when the bound ran out
  int bound_ms = 0;         // the bound on the whole exchange
};

/// Shows notices on the desktop of the run's user.
class DesktopNotices {
 public:
  virtual ~DesktopNotices() = default;
  /// Hands `notice` to the session bus without waiting for the daemon's answer; returns within
  /// the sender's bound whatever the bus and the daemon do. Never throws.
  virtual NoticeDelivery Send(const DesktopNotice& notice) noexcept = 0;
};

}  // namespace pellow
