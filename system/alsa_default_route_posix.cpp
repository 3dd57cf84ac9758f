// The route of ALSA's "default" device, where the user's ALSA configuration leads (a card, a
// sound server's plugin, a file): the device of system/alsa_sound_device.h over it.
#include <alsa/asoundlib.h>

#include "system/alsa_messages_posix.h"
#include "system/alsa_sound_device.h"
#include "system/sound_probe_posix.h"
#include "system/sound_routes_posix.h"

namespace pellow {

OpenedDevice OpenAlsaDefaultRoute(const SoundRoute&, const DeviceRequest& request) {
  KeepAlsaMessagesOffTheScreen();
  const DeviceFailure route{SoundRouteKind::kAlsaDefault, DeviceStep::kOpen, "", "", 0};
  snd_pcm_t* pcm = nullptr;
  int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (error >= 0) {
    AlsaSetUp set_up = SetUpAlsaDevice(pcm, request, false, route);
    if (set_up.device) return OpenedDevice{std::move(set_up.device), std::nullopt, false};
    error = set_up.error;
  }
  // The likely cause looks at ALSA's configuration, the runtime folder and the users: work done
  // here, where the open failed, on the sound thread, and not in a run's start.
  SoundFailure failure{AlsaFailure(route, DeviceStep::kOpen, error), {}, ProbeSoundSetup()};
  failure.probe->open_error = error;
  failure.probe->alsa_reason = failure.device.reason;
  return OpenedDevice{nullptr, std::move(failure), false};
}

}  // namespace pellow
