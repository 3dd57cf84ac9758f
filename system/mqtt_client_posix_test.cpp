/*
 * Exercises MqttClient end to end against brokers and listeners run by the test itself. Each test
 * starts its peer on a port it then asks for, builds an MqttAddress for it, connects, and reads
 * either the client or the fault, of which a finished Connect gives one. Calls that can block get
 * a deadline made on the spot, so a broken client shows up as a failed assertion. Together the
 * tests cover message delivery, login, certificate checks and the step a failure is blamed on.
 */
#include "system/mqtt_client_posix.h"

#include <gtest/gtest.h>

#include <tuple>

#include "system/monotonic_clock_posix.h"
#include "testing/mqtt_broker.h"

namespace pellow {
namespace {

using testing::BrokerLogin;
using testing::MqttBroker;

constexpr int64_t kNsPerMs = 1'000'000;

// The clock is read at each call, so every step written with In(5000) has five seconds of its own,
// not a share of one budget.
int64_t In(int64_t ms) {
  return MonotonicNowNs() + ms * kNsPerMs;
}

// A null user or password leaves that field as MqttAddress starts it, which is how a login without
// credentials is tried.
MqttAddress Address(uint16_t port, const char* user = nullptr, const char* password = nullptr) {
  MqttAddress address;
  address.host = "127.0.0.1";
  address.port = port;
  address.topic = "sbbs/TEST";
  if (user) address.user = user;
  if (password) address.password = password;
  return address;
}

TEST(MqttClientTest, TakesRetainedMessagesThenLiveOnesAndPublishesWithAcknowledgement) {
  MqttBroker broker;
  broker.Publish("sbbs/TEST/node/1/status", "3\t0\t1", true);
  broker.Publish("sbbs/TEST/node/2/status", "0\t0\t0", true);
  MqttConnection connection = MqttClient::Connect(Address(broker.port()), "", In(5000));
  // The fault is dereferenced only when the assertion fails, since gtest evaluates the streamed
  // text then.
  ASSERT_TRUE(connection.client) << MqttFaultText(*connection.fault);
  MqttClient& client = *connection.client;
  // The second filter's answer comes after the first one's retained messages.
  ASSERT_EQ(client.Subscribe({"sbbs/TEST/node/+/status", "sbbs/TEST/node"}, In(5000)),
            std::nullopt);
  std::vector<MqttMessage> messages = client.TakeMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].topic, "sbbs/TEST/node/1/status");
  EXPECT_EQ(messages[0].payload, "3\t0\t1");
  EXPECT_TRUE(messages[0].retained);
  EXPECT_EQ(messages[1].topic, "sbbs/TEST/node/2/status");

  // Its own publication, acknowledged, comes back to it as a live message.
  ASSERT_EQ(client.Publish("sbbs/TEST/node/1/status", "0\t0\t0", true, In(5000)), std::nullopt);
  // The live message may arrive before or after the PUBACK, so it is polled for in slices of 10
  // ms. If two seconds pass without one, the size check below fails.
  const int64_t until_ns = In(2000);
  while (MonotonicNowNs() < until_ns) {
    ASSERT_EQ(client.Receive(In(10)), std::nullopt);
    messages = client.TakeMessages();
    if (!messages.empty()) break;
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].payload, "0\t0\t0");
  // It was published with retain set, yet a broker clears that flag when forwarding to a
  // subscription that already exists.
  EXPECT_FALSE(messages[0].retained);
}

TEST(MqttClientTest, LogsInWithUserAndPasswordAndReportsARefusedLogin) {
  MqttBroker broker(BrokerLogin{"bbs", "s3cret"});
  const struct {
    const char* user;
    const char* password;
    bool connects;
  } cases[] = {{"bbs", "s3cret", true}, {"bbs", "wrong", false}, {nullptr, nullptr, false}};
  for (const auto& c : cases) {
    MqttConnection connection =
        MqttClient::Connect(Address(broker.port(), c.user, c.password), "", In(5000));
    EXPECT_EQ(connection.client != nullptr, c.connects) << (c.password ? c.password : "none");
    if (!c.connects) {
      ASSERT_TRUE(connection.fault);
      // The network connection succeeds here; it is the broker's answer to the login that refuses,
      // hence kLogin and not kConnect.
      EXPECT_EQ(connection.fault->step, MqttStep::kLogin);
      EXPECT_NE(connection.fault->detail.find("not authorised"), std::string::npos)
          << connection.fault->detail;
    }
  }
}

