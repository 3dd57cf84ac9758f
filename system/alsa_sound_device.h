// The sound device through ALSA's "default" PCM, so that the user's ALSA configuration (and a
// sound server behind it) chooses where the sound goes: 16-bit mono at the rate asked, resampled
// by ALSA where the device wants another, written without ever blocking.
//
// An underrun or a suspend is recovered inside the device; any other failure is reported to the
// feeder, which closes it and goes on in silence. ALSA's own messages are kept off the terminal.
// Threads: one owner (the sound thread); opening may take a while (a sound server to reach).
#pragma once

#include "base/sound_device.h"

namespace pellow {

/// Opens and sets up "default" as `request` asks; without a usable device, the system log's line
/// for why (with its likely cause, where the environment shows one).
OpenedDevice OpenAlsaSoundDevice(const DeviceRequest& request);

}  // namespace pellow
