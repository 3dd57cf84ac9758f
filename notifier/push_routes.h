// The push routes' table: one line per route, and the one choice of a route for each address the
// sysop named. The first route that takes an address serves it; ntfy's, last, takes every HTTP
// address. Portable; called on the notifier's thread, before the pushes start, and by the check.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "notifier/push_route_entry.h"

namespace pellow {

/// The route for `address`; null when no route takes it.
std::unique_ptr<PushRoute> ChoosePushRoute(std::string_view address,
                                           const PushTransports& transports);

/// The routes of `addresses`, in their order, and the addresses that none takes.
struct ChosenPushRoutes {
  std::vector<std::unique_ptr<PushRoute>> routes;
  std::vector<std::string> refused;  // as they may be shown (secrets hidden)
};
ChosenPushRoutes ChoosePushRoutes(const std::vector<std::string>& addresses,
                                  const PushTransports& transports);

/// What is said of an address that no route takes: the address, and why.
std::string RefusedAddressText(std::string_view shown_address);
/// The failure log's line for it.
std::string RefusedAddressLine(std::string_view shown_address);

}  // namespace pellow
