// The sound probe's facts in words for a sysop: the device ALSA's default PCM leads to, the
// likely cause of a device that does not open, and the log line of a run whose device did not
// open or failed while playing. Used by `pellow --check` and by the run's end; portable,
// tested on facts written by hand.
#pragma once

#include <optional>
#include <string>

#include "check/server_reach_words.h"
#include "sound/opened_device.h"
#include "sound/sound_probe.h"

namespace pellow {

/// The likely cause of a device that did not open, as one line for a sysop ("XDG_RUNTIME_DIR is
/// not set: ..."); "" when the device opened or nothing in the probe explains the failure.
std::string LikelySoundCause(const SoundProbe& probe);

/// The device in words, e.g. "ALSA's pulse plugin, a sound server (...), at
/// unix:/run/user/1000/pulse/native" or "ALSA's hw plugin, a sound card directly, card 0 (HDA
/// Whether ALSA's default PCM ends in its null plugin with no file plugin on the way: it opens and
/// takes sound, and plays it nowhere.
bool PlaysNowhere(const SoundProbe& probe);

/// Intel PCH)".
std::string DescribeSoundDevice(const SoundProbe& probe);

/// The system log's line, e.g. "sound: ALSA device default: Host is down; XDG_RUNTIME_DIR is not
/// set: ...": the device, its reason and the likely cause where the facts show one.
std::string SoundFailureLine(const SoundFailure& failure);

}  // namespace pellow
