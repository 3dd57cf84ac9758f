/*
 * Plugs HTTP addresses into the push routes: kNtfyRoute offers a check and a maker that rest on
 * the same parse, and the route it makes composes its POSTs with ComposeNtfyRequest.
 */
#include "notifier/ntfy_route.h"

#include "notifier/push_notice.h"

namespace pellow {
namespace {

bool TakesHttp(std::string_view address) {
  return ParseHttpPushAddress(address).has_value();
}

std::unique_ptr<PushRoute> MakeNtfyRoute(std::string_view address,
                                         const PushTransports& transports) {
  std::optional<HttpPushAddress> parsed = ParseHttpPushAddress(address);
  // Null answers both an address that does not parse and a caller without an HTTP transport; the
  // two dereferences below rely on this check.
  if (!parsed || transports.http == nullptr) return nullptr;
  return std::make_unique<HttpPushRoute>(kNtfyRoute.kind, std::move(*parsed), ComposeNtfyRequest,
                                         *transports.http);
}

}  // namespace

HttpRequest ComposeNtfyRequest(const HttpPushAddress& address, const PushNotice& notice) {
  HttpRequest request;
  request.url = address.url;
  request.headers = {
      {"Content-Type", "text/plain; charset=utf-8"},
      {"Title", NoticeTitle(notice)},
      {"Priority", std::to_string(NtfyPriority(notice.priority))},
      {"Tags", std::string(NtfyTags(notice))},
  };
  request.body = NoticeText(notice);
  return request;
}

const PushRouteEntry kNtfyRoute{"ntfy or plain HTTP", TakesHttp, MakeNtfyRoute};

}  // namespace pellow
