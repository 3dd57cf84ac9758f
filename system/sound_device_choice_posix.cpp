#include "system/sound_device_choice_posix.h"

#include <alsa/asoundlib.h>
#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include "notifier/sound_diagnosis.h"
#include "sound/tone_feeder.h"
#include "system/alsa_sound_device.h"
#include "system/pipewire_sound_device.h"
#include "system/pulse_sound_device.h"
#include "system/server_probe_posix.h"
#include "system/sound_probe_posix.h"

namespace pellow {
namespace {

std::optional<std::string> NonEmpty(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> FileText(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string HomeDirectory() {
  if (std::optional<std::string> home = NonEmpty("HOME")) return *home;
  std::array<char, 1024> buffer;
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return {};
}

// The client configuration file that libpulse reads: the first of its places that opens.
std::optional<std::string> ClientConfigFile() {
  if (std::optional<std::string> named = NonEmpty("PULSE_CLIENTCONFIG")) return named;
  std::vector<std::string> places;
  const std::string home = HomeDirectory();
  if (std::optional<std::string> config_home = NonEmpty("XDG_CONFIG_HOME")) {
    places.push_back(*config_home + "/pulse/client.conf");
  } else if (!home.empty()) {
    places.push_back(home + "/.config/pulse/client.conf");
  }
  if (!home.empty()) places.push_back(home + "/.pulse/client.conf");
  places.push_back("/etc/pulse/client.conf");
  for (const std::string& place : places) {
    if (access(place.c_str(), R_OK) == 0) return place;
  }
  return std::nullopt;
}

// The *.conf files of `folder`, in the order of their names.
std::vector<std::string> ConfFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > 5 && name.ends_with(".conf")) files.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// An ALSA configuration string: quoted, with its quotes and backslashes escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// How long the stream may take to be made: a server answers within milliseconds, and the run's
// start waits for its device only a quarter of a second in any case.
constexpr int kStreamLimitMs = 1000;

// How long the log line of a stream that did not open may spend looking at the server's address.
constexpr int kServerLookMs = 300;

// The system log's line for a stream on `server` that did not open, with the likely cause that
// --check would give: a short look at a named server's address, and what the stream showed.
std::string PulseOpenFailureLine(const SoundDeviceChoice& server, const OpenedPulseStream& stream) {
  SoundDeviceFailure failure;
  failure.device = server;
  failure.pulse_stream = true;
  failure.device_reason = stream.reason;
  if (!server.pulse_server.empty()) {
    ServerReach reach = ConnectToServer(server, kServerLookMs);
    AddPulseStreamFacts(stream.timed_out, kStreamLimitMs, stream.reason, reach);
    failure.server = reach;
  }
  return SoundFailureLine(failure);
}

}  // namespace

NativeStreamFacts NativeStreamFactsOf(const SoundProbe& probe) {
  NativeStreamFacts facts;
  facts.pellow_sound = NonEmpty("PELLOW_SOUND");
  facts.pulse_server_named = !ChooseSoundDevice().pulse_server.empty();
  facts.default_kind = probe.kind;
  facts.default_is_machines = probe.default_is_machines;
  if (probe.kind == SoundDeviceKind::kPipeWire) facts.default_server = probe.server;
  facts.pipewire_remote = NonEmpty("PIPEWIRE_REMOTE");
  facts.runtime_dir = NonEmpty("XDG_RUNTIME_DIR");
  return facts;
}

std::optional<std::string> ChooseNativeStream(const SoundProbe& probe) {
  std::optional<std::string> socket = NativeStreamSocket(NativeStreamFactsOf(probe));
  struct stat status;
  if (!socket || stat(socket->c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
    return std::nullopt;
  }
  return socket;
}

std::optional<NativeStreamProbe> ProbeNativeStream(const SoundProbe& probe) {
  const std::optional<std::string> socket = ChooseNativeStream(probe);
  if (!socket) return std::nullopt;
  const OpenedStream stream =
      OpenPipeWireSoundDevice(ToneFeeder::Request(), *socket, kStreamLimitMs);
  return NativeStreamProbe{*socket, stream.device != nullptr, stream.reason};
}

bool SoundKeptToAlsa() {
  return NonEmpty("PELLOW_SOUND") == "alsa";
}

std::optional<SoundDeviceChoice> ChoosePulseStream(const SoundProbe& probe) {
  if (SoundKeptToAlsa()) return std::nullopt;
  const SoundDeviceChoice named = ChooseSoundDevice();
  if (!named.pulse_server.empty()) return named;
  // ALSA's default leads to the user's PulseAudio server: the stream goes there directly.
  if (probe.kind == SoundDeviceKind::kPulseServer) return SoundDeviceChoice{probe.server, ""};
  return std::nullopt;
}

OpenedDevice OpenRunSoundDevice(const DeviceRequest& request) {
  // Reading ALSA's configuration reports what it cannot resolve on standard error, the screen
  // the notifier draws on.
  snd_lib_error_set_handler(&IgnoreAlsaMessage);
  const SoundProbe probe = ProbeSoundSetup();
  if (const std::optional<std::string> socket = ChooseNativeStream(probe)) {
    OpenedStream stream = OpenPipeWireSoundDevice(request, *socket, kStreamLimitMs);
    if (stream.device) return OpenedDevice{std::move(stream.device), ""};
    // A server that took the connection and stopped answering is the reason, not whatever ALSA
    // would say without it.
    if (stream.timed_out) {
      SoundDeviceFailure failure;
      failure.stream_socket = *socket;
      failure.device_reason = stream.reason;
      return OpenedDevice{nullptr, SoundFailureLine(failure)};
    }
  }
  if (const std::optional<SoundDeviceChoice> server = ChoosePulseStream(probe)) {
    // A named server may lie across a network: its queue is the deeper one.
    const bool across_network = !server->named_by.empty();
    OpenedPulseStream stream =
        OpenPulseSoundDevice(request, *server, across_network, kStreamLimitMs);
    if (stream.device) return OpenedDevice{std::move(stream.device), "", across_network};
    return OpenedDevice{nullptr, PulseOpenFailureLine(*server, stream), across_network};
  }
  return OpenAlsaSoundDevice(request);
}

SoundDeviceChoice ChooseSoundDevice() {
  if (std::optional<std::string> server = NonEmpty("PULSE_SERVER")) {
    return {*server, "PULSE_SERVER"};
  }
  SoundDeviceChoice choice;
  const std::optional<std::string> file = ClientConfigFile();
  if (!file) return choice;
  std::vector<std::string> files{*file};
  for (const std::string& extra : ConfFilesIn(*file + ".d")) files.push_back(extra);
  for (const std::string& path : files) {
    const std::optional<std::string> text = FileText(path);
    if (!text) continue;
    if (std::optional<std::string> server = DefaultServerIn(*text)) {
      choice = {*server, path};
    }
  }
  return choice;
}

int OpenChosenPcm(snd_pcm_t** pcm, const SoundDeviceChoice& choice, int mode) {
  if (choice.pulse_server.empty()) {
    return snd_pcm_open(pcm, "default", SND_PCM_STREAM_PLAYBACK, mode);
  }
  // The machine's configuration with this one device added: where "default" leads does not
  // matter, and a configuration that says where ALSA finds the pulse plugin (pcm_type.pulse) is
  // still heard. A configuration that does not load leaves the device alone in an empty one.
  const std::string text = "pcm.pellow_server { type pulse server " +
                           Quoted(choice.pulse_server) + " handle_underrun true }\n";
  snd_config_t* config = nullptr;
  snd_config_t* machine = nullptr;
  if (snd_config_update_ref(&machine) >= 0) {
    if (snd_config_copy(&config, machine) < 0) config = nullptr;
    snd_config_unref(machine);
  }
  int error = config != nullptr ? 0 : snd_config_top(&config);
  snd_input_t* input = nullptr;
  if (error >= 0) error = snd_input_buffer_open(&input, text.data(), text.size());
  if (error >= 0) error = snd_config_load(config, input);
  if (input != nullptr) snd_input_close(input);
  if (error >= 0) {
    error = snd_pcm_open_lconf(pcm, "pellow_server", SND_PCM_STREAM_PLAYBACK, mode, config);
  }
  if (config != nullptr) snd_config_delete(config);
  return error;
}

}  // namespace pellow
