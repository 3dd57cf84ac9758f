#include "system/pulse_plugin_route_posix.h"

#include <alsa/asoundlib.h>

#include <string_view>

#include "system/alsa_messages_posix.h"
#include "system/alsa_sound_device.h"
#include "system/server_probe_posix.h"
#include "system/sound_routes_posix.h"

namespace pellow {
namespace {

// How long the log line of a server that did not open may spend looking at its address.
constexpr int kServerLookMs = 300;

// An ALSA configuration string: quoted, with its quotes and backslashes escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

int OpenPulsePluginPcm(snd_pcm_t** pcm, const std::string& server, int mode) {
  // The machine's configuration with this one device added: where "default" leads does not
  // matter, and a configuration that says where ALSA finds the pulse plugin (pcm_type.pulse) is
  // still heard. A configuration that does not load leaves the device alone in an empty one.
  const std::string text =
      "pcm.pellow_server { type pulse server " + Quoted(server) + " handle_underrun true }\n";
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

OpenedDevice OpenPulsePluginRoute(const SoundRoute& route, const DeviceRequest& request) {
  KeepAlsaMessagesOffTheScreen();
  const DeviceFailure facts{SoundRouteKind::kPulsePlugin, DeviceStep::kOpen,
                            route.server.pulse_server, "", 0};
  snd_pcm_t* pcm = nullptr;
  int error = OpenPulsePluginPcm(&pcm, route.server.pulse_server, SND_PCM_NONBLOCK);
  if (error >= 0) {
    // The server may lie across a network: its buffer is the deeper one.
    AlsaSetUp set_up = SetUpAlsaDevice(pcm, request, true, facts);
    if (set_up.device) return OpenedDevice{std::move(set_up.device), std::nullopt, true};
    error = set_up.error;
  }
  // A short look at the server's address: refused, no socket, nothing forwarded behind it.
  return OpenedDevice{nullptr, SoundFailure{AlsaFailure(facts, DeviceStep::kOpen, error),
                                            ConnectToServer(route.server, kServerLookMs),
                                            {}}};
}

}  // namespace pellow
