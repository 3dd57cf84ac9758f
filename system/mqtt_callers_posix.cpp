#include "system/mqtt_callers_posix.h"

#include "notifier/board_nodes.h"
#include "system/monotonic_clock_posix.h"

namespace pellow {

BrokerCallers::BrokerCallers(const MqttAddress& broker, std::optional<int> own_node)
    : broker_(broker), root_(broker.topic), own_node_(own_node) {
  while (root_.ends_with('/')) root_.pop_back();
}

void BrokerCallers::TakeStatuses() {
  for (const MqttMessage& message : client_->TakeMessages()) {
    const std::optional<int> node = NodeOfStatusTopic(root_, message.topic);
    if (!node) continue;
    // An empty message clears a retained status: the node is gone.
    if (const std::optional<int> status = NodeStatusFromMessage(message.payload)) {
      statuses_[*node] = *status;
    } else {
      statuses_.erase(*node);
    }
  }
}

CallerReading BrokerCallers::Read(int64_t deadline_ns) {
  std::optional<MqttFault> fault;
  if (!fault_ && !client_) {
    MqttConnection connection = MqttClient::Connect(broker_, "", deadline_ns);
    client_ = std::move(connection.client);
    fault = connection.fault;
    // The node count's subscription comes second: its answer comes after every retained
    // status of the first.
    if (client_)
      fault = client_->Subscribe({root_ + "/node/+/status", root_ + "/node"}, deadline_ns);
  } else if (client_) {
    fault = client_->Receive(MonotonicNowNs());
  }
  if (fault) {
    fault_ = SourceFault{"", 0, MqttFaultText(*fault)};
    client_.reset();
  }
  if (fault_) return {CallerPlaces::kNodes, 0, {}, fault_};
  TakeStatuses();
  return CallersOnNodes(statuses_, own_node_);
}

}  // namespace pellow
