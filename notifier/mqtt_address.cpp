#include "notifier/mqtt_address.h"

#include <charconv>

namespace pellow {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// `text` with its percent escapes decoded; nullopt on a '%' not followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

/// What a user or password needs escaped to be read back the same: the characters that end it.
std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%' || c == '@' || c == ':' || c == '/' || byte <= ' ' || byte >= 0x7f) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xf];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

MqttAddressParse Expected(std::string what) {
  return {std::nullopt, std::move(what)};
}

}  // namespace

std::string MqttAddress::ForDisplay() const {
  std::string text = tls ? "mqtts://" : "mqtt://";
  if (user) {
    text += PercentEncoded(*user);
    if (password) text += ":***";
    text += '@';
  }
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  text += ':' + std::to_string(port) + '/' + topic;
  return text;
}

MqttAddressParse ParseMqttAddress(std::string_view text) {
  MqttAddress address;
  if (text.starts_with("mqtts://")) {
    address.tls = true;
    address.port = kMqttTlsPort;
    text.remove_prefix(8);
  } else if (text.starts_with("mqtt://")) {
    text.remove_prefix(7);
  } else {
    return Expected("mqtt:// or mqtts://");
  }
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return Expected("/TOPIC after the host");
  std::string_view authority = text.substr(0, slash);
  const std::string_view topic = text.substr(slash + 1);

  // The last '@' ends the credentials: a password may hold an unescaped '@' no host can.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const size_t colon = credentials.find(':');
    address.user = PercentDecoded(credentials.substr(0, colon));
    if (!address.user) return Expected("'%' and two hex digits in the user name");
    if (address.user->empty()) return Expected("a user name before ':' or '@'");
    if (colon != std::string_view::npos) {
      address.password = PercentDecoded(credentials.substr(colon + 1));
      if (!address.password) return Expected("'%' and two hex digits in the password");
    }
  }

  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return Expected("']' after an IPv6 address");
    address.host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return Expected("':' or '/' after ']'");
    if (!rest.empty()) port = rest.substr(1);
    if (rest == ":") return Expected("a port from 1 to 65535 after ':'");
  } else {
    const size_t colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return Expected("a port from 1 to 65535 after ':'");
    }
  }
  if (address.host.empty()) return Expected("a host after //");
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
      return Expected("a port from 1 to 65535 after ':'");
    }
    address.port = static_cast<uint16_t>(value);
  }

  const std::optional<std::string> decoded = PercentDecoded(topic);
  if (!decoded) return Expected("'%' and two hex digits in the topic");
  if (decoded->empty()) return Expected("a topic after the host's '/'");
  if (decoded->find_first_of("+#") != std::string::npos) {
    return Expected("a topic without the wildcards '+' and '#'");
  }
  address.topic = *decoded;
  return {std::move(address), ""};
}

}  // namespace pellow
