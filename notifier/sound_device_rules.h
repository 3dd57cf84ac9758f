// The rules of the run's choice of sound device, on facts the system layer gathers
// (system/sound_device_choice_posix.h): which PipeWire server gets the chimes as its own stream,
// and which server a PulseAudio client configuration names. Portable, tested on facts written by
// hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "notifier/sound_probe.h"

namespace pellow {

/// The value of default-server in the text of a client configuration file; nullopt when it sets
/// none (a later line replaces an earlier one).
std::optional<std::string> DefaultServerIn(std::string_view text);

/// What decides whether a run plays through PipeWire's own stream.
struct NativeStreamFacts {
  std::optional<std::string> pellow_sound;                   // PELLOW_SOUND: "alsa" keeps ALSA
  bool pulse_server_named = false;                           // ChooseSoundDevice named a server
  SoundDeviceKind default_kind = SoundDeviceKind::kUnknown;  // where ALSA's "default" leads
  bool default_is_machines = false;  // "default" is ALSA's own, redefined by no configuration
  std::string default_server;        // the server ALSA's pipewire device names, or ""
  std::optional<std::string> pipewire_remote;  // PIPEWIRE_REMOTE
  std::optional<std::string> runtime_dir;      // XDG_RUNTIME_DIR
};

/// The socket of the PipeWire server whose own stream the run would use: PIPEWIRE_REMOTE, else
/// the server ALSA's pipewire device names, else pipewire-0, in the runtime folder unless a
/// path; nullopt when the run keeps ALSA.
std::optional<std::string> NativeStreamSocket(const NativeStreamFacts& facts);

}  // namespace pellow
