// The Discord webhook route (https://discord.com/api/webhooks/ID/TOKEN): the notice as the JSON
// message Discord's webhooks take, sent without a sound on the phone outside the hours. Portable.
#pragma once

#include "notifier/http_push_route.h"
#include "notifier/push_route_entry.h"

namespace pellow {

/// The POST of `notice` as a Discord webhook's JSON.
HttpRequest ComposeDiscordRequest(const HttpPushAddress& address, const PushNotice& notice);

extern const PushRouteEntry kDiscordRoute;

}  // namespace pellow
