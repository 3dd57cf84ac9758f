#include "system/terminal_modes_posix.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>

namespace pellow {

int ForegroundKeyboard() {
  return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
}
namespace {

// Copies for the stop and crash handlers, which may run at any moment: published once complete.
struct termios g_saved_for_signal;
struct termios g_run_for_signal;
std::atomic<int> g_fd_for_signal{-1};

int SetModes(int fd, const struct termios& modes) {
  int result;
  do {
    result = tcsetattr(fd, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result;
}

struct termios RunModes(const struct termios& saved) {
  struct termios run = saved;
  run.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  run.c_iflag &= ~(IXON | IXOFF);
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return run;
}

}  // namespace

TerminalModes::TerminalModes(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
  fd_ = fd;
  g_saved_for_signal = saved_;
  g_run_for_signal = RunModes(saved_);
  g_fd_for_signal = fd;
  Reapply();
}

void TerminalModes::Reapply() {
  if (fd_ >= 0) SetModes(fd_, RunModes(saved_));
}

void TerminalModes::Restore() {
  if (fd_ < 0) return;
  SetModes(fd_, saved_);
  g_fd_for_signal = -1;
  fd_ = -1;
}

void TerminalModes::RestoreFromSignalHandler() {
  const int fd = g_fd_for_signal.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved_for_signal);
}

void TerminalModes::ReapplyFromSignalHandler() {
  const int fd = g_fd_for_signal.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_run_for_signal);
}

}  // namespace pellow
