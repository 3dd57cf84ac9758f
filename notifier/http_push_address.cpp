/*
 * Splits an HTTP push address into what is sent and what may be shown, and hides secrets in other
 * texts. ParseHttpPushAddress cuts the address into authority, path and query, then has
 * TakeUserInfo and TakeAuthParameter move credentials into the authorization header while they
 * build a masked copy beside the real one. Each credential is also collected in secrets, which
 * HideSecrets later searches for. HideLastPathPart is a separate step after parsing, for addresses
 * whose path carries a token. ShownUnknownAddress masks by punctuation alone and needs no parsed
 * address.
 */
#include "notifier/http_push_address.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

namespace pellow {
namespace {

constexpr std::string_view kHidden = "***";
// A character's position is its six-bit value: Base64 indexes the table and FromBase64 searches
// it, so the order must not change.
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Lower(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values, which a plain char can hold for bytes above
  // 0x7F; hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Base64(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t taken = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      // Missing bytes of a short last group count as zero, which keeps the real bits at the top.
      // "a" becomes 0x610000, whose first two six-bit values 24 and 16 give "YQ", followed by
      // "==".
      group = group << 8 | (k < taken ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    }
    // Three bytes make four characters; a short last group is padded with "=".
    for (size_t k = 0; k < 4; ++k) out += k <= taken ? kBase64[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Decodes standard or URL-safe base64, with or without padding; nullopt on any other byte.
std::optional<std::string> FromBase64(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    size_t value = kBase64.find(c == '-' ? '+' : c == '_' ? '/' : c);
    if (value == std::string_view::npos) return std::nullopt;
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    // A byte is taken as soon as eight bits are waiting. "YQ" brings 12 bits: the top eight are
    // "a" and the last four, mere filling, are dropped. Older bits shifted out of the group were
    // already used.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after the "%"; otherwise the sign is copied as it stands, so std::stoi
    // gets only valid digits and cannot throw.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ntfy's auth= holds the base64 of a whole header value ("Bearer tk_..." or "Basic ...");
// anything else is taken as a token.
std::string AuthParameterHeader(std::string_view value) {
  const std::string raw = PercentDecoded(value);
  if (const std::optional<std::string> decoded = FromBase64(raw)) {
    const size_t space = decoded->find(' ');
    bool printable = !decoded->empty();
    for (char c : *decoded) printable = printable && c >= 0x20 && c < 0x7F;
    // Decoding alone proves little, since a plain token such as "tk_abc" is also valid URL-safe
    // base64. Only printable text with a word before a space passes as a header value:
    // "QmVhcmVyIHRr" gives "Bearer tk".
    if (printable && space != std::string::npos && space > 0) return *decoded;
  }
  return "Bearer " + raw;
}

// Adds `secret` and, where the header carries it encoded, the encoded form.
void AddSecret(HttpPushAddress& address, std::string secret) {
  if (!secret.empty()) address.secrets.push_back(std::move(secret));
}

// Takes the user information off `authority` into `parsed`'s header and secrets; returns the
// authority as shown.
std::string TakeUserInfo(std::string_view& authority, HttpPushAddress& parsed) {
  // The last "@" ends the user information, so a password may contain one itself.
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(authority);
  const std::string_view user_info = authority.substr(0, at);
  // The caller's view is shortened too: the host and the URL are taken from it afterwards and must
  // not contain the credentials.
  authority = authority.substr(at + 1);
  const size_t colon = user_info.find(':');
  // Split first and decoded after, so a "%3A" in the user name is not mistaken for the separating
  // colon.
  const std::string user = PercentDecoded(user_info.substr(0, colon));
  const std::string password =
      colon == std::string_view::npos ? "" : PercentDecoded(user_info.substr(colon + 1));
  if (user.empty() && password.empty()) return std::string(authority);
  if (user.empty()) {
    parsed.authorization = "Bearer " + password;
    AddSecret(parsed, password);
    return ":" + std::string(kHidden) + "@" + std::string(authority);
  }
  const std::string encoded = Base64(user + ":" + password);
  parsed.authorization = "Basic " + encoded;
  AddSecret(parsed, password);
  // The header carries the password only inside this base64, where a search for the plain password
  // would not find it.
  AddSecret(parsed, encoded);
  return std::string(user_info.substr(0, colon)) +
         (password.empty() ? "" : ":" + std::string(kHidden)) + "@" + std::string(authority);
}

// Takes ntfy's auth= off `query` into `parsed`'s header and secrets; returns the query sent on
// and the query as shown.
std::pair<std::string, std::string> TakeAuthParameter(std::string_view query,
                                                      HttpPushAddress& parsed) {
  std::string sent;
  std::string shown;
  const auto append = [](std::string& to, std::string_view part) {
    to += (to.empty() ? "" : "&") + std::string(part);
  };
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    if (part.empty()) continue;
    // Only the name is compared without case; the value keeps its letters, which matter in base64.
    // Other parameters go to both copies unchanged.
    if (Lower(part.substr(0, 5)) != "auth=") {
      append(sent, part);
      append(shown, part);
      continue;
    }
    const std::string_view value = part.substr(5);
    if (value.empty()) continue;  // nothing to send: the address's own credentials stand
    // Replaces a header taken from the user information, and a later auth= replaces an earlier
    // one.
    parsed.authorization = AuthParameterHeader(value);
    // The header value is secret in both its forms.
    AddSecret(parsed, std::string(value));
    // The header value holds a space in either form AuthParameterHeader returns, so this takes
    // what follows the scheme word: the decoded token or Basic credentials.
    AddSecret(parsed, parsed.authorization.substr(parsed.authorization.find(' ') + 1));
    append(shown, "auth=" + std::string(kHidden));
  }
  return {sent, shown};
}

std::string HostOf(std::string_view authority) {
  const std::string host_port = Lower(authority);
  // An IPv6 host has colons of its own: "[::1]:8080" must give "[::1]". Without the closing
  // bracket, npos + 1 wraps to 0 and the host comes out empty, which the parser rejects.
  if (host_port.starts_with('[')) return host_port.substr(0, host_port.find(']') + 1);
  return host_port.substr(0, host_port.find(':'));
}

}  // namespace

std::optional<HttpPushAddress> ParseHttpPushAddress(std::string_view address) {
  const std::string lower = Lower(address.substr(0, 8));
  const size_t scheme_end = lower.starts_with("https://")  ? 8
                            : lower.starts_with("http://") ? 7
                                                           : 0;
  if (scheme_end == 0) return std::nullopt;
  std::string_view rest = address.substr(scheme_end);
  rest = rest.substr(0, rest.find('#'));
  const size_t authority_end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authority_end);
  const std::string_view after =
      authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
  const size_t query_start = after.find('?');
  const std::string_view path = after.substr(0, query_start);
  const std::string_view query =
      query_start == std::string_view::npos ? "" : after.substr(query_start + 1);

  HttpPushAddress parsed;
  // Must run before HostOf, which would otherwise stop at the colon between user and password, and
  // before TakeAuthParameter, whose header takes precedence.
  const std::string shown_authority = TakeUserInfo(authority, parsed);
  parsed.host = HostOf(authority);
  if (parsed.host.empty()) return std::nullopt;
  parsed.path = path.empty() ? "/" : std::string(path);
  const auto [sent_query, shown_query] = TakeAuthParameter(query, parsed);
  // The header's value goes on a line of its own: a line end in it would add headers.
  for (const char c : parsed.authorization) {
    // Percent-decoding or base64 can produce such bytes from a harmless-looking address, so the
    // finished value is tested, not the input.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  const std::string scheme = Lower(address.substr(0, scheme_end));
  parsed.url = scheme + std::string(authority) + std::string(path) +
               (sent_query.empty() ? "" : "?" + sent_query);
  parsed.shown =
      scheme + shown_authority + std::string(path) + (shown_query.empty() ? "" : "?" + shown_query);
  return parsed;
}

void HideLastPathPart(HttpPushAddress& address) {
  std::string_view path = address.path;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::string last(path.substr(path.rfind('/') + 1));
  // A path of "/" alone has no last part; nothing is hidden then.
  if (last.empty()) return;
  AddSecret(address, last);
  // In place, at the end of the shown path: the same text elsewhere in the address stays.
  const size_t query = address.shown.find('?');
  const size_t path_end = address.shown.rfind(last, query == std::string::npos ? query : query - 1);
  if (path_end != std::string::npos) address.shown.replace(path_end, last.size(), kHidden);
}

std::string HideSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    // An empty string is found at every position, so the loop below would insert "***" without
    // end.
    if (secret.empty()) continue;
    // The search resumes behind the inserted "***", so a secret made of asterisks is not found
    // again in its own replacement.
    for (size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kHidden.size())) {
      text.replace(at, secret.size(), kHidden);
    }
  }
  return text;
}

std::string ShownUnknownAddress(std::string_view address) {
  std::string shown(address);
  if (const size_t start = shown.find("//"); start != std::string::npos) {
    const size_t end = shown.find_first_of("/?#", start + 2);
    const size_t at = shown.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at > start) shown.replace(start + 2, at - start - 2, kHidden);
  }
  const size_t query = shown.find('?');
  if (query == std::string::npos) return shown;
  // A value runs to the next "&" or "#", further equals signs included: "?a=b=c&d=e" becomes
  // "?a=***&d=***". Parameter names stay readable.
  for (size_t equals = shown.find('=', query); equals != std::string::npos;
       equals = shown.find('=', equals + 1)) {
    const size_t end = shown.find_first_of("&#", equals);
    shown.replace(equals + 1, (end == std::string::npos ? shown.size() : end) - equals - 1,
                  kHidden);
  }
  return shown;
}

}  // namespace pellow
