/*
 * Answers the route choice's questions from the live system. The object keeps no state: each call
 * looks again, and what is absent or unreadable comes back as nullopt, an empty value or false.
 */
#include "system/route_environment_posix.h"

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "system/alsa_messages_posix.h"
#include "system/sound_probe_posix.h"

namespace pellow {

std::optional<std::string> PosixRouteEnvironment::Variable(const char* name) const {
  const char* value = getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string PosixRouteEnvironment::HomeDirectory() const {
  if (std::optional<std::string> home = Variable("HOME")) return *home;
  std::array<char, 1024> buffer;
  passwd entry;
  passwd* found = nullptr;
  // A user without an entry also gives 0, with `found` left null, hence both tests. The entry's
  // strings lie in `buffer`, so the path is copied out on return.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return {};
}

std::optional<std::string> PosixRouteEnvironment::FileText(const std::string& path) const {
  if (access(path.c_str(), R_OK) != 0) return std::nullopt;
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // An empty file gives an empty string, not nullopt, which is kept for a file that cannot be
  // read.
  return text.str();
}

std::vector<std::string> PosixRouteEnvironment::ConfFilesIn(const std::string& folder) const {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      // A bare ".conf" has 5 characters and is passed over; "a.conf" has 6 and is taken.
      if (name.size() > 5 && name.ends_with(".conf")) files.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting makes the result the same on each reading.
  std::sort(files.begin(), files.end());
  return files;
}

bool PosixRouteEnvironment::IsSocket(const std::string& path) const {
  struct stat status;
  // stat follows links, so a link to a socket counts as one.
  return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

SoundProbe PosixRouteEnvironment::AlsaDefault() const {
  KeepAlsaMessagesOffTheScreen();
  return ResolveAlsaDefault();
}

SoundRoute ChooseRouteHere() {
  return ChooseSoundRoute(PosixRouteEnvironment());
}

}  // namespace pellow
