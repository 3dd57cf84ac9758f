#include "system/mqtt_push_transport_posix.h"

#include <algorithm>

#include "system/monotonic_clock_posix.h"
#include "system/mqtt_client_posix.h"
#include "system/push_facts_posix.h"

namespace pellow {
namespace {

// The longest one step may take: a broker that answers does so within a few round trips, and
// one that stopped answering costs a try no more than this past a deadline moved nearer.
constexpr std::chrono::milliseconds kStepLimit{2000};

// The step's deadline on the client's clock, from the push's on PushClock.
int64_t StepDeadlineNs(const PushDeadline& deadline) {
  const auto left = std::clamp<PushClock::duration>(deadline.At() - PushClock::now(),
                                                    PushClock::duration::zero(), kStepLimit);
  return MonotonicNowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
}

}  // namespace

MosquittoPushTransport::MosquittoPushTransport() : ca_file_(PushCaFile()) {}

std::optional<MqttFault> MosquittoPushTransport::Publish(
    const MqttAddress& address, const std::vector<MqttPublication>& publications,
    const PushDeadline& deadline) {
  MqttConnection connection = MqttClient::Connect(address, ca_file_, StepDeadlineNs(deadline));
  if (!connection.client) return connection.fault;
  for (const MqttPublication& publication : publications) {
    if (std::optional<MqttFault> fault = connection.client->Publish(
            publication.topic, publication.payload, publication.retain, StepDeadlineNs(deadline))) {
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace pellow
