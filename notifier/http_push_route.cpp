#include "notifier/http_push_route.h"

namespace pellow {
namespace {

// HTTP's "Too Many Requests": the server asks for the notice again later.
constexpr int kTooManyRequests = 429;

std::string StatusReason(const HttpReply& reply) {
  std::string reason = "HTTP " + std::to_string(reply.status);
  if (!reply.first_body_line.empty()) reason += ": " + reply.first_body_line;
  return reason;
}

}  // namespace

PushOutcome HttpPushOutcome(const HttpReply& reply, const std::vector<std::string>& secrets) {
  using Kind = PushOutcome::Kind;
  PushOutcome outcome;
  switch (reply.outcome) {
    case HttpReply::Outcome::kAnswered:
      if (reply.status >= 200 && reply.status < 300) return outcome;
      outcome.kind =
          reply.status == kTooManyRequests || reply.status >= 500 ? Kind::kMayPass : Kind::kFailed;
      outcome.reason = StatusReason(reply);
      break;
    case HttpReply::Outcome::kNotConnected:
    case HttpReply::Outcome::kBroken:
      outcome.kind = Kind::kMayPass;
      outcome.reason = reply.error_text;
      break;
    case HttpReply::Outcome::kNoAnswer:
      outcome.kind = Kind::kMayPass;
      outcome.reason = "no answer";
      break;
    case HttpReply::Outcome::kLasting:
      outcome.kind = Kind::kFailed;
      outcome.reason = reply.error_text;
      break;
  }
  outcome.reason = HideSecrets(std::move(outcome.reason), secrets);
  return outcome;
}

PushOutcome HttpPushRoute::Send(const PushNotice& notice, const PushDeadline& deadline) {
  HttpRequest request = compose_(address_, notice);
  if (!address_.authorization.empty()) {
    request.headers.emplace_back("Authorization", address_.authorization);
  }
  return HttpPushOutcome(http_.Post(request, deadline), address_.secrets);
}

PushOutcome HttpPushRoute::Reach(const PushDeadline& deadline) {
  const HttpReply reply = http_.Connect(address_.url, deadline);
  // A connection is all a reach asks for: there is no status to judge.
  if (reply.outcome == HttpReply::Outcome::kAnswered) return {};
  return HttpPushOutcome(reply, address_.secrets);
}

bool IsWebhookAddress(std::string_view address, std::initializer_list<std::string_view> hosts,
                      std::string_view path_prefix, size_t parts) {
  const std::optional<HttpPushAddress> parsed = ParseHttpPushAddress(address);
  if (!parsed || !parsed->path.starts_with(path_prefix)) return false;
  for (const std::string_view host : hosts) {
    if (parsed->host == host) return true;
  }
  std::string_view rest = std::string_view(parsed->path).substr(path_prefix.size());
  size_t found = 0;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    if (slash == 0) return false;  // an empty part
    ++found;
    rest = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
  }
  return found == parts;
}

std::unique_ptr<PushRoute> MakeWebhookRoute(std::string_view address, std::string_view kind,
                                            HttpComposer compose, HttpTransport* http) {
  std::optional<HttpPushAddress> parsed = ParseHttpPushAddress(address);
  if (!parsed || http == nullptr) return nullptr;
  HideLastPathPart(*parsed);
  return std::make_unique<HttpPushRoute>(kind, std::move(*parsed), compose, *http);
}

}  // namespace pellow
