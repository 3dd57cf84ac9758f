// The facts of reaching the sound server a run would play on (sound/sound_route.h) for `pellow
// --check`: a plain connection to its address first (refused, no such socket, no
// route, no answer, or taken and closed at once), then a stream of ALSA's pulse plugin opened on
// it, a moment of silence played and the delay it reports read back. Every step is bounded: a
// server that never answers costs the check a few seconds, not its end. The wording is in
// check/server_reach_words.h. Any thread.
#pragma once

#include "sound/server_reach.h"
#include "sound/sound_route.h"

namespace pellow {

/// How long the plain connection and the plugin's open may take.
inline constexpr int kServerConnectBoundMs = 1000;
inline constexpr int kServerOpenBoundMs = 3000;

/// Reaches the server of `choice` (which names one); plays only silence.
ServerReach ProbeChosenServer(const SoundDeviceChoice& choice);

/// The plain connection alone, bounded by `bound_ms`: what a run whose open failed can add.
ServerReach ConnectToServer(const SoundDeviceChoice& choice, int bound_ms);

}  // namespace pellow
