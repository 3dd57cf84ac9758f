#include "system/config_file_posix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Every name in `dir` that is pellow.cfg in some letter case, the exact one included, in byte
// order; false in `listed` where the listing failed (errno tells why).
std::vector<std::string> SpellingsIn(DIR* dir, bool& listed) {
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (EqualIgnoringCase(entry->d_name, kConfigFileName)) names.emplace_back(entry->d_name);
  }
  listed = errno == 0;
  std::sort(names.begin(), names.end());
  return names;
}

// Another spelling of the name in `dir`, the first in byte order; none when there is none.
std::optional<std::string> FindOtherSpelling(DIR* dir) {
  bool listed = false;
  const std::vector<std::string> names = SpellingsIn(dir, listed);
  if (!listed) RaisePosixError(errno, ErrnoSite::kDirectory);
  for (const std::string& name : names) {
    if (name != kConfigFileName) return name;
  }
  return std::nullopt;
}

// Where the symbolic link `name` leads, when it is one; nullopt otherwise.
std::optional<std::string> LinkTarget(const char* name) {
  std::string target(4096, '\0');
  const ssize_t length = readlink(name, target.data(), target.size());
  if (length < 0) return std::nullopt;
  target.resize(static_cast<size_t>(length));
  return target;
}

// What a failed open of `name` with `errno_value` says of the file, where it says something the
// sysop can mend, into `found`: the cause, and where the name leads when it is a link.
void NoteOpenFailure(FoundConfigFile& found, const char* name, int errno_value) {
  struct stat status;
  if (errno_value == EACCES) {
    found.cause = ConfigOpenCause::kNotReadable;
  } else if (errno_value == ENOENT) {
    found.cause = ConfigOpenCause::kNoSuchName;
  } else if (errno_value == ELOOP) {
    found.cause = ConfigOpenCause::kLinkLoop;
  } else if (errno_value == ENXIO && stat(name, &status) == 0 && S_ISSOCK(status.st_mode)) {
    found.cause = ConfigOpenCause::kSocket;  // a socket cannot be opened as a file
  }
  if (found.cause != ConfigOpenCause::kUnknown && found.cause != ConfigOpenCause::kNoSuchName) {
    found.link_target = LinkTarget(name).value_or("");
  }
}

// The exact name is absent: the current directory is searched for it in any letter case, and
// the name found, or why none opened, is put in `found`.
int OpenOtherSpelling(FoundConfigFile& found) {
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
  if (!name) {
    found.cause = ConfigOpenCause::kNoSuchName;
    RaisePosixError(ENOENT, ErrnoSite::kOpenFile);
  }
  found.name = *name;
  const int fd = OpenAt(dir_fd, name->c_str());
  if (fd < 0) {
    const int open_errno = errno;
    NoteOpenFailure(found, name->c_str(), open_errno);
    RaisePosixError(open_errno, ErrnoSite::kOpenFile);
  }
  return fd;
}

ConfigOpenCause CauseOfType(mode_t mode) {
  if (S_ISDIR(mode)) return ConfigOpenCause::kDirectory;
  if (S_ISFIFO(mode)) return ConfigOpenCause::kFifo;
  return ConfigOpenCause::kOtherType;
}

}  // namespace

std::unique_ptr<ByteSource> PosixConfigFileOpener::OpenConfigFile() {
  found_ = FoundConfigFile{};
  int fd = OpenAt(AT_FDCWD, kConfigFileName);
  const int open_errno = errno;
  if (fd >= 0 || open_errno != ENOENT) found_.name = kConfigFileName;
  if (fd < 0 && open_errno != ENOENT) {
    NoteOpenFailure(found_, kConfigFileName, open_errno);
    RaisePosixError(open_errno, ErrnoSite::kOpenFile);
  }
  if (fd < 0) {
    // The exact name is missing, or it is a link to nothing, which the sysop must be told apart.
    if (std::optional<std::string> target = LinkTarget(kConfigFileName)) {
      found_.name = kConfigFileName;
      found_.cause = ConfigOpenCause::kDanglingLink;
      found_.link_target = std::move(*target);
      RaisePosixError(ENOENT, ErrnoSite::kOpenFile);
    }
    fd = OpenOtherSpelling(found_);
  }
  auto file = std::make_unique<PosixConfigFile>(fd);
  struct stat status;
  if (fstat(fd, &status) != 0) RaisePosixError(errno, ErrnoSite::kOpenFile);
  found_.examined = true;
  found_.regular = S_ISREG(status.st_mode);
  found_.directory = S_ISDIR(status.st_mode);
  found_.size_bytes = static_cast<uint64_t>(status.st_size);
  // Anything but a regular file could block, never end, or be no file at all.
  if (!S_ISREG(status.st_mode)) {
    found_.cause = CauseOfType(status.st_mode);
    found_.link_target = LinkTarget(found_.name.c_str()).value_or("");
    RaiseError(ErrorNumber::kPathFileAccessError);
  }
  return file;
}

std::vector<std::string> ConfigFileSpellingsHere() {
  DirHandle dir(opendir("."));
  if (!dir) return {};
  bool listed = false;
  return SpellingsIn(dir.get(), listed);
}

ConfigOpenFacts PosixConfigFileOpener::OpenFacts() const {
  ConfigOpenFacts facts{found_.cause, {}, found_.name, found_.link_target};
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) != nullptr) {
    folder.resize(folder.find('\0'));
    facts.folder = std::move(folder);
  }
  return facts;
}

}  // namespace pellow
