// A push address of HTTP (`https://...` or `http://...`), taken apart: the URL a notice is posted
// to, the credentials that go in an Authorization header instead (a user and password or a
// token in the address, or ntfy's `auth=` parameter), and the address as a log or the check shows
// it, with every secret as "***". Portable; called by the routes' table and the routes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellow {

struct HttpPushAddress {
  std::string url;            // posted to: no user information, no auth= parameter, no fragment
  std::string host;           // in lower case, without the port
  std::string path;           // from the first "/" up to the query; "/" when there is none
  std::string authorization;  // the Authorization header's value, "" for none
  std::string shown;          // the address with every secret as "***"
  std::vector<std::string> secrets;  // each secret as it may appear in a text, for HideSecrets
};

/// The address taken apart; nullopt when it is not an http:// or https:// address with a host.
/// `user:password@` becomes Basic, `:token@` Bearer, and `auth=` (the base64 of a whole header
/// value, as ntfy takes it) that header value.
std::optional<HttpPushAddress> ParseHttpPushAddress(std::string_view address);

/// Treats the last part of the address's path as a secret too, as webhooks carry their token
/// there: shown as "***" and hidden wherever it appears.
void HideLastPathPart(HttpPushAddress& address);

/// `text` with every non-empty secret replaced by "***".
std::string HideSecrets(std::string text, const std::vector<std::string>& secrets);

/// An address no route takes, as it may be shown: whatever lies between "//" and an "@" (a user
/// and password) and every query value replaced by "***".
std::string ShownUnknownAddress(std::string_view address);

}  // namespace pellow
