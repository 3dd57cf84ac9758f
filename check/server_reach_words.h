// A sound server named for this user (PULSE_SERVER, or the client configuration) in words, as
// `pellow --check` and the log line of a failed device give it: the device the chimes go to, and
// what reaching it showed (sound/server_reach.h): the address, whether the server answered and the
// delay its stream reports, or why it did not answer. Portable; tested on facts written by hand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sound/server_reach.h"
#include "sound/sound_route.h"

namespace pellow {

/// The device's name as the log and the check give it: "default", or "pulse at <server>".
std::string ChosenDeviceName(const SoundDeviceChoice& choice);

/// The report's lines about the server: where the chimes go, and whether it answered (with its
/// delay) or why not.
std::vector<std::string> ServerCheckLines(const ServerReach& reach);

/// Why the server did not answer, in one line for a sysop; "" when it answered or nothing
/// explains it.
std::string ServerUnreachedCause(const ServerReach& reach);

}  // namespace pellow
