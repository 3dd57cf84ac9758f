#include "notifier/mqtt_address.h"

#include <gtest/gtest.h>

namespace pellow {
namespace {

TEST(MqttAddressTest, ReadsBrokerLoginAndTopic) {
  using Text = std::optional<std::string>;
  const struct {
    const char* text;
    bool tls;
    Text user;
    Text password;
    const char* host;
    uint16_t port;
    const char* topic;
    const char* display;
  } cases[] = {
      {"mqtt://localhost/sbbs/VERT",
       false,
       {},
       {},
       "localhost",
       1883,
       "sbbs/VERT",
       "mqtt://localhost:1883/sbbs/VERT"},
      {"mqtts://broker.example/sbbs/VERT",
       true,
       {},
       {},
       "broker.example",
       8883,
       "sbbs/VERT",
       "mqtts://broker.example:8883/sbbs/VERT"},
      {"mqtt://bbs:s3cret@10.0.0.5:1884/sbbs/VERT", false, "bbs", "s3cret", "10.0.0.5", 1884,
       "sbbs/VERT", "mqtt://bbs:***@10.0.0.5:1884/sbbs/VERT"},
      {"mqtts://bbs@[::1]:8884/a", true, "bbs", {}, "::1", 8884, "a", "mqtts://bbs@[::1]:8884/a"},
      {"mqtt://[fe80::1]/a", false, {}, {}, "fe80::1", 1883, "a", "mqtt://[fe80::1]:1883/a"},
      // Escapes decoded; an unescaped '@' in the password ends at the last '@'; an empty one
      // is still a password.
      {"mqtt://sys%40op:p%3Aw@rd@host/x%20y", false, "sys@op", "p:w@rd", "host", 1883, "x y",
       "mqtt://sys%40op:***@host:1883/x y"},
      {"mqtt://op:@host/t", false, "op", "", "host", 1883, "t", "mqtt://op:***@host:1883/t"},
  };
  for (const auto& c : cases) {
    const MqttAddressParse parse = ParseMqttAddress(c.text);
    ASSERT_TRUE(parse.address) << c.text << ": " << parse.expected;
    const MqttAddress& a = *parse.address;
    EXPECT_EQ(a.tls, c.tls) << c.text;
    EXPECT_EQ(a.user, c.user) << c.text;
    EXPECT_EQ(a.password, c.password) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
    EXPECT_EQ(a.topic, c.topic) << c.text;
    EXPECT_EQ(a.ForDisplay(), c.display) << c.text;
  }
}

TEST(MqttAddressTest, NamesWhatWasExpected) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"http://host/t", "mqtt:// or mqtts://"},
      {"mqtt://host", "/TOPIC after the host"},
      {"mqtt://host/", "a topic after the host's '/'"},
      {"mqtt:///t", "a host after //"},
      {"mqtt://op:pw@/t", "a host after //"},
      {"mqtt://host:/t", "a port from 1 to 65535 after ':'"},
      {"mqtt://host:0/t", "a port from 1 to 65535 after ':'"},
      {"mqtt://host:65536/t", "a port from 1 to 65535 after ':'"},
      {"mqtt://host:18x3/t", "a port from 1 to 65535 after ':'"},
      {"mqtt://[::1/t", "']' after an IPv6 address"},
      {"mqtt://[::1]x/t", "':' or '/' after ']'"},
      {"mqtt://:pw@host/t", "a user name before ':' or '@'"},
      {"mqtt://op%4@host/t", "'%' and two hex digits in the user name"},
      {"mqtt://op:p%zz@host/t", "'%' and two hex digits in the password"},
      {"mqtt://host/t%", "'%' and two hex digits in the topic"},
      {"mqtt://host/sbbs/+/status", "a topic without the wildcards '+' and '#'"},
      {"mqtt://host/sbbs/%23", "a topic without the wildcards '+' and '#'"},
  };
  for (const auto& c : cases) {
    const MqttAddressParse parse = ParseMqttAddress(c.text);
    EXPECT_FALSE(parse.address) << c.text;
    EXPECT_EQ(parse.expected, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace pellow