TEST(MqttClientTest, OverTlsTrustsTheNamedAuthoritiesAndChecksTheHostsName) {
  MqttBroker broker({}, true);
  MqttAddress address = Address(broker.port());
  address.tls = true;
  address.host = "localhost";
  MqttConnection trusted = MqttClient::Connect(address, broker.ca_file(), In(5000));
  ASSERT_TRUE(trusted.client) << MqttFaultText(*trusted.fault);
  EXPECT_EQ(trusted.client->Publish("sbbs/TEST/node/1/status", "0", true, In(5000)), std::nullopt);

  // The system's authorities never signed it; and the certificate names localhost alone.
  MqttAddress by_address = address;
  by_address.host = "127.0.0.1";
  // Each case breaks one condition only: the right name with the wrong authorities, then the right
  // authorities with the wrong name.
  for (const auto& [name, connect_to, ca_file] :
       {std::tuple{"the system's authorities", address, std::string()},
        std::tuple{"another name", by_address, broker.ca_file()}}) {
    const MqttConnection refused = MqttClient::Connect(connect_to, ca_file, In(5000));
    ASSERT_FALSE(refused.client) << name;
    EXPECT_EQ(refused.fault->step, MqttStep::kConnect) << name;
    EXPECT_NE(refused.fault->detail.find("certificate verify failed"), std::string::npos)
        << name << ": " << refused.fault->detail;
  }
}

TEST(MqttClientTest, EveryFailureIsAFactByItsDeadline) {
  // A refused connection says so at once; a listener that never answers, and a host whose
  // look-up fails, by their deadlines.
  testing::SilentListener silent;
  const struct {
    MqttAddress address;
    int64_t bound_ms;
    MqttStep step;
    bool times_out;
  } cases[] = {
      {Address(testing::ClosedLoopbackPort()), 3000, MqttStep::kConnect, false},
      {Address(silent.port()), 300, MqttStep::kConnect, true},
  };
  for (const auto& c : cases) {
    const int64_t started_ns = MonotonicNowNs();
    MqttConnection connection = MqttClient::Connect(c.address, "", In(c.bound_ms));
    const int64_t took_ms = (MonotonicNowNs() - started_ns) / kNsPerMs;
    ASSERT_FALSE(connection.client) << c.address.port;
    EXPECT_EQ(connection.fault->step, c.step) << MqttFaultText(*connection.fault);
    // A negative waited_ms marks a failure that was not a timeout.
    EXPECT_EQ(connection.fault->waited_ms >= 0, c.times_out) << MqttFaultText(*connection.fault);
    if (c.times_out) {
      EXPECT_EQ(connection.fault->waited_ms, c.bound_ms);
      // The division cuts to whole milliseconds, so 299.6 ms counts as 299 and still passes for a
      // bound of 300.
      EXPECT_GE(took_ms, c.bound_ms - 1);
    } else {
      EXPECT_EQ(connection.fault->detail, "Connection refused");
    }
    EXPECT_LT(took_ms, c.bound_ms + 1000) << MqttFaultText(*connection.fault);
  }
  // Names under .invalid are reserved never to resolve, so the port is not reached.
  MqttAddress unknown = Address(1883);
  unknown.host = "no-such-host.invalid";
  const MqttConnection connection = MqttClient::Connect(unknown, "", In(3000));
  ASSERT_FALSE(connection.client);
  EXPECT_EQ(connection.fault->step, MqttStep::kResolve) << MqttFaultText(*connection.fault);
}

}  // namespace
}  // namespace pellow
