// Why a talk with an MQTT broker failed, as the system layer's client (system/mqtt_client_posix.h)
// finds it, and its one wording for the system log and `pellow --check`. Every address in it is
// already shown without its password. Portable; tested on facts written by hand.
#pragma once

#include <cstdint>
#include <string>

namespace pellow {

/// What the client was doing when it failed.
enum class MqttStep {
  kResolve,    // looking the broker's host up
  kConnect,    // the TCP connection and, for mqtts://, the TLS handshake
  kLogin,      // the broker's answer to the login (CONNACK)
  kSubscribe,  // subscribing, up to the broker's SUBACK
  kReceive,    // taking messages after the subscription
  kPublish,    // publishing, up to the broker's PUBACK
};

/// One failure: the step, and either the library's or the broker's own text or the bound that
/// passed without an answer.
struct MqttFault {
  MqttStep step = MqttStep::kConnect;
  std::string detail;      // e.g. "Connection refused", "not authorised."; "" on a timeout
  int64_t waited_ms = -1;  // the bound that passed without an answer; -1 when it did not
};

/// The fault in one phrase: "connecting: Connection refused", "logging in: not authorised.",
/// "subscribing: no answer within 3000 ms".
std::string MqttFaultText(const MqttFault& fault);

}  // namespace pellow
