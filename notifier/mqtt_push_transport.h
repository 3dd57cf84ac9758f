// The MQTT transport the MQTT route publishes through, as an interface: the system layer's is
// libmosquitto's client (system/mqtt_push_transport_posix.h), tests hand in a scripted one. A
// failure comes back as the client's MqttFault, worded by notifier/mqtt_fault.h. Called on push
// threads, one call per thread at a time; an implementation serves any number of threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/push_route.h"
#include "notifier/mqtt_address.h"
#include "notifier/mqtt_fault.h"

namespace pellow {

/// One message to publish at QoS 1.
struct MqttPublication {
  std::string topic;
  std::string payload;
  bool retain = false;
};

class MqttTransport {
 public:
  virtual ~MqttTransport() = default;
  /// Connects to the broker of `address`, logs in, and publishes each of `publications` in turn,
  /// each acknowledged by the broker, giving up at `deadline`; the first fault, or nullopt.
  virtual std::optional<MqttFault> Publish(const MqttAddress& address,
                                           const std::vector<MqttPublication>& publications,
                                           const PushDeadline& deadline) = 0;
};

}  // namespace pellow
