#include "system/terminal_modes_posix.h"

#include <errno.h>
#include <unistd.h>

#include "system/signals_posix.h"

namespace pellow {

int ForegroundKeyboard() {
  return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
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
  SignalHandlers::PublishKeyboardModes(fd, saved_, RunModes(saved_));
  Reapply();
}

void TerminalModes::Reapply() {
  if (fd_ >= 0) SetModes(fd_, RunModes(saved_));
}

void TerminalModes::Restore() {
  if (fd_ < 0) return;
  SetModes(fd_, saved_);
  SignalHandlers::WithdrawKeyboardModes();
  fd_ = -1;
}

}  // namespace pellow
