#include "system/sound_probe_posix.h"

#include <alsa/asoundlib.h>
#include <dirent.h>
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "system/alsa_messages_posix.h"
#include "system/pcm_probe_posix.h"
#include "system/runtime_dir_posix.h"

namespace pellow {
namespace {

// Where the two servers put their sockets inside a runtime folder, unless told otherwise.
constexpr char kPulseSocket[] = "pulse/native";
constexpr char kPipeWireSocket[] = "pipewire-0";
// How long the probe waits for the device to open and take the first of its silence: a server
// answers and a card starts within tens of milliseconds. The thread is waited for a little longer.
constexpr int kPlaybackWaitMs = 1500;
constexpr int kPlaybackWaitMarginMs = 100;
// The buffer the device is opened with: room for the whole of the silence fed.
constexpr int kPlaybackLatencyUs = 500'000;
// Plugins are walked down their slaves this deep at most: real configurations need three or four.
constexpr int kMaxRouteDepth = 8;

std::optional<std::string> NonEmptyEnvironment(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// ALSA's configuration nodes that search_definition hands out, deleted together.
class OwnedConfigs {
 public:
  OwnedConfigs() = default;
  OwnedConfigs(const OwnedConfigs&) = delete;
  OwnedConfigs& operator=(const OwnedConfigs&) = delete;
  ~OwnedConfigs() {
    for (snd_config_t* node : nodes_) snd_config_delete(node);
  }
  snd_config_t* Keep(snd_config_t* node) {
    nodes_.push_back(node);
    return node;
  }

 private:
  std::vector<snd_config_t*> nodes_;
};

// The value under `key` of a node as text, numbers included; "" when there is none.
std::string ConfigText(snd_config_t* node, const char* key) {
  snd_config_t* value = nullptr;
  if (snd_config_search(node, key, &value) < 0) return {};
  char* text = nullptr;
  if (snd_config_get_ascii(value, &text) < 0) return {};
  std::string result = text;
  free(text);
  return result;
}

// One step down a plugin: its slave's definition, or nullptr where it has none that can be
// followed (a terminal plugin, or a slave named through pcm_slave).
snd_config_t* SlaveOf(snd_config_t* top, snd_config_t* node, const std::string& type,
                      OwnedConfigs& owned) {
  snd_config_t* slave = nullptr;
  const char* key = type == "asym" ? "playback.pcm" : "slave.pcm";
  if (snd_config_search(node, key, &slave) < 0) return nullptr;
  if (snd_config_get_type(slave) == SND_CONFIG_TYPE_COMPOUND) return slave;
  const char* name = nullptr;
  if (snd_config_get_string(slave, &name) < 0) return nullptr;
  snd_config_t* definition = nullptr;
  if (snd_config_search_definition(top, "pcm", name, &definition) < 0) return nullptr;
  return owned.Keep(definition);
}

// Walks "default" down its slaves to the plugin that plays: a server's, a card's, or another.
void ResolveDefault(SoundProbe& probe) {
  snd_config_t* top = nullptr;
  int error = snd_config_update_ref(&top);
  if (error < 0) {
    probe.resolve_reason = snd_strerror(error);
    return;
  }
  OwnedConfigs owned;
  snd_config_t* node = nullptr;
  // ALSA's own configuration names the card's device by reference; any configuration that
  // chooses a device (the user's, a sound server's package) defines "default" anew.
  const char* reference = nullptr;
  probe.default_is_machines = snd_config_search(top, "pcm.default", &node) >= 0 &&
                              snd_config_get_string(node, &reference) >= 0 &&
                              std::string_view(reference) == "cards.pcm.default";
  node = nullptr;
  error = snd_config_search_definition(top, "pcm", "default", &node);
  if (error < 0) {
    probe.resolve_reason = snd_strerror(error);
  } else {
    owned.Keep(node);
    probe.kind = SoundDeviceKind::kOther;
  }
  for (int depth = 0; node != nullptr && depth < kMaxRouteDepth; ++depth) {
    const std::string type = ConfigText(node, "type");
    probe.route.push_back(type);
    if (type == "pulse") {
      probe.kind = SoundDeviceKind::kPulseServer;
      probe.server = ConfigText(node, "server");
      break;
    }
    if (type == "pipewire") {
      probe.kind = SoundDeviceKind::kPipeWire;
      probe.server = ConfigText(node, "server");
      break;
    }
    if (type == "hw") {
      probe.kind = SoundDeviceKind::kHardware;
      const std::string card = ConfigText(node, "card");
      if (!card.empty()) probe.card = snd_card_get_index(card.c_str());
      break;
    }
    node = SlaveOf(top, node, type, owned);
  }
  snd_config_unref(top);
}

std::string UserName(uid_t uid) {
  std::array<char, 1024> buffer;
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::optional<gid_t> AudioGroup() {
  std::array<char, 4096> buffer;
  group entry;
  group* found = nullptr;
  if (getgrnam_r("audio", &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return found->gr_gid;
}

bool InGroup(gid_t wanted) {
  if (getegid() == wanted) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int filled = getgroups(count, groups.data());
  return filled > 0 &&
         std::find(groups.begin(), groups.begin() + filled, wanted) != groups.begin() + filled;
}

ServerSocket Socket(std::string path) {
  ServerSocket socket{std::move(path), false, 0, {}};
  struct stat status;
  if (stat(socket.path.c_str(), &status) == 0) {
    socket.exists = true;
    socket.owner_uid = status.st_uid;
    socket.owner_name = UserName(status.st_uid);
  }
  return socket;
}

// The socket the server plugin will try: an address named by the configuration or the
// environment (its first entry), else the server's own name in the runtime folder.
std::optional<ServerSocket> ServerSocketOf(SoundProbe& probe) {
  if (probe.kind == SoundDeviceKind::kPulseServer) {
    if (probe.server.empty()) probe.server = NonEmptyEnvironment("PULSE_SERVER").value_or("");
    if (!probe.server.empty()) {
      std::string_view address = probe.server;
      address = address.substr(0, address.find(' '));
      if (address.starts_with("unix:")) address.remove_prefix(5);
      if (address.starts_with("/")) return Socket(std::string(address));
      return std::nullopt;  // a server over the network: no socket to look at
    }
    if (probe.runtime_dir) return Socket(*probe.runtime_dir + "/" + kPulseSocket);
    return std::nullopt;
  }
  if (probe.kind == SoundDeviceKind::kPipeWire) {
    // PipeWire's client takes PIPEWIRE_REMOTE over the name the configuration gives.
    const std::optional<std::string> from_environment = NonEmptyEnvironment("PIPEWIRE_REMOTE");
    if (from_environment) probe.server.clear();
    const std::string remote =
        from_environment.value_or(probe.server.empty() ? kPipeWireSocket : probe.server);
    if (remote.starts_with("/")) return Socket(remote);
    if (probe.runtime_dir) return Socket(*probe.runtime_dir + "/" + remote);
  }
  return std::nullopt;
}

// The sockets of the same kind of server that other users' sessions hold under /run/user.
std::vector<ServerSocket> OtherUsersSockets(const SoundProbe& probe) {
  std::vector<ServerSocket> found;
  const char* name = probe.kind == SoundDeviceKind::kPipeWire ? kPipeWireSocket : kPulseSocket;
  std::unique_ptr<DIR, int (*)(DIR*)> root(opendir(kSessionRuntimeRoot), &closedir);
  if (!root) return found;
  while (const dirent* entry = readdir(root.get())) {
    if (entry->d_name[0] == '.') continue;
    const ServerSocket socket =
        Socket(std::string(kSessionRuntimeRoot) + "/" + entry->d_name + "/" + name);
    if (socket.exists && socket.owner_uid != probe.uid) {
      found.push_back(socket);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const ServerSocket& a, const ServerSocket& b) { return a.path < b.path; });
  return found;
}

// Whether this user may open one of the cards' playback devices (pcmC<card>D<device>p).
bool PlaybackDevicesAccessible() {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("/dev/snd"), &closedir);
  if (!folder) return false;
  while (const dirent* entry = readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with("pcmC") || !name.ends_with("p")) continue;
    if (access(("/dev/snd/" + std::string(name)).c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

void ProbeEnvironment(SoundProbe& probe) {
  probe.uid = getuid();
  probe.user_name = UserName(probe.uid);
  probe.runtime_dir = NonEmptyEnvironment("XDG_RUNTIME_DIR");
  struct stat status;
  probe.runtime_dir_exists = probe.runtime_dir && stat(probe.runtime_dir->c_str(), &status) == 0 &&
                             S_ISDIR(status.st_mode);
  if (probe.runtime_dir_exists) {
    probe.runtime_dir_owner_uid = status.st_uid;
    probe.runtime_dir_owner_name = UserName(status.st_uid);
    probe.runtime_dir_enterable = access(probe.runtime_dir->c_str(), X_OK) == 0;
  }
  probe.socket = ServerSocketOf(probe);
  if (probe.kind == SoundDeviceKind::kPulseServer || probe.kind == SoundDeviceKind::kPipeWire) {
    probe.other_users_sockets = OtherUsersSockets(probe);
  }
  probe.sound_devices_exist = stat("/dev/snd", &status) == 0;
  probe.sound_devices_accessible = PlaybackDevicesAccessible();
  const std::optional<gid_t> audio = AudioGroup();
  probe.in_audio_group = audio && InGroup(*audio);
}

}  // namespace

SoundProbe ResolveAlsaDefault() {
  // Resolving the default device evaluates ALSA's configuration, whose complaints (no card 0)
  // must not reach standard error before the check's report, nor the screen.
  KeepAlsaMessagesOffTheScreen();
  SoundProbe probe;
  ResolveDefault(probe);
  return probe;
}

SoundProbe ProbeSoundSetup() {
  SoundProbe probe = ResolveAlsaDefault();
  ProbeEnvironment(probe);
  return probe;
}

SoundProbe ProbeDefaultSound() {
  SoundProbe probe = ProbeSoundSetup();
  PcmProbeRequest request;
  request.open = [](snd_pcm_t** pcm, int mode) {
    return snd_pcm_open(pcm, "default", SND_PCM_STREAM_PLAYBACK, mode);
  };
  request.latency_us = kPlaybackLatencyUs;
  request.take_wait_ms = kPlaybackWaitMs;
  request.bound_ms = kPlaybackWaitMs + kPlaybackWaitMarginMs;
  const PcmProbe tried = ProbePcm(request);
  if (!tried.finished) {
    probe.open_error = -ETIMEDOUT;
    probe.alsa_reason = snd_strerror(probe.open_error);
    probe.took_no_sound_ms = kPlaybackWaitMs;
    return probe;
  }
  probe.alsa_message = tried.message;
  if (tried.error < 0 || !tried.took_sound) {
    probe.open_error = tried.error < 0 ? tried.error : -ETIMEDOUT;
    probe.alsa_reason = snd_strerror(probe.open_error);
    if (tried.error == 0) probe.took_no_sound_ms = kPlaybackWaitMs;
    return probe;
  }
  probe.opened = true;
  probe.card = tried.card;
  char* name = nullptr;
  if (probe.card >= 0 && snd_card_get_name(probe.card, &name) >= 0) {
    probe.card_name = name;
    free(name);
  }
  return probe;
}

}  // namespace pellow
