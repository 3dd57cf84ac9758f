// The ntfy route, which serves every HTTP address no other route takes: the sentence as the
// plain-text body, with ntfy's Title, Priority and Tags headers, which a plain webhook receiver
// takes as text and ignores. Portable.
#pragma once

#include "notifier/http_push_route.h"
#include "notifier/push_route_entry.h"

namespace pellow {

/// The POST of `notice` in ntfy's form.
HttpRequest ComposeNtfyRequest(const HttpPushAddress& address, const PushNotice& notice);

extern const PushRouteEntry kNtfyRoute;

}  // namespace pellow
