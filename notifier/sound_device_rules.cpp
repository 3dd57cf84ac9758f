#include "notifier/sound_device_rules.h"

#include <algorithm>

namespace pellow {
namespace {

// The name of PipeWire's socket in a runtime folder, unless told otherwise.
constexpr char kPipeWireSocket[] = "pipewire-0";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> DefaultServerIn(std::string_view text) {
  std::optional<std::string> server;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != "default-server") {
      continue;
    }
    const std::string_view value = Trimmed(line.substr(equals + 1));
    // An empty value sets no server: libpulse then finds its own.
    server = value.empty() ? std::nullopt : std::optional<std::string>(value);
  }
  return server;
}

std::optional<std::string> NativeStreamSocket(const NativeStreamFacts& facts) {
  if (facts.pellow_sound == "alsa" || facts.pulse_server_named) return std::nullopt;
  std::string remote;
  if (facts.default_kind == SoundDeviceKind::kPipeWire) {
    remote = facts.default_server;
  } else if (!facts.default_is_machines) {
    return std::nullopt;  // the user's own default: a card, a file, PulseAudio
  }
  // PipeWire's client takes PIPEWIRE_REMOTE over the name the configuration gives.
  if (facts.pipewire_remote) remote = *facts.pipewire_remote;
  if (remote.empty()) remote = kPipeWireSocket;
  if (remote.starts_with("/")) return remote;
  if (!facts.runtime_dir) return std::nullopt;
  return *facts.runtime_dir + "/" + remote;
}

}  // namespace pellow
