// One line of the push routes' table (notifier/push_routes.cpp): the route's name, which
// addresses it takes, and how it is made for one of them. Each route's file defines its line.
#pragma once

#include <memory>
#include <string_view>

#include "base/push_route.h"
#include "base/push_transports.h"

namespace pellow {

class MqttTransport;

/// The transports a route may send through; main wires the real ones, tests their fakes.
struct PushTransports {
  HttpTransport* http = nullptr;
  MqttTransport* mqtt = nullptr;
};

struct PushRouteEntry {
  std::string_view kind;                    // as the check names it
  bool (*takes)(std::string_view address);  // whether this route serves the address
  /// The route for `address`, which the route takes; null where it cannot be parsed after all.
  std::unique_ptr<PushRoute> (*make)(std::string_view address, const PushTransports& transports);
};

}  // namespace pellow
