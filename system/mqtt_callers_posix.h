// The callers on a board that publishes its nodes' statuses to an MQTT broker, retained, under
// `<root>/node/<N>/status` (notifier/board_nodes.h says which statuses are a caller on): a board
// whose nodes run on several machines. The first look connects and subscribes, and takes the
// retained statuses; every later look takes the changes the broker has sent since. A broker
// that fails once stays failed for the run. The notifier's thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "base/caller_source.h"
#include "notifier/mqtt_address.h"
#include "system/mqtt_client_posix.h"

namespace pellow {

class BrokerCallers : public CallerSource {
 public:
  BrokerCallers(const MqttAddress& broker, std::optional<int> own_node);
  CallerReading Read(int64_t deadline_ns) override;

 private:
  /// Takes the messages the client has received into the statuses.
  void TakeStatuses();

  MqttAddress broker_;
  std::string root_;  // the board's topic root, without a trailing '/'
  std::optional<int> own_node_;
  std::unique_ptr<MqttClient> client_;
  std::optional<SourceFault> fault_;
  std::map<int, int> statuses_;  // by node
};

}  // namespace pellow
