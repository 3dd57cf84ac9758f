// A private MQTT broker for the tests of the MQTT client and of what uses it: mosquitto on a
// loopback port of its own, with its configuration, password file and log in a scratch folder,
// started by the constructor and ended (with its folder) by the destructor. Never the machine's
// broker or its service. Also a listener that takes connections and never answers, for the
// deadlines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "testing/scratch_folder.h"

namespace pellow::testing {

/// How the broker lets clients in.
struct BrokerLogin {
  std::string user;  // "" lets anyone in; else only `user` with `password`
  std::string password;
};

/// mosquitto, running on 127.0.0.1 until destruction; with `tls`, speaking TLS only, on a
/// certificate made for the name localhost alone (its file: ca_file()).
class MqttBroker {
 public:
  explicit MqttBroker(const BrokerLogin& login = {}, bool tls = false);
  ~MqttBroker();
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  uint16_t port() const { return port_; }
  std::string ca_file() const { return folder_.Path("broker.pem"); }
  /// Publishes `payload` on `topic` through mosquitto_pub (as the broker's user, QoS 1).
  void Publish(const std::string& topic, const std::string& payload, bool retain) const;

 private:
  ScratchFolder folder_;
  BrokerLogin login_;
  bool tls_ = false;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

/// A loopback port whose connections the kernel completes and nobody ever reads or answers.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

/// A loopback port nothing listens on (connections to it are refused).
uint16_t ClosedLoopbackPort();

}  // namespace pellow::testing
