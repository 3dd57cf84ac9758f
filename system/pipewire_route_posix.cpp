// The route of PipeWire's own stream (system/pipewire_sound_device.h) at the socket the route's
// choice found.
#include "system/pipewire_route_posix.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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
  if (!route.unreached_stream_socket.empty()) {
    // Why the stream's socket cannot be seen, in the system's words.
    struct stat status;
    const std::string& socket = route.unreached_stream_socket;
    const bool found = stat(socket.c_str(), &status) == 0;
    const int stat_errno = errno;
    // No PipeWire server in the user's own folder is no PipeWire here at all, and nothing to
    // tell; one named, or one in a folder the user may not enter, is.
    const char* remote = getenv("PIPEWIRE_REMOTE");
    if (!found && stat_errno == ENOENT && (remote == nullptr || *remote == '\0')) {
      return std::nullopt;
    }
    return NativeStreamProbe{socket, false,
                             found ? std::string("it is no socket") : std::strerror(stat_errno)};
  }
  if (route.kind != SoundRouteKind::kPipeWireStream) return std::nullopt;
  const OpenedStream stream =
      OpenPipeWireSoundDevice(ToneFeeder::Request(), route.stream_socket, kStreamLimitMs);
  return NativeStreamProbe{route.stream_socket, stream.device != nullptr, stream.reason};
}

}  // namespace pellow
