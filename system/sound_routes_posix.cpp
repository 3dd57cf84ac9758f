#include "system/sound_routes_posix.h"

namespace pellow {
namespace {

OpenedDevice OpenThrough(SoundRouteKind kind, const SoundRoute& route,
                         const DeviceRequest& request) {
  for (const RouteRow& row : kSoundRoutes) {
    if (row.kind == kind) return row.open(route, request);
  }
  return OpenedDevice{};  // every kind has its row: never reached
}

}  // namespace

OpenedDevice OpenSoundRoute(const SoundRoute& route, const DeviceRequest& request) {
  OpenedDevice opened = OpenThrough(route.kind, route, request);
  // The fallback's failure is the one to tell: it is the device the run went without.
  if (!opened.device && route.fallback) opened = OpenThrough(*route.fallback, route, request);
  return opened;
}

}  // namespace pellow
