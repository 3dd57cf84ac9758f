// Where ALSA's default PCM leads in this environment, and why it does not open when it does not:
// the device the configuration resolves "default" to (a sound server's plugin, a card, or
// another plugin), whether it opens for playback, ALSA's own reason when not, and the facts of
// the environment that tell the likely cause (the session's runtime folder, the server's socket
// and its owner, the audio group). Nothing is ever played.
//
// Threads: any thread, but ALSA's message handler is process-wide: ProbeDefaultSound replaces it
// (with one that keeps ALSA's messages off the terminal, as the run's own does), so call it only
// where no other thread is opening a device. ProbeSoundSetup and LikelySoundCause leave it alone.
#pragma once

#include <sys/types.h>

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
  uid_t owner_uid = 0;     // valid when it exists
  std::string owner_name;  // of owner_uid, or its number when it has no name
};

/// Everything the probe found out.
struct SoundProbe {
  // From ALSA's configuration.
  SoundDeviceKind kind = SoundDeviceKind::kUnknown;
  std::string route;   // the plugins walked from "default", e.g. "plug -> hw"; "" if unresolved
  std::string server;  // a server address the configuration or the environment names, or ""
  int card = -1;       // the card the device plays on, -1 where none or unknown
  std::string card_name;
  std::string resolve_reason;  // snd_strerror of a failed resolution of "default", else ""

  // The open for playback (ProbeDefaultSound only; the caller sets these otherwise).
  bool opened = false;
  int open_error = 0;        // snd_pcm_open's negative error code, 0 when it opened or untried
  std::string alsa_reason;   // snd_strerror(open_error)
  std::string alsa_message;  // the last message ALSA gave while opening, without its origin

  // The environment.
  uid_t uid = 0;
  std::string user_name;                   // of uid, or its number when it has no name
  std::optional<std::string> runtime_dir;  // XDG_RUNTIME_DIR; nullopt when unset or empty
  bool runtime_dir_exists = false;
  std::optional<ServerSocket> socket;            // the socket the server plugin would use, if any
  std::vector<std::string> other_users_sockets;  // servers of other users under /run/user
  bool sound_devices_exist = false;              // /dev/snd
  bool sound_devices_accessible = false;         // this user may open the card's playback devices
  bool in_audio_group = false;
};

/// The configuration's device and the environment, without opening anything: what a run that
/// failed to open the device can add to its own error code (set `open_error` and `alsa_reason`).
SoundProbe ProbeSoundSetup();

/// ProbeSoundSetup, then "default" opened for playback without blocking and closed again at
/// once; the card is read from the open device where it has one. Plays nothing.
SoundProbe ProbeDefaultSound();

/// The likely cause of a device that did not open, as one line for a sysop ("XDG_RUNTIME_DIR is
/// not set: ..."); "" when the device opened or nothing in the probe explains the failure.
std::string LikelySoundCause(const SoundProbe& probe);

/// LikelySoundCause for a run whose own snd_pcm_open of "default" failed with `alsa_error`
/// (negative): probes the setup without opening anything else.
std::string LikelySoundCauseOfOpenError(int alsa_error);

/// The device in words, e.g. "pulse (a sound server through ALSA's pulse plugin) at
/// unix:/run/user/1000/pulse/native" or "hw, card 0 (HDA Intel PCH)".
std::string DescribeSoundDevice(const SoundProbe& probe);

}  // namespace pellow
