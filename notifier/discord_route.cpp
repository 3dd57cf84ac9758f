/*
 * Recognises Discord webhook addresses by host and path and builds the route that posts to them,
 * with kDiscordRoute offering both steps as one entry. The route is handed ComposeDiscordRequest,
 * which turns a notice into a JSON POST.
 */
#include "notifier/discord_route.h"

#include "notifier/push_notice.h"

namespace pellow {
namespace {

// Discord's message flag SUPPRESS_NOTIFICATIONS: the message is posted without a push or sound.
constexpr int kSuppressNotificationsFlag = 1 << 12;

bool TakesDiscord(std::string_view address) {
  return IsWebhookAddress(
      address, {"discord.com", "discordapp.com", "ptb.discord.com", "canary.discord.com"},
      "/api/webhooks/", 2);
}

std::unique_ptr<PushRoute> MakeDiscordRoute(std::string_view address,
                                            const PushTransports& transports) {
  return MakeWebhookRoute(address, kDiscordRoute.kind, ComposeDiscordRequest, transports.http);
}

}  // namespace

HttpRequest ComposeDiscordRequest(const HttpPushAddress& address, const PushNotice& notice) {
  HttpRequest request;
  request.url = address.url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = "{\"username\":" + JsonString(NoticeTitle(notice)) +
                 ",\"content\":" + JsonString(NoticeText(notice));
  // The field goes in before the closing brace: a kLowest notice's body ends in ,"flags":4096} and
  // one of another priority leaves the field out, so it is posted as an ordinary message.
  if (notice.priority == PushPriority::kLowest) {
    request.body += ",\"flags\":" + std::to_string(kSuppressNotificationsFlag);
  }
  request.body += "}";
  return request;
}

const PushRouteEntry kDiscordRoute{"Discord webhook", TakesDiscord, MakeDiscordRoute};

}  // namespace pellow
