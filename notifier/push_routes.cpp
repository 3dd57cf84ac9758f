#include "notifier/push_routes.h"

#include "notifier/discord_route.h"
#include "notifier/http_push_address.h"
#include "notifier/mqtt_route.h"
#include "notifier/ntfy_route.h"
#include "notifier/slack_route.h"

namespace pellow {
namespace {

// Which route serves an address: the chat webhooks before ntfy's, which takes any HTTP address.
const PushRouteEntry* const kRoutes[] = {&kDiscordRoute, &kSlackRoute, &kMqttRoute, &kNtfyRoute};

}  // namespace

std::unique_ptr<PushRoute> ChoosePushRoute(std::string_view address,
                                           const PushTransports& transports) {
  for (const PushRouteEntry* entry : kRoutes) {
    if (entry->takes(address)) return entry->make(address, transports);
  }
  return nullptr;
}

ChosenPushRoutes ChoosePushRoutes(const std::vector<std::string>& addresses,
                                  const PushTransports& transports) {
  ChosenPushRoutes chosen;
  for (const std::string& address : addresses) {
    if (std::unique_ptr<PushRoute> route = ChoosePushRoute(address, transports)) {
      chosen.routes.push_back(std::move(route));
    } else {
      chosen.refused.push_back(ShownUnknownAddress(address));
    }
  }
  return chosen;
}

std::string RefusedAddressText(std::string_view shown_address) {
  return std::string(shown_address) +
         ": not an address pellow sends to (https://, http://, mqtt:// or mqtts://)";
}

std::string RefusedAddressLine(std::string_view shown_address) {
  return "push " + RefusedAddressText(shown_address);
}

}  // namespace pellow
