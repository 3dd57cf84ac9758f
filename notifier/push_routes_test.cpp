#include "notifier/push_routes.h"

#include <gtest/gtest.h>

#include <tuple>

#include "notifier/http_push_route.h"
#include "notifier/mqtt_route.h"
#include "notifier/push_notice.h"
#include "testing/scripted_push_transports.h"

namespace pellow {
namespace {

using testing::ScriptedHttpTransport;
using testing::ScriptedMqttTransport;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kTime = "2026-12-22T21:30:00+00:00";

// Never reached: the scripted transport answers at once.
class FarDeadline : public PushDeadline {
 public:
  PushClock::time_point At() const override { return PushClock::time_point::max(); }
};

TEST(PushRoutesTest, EachAddressGetsTheRouteOfItsKindWithItsSecretsHidden) {
  ScriptedHttpTransport http;
  ScriptedMqttTransport mqtt;
  const PushTransports transports{&http, &mqtt};
  const struct {
    const char* address;
    const char* kind;  // "" for none
    const char* shown;
  } cases[] = {
      {"https://ntfy.sh/my-board", "ntfy or plain HTTP", "https://ntfy.sh/my-board"},
      {"http://127.0.0.1:8080/hook", "ntfy or plain HTTP", "http://127.0.0.1:8080/hook"},
      {"https://discord.com/api/webhooks/123/tok", "Discord webhook",
       "https://discord.com/api/webhooks/123/***"},
      // The shape of Discord's and Slack's webhooks, served by a receiver of another host.
      {"http://127.0.0.1:8080/api/webhooks/123/tok", "Discord webhook",
       "http://127.0.0.1:8080/api/webhooks/123/***"},
      {"https://hooks.slack.com/services/T1/B2/sEcReT", "Slack webhook",
       "https://hooks.slack.com/services/T1/B2/***"},
      {"http://127.0.0.1:8080/services/T1/B2/sEcReT", "Slack webhook",
       "http://127.0.0.1:8080/services/T1/B2/***"},
      {"http://127.0.0.1:8080/services/board", "ntfy or plain HTTP",
       "http://127.0.0.1:8080/services/board"},
      {"mqtt://bbs:pw@broker.example/home/bbs", "MQTT",
       "mqtt://bbs:***@broker.example:1883/home/bbs"},
      {"mqtts://broker.example/bbs", "MQTT", "mqtts://broker.example:8883/bbs"},
      {"mqtt://broker.example/bbs/#", "", ""},
      {"ntfy.sh/my-board", "", ""},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<PushRoute> route = ChoosePushRoute(c.address, transports);
    if (*c.kind == '\0') {
      EXPECT_EQ(route, nullptr) << c.address;
      continue;
    }
    ASSERT_NE(route, nullptr) << c.address;
    EXPECT_EQ(route->Kind(), c.kind) << c.address;
    EXPECT_EQ(route->ShownAddress(), c.shown) << c.address;
  }
  const ChosenPushRoutes chosen =
      ChoosePushRoutes({"https://ntfy.sh/a", "gopher://u:pw@x/y"}, transports);
  EXPECT_EQ(chosen.routes.size(), 1u);
  EXPECT_EQ(chosen.refused, std::vector<std::string>{"gopher://***@x/y"});
  EXPECT_EQ(RefusedAddressLine(chosen.refused[0]),
            "push gopher://***@x/y: not an address pellow sends to (https://, http://, mqtt:// "
            "or mqtts://)");
}

TEST(PushRoutesTest, EachRoutePostsItsOwnFormWithTheCredentialsInAHeader) {
  const PushNotice inside = EndingNotice(AlertChoice::FullAlert, kTime, "bbs");
  const PushNotice outside = EndingNotice(AlertChoice::AudioDisabled, kTime, "bbs");
  const struct {
    const char* address;
    const PushNotice& notice;
    const char* url;
    Headers headers;
    const char* body;
  } cases[] = {
      {"https://:tk_1@ntfy.example/board?auth=",
       inside,
       "https://ntfy.example/board",
       {{"Content-Type", "text/plain; charset=utf-8"},
        {"Title", "pellow"},
        {"Priority", "3"},
        {"Tags", "bell"},
        {"Authorization", "Bearer tk_1"}},
       "The last caller has logged off. (21:30)"},
      {"https://ntfy.example/board",
       outside,
       "https://ntfy.example/board",
       {{"Content-Type", "text/plain; charset=utf-8"},
        {"Title", "pellow"},
        {"Priority", "1"},
        {"Tags", "no_bell"}},
       "The last caller has logged off. The chimes are off at this hour. (21:30)"},
      {"https://discord.com/api/webhooks/1/t",
       inside,
       "https://discord.com/api/webhooks/1/t",
       {{"Content-Type", "application/json"}},
       "{\"username\":\"pellow\",\"content\":\"The last caller has logged off. (21:30)\"}"},
      // Outside the hours Discord posts it without a notification.
      {"https://discord.com/api/webhooks/1/t",
       outside,
       "https://discord.com/api/webhooks/1/t",
       {{"Content-Type", "application/json"}},
       "{\"username\":\"pellow\",\"content\":\"The last caller has logged off. The chimes are "
       "off at this hour. (21:30)\",\"flags\":4096}"},
      {"https://hooks.slack.com/services/T/B/s",
       inside,
       "https://hooks.slack.com/services/T/B/s",
       {{"Content-Type", "application/json"}},
       "{\"text\":\"pellow: The last caller has logged off. (21:30)\"}"},
  };
  for (const auto& c : cases) {
    ScriptedHttpTransport http;
    const std::unique_ptr<PushRoute> route = ChoosePushRoute(c.address, {&http, nullptr});
    ASSERT_NE(route, nullptr) << c.address;
    EXPECT_EQ(route->Send(c.notice, FarDeadline()).kind, PushOutcome::Kind::kDone);
    ASSERT_EQ(http.requests().size(), 1u);
    const HttpRequest request = http.requests()[0];
    EXPECT_EQ(request.url, c.url) << c.address;
    EXPECT_EQ(request.headers, c.headers) << c.address;
    EXPECT_EQ(request.body, c.body) << c.address;
  }
}

TEST(PushRoutesTest, ARepliesMeaningDecidesWhetherToTryAgain) {
  using Kind = PushOutcome::Kind;
  using O = HttpReply::Outcome;
  const struct {
    HttpReply reply;
    Kind kind;
    const char* reason;
  } cases[] = {
      {{O::kAnswered, 200, "{}", ""}, Kind::kDone, ""},
      {{O::kAnswered, 204, "", ""}, Kind::kDone, ""},
      {{O::kAnswered, 429, "limit reached", ""}, Kind::kMayPass, "HTTP 429: limit reached"},
      {{O::kAnswered, 502, "", ""}, Kind::kMayPass, "HTTP 502"},
      {{O::kAnswered, 403, "forbidden: tk_1 may not post", ""},
       Kind::kFailed,
       "HTTP 403: forbidden: *** may not post"},
      {{O::kAnswered, 301, "", ""}, Kind::kFailed, "HTTP 301"},
      {{O::kNotConnected, 0, "", "Failed to connect to h port 1: Connection refused"},
       Kind::kMayPass,
       "Failed to connect to h port 1: Connection refused"},
      {{O::kBroken, 0, "", "Empty reply from server"}, Kind::kMayPass, "Empty reply from server"},
      {{O::kNoAnswer, 0, "", "Timeout was reached"}, Kind::kMayPass, "no answer"},
      {{O::kLasting, 0, "", "SSL certificate problem: unable to get local issuer certificate"},
       Kind::kFailed,
       "SSL certificate problem: unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    const PushOutcome outcome = HttpPushOutcome(c.reply, {"tk_1"});
    EXPECT_EQ(outcome.kind, c.kind) << c.reply.status << " " << c.reply.error_text;
    EXPECT_EQ(outcome.reason, c.reason);
  }
}

TEST(PushRoutesTest, AReachConnectsWithoutPostingAnything) {
  ScriptedHttpTransport http({{HttpReply::Outcome::kNotConnected, 0, "", "no route to :tk_9"}});
  const std::unique_ptr<PushRoute> route =
      ChoosePushRoute("https://:tk_9@ntfy.example/board", {&http, nullptr});
  const PushOutcome outcome = route->Reach(FarDeadline());
  EXPECT_EQ(outcome.kind, PushOutcome::Kind::kMayPass);
  EXPECT_EQ(outcome.reason, "no route to :***");
  EXPECT_EQ(http.connected(), std::vector<std::string>{"https://ntfy.example/board"});
  EXPECT_TRUE(http.requests().empty());
  // A connection made has no status: it is reached.
  ScriptedHttpTransport connected({{HttpReply::Outcome::kAnswered, 0, "", ""}});
  EXPECT_EQ(
      ChoosePushRoute("https://ntfy.example/b", {&connected, nullptr})->Reach(FarDeadline()).kind,
      PushOutcome::Kind::kDone);
}

}  // namespace
}  // namespace pellow

namespace pellow {
namespace {

TEST(PushRoutesTest, MqttPublishesTheNoticeAndTheRetainedStateButNotForATest) {
  const PushNotice notice = EndingNotice(AlertChoice::ShortAlert, kTime, "bbs");
  ScriptedMqttTransport mqtt;
  const std::unique_ptr<PushRoute> route =
      ChoosePushRoute("mqtt://u:pw@127.0.0.1:1884/home/bbs", {nullptr, &mqtt});
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->Send(notice, FarDeadline()).kind, PushOutcome::Kind::kDone);
  const std::vector<MqttPublication> sent = mqtt.publications();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ((std::tuple{sent[0].topic, sent[0].retain}), (std::tuple{"home/bbs", false}));
  EXPECT_EQ((std::tuple{sent[1].topic, sent[1].retain}), (std::tuple{"home/bbs/state", true}));
  EXPECT_EQ(sent[0].payload, MqttPayload(notice));
  EXPECT_EQ(sent[1].payload, MqttPayload(notice));

