#include "sound/sound_route.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// The client configuration file that libpulse reads: the first of its places that this user may
// read, with its text.
std::optional<std::pair<std::string, std::string>> ClientConfigFile(
    const RouteEnvironment& environment) {
  std::vector<std::string> places;
  if (std::optional<std::string> named = environment.Variable("PULSE_CLIENTCONFIG")) {
    places.push_back(*named);
  } else {
    const std::string home = environment.HomeDirectory();
    if (std::optional<std::string> config_home = environment.Variable("XDG_CONFIG_HOME")) {
      places.push_back(*config_home + "/pulse/client.conf");
    } else if (!home.empty()) {
      places.push_back(home + "/.config/pulse/client.conf");
    }
    if (!home.empty()) places.push_back(home + "/.pulse/client.conf");
    places.push_back("/etc/pulse/client.conf");
  }
  for (std::string& place : places) {
    if (std::optional<std::string> text = environment.FileText(place)) {
      return std::pair(std::move(place), std::move(*text));
    }
  }
  return std::nullopt;
}

// The facts of the PipeWire rule, where no server is named for the run.
NativeStreamFacts UnnamedServerFacts(const RouteEnvironment& environment) {
  const SoundProbe alsa_default = environment.AlsaDefault();
  NativeStreamFacts facts;
  facts.pellow_sound = environment.Variable("PELLOW_SOUND");
  facts.default_kind = alsa_default.kind;
  facts.default_is_machines = alsa_default.default_is_machines;
  if (alsa_default.kind == SoundDeviceKind::kPipeWire) facts.default_server = alsa_default.server;
  facts.pipewire_remote = environment.Variable("PIPEWIRE_REMOTE");
  facts.runtime_dir = environment.Variable("XDG_RUNTIME_DIR");
  return facts;
}

}  // namespace

SoundDeviceChoice NamedServer(const RouteEnvironment& environment) {
  if (std::optional<std::string> server = environment.Variable("PULSE_SERVER")) {
    return {*server, "PULSE_SERVER"};
  }
  SoundDeviceChoice choice;
  const std::optional<std::pair<std::string, std::string>> file = ClientConfigFile(environment);
  if (!file) return choice;
  // A file of the .d folder is read after its file, and what it sets wins.
  if (std::optional<std::string> server = DefaultServerIn(file->second)) {
    choice = {*server, file->first};
  }
  for (const std::string& path : environment.ConfFilesIn(file->first + ".d")) {
    const std::optional<std::string> text = environment.FileText(path);
    if (!text) continue;
    if (std::optional<std::string> server = DefaultServerIn(*text)) choice = {*server, path};
  }
  return choice;
}

SoundRoute ChooseSoundRoute(const RouteEnvironment& environment) {
  SoundRoute route;
  route.server = NamedServer(environment);
  if (route.across_network()) {
    route.kind = SoundRouteKind::kPulsePlugin;
    return route;
  }
  const std::optional<std::string> socket = NativeStreamSocket(UnnamedServerFacts(environment));
  if (socket && environment.IsSocket(*socket)) {
    route.kind = SoundRouteKind::kPipeWireStream;
    route.fallback = SoundRouteKind::kAlsaDefault;
    route.stream_socket = *socket;
  } else if (socket) {
    route.unreached_stream_socket = *socket;
  }
  return route;
}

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
