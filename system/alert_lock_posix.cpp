#include "system/alert_lock_posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "system/monotonic_clock_posix.h"

namespace pellow {
namespace {

/// Why `path` is no folder of the user's own that no one else may write to; "" when it is.
std::string NotOwnFolder(const std::string& path) {
  struct stat status {};
  // lstat: a link could lead to another user's folder.
  if (lstat(path.c_str(), &status) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return path + " is no folder";
  if (status.st_uid != geteuid()) {
    return path + " belongs to uid " + std::to_string(status.st_uid);
  }
  if ((status.st_mode & 022) != 0) return path + " may be written by others";
  return {};
}

/// The terminal device the run draws on: its standard output's, else its standard error's, else
/// its controlling terminal's; 0 for none.
uint64_t RunTerminal() {
  struct stat status {};
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && fstat(fd, &status) == 0) return status.st_rdev;
  }
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return 0;
  const uint64_t device = fstat(tty, &status) == 0 ? status.st_rdev : 0;
  close(tty);
  return device;
}

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

std::optional<std::string> AlertLockFolder(std::string* fault) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && NotOwnFolder(runtime).empty()) return runtime;
  const char* tmp = getenv("TMPDIR");
  const std::string folder = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") +
                             "/pellow-" + std::to_string(geteuid());
  // Made 0700 where it is not there; where it is, whoever made it must be this user.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *fault = folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  *fault = NotOwnFolder(folder);
  if (!fault->empty()) return std::nullopt;
  return folder;
}

PosixAlertLock::PosixAlertLock() {
  const std::optional<std::string> folder = AlertLockFolder(&fault_);
  if (!folder) return;
  const std::string path = *folder + "/" + kAlertLockFileName;
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) fault_ = path + ": " + std::strerror(errno);
}

PosixAlertLock::~PosixAlertLock() {
  if (fd_ >= 0) close(fd_);
}

AlertLockState PosixAlertLock::Read(bool taken) {
  AlertLockState state;
  if (fd_ < 0) {
    state.usable = false;
    state.fault = fault_;
    return state;
  }
  state.taken = taken;
  char record[96] = {};
  const ssize_t length = pread(fd_, record, sizeof record - 1, 0);
  int64_t ended_ns = 0;
  int pid = 0;
  uint64_t terminal = 0;
  if (length > 0 &&
      std::sscanf(record, "pellow %" SCNd64 " %d %" SCNu64, &ended_ns, &pid, &terminal) == 3) {
    state.holder_pid = pid;
    state.holder_terminal = terminal;
    // An alert recorded as under way whose lock is free ended without recording its end.
    if (ended_ns != 0) state.ended_ns = ended_ns;
  }
  if (!taken) {
    struct flock holder = WholeFile(F_WRLCK);
    if (fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
      state.held_by_other = true;
      state.ended_ns.reset();
      // The record is the holder's own once it has written it; until then nothing is known
      // of its terminal.
      if (state.holder_pid != holder.l_pid) state.holder_terminal = 0;
      state.holder_pid = holder.l_pid;
    }
  }
  return state;
}

AlertLockState PosixAlertLock::Look() {
  return Read(taken_);
}

AlertLockState PosixAlertLock::Take() {
  if (fd_ >= 0 && !taken_) {
    struct flock lock = WholeFile(F_WRLCK);
    taken_ = fcntl(fd_, F_SETLK, &lock) == 0;
    if (!taken_ && errno != EAGAIN && errno != EACCES) {
      AlertLockState state;
      state.usable = false;
      state.fault = std::string("taking the lock: ") + std::strerror(errno);
      return state;
    }
  }
  AlertLockState state = Read(taken_);
  if (taken_) Write(0);
  return state;
}

void PosixAlertLock::Write(int64_t ended_ns) {
  // One record of a fixed width, written at once: a run reading it meanwhile sees the old
  // record or the new one.
  char record[96];
  const int length =
      std::snprintf(record, sizeof record, "pellow %020" PRId64 " %010d %020" PRIu64 "\n", ended_ns,
                    static_cast<int>(getpid()), RunTerminal());
  if (pwrite(fd_, record, static_cast<size_t>(length), 0) == length) {
    static_cast<void>(ftruncate(fd_, length));
  }
}

void PosixAlertLock::MarkEnded() {
  if (!taken_) return;
  Write(SystemMonotonicNowNs());
  Release();
}

void PosixAlertLock::Release() {
  if (!taken_) return;
  struct flock lock = WholeFile(F_UNLCK);
  fcntl(fd_, F_SETLK, &lock);
  taken_ = false;
}

int64_t PosixAlertLock::NowNs() {
  return SystemMonotonicNowNs();
}

}  // namespace pellow
