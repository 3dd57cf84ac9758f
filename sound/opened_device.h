// What opening the run's sound device gives the feeder (sound/tone_feeder.h): the device, or the
// facts of why there is none, and the facts of a failure that the player hands on to whoever
// words it (check/sound_diagnosis.h). The opener is the route's, given by the wiring.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/sound_device.h"
#include "sound/server_reach.h"
#include "sound/sound_probe.h"

namespace pellow {

/// A failure of the run's sound, as facts: the device's own and, after a failed open, what tells
/// why (a short look at the named server's address, or the setup "default" leads to).
struct SoundFailure {
  DeviceFailure device;
  std::optional<ServerReach> server;
  std::optional<SoundProbe> probe;
};

/// A device opened, or, without one, why not (nullopt: nothing to say).
struct OpenedDevice {
  std::unique_ptr<SoundDevice> device;
  std::optional<SoundFailure> failure;
  bool across_network = false;  // a server named for the run: opened with network_buffer_frames
};

/// Opens the run's sound device; called once, on the sound thread.
using SoundDeviceOpener = std::function<OpenedDevice(const DeviceRequest& request)>;

}  // namespace pellow
