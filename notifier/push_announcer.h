// The run's side of the pushes: once the ending is chosen, the notice of that ending goes to every
// address of the settings (none outside the hours where PELLOW_PUSH_OUTSIDE says no); a run that
// fails before an ending is chosen, because pellow.cfg cannot be used, sends the notice of that
// failure. Either starts the pushes at most once and returns at once (notifier/push_sender.h).
// The notifier's thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/system_services.h"
#include "notifier/alert_choice.h"
#include "notifier/push_route_entry.h"
#include "notifier/push_sender.h"
#include "notifier/push_settings.h"

namespace pellow {

/// What a notice tells of the board, as the system layer finds it.
struct PushFacts {
  std::function<std::string()> local_time;  // now, in ISO 8601 with the offset
  std::string host;                         // the board's host name
};

class PushAnnouncer {
 public:
  PushAnnouncer(PushSender& sender, PushTransports transports, PushSettings settings,
                PushFacts facts, FailureLog& log)
      : sender_(sender),
        transports_(transports),
        settings_(std::move(settings)),
        facts_(std::move(facts)),
        log_(log) {}

  /// Starts the pushes of the ending `choice`. Never throws.
  void Announce(AlertChoice choice) noexcept;
  /// Starts the pushes of a run that failed with the failure log's `line`. Never throws.
  void AnnounceFailure(std::string_view line) noexcept;

 private:
  void Start(const PushNotice& notice);

  PushSender& sender_;
  PushTransports transports_;
  PushSettings settings_;
  PushFacts facts_;
  FailureLog& log_;
  bool started_ = false;
};

}  // namespace pellow
