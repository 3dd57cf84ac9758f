// The facts of reaching the sound server a run would play on (sound/sound_route.h) for `pellow
// --check`: a plain connection to its address first (refused, no such socket, no
// route, no answer, or taken and closed at once), then the route's stream (pellow's own through
// libpulse, or ALSA's pulse plugin's) opened on it, a moment of silence played and the delay it
// reports read back. Every step is bounded: a server that never answers costs the check a few
// seconds, not its end. The wording is in check/server_reach_words.h. Any thread.
#pragma once

#include "sound/server_reach.h"
#include "sound/sound_route.h"

namespace pellow {

/// How long the plain connection and the plugin's open may take.
inline constexpr int kServerConnectBoundMs = 1000;
inline constexpr int kServerOpenBoundMs = 3000;

/// Reaches the server `route` names, through the route's own stream (pellow's, or ALSA's pulse
/// plugin's); plays only silence.
ServerReach ProbeChosenServer(const SoundRoute& route);

/// Adds to `reach` what opening pellow's own stream on the server showed: it took no step within
/// `bound_ms` (`timed_out`), or libpulse's `reason` for failing.
void AddPulseStreamFacts(bool timed_out, int bound_ms, const std::string& reason,
                         ServerReach& reach);

/// The plain connection alone, bounded by `bound_ms`: what a run whose open failed can add.
ServerReach ConnectToServer(const SoundDeviceChoice& choice, int bound_ms);

}  // namespace pellow
