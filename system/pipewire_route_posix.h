// PipeWire's own stream as `pellow --check` tries it: made at the run's socket as a run makes it,
// nothing played. The route's opener is in system/sound_routes_posix.h. The main thread.
#pragma once

#include <optional>

#include "sound/sound_probe.h"
#include "sound/sound_route.h"

namespace pellow {

/// Where `route` is PipeWire's own stream: whether the stream can be made at its socket.
std::optional<NativeStreamProbe> ProbeNativeStream(const SoundRoute& route);

}  // namespace pellow
