#include "notifier/callers_setting.h"

#include <algorithm>
#include <charconv>

namespace pellow {
namespace {

constexpr std::string_view kTcpPrefix = "tcp:";
constexpr std::string_view kSbbsPrefix = "sbbs:";

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start < text.size()) {
    start = text.find_first_not_of(" \t", start);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

/// The ports of a `tcp:` word; "" in `expected` when every one is a port.
std::vector<uint16_t> Ports(std::string_view list, std::string* expected) {
  std::vector<uint16_t> ports;
  size_t start = 0;
  for (;;) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view item = list.substr(start, comma - start);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || error != std::errc() || end != item.data() + item.size() || value == 0 ||
        value > 65535) {
      *expected = "ports from 1 to 65535 after tcp:, separated by commas";
      return {};
    }
    if (std::find(ports.begin(), ports.end(), value) == ports.end()) {
      ports.push_back(static_cast<uint16_t>(value));
    }
    if (comma == list.size()) return ports;
    start = comma + 1;
  }
}

}  // namespace

CallersSetting ParseCallersSetting(const char* text) {
  CallersSetting setting;
  if (text == nullptr) return setting;
  for (const std::string_view word : Words(text)) {
    NamedCallerSource named;
    named.word = word;
    std::string expected;
    if (word.starts_with(kTcpPrefix)) {
      named.kind = CallerSourceKind::kTcp;
      named.ports = Ports(word.substr(kTcpPrefix.size()), &expected);
    } else if (word.starts_with(kSbbsPrefix)) {
      named.kind = CallerSourceKind::kSbbs;
      named.folder = word.substr(kSbbsPrefix.size());
      if (named.folder.empty()) expected = "the board's control folder after sbbs:";
    } else if (word.starts_with("mqtt://") || word.starts_with("mqtts://")) {
      named.kind = CallerSourceKind::kMqtt;
      MqttAddressParse parse = ParseMqttAddress(word);
      if (parse.address) {
        named.broker = std::move(*parse.address);
        named.word = named.broker.ForDisplay();
      } else {
        expected = parse.expected;
        // The word as written may hold a password: only what precedes the '@' is hidden.
        const size_t at = word.rfind('@');
        if (at != std::string_view::npos) {
          named.word = std::string(word.substr(0, word.find("//") + 2)) + "***" +
                       std::string(word.substr(at));
        }
      }
    } else {
      expected =
          "tcp:PORT[,PORT...], sbbs:CTRL_FOLDER or mqtt[s]://[user[:password]@]host[:port]/TOPIC";
    }
    if (expected.empty()) {
      setting.sources.push_back(std::move(named));
    } else {
      setting.errors.push_back({named.word, expected});
    }
  }
  return setting;
}

CallersWait ParseCallersWait(const char* text) {
  CallersWait wait;
  if (text == nullptr || *text == '\0') return wait;
  const std::string_view value(text);
  int64_t whole = 0;
  const char* end = value.data() + value.size();
  auto [point, error] = std::from_chars(value.data(), end, whole);
  int64_t ms = whole * 1000;
  bool good = error == std::errc() && whole >= 0 && whole <= kLongestCallersWaitMs / 1000;
  if (good && point != end) {
    // A fraction: up to three digits count, the milliseconds.
    good = *point == '.' && point + 1 != end;
    int64_t scale = 100;
    for (const char* digit = point + 1; good && digit != end; ++digit) {
      good = *digit >= '0' && *digit <= '9';
      if (good) ms += (*digit - '0') * scale;
      scale /= 10;
    }
  }
  if (!good || ms > kLongestCallersWaitMs) {
    wait.expected = "seconds from 0 to 600, such as 3 or 1.5";
    return wait;
  }
  wait.wait_ms = ms;
  return wait;
}

}  // namespace pellow
