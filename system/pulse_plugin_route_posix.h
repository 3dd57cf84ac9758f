// A PulseAudio-protocol server named for the run (PULSE_SERVER, or the client configuration),
// reached through ALSA's pulse plugin: the PCM the route's opener (system/sound_routes_posix.h)
// and `pellow --check`'s server probe (system/server_probe_posix.h) both open. Any one thread at a
// time per PCM.
#pragma once

#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace pellow {

/// Opens ALSA's pulse plugin for playback with `mode` (SND_PCM_NONBLOCK, ...) on `server`, with
/// underruns reported as a card reports them. ALSA's negative error code, or 0.
int OpenPulsePluginPcm(snd_pcm_t** pcm, const std::string& server, int mode);

}  // namespace pellow
