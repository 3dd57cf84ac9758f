// The facts about ALSA's default device and the environment that `pellow --check` and a failed
// open of the device report: what the system layer's probe (system/sound_probe_posix.h) found,
// and nothing worded. The wording is in check/sound_diagnosis.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellow {

/// What kind of device the default PCM finally reaches.
enum class SoundDeviceKind {
  kUnknown,      // the configuration does not resolve "default"
  kPulseServer,  // ALSA's pulse plugin: a PulseAudio-protocol server (PipeWire's too)
  kPipeWire,     // ALSA's pipewire plugin
  kHardware,     // a card through the hw plugin (directly or under plug, dmix, ...)
  kOther,        // null, file or another plugin that needs neither a server nor a card
};

/// A sound server's socket as the filesystem shows it.
struct ServerSocket {
  std::string path;
  bool exists = false;
  uint32_t owner_uid = 0;  // valid when it exists
  std::string owner_name;  // of owner_uid, or its number when it has no name
};

/// PipeWire's own stream, where a run plays through it rather than ALSA.
struct NativeStreamProbe {
  std::string socket;   // the server's socket
  bool opened = false;  // the server took the stream
  std::string reason;   // why it did not, else ""
};

/// Everything the probe found out.
struct SoundProbe {
  // From ALSA's configuration.
  SoundDeviceKind kind = SoundDeviceKind::kUnknown;
  std::vector<std::string> route;  // the plugins walked from "default", e.g. {"plug", "hw"}
  std::string server;  // a server address the configuration or the environment names, or ""
  int card = -1;       // the card the device plays on, -1 where none or unknown
  std::string card_name;
  std::string resolve_reason;        // ALSA's text for a failed resolution of "default", else ""
  bool default_is_machines = false;  // "default" is ALSA's own, redefined by no configuration

  // The open for playback (set by the probe that opens, or by the caller whose open failed).
  bool opened = false;
  int open_error = 0;        // the open's negative errno, 0 when it opened or was not tried
  std::string alsa_reason;   // ALSA's text for open_error
  std::string alsa_message;  // the last message ALSA gave while opening, without its origin
  int took_no_sound_ms = 0;  // it opened, or was still opening, but took no sound in this time

  // The environment.
  uint32_t uid = 0;
  std::string user_name;                   // of uid, or its number when it has no name
  std::optional<std::string> runtime_dir;  // XDG_RUNTIME_DIR; nullopt when unset or empty
  bool runtime_dir_exists = false;
  uint32_t runtime_dir_owner_uid = 0;             // valid when it exists
  std::string runtime_dir_owner_name;             // of runtime_dir_owner_uid
  bool runtime_dir_enterable = false;             // this user may pass through it
  std::optional<ServerSocket> socket;             // the socket the server plugin would use, if any
  std::vector<ServerSocket> other_users_sockets;  // other users' servers of the same kind
  bool sound_devices_exist = false;               // /dev/snd
  bool sound_devices_accessible = false;          // this user may open the card's playback devices
  bool in_audio_group = false;

  // The stream a run makes before ALSA's device, where it makes one (nullopt: ALSA's alone).
  std::optional<NativeStreamProbe> native_stream;
};

}  // namespace pellow
