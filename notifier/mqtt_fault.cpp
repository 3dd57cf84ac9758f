#include "notifier/mqtt_fault.h"

namespace pellow {
namespace {

const char* StepText(MqttStep step) {
  switch (step) {
    case MqttStep::kResolve: return "looking up the host";
    case MqttStep::kConnect: return "connecting";
    case MqttStep::kLogin: return "logging in";
    case MqttStep::kSubscribe: return "subscribing";
    case MqttStep::kReceive: return "receiving";
    case MqttStep::kPublish: return "publishing";
  }
  return "talking to the broker";
}

}  // namespace

std::string MqttFaultText(const MqttFault& fault) {
  std::string text = StepText(fault.step);
  text += ": ";
  if (fault.waited_ms >= 0) {
    text += "no answer within " + std::to_string(fault.waited_ms) + " ms";
  } else {
    text += fault.detail.empty() ? "failed" : fault.detail;
  }
  return text;
}

}  // namespace pellow
