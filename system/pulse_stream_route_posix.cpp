// The route of pellow's own stream on a PulseAudio-protocol server (system/pulse_sound_device.h):
// the server named for the run, or the user's local one that ALSA's "default" leads to. A stream
// that does not open is the run's reason, with a short look at a named server's address for its
// likely cause: ALSA's pulse plugin would meet the same server, and wait on it without a bound.
#include "system/pulse_sound_device.h"
#include "system/server_probe_posix.h"
#include "system/sound_routes_posix.h"

namespace pellow {
namespace {

// How long each step of making the stream may take: a server answers within milliseconds, and
// a run's start waits for its device at most a second in any case.
constexpr int kStreamLimitMs = 1000;
// How long the log line of a stream that did not open may spend looking at the server's address.
constexpr int kServerLookMs = 300;

}  // namespace

OpenedDevice OpenPulseStreamRoute(const SoundRoute& route, const DeviceRequest& request) {
  const bool across_network = route.across_network();
  OpenedPulseStream stream =
      OpenPulseSoundDevice(request, route.server, across_network, kStreamLimitMs);
  if (stream.device) return OpenedDevice{std::move(stream.device), std::nullopt, across_network};
  SoundFailure failure{{SoundRouteKind::kPulseStream, DeviceStep::kOpen, route.server.pulse_server,
                        stream.reason, 0, stream.timed_out, kStreamLimitMs},
                       {},
                       {}};
  if (!route.server.pulse_server.empty()) {
    ServerReach reach = ConnectToServer(route.server, kServerLookMs);
    AddPulseStreamFacts(stream.timed_out, kStreamLimitMs, stream.reason, reach);
    failure.server = std::move(reach);
  }
  return OpenedDevice{nullptr, std::move(failure), across_network, true};
}

}  // namespace pellow
