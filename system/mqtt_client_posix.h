// A client of an MQTT broker through libmosquitto, for the board's callers (the node statuses a
// board publishes) and for pushes: connect and log in (TLS for mqtts://, checked against the
// system's certificate authorities, SSL_CERT_FILE's or a file of them), subscribe and take the
// messages that come (the retained ones first), publish at QoS 1 and wait for the broker's
// PUBACK. Every call returns by a deadline on the run's clock (MonotonicNowNs), the host's
// look-up included, whatever the broker or the network do; a failure comes back as an MqttFault
// (the step and libmosquitto's, the resolver's or the broker's own text), worded in
// notifier/mqtt_fault.h. The first client made sets SIGPIPE to be ignored, so that a connection
// closed under a write is a failed write. One client is used by one thread at a time; it starts no
// thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notifier/mqtt_address.h"
#include "notifier/mqtt_fault.h"

struct mosquitto;
struct mosquitto_message;

namespace pellow {

/// One message as the broker delivered it.
struct MqttMessage {
  std::string topic;
  std::string payload;
  bool retained = false;  // a retained message, sent because of the subscription
};

class MqttClient;

/// A connected client, or why there is none.
struct MqttConnection {
  std::unique_ptr<MqttClient> client;
  std::optional<MqttFault> fault;
};

class MqttClient {
 public:
  /// Connects to `address`'s broker and logs in with its user and password, by `deadline_ns`.
  /// For mqtts://, the broker's certificate must be signed by an authority of `ca_file` when it
  /// is not empty, else of the system's store (SSL_CERT_FILE names another), and name the host.
  static MqttConnection Connect(const MqttAddress& address, const std::string& ca_file,
                                int64_t deadline_ns);

  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;
  /// Says goodbye to the broker (without waiting for it) and closes the connection.
  ~MqttClient();

  /// Subscribes to each of `filters` at QoS 0, one after the other, and returns once the broker
  /// has answered them all, by `deadline_ns`. A broker sends a subscription's retained messages
  /// before it answers the next subscription: once this returns, every retained message of all
  /// but the last filter has been taken. A filter the broker refuses is a fault.
  std::optional<MqttFault> Subscribe(const std::vector<std::string>& filters, int64_t deadline_ns);

  /// Takes what the broker sends until `until_ns` (at least one look at the socket): the
  /// messages go to TakeMessages. A fault when the connection is lost.
  std::optional<MqttFault> Receive(int64_t until_ns);

  /// The messages taken since the last call, in the order they came.
  std::vector<MqttMessage> TakeMessages();

  /// Publishes `payload` on `topic` at QoS 1, retained when `retain`, and waits for the broker's
  /// PUBACK by `deadline_ns`.
  std::optional<MqttFault> Publish(const std::string& topic, std::string_view payload, bool retain,
                                   int64_t deadline_ns);

 private:
  explicit MqttClient(struct mosquitto* handle);
  /// One try at Connect, its socket bound to `local_address` (nullptr: the system's choice),
  /// which chooses the family of the broker's address it connects to.
  static MqttConnection ConnectOnce(const MqttAddress& address, const std::string& ca_file,
                                    const char* local_address, int64_t started_ns,
                                    int64_t deadline_ns);
  /// Runs libmosquitto's loop until `done()` or `deadline_ns`; a fault at `step` when the
  /// connection fails or the deadline passes first (`started_ns` gives the bound's length).
  std::optional<MqttFault> LoopUntil(MqttStep step, int64_t started_ns, int64_t deadline_ns,
                                     const std::function<bool()>& done);

  static void OnConnect(struct mosquitto*, void* self, int reason);
  static void OnDisconnect(struct mosquitto*, void* self, int reason);
  static void OnSubscribe(struct mosquitto*, void* self, int mid, int count, const int* granted);
  static void OnPublish(struct mosquitto*, void* self, int mid);
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);
  static void OnLog(struct mosquitto*, void* self, int level, const char* text);

  struct mosquitto* handle_;
  std::optional<int> connack_;              // the broker's answer to the login, once it came
  std::optional<int> disconnect_;           // why the connection ended, once it did
  std::map<int, std::string> subscribing_;  // the filters not answered yet, by message id
  std::vector<int> publishing_;             // the publications not acknowledged yet
  std::optional<std::string> refused_;      // a filter the broker refused
  std::vector<MqttMessage> messages_;
  std::string last_error_;  // libmosquitto's last error line (TLS: OpenSSL's reason)
};

}  // namespace pellow
