/*
 * Opens a pseudo-terminal pair at a chosen size, resizes it through the master, and closes both
 * ends on destruction.
 */
#include "testing/pseudo_terminal.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pellow::testing {
namespace {

struct winsize SizeOf(int columns, int rows) {
  struct winsize size = {};
  // The casts wrap above 65535: 65537 columns would become 1.
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  return size;
}

}  // namespace

PseudoTerminal::PseudoTerminal(int columns, int rows) {
  struct winsize size = SizeOf(columns, rows);
  char name[256];
  if (openpty(&master_fd_, &slave_fd_, name, nullptr, &size) == 0) path_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  // Descriptors still at -1 were never opened.
  if (slave_fd_ >= 0) close(slave_fd_);
  if (master_fd_ >= 0) close(master_fd_);
}

bool PseudoTerminal::Resize(int columns, int rows) {
  const struct winsize size = SizeOf(columns, rows);
  // Without an open master, ioctl fails and this returns false.
  return ioctl(master_fd_, TIOCSWINSZ, &size) == 0;
}

}  // namespace pellow::testing
