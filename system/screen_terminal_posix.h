// The terminal the screen is drawn on, on Linux: found on standard output or as the controlling
// terminal, and its size in cells. OpenScreenTerminal is called once, on the main thread, before
// the console is built; TerminalSizeOf may be called on any thread.
#pragma once

#include <memory>

#include "system/terminal_output_posix.h"

namespace pellow {

/// The terminal the screen is drawn on.
struct ScreenTerminal {
  std::unique_ptr<FdOutput> output;  // null: no terminal at all
  bool is_standard_output = false;   // false: standard output goes elsewhere (redirected)
};

/// Standard output if it is a terminal; else the controlling terminal (/dev/tty), if there is
/// one; else none.
ScreenTerminal OpenScreenTerminal();

/// A terminal's size in cells.
struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

/// The size of the terminal on `fd`; 80 by 25 when it cannot be told.
TerminalSize TerminalSizeOf(int fd);

}  // namespace pellow
