// The notice pushed to a sysop who is away from the board, and the narrow interface of a push
// route: ntfy and plain HTTP, the chat webhooks and MQTT are each one route (notifier/*_route.cpp),
// chosen per address through one table (notifier/push_routes.h). A route words its notice and
// hands it to a transport of the system layer (base/push_transports.h). A route is called on the
// push thread that owns it (notifier/push_sender.h), or by the check, one call at a time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace pellow {

/// The clock every push deadline is read on (CLOCK_MONOTONIC on Linux).
using PushClock = std::chrono::steady_clock;

/// What a notice tells: the run's ending, the failure that kept it from one, or a test.
enum class PushEnding { kFullAlert, kShortAlert, kAudioDisabled, kFailure, kTest };

/// How loudly the receiving phone or home is asked to tell of the notice.
enum class PushPriority { kLowest, kDefault, kHigh };

/// One notice, the same for every address of the run.
struct PushNotice {
  PushEnding ending = PushEnding::kFullAlert;
  PushPriority priority = PushPriority::kDefault;
  std::string sentence;    // "The last caller has logged off.", or the failure's log line
  std::string local_time;  // ISO 8601 with the offset: "2026-12-22T21:30:00+01:00"
  std::string host;        // the board's host name
};

/// What one try of a push came to. The reason has every secret of the address already hidden.
struct PushOutcome {
  enum class Kind {
    kDone,     // delivered (or, for a reach, reached)
    kMayPass,  // failed in a way that may pass: worth another try while there is time
    kFailed,   // failed for good: another try would fail the same way
  };
  Kind kind = Kind::kDone;
  std::string reason;  // the status and body line, or the library's error text; "" when done
};

/// When a push must give up, on PushClock; read while the try is under way, as it may move
/// nearer when the run ends. Safe to call from any thread.
class PushDeadline {
 public:
  virtual ~PushDeadline() = default;
  virtual PushClock::time_point At() const = 0;
};

/// One address's route. Not shared between threads.
class PushRoute {
 public:
  virtual ~PushRoute() = default;
  /// The address as logs and the check show it: every password and token as "***".
  virtual const std::string& ShownAddress() const = 0;
  /// What the route sends as, for the check: "ntfy or plain HTTP", "Discord webhook", ...
  virtual std::string_view Kind() const = 0;
  /// Sends `notice` once, giving up at `deadline`.
  virtual PushOutcome Send(const PushNotice& notice, const PushDeadline& deadline) = 0;
  /// Reaches the address without sending anything (name lookup, connection, TLS, the broker's
  /// acknowledgement), giving up at `deadline`.
  virtual PushOutcome Reach(const PushDeadline& deadline) = 0;
};

}  // namespace pellow
