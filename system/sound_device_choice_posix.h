// Which ALSA device the chimes go to. Normally "default", where the user's ALSA configuration
// leads. When a PulseAudio-protocol sound server is named for this user (PULSE_SERVER, or
// default-server in the client configuration that libpulse reads), the sound goes to that server
// through ALSA's pulse plugin instead, whatever "default" leads to: a machine with no card and no
// ALSA configuration of its own plays on the sysop's desktop that way (a socket forwarded over ssh,
// a server on the network). The run's sound thread and --check call these; the choice's
// wording is in notifier/server_reach.h.
//
// Before ALSA, PipeWire's own stream (system/pipewire_sound_device.h): where the user has a
// PipeWire server and ALSA's "default" is ALSA's own or leads to PipeWire anyway, the chimes go
// to that server directly. A default of the user's choosing (a card, a file, PulseAudio), a
// named PulseAudio server, or PELLOW_SOUND=alsa keep ALSA; so does a stream that cannot be made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/sound_device.h"
#include "notifier/server_reach.h"
#include "notifier/sound_probe.h"

typedef struct _snd_pcm snd_pcm_t;

namespace pellow {

/// The value of default-server in the text of a client configuration file; nullopt when it sets
/// none (a later line replaces an earlier one).
std::optional<std::string> DefaultServerIn(std::string_view text);

/// The device of this run: a server when PULSE_SERVER is set and not empty, else when the client
/// configuration names one (PULSE_CLIENTCONFIG, else the user's pulse/client.conf in
/// XDG_CONFIG_HOME or ~/.config, or ~/.pulse/client.conf, else /etc/pulse/client.conf, each with
/// its .d folder of *.conf files read after it); else "default".
SoundDeviceChoice ChooseSoundDevice();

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

/// This run's facts, from its environment and ALSA's configuration (`probe`: ProbeSoundSetup's).
NativeStreamFacts NativeStreamFactsOf(const SoundProbe& probe);

/// NativeStreamSocket of this run, where a socket is there; nullopt: ALSA.
std::optional<std::string> ChooseNativeStream(const SoundProbe& probe);

/// Where ChooseNativeStream names a server: whether the stream can be made there, as a run makes
/// it (nothing is played).
std::optional<NativeStreamProbe> ProbeNativeStream(const SoundProbe& probe);

/// Opens the run's device: PipeWire's own stream where ChooseNativeStream names a server and the
/// stream can be made there, else ALSA's (system/alsa_sound_device.h).
OpenedDevice OpenRunSoundDevice(const DeviceRequest& request);

/// Opens the chosen device for playback with `mode` (SND_PCM_NONBLOCK, ...): "default", or ALSA's
/// pulse plugin with the server named and underruns reported as a card reports them. ALSA's
/// negative error code, or 0.
int OpenChosenPcm(snd_pcm_t** pcm, const SoundDeviceChoice& choice, int mode);

}  // namespace pellow
