#include "system/time_zone_posix.h"

#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

namespace pellow {
namespace {

// A zone file's path names the zone after this folder: /usr/share/zoneinfo/Europe/Berlin.
constexpr std::string_view kZoneFolder = "zoneinfo/";

std::string AfterZoneFolder(std::string path) {
  const size_t folder = path.rfind(kZoneFolder);
  return folder == std::string::npos ? path : path.substr(folder + kZoneFolder.size());
}

std::string ZoneNameOfSystem() {
  char target[PATH_MAX];
  const ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
  if (length > 0) return AfterZoneFolder(std::string(target, static_cast<size_t>(length)));
  std::string name;
  std::getline(std::ifstream("/etc/timezone"), name);
  return name;
}

// A zone's name (Europe/Berlin, UTC) rather than a rule written out (CET-1CEST,M3.5.0,...),
// which says no more than the abbreviation.
bool IsZoneName(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return name.find(',') == std::string_view::npos;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return !name.empty();
}

}  // namespace

std::string LocalZoneName() {
  const char* tz = getenv("TZ");
  std::string name;
  if (tz != nullptr && *tz != '\0') {
    name = AfterZoneFolder(tz[0] == ':' ? tz + 1 : tz);
  } else if (tz == nullptr) {
    name = ZoneNameOfSystem();
  }
  tzset();
  const time_t now = time(nullptr);
  tm local{};
  std::string abbreviation;
  if (localtime_r(&now, &local) != nullptr && local.tm_zone != nullptr) {
    abbreviation = local.tm_zone;
  }
  if (!IsZoneName(name) || name == abbreviation) return abbreviation.empty() ? "UTC" : abbreviation;
  if (abbreviation.empty()) return name;
  return name + ", " + abbreviation;
}

}  // namespace pellow
