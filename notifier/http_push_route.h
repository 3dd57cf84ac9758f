// The route of every HTTP push address: one POST through the HTTP transport, its credentials in an
// Authorization header, its reply judged for another try. The routes differ only in
// how they compose the request (notifier/ntfy_route.h, discord_route.h, slack_route.h).
// Called on the push thread that owns the route, or by the check.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/push_route.h"
#include "base/push_transports.h"
#include "notifier/http_push_address.h"

namespace pellow {

/// Composes the POST of `notice` for one kind of receiver: its URL, content type and body.
using HttpComposer = HttpRequest (*)(const HttpPushAddress& address, const PushNotice& notice);

class HttpPushRoute : public PushRoute {
 public:
  HttpPushRoute(std::string_view kind, HttpPushAddress address, HttpComposer compose,
                HttpTransport& http)
      : kind_(kind), address_(std::move(address)), compose_(compose), http_(http) {}

  const std::string& ShownAddress() const override { return address_.shown; }
  std::string_view Kind() const override { return kind_; }
  PushOutcome Send(const PushNotice& notice, const PushDeadline& deadline) override;
  PushOutcome Reach(const PushDeadline& deadline) override;

 private:
  std::string_view kind_;
  HttpPushAddress address_;
  HttpComposer compose_;
  HttpTransport& http_;
};

/// What `reply` means for the push: done on a 2xx status; may pass on 429, a 5xx status, no
/// connection, a connection broken or no answer; failed on anything else. The reason is worded
/// with every one of `secrets` hidden.
PushOutcome HttpPushOutcome(const HttpReply& reply, const std::vector<std::string>& secrets);

}  // namespace pellow

namespace pellow {

/// Whether `address` is a chat service's webhook: its path starts with `path_prefix`, and it lies
/// on one of the service's `hosts` or goes on with exactly `parts` more parts (an ID and a token),
/// the shape the service's own webhooks have wherever a receiver of the same kind serves them.
bool IsWebhookAddress(std::string_view address, std::initializer_list<std::string_view> hosts,
                      std::string_view path_prefix, size_t parts);

/// The route of a chat webhook: its token, the last part of the path, hidden as a secret.
std::unique_ptr<PushRoute> MakeWebhookRoute(std::string_view address, std::string_view kind,
                                            HttpComposer compose, HttpTransport* http);

}  // namespace pellow