  const std::vector<MqttPublication> test = MqttPublications("t", TestNotice(kTime, "bbs"));
  ASSERT_EQ(test.size(), 1u);
  EXPECT_EQ(test[0].topic, "t");
  // Reaching the broker logs in and publishes nothing.
  EXPECT_EQ(route->Reach(FarDeadline()).kind, PushOutcome::Kind::kDone);
  EXPECT_EQ(mqtt.publications().size(), 2u);
}

TEST(PushRoutesTest, OnlyARefusedLoginIsAnMqttFailureForGood) {
  using Kind = PushOutcome::Kind;
  const struct {
    MqttFault fault;
    Kind kind;
    const char* reason;
  } cases[] = {
      {{MqttStep::kConnect, "Connection refused", -1},
       Kind::kMayPass,
       "connecting: Connection refused"},
      {{MqttStep::kResolve, "Name or service not known", -1},
       Kind::kMayPass,
       "looking up the host: Name or service not known"},
      {{MqttStep::kLogin, "", 2000}, Kind::kMayPass, "logging in: no answer within 2000 ms"},
      {{MqttStep::kPublish, "", 2000}, Kind::kMayPass, "publishing: no answer within 2000 ms"},
      {{MqttStep::kLogin, "not authorised.", -1}, Kind::kFailed, "logging in: not authorised."},
  };
  for (const auto& c : cases) {
    const PushOutcome outcome = MqttPushOutcome(c.fault);
    EXPECT_EQ(outcome.kind, c.kind) << c.reason;
    EXPECT_EQ(outcome.reason, c.reason);
  }
  // A password in a library's text would be hidden too.
  ScriptedMqttTransport mqtt(MqttFault{MqttStep::kConnect, "bad pw s3cr3t", -1});
  EXPECT_EQ(
      ChoosePushRoute("mqtt://u:s3cr3t@h/t", {nullptr, &mqtt})->Send({}, FarDeadline()).reason,
      "connecting: bad pw ***");
}

}  // namespace
}  // namespace pellow
