#include "system/screen_terminal_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pellow {

ScreenTerminal OpenScreenTerminal() {
  if (isatty(STDOUT_FILENO)) {
    return {std::make_unique<FdOutput>(STDOUT_FILENO, false), true};
  }
  // Open for reading too: with standard input redirected, the keys come from this terminal.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  return {std::make_unique<FdOutput>(fd, true), false};
}

TerminalSize TerminalSizeOf(int fd) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace pellow
