#include "notifier/mqtt_fault.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

TEST(MqttFaultTest, SaysTheStepAndTheReasonOrTheBound) {
  const struct {
    MqttFault fault;
    const char* text;
  } cases[] = {
      {{MqttStep::kConnect, "Connection refused", -1}, "connecting: Connection refused"},
      {{MqttStep::kLogin, "Connection Refused: not authorised.", -1},
       "logging in: Connection Refused: not authorised."},
      {{MqttStep::kSubscribe, "", 3000}, "subscribing: no answer within 3000 ms"},
      {{MqttStep::kResolve, "Name or service not known", -1},
       "looking up the host: Name or service not known"},
      {{MqttStep::kPublish, "", -1}, "publishing: failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(MqttFaultText(c.fault), c.text) << c.text;
}

}  // namespace
}  // namespace pellow
