// Which ALSA device the chimes go to. Normally "default", where the user's ALSA configuration
// leads. When a PulseAudio-protocol sound server is named for this user (PULSE_SERVER, or
// default-server in the client configuration that libpulse reads), the sound goes to that server
// through ALSA's pulse plugin instead, whatever "default" leads to: a machine with no card and no
// ALSA configuration of its own plays on the sysop's desktop that way (a socket forwarded over ssh,
// a server on the network). The run's sound thread and --check call these; the choice's
// wording is in notifier/server_reach.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "notifier/server_reach.h"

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

/// Opens the chosen device for playback with `mode` (SND_PCM_NONBLOCK, ...): "default", or ALSA's
/// pulse plugin with the server named and underruns reported as a card reports them. ALSA's
/// negative error code, or 0.
int OpenChosenPcm(snd_pcm_t** pcm, const SoundDeviceChoice& choice, int mode);

}  // namespace pellow
