// Where ALSA's default PCM leads in this environment, and why it does not open when it does not:
// the device the configuration resolves "default" to (a sound server's plugin, a card, or
// another plugin), whether it opens for playback, ALSA's own reason when not, and the facts of
// the environment that tell the likely cause (the session's runtime folder, the server's socket
// and its owner, the audio group). Nothing is heard: the open is tried with a moment of silence,
// which a working device takes at once and a stopped server never does. The probe gathers facts
// (sound/sound_probe.h); the check words them (check/sound_diagnosis.h).
//
// Threads: any thread; ALSA's messages are each thread's own (system/alsa_messages_posix.h).
#pragma once

#include <string>

#include "sound/sound_probe.h"

namespace pellow {

/// Where ALSA's configuration leads "default" (kind, route, server, card, resolve_reason,
/// default_is_machines), without looking at the environment or opening anything.
SoundProbe ResolveAlsaDefault();

/// The configuration's device and the environment, without opening anything: what a run that
/// failed to open the device can add to its own error code (set `open_error` and `alsa_reason`).
SoundProbe ProbeSoundSetup();

/// ProbeSoundSetup, then "default" opened for playback without blocking and fed 100 ms of
/// silence, on a thread of its own: it counts as opened only once it has taken some of the silence
/// within 1.5 s (else `took_no_sound_ms`; an open that never returns is left to its thread). The
/// card is read from the open device where it has one.
SoundProbe ProbeDefaultSound();

}  // namespace pellow
