// The route of PipeWire's own stream (system/pipewire_sound_device.h) at the socket the route's
// choice found.
#include "system/pipewire_route_posix.h"

#include "sound/tone_feeder.h"
#include "system/pipewire_sound_device.h"
#include "system/sound_routes_posix.h"

namespace pellow {
namespace {

// How long the stream may take to be made: a server answers within milliseconds, and the run's
// start waits for its device only a quarter of a second in any case.
constexpr int kStreamLimitMs = 1000;

}  // namespace

OpenedDevice OpenPipeWireRoute(const SoundRoute& route, const DeviceRequest& request) {
  OpenedStream stream = OpenPipeWireSoundDevice(request, route.stream_socket, kStreamLimitMs);
  if (stream.device) return OpenedDevice{std::move(stream.device), std::nullopt, false};
  return OpenedDevice{nullptr, SoundFailure{{SoundRouteKind::kPipeWireStream, DeviceStep::kOpen,
                                             route.stream_socket, stream.reason},
                                            {},
                                            {}}};
}

std::optional<NativeStreamProbe> ProbeNativeStream(const SoundRoute& route) {
  if (route.kind != SoundRouteKind::kPipeWireStream) return std::nullopt;
  const OpenedStream stream =
      OpenPipeWireSoundDevice(ToneFeeder::Request(), route.stream_socket, kStreamLimitMs);
  return NativeStreamProbe{route.stream_socket, stream.device != nullptr, stream.reason};
}

}  // namespace pellow
