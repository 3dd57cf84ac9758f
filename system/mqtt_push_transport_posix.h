// The pushes' MQTT transport on Linux: libmosquitto's client (system/mqtt_client_posix.h), one
// connection per try, TLS verified against the CA of the environment (system/push_facts_posix.h)
// or the system's own. Each step of a try (connecting and logging in, each publication) is bounded
// by the push's deadline as it reads when the step starts, and by a couple of seconds, so that a
// deadline moved nearer by the run's end is met soon after. Constructed on the main thread before
// any push thread starts; Publish may then be called from any thread.
#pragma once

#include <string>

#include "notifier/mqtt_push_transport.h"

namespace pellow {

class MosquittoPushTransport : public MqttTransport {
 public:
  /// Reads the CA variables of the environment.
  MosquittoPushTransport();

  std::optional<MqttFault> Publish(const MqttAddress& address,
                                   const std::vector<MqttPublication>& publications,
                                   const PushDeadline& deadline) override;

 private:
  std::string ca_file_;
};

}  // namespace pellow
