/*
 * Checks the terminal size query against a pipe, which has no size, and a pseudo-terminal given
 * one.
 */
#include "system/screen_terminal_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace pellow {
namespace {

TEST(TerminalSizeTest, ReadFromTheTerminalOr80By25) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // The ioctl fails on a pipe, so the defaults of TerminalSize come back.
  const TerminalSize unknown = TerminalSizeOf(pipe_fds[1]);
  EXPECT_EQ(std::pair(unknown.columns, unknown.rows), std::pair(80, 25));
  close(pipe_fds[0]);
  close(pipe_fds[1]);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  struct winsize size = {};
  size.ws_col = 132;
  size.ws_row = 43;
  // Set through the master and read through the other end: both share one window size, and neither
  // number is a default.
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  const TerminalSize read_back = TerminalSizeOf(terminal);
  EXPECT_EQ(std::pair(read_back.columns, read_back.rows), std::pair(132, 43));
  close(terminal);
  close(master);
}

}  // namespace
}  // namespace pellow
