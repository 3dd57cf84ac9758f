// The sound device over an ALSA PCM that a route opened (system/alsa_default_route_posix.cpp,
// system/pulse_plugin_route_posix.cpp): 16-bit mono at the rate asked, resampled by ALSA where the
// device wants another, written without ever blocking.
//
// An underrun or a suspend is recovered inside the device; any other failure is reported to the
// feeder as facts (ALSA's error code and text, the route), and the feeder closes it and goes on in
// silence. Threads: one owner (the sound thread).
#pragma once

#include <memory>

#include "base/sound_device.h"

typedef struct _snd_pcm snd_pcm_t;

namespace pellow {

/// What setting up a PCM gave: the device, or ALSA's negative error code.
struct AlsaSetUp {
  std::unique_ptr<SoundDevice> device;
  int error = 0;
};

/// Sets up `pcm`, opened for playback without blocking, as `request` asks (with its network
/// buffer where `across_network`) and makes it the device; `route` names what its failures
/// report (the route and the server). Without a usable setup, `pcm` is closed.
AlsaSetUp SetUpAlsaDevice(snd_pcm_t* pcm, const DeviceRequest& request, bool across_network,
                          const DeviceFailure& route);

/// The facts of ALSA's error `error` during `step`, on `route`.
DeviceFailure AlsaFailure(const DeviceFailure& route, DeviceStep step, int error);

}  // namespace pellow
