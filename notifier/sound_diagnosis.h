// The sound probe's facts in words for a sysop: the device ALSA's default PCM leads to, the
// likely cause of a device that does not open, and the log line of a run whose device did not
// open or failed while playing. Used by `pellow --check` and by the run's sound thread; portable,
// tested on facts written by hand.
#pragma once

#include <optional>
#include <string>

#include "notifier/server_reach.h"
#include "notifier/sound_probe.h"

namespace pellow {

/// The likely cause of a device that did not open, as one line for a sysop ("XDG_RUNTIME_DIR is
/// not set: ..."); "" when the device opened or nothing in the probe explains the failure.
std::string LikelySoundCause(const SoundProbe& probe);

/// The device in words, e.g. "ALSA's pulse plugin, a sound server (...), at
/// unix:/run/user/1000/pulse/native" or "ALSA's hw plugin, a sound card directly, card 0 (HDA
/// Intel PCH)".
std::string DescribeSoundDevice(const SoundProbe& probe);

/// What a failure of the run's sound device showed, gathered where it failed.
struct SoundDeviceFailure {
  SoundDeviceChoice device;    // where the chimes went
  bool while_playing = false;  // it opened, then failed; else it did not open
  std::string device_reason;   // why: ALSA's text for its error code, or the stream's own reason
  // After a failed open, what tells why: a short look at the named server's address, or the
  // probe of the setup that "default" leads to.
  std::optional<ServerReach> server;
  std::optional<SoundProbe> probe;
  std::string stream_socket;  // not ALSA but PipeWire's own stream, at this socket ("": ALSA)
  bool pulse_stream = false;  // not ALSA but pellow's own stream on the PulseAudio server `device`
};

/// The system log's line, e.g. "sound: ALSA device default: Host is down; XDG_RUNTIME_DIR is not
/// set: ...": the device, its reason and the likely cause where the facts show one.
std::string SoundFailureLine(const SoundDeviceFailure& failure);

}  // namespace pellow
