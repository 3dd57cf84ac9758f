/*
 * Gathers what a push needs from environment variables and POSIX calls. The functions share no
 * state; a failure shows as an empty string or, when the push file cannot be opened or read, as
 * its errno.
 */
#include "system/push_facts_posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pellow {
namespace {

// More than any list of addresses; a longer file is read as far as this.
constexpr size_t kPushFileBytes = 64 * 1024;

}  // namespace

std::string HostName() {
  char name[256] = "";
  // A name that is cut short may come without its end; the zeroed array's last byte, held back
  // here, supplies it.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string LocalTimeIso8601() {
  const time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  char stamp[40];
  if (strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) return {};
  // strftime writes the offset as +0100; ISO 8601's extended form has +01:00.
  std::string text(stamp);
  if (text.size() >= 5) text.insert(text.size() - 2, ":");
  return text;
}

std::string PushCaFile() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

PushFile ReadPushFile() {
  PushFile file;
  const char* path = getenv("PELLOW_PUSH_FILE");
  if (path == nullptr || *path == '\0') return file;
  file.path = path;
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO that nobody writes to.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    file.error_number = errno;
    return file;
  }
  struct stat status = {};
  // Asking the descriptor, not the path, describes the very file that is read below, even if the
  // path is replaced meanwhile.
  if (fstat(fd, &status) == 0) {
    file.mode = status.st_mode & 07777;
    file.others_may_read = (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
  }
  char buffer[4096];
  while (file.content.size() < kPushFileBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The bytes read before an error stay in `content`, next to the error number.
    if (got < 0) file.error_number = errno;
    if (got <= 0) break;
    file.content.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return file;
}

}  // namespace pellow
