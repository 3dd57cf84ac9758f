// The address of an MQTT broker and a topic, as a sysop writes it in PELLOW_CALLERS or in a push
// route: `mqtt://[user[:password]@]host[:port]/TOPIC`, or `mqtts://` for TLS. The user, the
// password and the topic may hold percent escapes (`%40` for `@`), as in any URL; the host may be
// an IPv6 address in brackets. The system layer's client (system/mqtt_client_posix.h) connects
// to what this parses; logs and reports show ForDisplay(), never the password. Portable; tested
// on addresses written by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellow {

/// The broker's port when the address names none.
inline constexpr uint16_t kMqttPort = 1883;
inline constexpr uint16_t kMqttTlsPort = 8883;

/// A broker, how to log in to it, and a topic on it.
struct MqttAddress {
  bool tls = false;                     // mqtts://
  std::optional<std::string> user;      // decoded; nullopt when the address names none
  std::optional<std::string> password;  // decoded; nullopt when the address names none
  std::string host;                     // a name or an address, without the brackets of an IPv6 one
  uint16_t port = kMqttPort;            // the named port, else the scheme's own
  std::string topic;                    // decoded, without the leading '/'; never empty

  /// The address with the password shown as `***` and the port always written out, e.g.
  /// `mqtts://bbs:***@broker.example:8883/sbbs/VERT`: for logs and reports.
  std::string ForDisplay() const;
};

/// An address, or what was expected where it went wrong.
struct MqttAddressParse {
  std::optional<MqttAddress> address;
  std::string expected;  // e.g. "a port from 1 to 65535 after ':'" when `address` is nullopt
};

/// Parses `text` (the whole word). Topics with the wildcards `+` or `#` are refused: the address
/// names one topic (or the root of a board's topics).
MqttAddressParse ParseMqttAddress(std::string_view text);

}  // namespace pellow
