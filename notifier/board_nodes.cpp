/*
 * Turns a board's raw node records, topics and messages into node and status numbers, then picks
 * out the nodes with a caller on. Text goes through one strict number parser, whose failure
 * reaches the caller as nullopt. The functions work on their arguments alone and keep no state.
 */
#include "notifier/board_nodes.h"

#include <charconv>

namespace pellow {
namespace {

// Zero passes, since it is a valid status, so code that wants a node number must refuse it itself.
// The number must fill the whole text: "4a" fails, as does a value too large for int.
std::optional<int> PositiveNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

bool NodeHasCaller(int status) {
  return (status >= 1 && status <= 4) || status == kNodeLoggingOut;
}

std::map<int, int> NodeStatusesFromFile(std::string_view bytes) {
  std::map<int, int> statuses;
  for (size_t offset = 0; offset + kNodeRecordBytes <= bytes.size(); offset += kNodeRecordBytes) {
    // Offset 15 gives node 2. The unsigned char keeps a byte above 127 from becoming a negative
    // status.
    statuses[static_cast<int>(offset / kNodeRecordBytes) + 1] =
        static_cast<unsigned char>(bytes[offset]);
  }
  return statuses;
}

std::optional<int> NodeStatusFromMessage(std::string_view payload) {
  return PositiveNumber(payload.substr(0, payload.find('\t')));
}

std::optional<int> NodeOfStatusTopic(std::string_view root, std::string_view topic) {
  constexpr std::string_view kNode = "/node/";
  constexpr std::string_view kStatus = "/status";
  if (!topic.starts_with(root)) return std::nullopt;
  topic.remove_prefix(root.size());
  if (!topic.starts_with(kNode) || !topic.ends_with(kStatus)) return std::nullopt;
  // With "/node/12/status" left, 15 - 6 - 7 keeps the two characters "12".
  topic = topic.substr(kNode.size(), topic.size() - kNode.size() - kStatus.size());
  const std::optional<int> node = PositiveNumber(topic);
  if (!node || *node == 0) return std::nullopt;
  return node;
}

CallerReading CallersOnNodes(const std::map<int, int>& statuses, std::optional<int> own_node) {
  CallerReading reading;
  reading.places = CallerPlaces::kNodes;
  for (const auto& [node, status] : statuses) {
    if (!NodeHasCaller(status)) continue;
    if (own_node && node == *own_node && status == kNodeLoggingOut) continue;
    ++reading.callers;
    reading.at.push_back({node, status});
  }
  return reading;
}

std::optional<int> OwnNodeFrom(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::optional<int> node = PositiveNumber(text);
  if (!node || *node == 0) return std::nullopt;
  return node;
}

}  // namespace pellow
