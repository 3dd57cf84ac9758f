#include "system/config_file_posix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "system/posix_error.h"

namespace pellow {
namespace {

// Non-blocking, so that a FIFO under the name cannot hold the open up until a writer comes;
// never the controlling terminal, whatever device the name leads to.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

[[noreturn]] void RaisePosixError(int errno_value, ErrnoSite site) {
  RaiseError(PosixErrorNumber(errno_value, site));
}

/// The open file; closed when destroyed.
class PosixConfigFile : public ByteSource {
 public:
  explicit PosixConfigFile(int fd) : fd_(fd) {}
  ~PosixConfigFile() override { close(fd_); }
  PosixConfigFile(const PosixConfigFile&) = delete;
  PosixConfigFile& operator=(const PosixConfigFile&) = delete;

  size_t ReadBlock(uint8_t* buffer, size_t capacity) override {
    ssize_t count;
    do {
      count = read(fd_, buffer, capacity);
    } while (count < 0 && errno == EINTR);
    if (count < 0) RaisePosixError(errno, ErrnoSite::kReadFile);
    return static_cast<size_t>(count);
  }

 private:
  int fd_;
};

int OpenAt(int dir_fd, const char* name) {
  int fd;
  do {
    fd = openat(dir_fd, name, kOpenFlags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Another spelling of the name in `dir`, the first in byte order; none when there is none.
std::optional<std::string> FindOtherSpelling(DIR* dir) {
  std::optional<std::string> best;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == kConfigFileName || !EqualIgnoringCase(name, kConfigFileName)) continue;
    if (!best || name < *best) best = std::string(name);
  }
  if (errno != 0) RaisePosixError(errno, ErrnoSite::kDirectory);
  return best;
}

// The exact name is absent: the current directory is searched for it in any letter case, and
// the name found is put in `found_name`.
int OpenOtherSpelling(std::string& found_name) {
  const int dir_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) RaisePosixError(errno, ErrnoSite::kDirectory);
  DirHandle dir(fdopendir(dir_fd));
  if (!dir) {
    const int error = errno;
    close(dir_fd);
    RaisePosixError(error, ErrnoSite::kDirectory);
  }
  struct stat status;
  // A directory removed while current keeps working as a handle but has no links left.
  if (fstat(dir_fd, &status) != 0) RaisePosixError(errno, ErrnoSite::kDirectory);
  if (status.st_nlink == 0) RaisePosixError(ENOENT, ErrnoSite::kDirectory);
  const std::optional<std::string> name = FindOtherSpelling(dir.get());
  if (!name) RaisePosixError(ENOENT, ErrnoSite::kOpenFile);
  found_name = *name;
  const int fd = OpenAt(dir_fd, name->c_str());
  if (fd < 0) RaisePosixError(errno, ErrnoSite::kOpenFile);
  return fd;
}

}  // namespace

std::unique_ptr<ByteSource> PosixConfigFileOpener::OpenConfigFile() {
  found_ = FoundConfigFile{};
  int fd = OpenAt(AT_FDCWD, kConfigFileName);
  const int open_errno = errno;
  if (fd >= 0 || open_errno != ENOENT) found_.name = kConfigFileName;
  if (fd < 0 && open_errno != ENOENT) RaisePosixError(open_errno, ErrnoSite::kOpenFile);
  if (fd < 0) fd = OpenOtherSpelling(found_.name);
  auto file = std::make_unique<PosixConfigFile>(fd);
  struct stat status;
  if (fstat(fd, &status) != 0) RaisePosixError(errno, ErrnoSite::kOpenFile);
  found_.examined = true;
  found_.regular = S_ISREG(status.st_mode);
  found_.directory = S_ISDIR(status.st_mode);
  found_.size_bytes = static_cast<uint64_t>(status.st_size);
  // Anything but a regular file could block, never end, or be no file at all.
  if (!S_ISREG(status.st_mode)) RaiseError(ErrorNumber::kPathFileAccessError);
  return file;
}

}  // namespace pellow
