#include "system/terminal_modes_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "system/signals_posix.h"

namespace pellow {

namespace {

// A job-control shell gives each job a process group of its own, and continues it after a stop.
// A run in the group that began the session (under `sh -c`, or run by a board with no such
// shell) has no one to continue it: stopped there, it would stay stopped, so its suspend key
// stays a byte.
bool RunIsAJob() {
  return getpgrp() != getsid(0);
}

bool IsForegroundTerminal(int fd) {
  return fd >= 0 && isatty(fd) && tcgetpgrp(fd) == getpgrp();
}

}  // namespace

KeyboardTerminal::~KeyboardTerminal() {
  if (owned_ && fd_ >= 0) close(fd_);
}

KeyboardTerminal::KeyboardTerminal(KeyboardTerminal&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)) {}

KeyboardTerminal ForegroundKeyboard(int screen_fd) {
  if (isatty(STDIN_FILENO)) {
    if (IsForegroundTerminal(STDIN_FILENO)) return {STDIN_FILENO, false};
    return {};
  }
  if (!IsForegroundTerminal(screen_fd)) return {};
  const int access = fcntl(screen_fd, F_GETFL) & O_ACCMODE;
  if (access == O_RDWR || access == O_RDONLY) return {screen_fd, false};
  // Standard output sent to the terminal by a redirection (`>/dev/tty`) is open for writing only.
  char device[256];
  if (ttyname_r(screen_fd, device, sizeof device) != 0) return {};
  const int fd = open(device, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  return {fd, true};
}

namespace {

int SetModes(int fd, const struct termios& modes) {
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result;
}

struct termios RunModes(const struct termios& saved) {
  struct termios run = saved;
  run.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  run.c_iflag &= ~(IXON | IXOFF);
  // Signals from the keyboard stay on for the suspend key alone: the break and quit keys arrive
  // as bytes.
  run.c_cc[VINTR] = _POSIX_VDISABLE;
  run.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (!RunIsAJob()) run.c_lflag &= ~ISIG;
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return run;
}

}  // namespace

TerminalModes::TerminalModes(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
  fd_ = fd;
  SignalHandlers::PublishKeyboardModes(fd, saved_, RunModes(saved_));
  Reapply();
}

void TerminalModes::Reapply() {
  if (fd_ >= 0) SetModes(fd_, RunModes(saved_));
}

bool TerminalModes::TypeBack(std::string_view keys) const {
  if (fd_ < 0) return false;
  // Keys are typed back in the run's modes, so the terminal itself raises no signal for them;
  // but whatever reads next takes the terminal's end-of-file key as the end of its input (a
  // shell then ends, and the sysop is logged out), and a program reading keys one by one takes
  // its interrupt and quit keys as an order to stop. Those are left out. The suspend key stays:
  // it only reaches the run where no shell could continue a stopped job, and then it is kept
  // like any other key. Line ends and the editing keys are part of what the sysop typed ahead.
  const cc_t ending[] = {saved_.c_cc[VEOF], saved_.c_cc[VINTR], saved_.c_cc[VQUIT]};
  for (const char key : keys) {
    const auto byte = static_cast<cc_t>(key);
    if (byte != _POSIX_VDISABLE &&
        std::find(std::begin(ending), std::end(ending), byte) != std::end(ending)) {
      continue;
    }
    int result;
    do {
      result = ioctl(fd_, TIOCSTI, &key);
    } while (result != 0 && errno == EINTR);
    // Refused (a system that allows TIOCSTI to privileged processes alone), or the terminal is
    // gone: the first key fails, and so would every other.
    if (result != 0) return false;
  }
  return true;
}

void TerminalModes::Restore() {
  if (fd_ < 0) return;
  SetModes(fd_, saved_);
  SignalHandlers::WithdrawKeyboardModes();
  fd_ = -1;
}

}  // namespace pellow
