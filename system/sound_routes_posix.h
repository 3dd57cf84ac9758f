// The routes the run's sound can take, one file each, and the one table that names them: the
// route chosen for the run (sound/sound_route.h) is opened through its row, and where its device
// cannot be made, its fallback's. Adding a route is a file of its own and a row here.
//
// Threads: the sound thread opens the run's device; `pellow --check` opens its probes on the main
// thread. Opening may take a while (a sound server to reach); a failed open gathers the facts that
// tell why (a short look at the named server, the setup "default" leads to) where it failed.
#pragma once

#include "sound/opened_device.h"
#include "sound/sound_route.h"

namespace pellow {

/// Opens one route's device as `request` asks.
using RouteOpener = OpenedDevice (*)(const SoundRoute& route, const DeviceRequest& request);

/// PipeWire's own stream at route.stream_socket (system/pipewire_route_posix.cpp).
OpenedDevice OpenPipeWireRoute(const SoundRoute& route, const DeviceRequest& request);
/// ALSA's "default" device (system/alsa_default_route_posix.cpp).
OpenedDevice OpenAlsaDefaultRoute(const SoundRoute& route, const DeviceRequest& request);
/// route.server through ALSA's pulse plugin (system/pulse_plugin_route_posix.cpp).
OpenedDevice OpenPulsePluginRoute(const SoundRoute& route, const DeviceRequest& request);

struct RouteRow {
  SoundRouteKind kind;
  RouteOpener open;
};

inline constexpr RouteRow kSoundRoutes[] = {
    {SoundRouteKind::kPipeWireStream, &OpenPipeWireRoute},
    {SoundRouteKind::kAlsaDefault, &OpenAlsaDefaultRoute},
    {SoundRouteKind::kPulsePlugin, &OpenPulsePluginRoute},
};

/// Opens the device of `route`, or of its fallback where that route's device cannot be made.
OpenedDevice OpenSoundRoute(const SoundRoute& route, const DeviceRequest& request);

}  // namespace pellow
