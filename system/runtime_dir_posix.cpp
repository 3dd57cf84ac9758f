#include "system/runtime_dir_posix.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellow {

std::optional<std::string> SessionRuntimeDirUnder(const std::string& parent, uid_t uid) {
  const std::string path = parent + "/" + std::to_string(uid);
  struct stat status {};
  // lstat: a link could lead anywhere, another user's directory included.
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  // What logind makes, and what the sound servers themselves insist on for their sockets.
  if (!S_ISDIR(status.st_mode) || status.st_uid != uid || (status.st_mode & 07777) != 0700) {
    return std::nullopt;
  }
  return path;
}

bool AdoptSessionRuntimeDir() {
  const char* current = getenv("XDG_RUNTIME_DIR");
  if (current != nullptr && *current != '\0') return false;
  const std::optional<std::string> dir = SessionRuntimeDirUnder(kSessionRuntimeRoot, geteuid());
  return dir && setenv("XDG_RUNTIME_DIR", dir->c_str(), 1) == 0;
}

}  // namespace pellow
