#include "notifier/mqtt_route.h"

#include "notifier/http_push_address.h"
#include "notifier/push_notice.h"

namespace pellow {
namespace {

class MqttRoute : public PushRoute {
 public:
  MqttRoute(MqttAddress address, MqttTransport& mqtt)
      : address_(std::move(address)), shown_(address_.ForDisplay()), mqtt_(mqtt) {}

  const std::string& ShownAddress() const override { return shown_; }
  std::string_view Kind() const override { return kMqttRoute.kind; }
  PushOutcome Send(const PushNotice& notice, const PushDeadline& deadline) override {
    return Hidden(MqttPushOutcome(
        mqtt_.Publish(address_, MqttPublications(address_.topic, notice), deadline)));
  }
  PushOutcome Reach(const PushDeadline& deadline) override {
    return Hidden(MqttPushOutcome(mqtt_.Publish(address_, {}, deadline)));
  }

 private:
  // No text of the library's carries the password, as far as pellow knows; should one, it is
  // hidden all the same.
  PushOutcome Hidden(PushOutcome outcome) const {
    if (address_.password)
      outcome.reason = HideSecrets(std::move(outcome.reason), {*address_.password});
    return outcome;
  }

  MqttAddress address_;
  std::string shown_;
  MqttTransport& mqtt_;
};

bool TakesMqtt(std::string_view address) {
  return address.starts_with("mqtt://") || address.starts_with("mqtts://");
}

std::unique_ptr<PushRoute> MakeMqttRoute(std::string_view address,
                                         const PushTransports& transports) {
  MqttAddressParse parsed = ParseMqttAddress(address);
  if (!parsed.address || transports.mqtt == nullptr) return nullptr;
  return std::make_unique<MqttRoute>(std::move(*parsed.address), *transports.mqtt);
}

}  // namespace

std::vector<MqttPublication> MqttPublications(const std::string& topic, const PushNotice& notice) {
  const std::string payload = MqttPayload(notice);
  std::vector<MqttPublication> publications{{topic, payload, false}};
  if (notice.ending != PushEnding::kTest) publications.push_back({topic + "/state", payload, true});
  return publications;
}

PushOutcome MqttPushOutcome(const std::optional<MqttFault>& fault) {
  if (!fault) return {};
  const bool refused = fault->step == MqttStep::kLogin && fault->waited_ms < 0;
  return {refused ? PushOutcome::Kind::kFailed : PushOutcome::Kind::kMayPass,
          MqttFaultText(*fault)};
}

const PushRouteEntry kMqttRoute{"MQTT", TakesMqtt, MakeMqttRoute};

}  // namespace pellow
