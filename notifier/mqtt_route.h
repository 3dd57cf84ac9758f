// The MQTT route (mqtt://[user[:password]@]host[:port]/TOPIC, mqtts:// for TLS): the notice as a
// small JSON object on TOPIC at QoS 1, not retained, and the same object on TOPIC/state, retained,
// so that a home-automation system that starts later knows when the board last emptied; the
// check's test notice leaves the state alone. Reaching the broker is a login that publishes
// nothing. Portable; called on the push thread that owns the route, or by the check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "notifier/mqtt_push_transport.h"
#include "notifier/push_route_entry.h"

namespace pellow {

/// The messages of `notice` for `topic`.
std::vector<MqttPublication> MqttPublications(const std::string& topic, const PushNotice& notice);

/// What a publication's `fault` means for the push: done without one; failed for good when the
/// broker refused the login; else it may pass (a broker not up yet, a network not there yet).
PushOutcome MqttPushOutcome(const std::optional<MqttFault>& fault);

extern const PushRouteEntry kMqttRoute;

}  // namespace pellow
