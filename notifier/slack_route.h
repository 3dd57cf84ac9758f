// The Slack webhook route (https://hooks.slack.com/services/...): the notice as the JSON message
// Slack's incoming webhooks take. Portable.
#pragma once

#include "notifier/http_push_route.h"
#include "notifier/push_route_entry.h"

namespace pellow {

/// The POST of `notice` as a Slack webhook's JSON.
HttpRequest ComposeSlackRequest(const HttpPushAddress& address, const PushNotice& notice);

extern const PushRouteEntry kSlackRoute;

}  // namespace pellow
