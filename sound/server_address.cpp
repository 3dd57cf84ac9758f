/*
 * Cuts a server string down from the left, the list's tail first and then the prefixes, and sorts
 * what remains into a socket path or a host and port. Malformed text gets no error, just whatever
 * the splits leave.
 */
#include "sound/server_address.h"

#include <algorithm>

namespace pellow {
namespace {

constexpr char kDefaultPort[] = "4713";  // the protocol's own port

}  // namespace

ServerAddress ParseServerAddress(std::string_view text) {
  text = text.substr(0, text.find_first_of(" \t"));
  // Without a closing brace, find gives npos, npos + 1 wraps to 0, and nothing is removed.
  if (text.starts_with("{")) text.remove_prefix(std::min(text.find('}') + 1, text.size()));
  ServerAddress address;
  if (text.starts_with("unix:") || text.starts_with("/")) {
    address.is_unix = true;
    if (text.starts_with("unix:")) text.remove_prefix(5);
    address.path = std::string(text);
    return address;
  }
  for (std::string_view scheme : {"tcp:", "tcp4:", "tcp6:"}) {
    if (text.starts_with(scheme)) text.remove_prefix(scheme.size());
  }
  address.port = kDefaultPort;
  if (text.starts_with("[")) {
    // For "[::1]:4714" close is 4, so the host takes 3 characters from 1 and the port starts at 6.
    const size_t close = text.find(']');
    address.host =
        std::string(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
    if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == ':') {
      address.port = std::string(text.substr(close + 2));
    }
    return address;
  }
  const size_t colon = text.rfind(':');
  address.host = std::string(text.substr(0, colon));
  if (colon != std::string_view::npos) address.port = std::string(text.substr(colon + 1));
  if (address.host.empty()) address.host = "localhost";
  return address;
}

}  // namespace pellow
