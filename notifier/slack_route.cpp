/*
 * Ties Slack's address test, route maker and JSON body into one table entry; sending is left to
 * the webhook route made over transports.http.
 */
#include "notifier/slack_route.h"

#include "notifier/push_notice.h"

namespace pellow {
namespace {

bool TakesSlack(std::string_view address) {
  return IsWebhookAddress(address, {"hooks.slack.com"}, "/services/", 3);
}

std::unique_ptr<PushRoute> MakeSlackRoute(std::string_view address,
                                          const PushTransports& transports) {
  return MakeWebhookRoute(address, kSlackRoute.kind, ComposeSlackRequest, transports.http);
}

}  // namespace

HttpRequest ComposeSlackRequest(const HttpPushAddress& address, const PushNotice& notice) {
  HttpRequest request;
  request.url = address.url;
  request.headers = {{"Content-Type", "application/json"}};
  // No quotes are added around the text here, so JsonString has to supply them along with the
  // escaping.
  request.body = "{\"text\":" + JsonString(NoticeTitle(notice) + ": " + NoticeText(notice)) + "}";
  return request;
}

// The header's extern declaration gives this const external linkage and lets MakeSlackRoute name
// it earlier.
const PushRouteEntry kSlackRoute{"Slack webhook", TakesSlack, MakeSlackRoute};

}  // namespace pellow
