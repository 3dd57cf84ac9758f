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
// The rules of the choice are in notifier/sound_device_rules.h; these gather its facts.
#pragma once

#include <optional>
#include <string>

#include "base/sound_device.h"
#include "notifier/server_reach.h"
#include "notifier/sound_device_rules.h"
#include "notifier/sound_probe.h"

typedef struct _snd_pcm snd_pcm_t;

namespace pellow {

/// The device of this run: a server when PULSE_SERVER is set and not empty, else when the client
/// configuration names one (PULSE_CLIENTCONFIG, else the user's pulse/client.conf in
/// XDG_CONFIG_HOME or ~/.config, or ~/.pulse/client.conf, else /etc/pulse/client.conf, each with
/// its .d folder of *.conf files read after it); else "default".
SoundDeviceChoice ChooseSoundDevice();

/// This run's facts, from its environment and ALSA's configuration (`probe`: ProbeSoundSetup's).
NativeStreamFacts NativeStreamFactsOf(const SoundProbe& probe);

/// NativeStreamSocket of this run, where a socket is there; nullopt: ALSA.
std::optional<std::string> ChooseNativeStream(const SoundProbe& probe);

/// Where ChooseNativeStream names a server: whether the stream can be made there, as a run makes
/// it (nothing is played).
std::optional<NativeStreamProbe> ProbeNativeStream(const SoundProbe& probe);

/// PELLOW_SOUND=alsa: every sound goes through ALSA, a named server's through its pulse plugin.
bool SoundKeptToAlsa();

/// The PulseAudio server that gets pellow's own stream (system/pulse_sound_device.h): the one
/// ChooseSoundDevice names, else the local one that ALSA's default leads to; nullopt: none, or
/// PELLOW_SOUND=alsa.
std::optional<SoundDeviceChoice> ChoosePulseStream(const SoundProbe& probe);

/// Opens the run's device: PipeWire's own stream where ChooseNativeStream names a server and the
/// stream can be made there, else pellow's own stream on the server ChoosePulseStream names,
/// else ALSA's (system/alsa_sound_device.h). A server that does not answer is the run's reason.
OpenedDevice OpenRunSoundDevice(const DeviceRequest& request);

/// Opens the chosen device for playback with `mode` (SND_PCM_NONBLOCK, ...): "default", or ALSA's
/// pulse plugin with the server named and underruns reported as a card reports them. ALSA's
/// negative error code, or 0.
int OpenChosenPcm(snd_pcm_t** pcm, const SoundDeviceChoice& choice, int mode);

}  // namespace pellow
