#include "notifier/push_announcer.h"

#include <exception>

#include "notifier/push_notice.h"
#include "notifier/push_routes.h"

namespace pellow {

void PushAnnouncer::Start(const PushNotice& notice) {
  if (started_ || settings_.addresses.empty()) return;
  started_ = true;
  ChosenPushRoutes chosen = ChoosePushRoutes(settings_.addresses, transports_);
  for (const std::string& refused : chosen.refused) log_.Record(RefusedAddressLine(refused));
  sender_.Start(std::move(chosen.routes), notice);
}

void PushAnnouncer::Announce(AlertChoice choice) noexcept {
  try {
    if (choice == AlertChoice::AudioDisabled && !settings_.outside) return;
    Start(EndingNotice(choice, facts_.local_time(), facts_.host));
  } catch (const std::exception&) {
    // No memory or no thread for the pushes: the run goes on as it would without them.
  }
}

void PushAnnouncer::AnnounceFailure(std::string_view line) noexcept {
  try {
    Start(FailureNotice(line, facts_.local_time(), facts_.host));
  } catch (const std::exception&) {
    // As above.
  }
}

}  // namespace pellow
