// The sound probe's facts in words for a sysop: the device ALSA's default PCM leads to, and the
// likely cause of a device that does not open. Used by `pellow --check` and by the log line of a
// run whose device did not open; portable, tested on probes written by hand.
#pragma once

#include <string>

#include "notifier/sound_probe.h"

namespace pellow {

/// The likely cause of a device that did not open, as one line for a sysop ("XDG_RUNTIME_DIR is
/// not set: ..."); "" when the device opened or nothing in the probe explains the failure.
std::string LikelySoundCause(const SoundProbe& probe);

/// The device in words, e.g. "ALSA's pulse plugin, a sound server (...), at
/// unix:/run/user/1000/pulse/native" or "ALSA's hw plugin, a sound card directly, card 0 (HDA
/// Intel PCH)".
std::string DescribeSoundDevice(const SoundProbe& probe);

}  // namespace pellow
