/*
 * Takes the zone's name from TZ, or from the system's files when TZ is unset, and its abbreviation
 * from the C library; the name is plain text that nothing here checks against a zone database.
 */
#include "system/time_zone_posix.h"

#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

namespace pellow {
namespace {

// A zone file's path names the zone after this folder: /usr/share/zoneinfo/Europe/Berlin.
constexpr std::string_view kZoneFolder = "zoneinfo/";

std::string AfterZoneFolder(std::string path) {
  const size_t folder = path.rfind(kZoneFolder);
  // "/usr/share/zoneinfo/Asia/Tokyo" becomes "Asia/Tokyo"; "JST-9" has no folder and stays whole.
  return folder == std::string::npos ? path : path.substr(folder + kZoneFolder.size());
}

std::string ZoneNameOfSystem() {
  char target[PATH_MAX];
  const ssize_t length = readlink("/etc/localtime", target, sizeof target - 1);
  // readlink writes no terminating null, so the length bounds the string.
  if (length > 0) return AfterZoneFolder(std::string(target, static_cast<size_t>(length)));
  std::string name;
  std::getline(std::ifstream("/etc/timezone"), name);
  return name;
}

}  // namespace

LocalZone LocalZoneNow() {
  const char* tz = getenv("TZ");
  std::string name;
  if (tz != nullptr && *tz != '\0') {
    name = AfterZoneFolder(tz[0] == ':' ? tz + 1 : tz);
  } else if (tz == nullptr) {
    // An empty TZ skips this and leaves the name empty.
    name = ZoneNameOfSystem();
  }
  tzset();
  const time_t now = time(nullptr);
  tm local{};
  std::string abbreviation;
  if (localtime_r(&now, &local) != nullptr && local.tm_zone != nullptr) {
    abbreviation = local.tm_zone;
  }
  return {name, abbreviation};
}

}  // namespace pellow
