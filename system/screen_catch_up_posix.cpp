/*
 * Turns the flags that signal handlers set into repaints on the caller's thread.
 */
#include "system/screen_catch_up_posix.h"

#include "system/screen_terminal_posix.h"
#include "system/signals_posix.h"

namespace pellow {

void CatchUpWithTerminal(ScreenConsole& console, int screen_fd) {
  // Taking the flag first clears it even without a screen descriptor.
  if (SignalHandlers::TakeResized() && screen_fd >= 0) {
    const TerminalSize size = TerminalSizeOf(screen_fd);
    console.TerminalResized(size.columns, size.rows);
  }
  if (SignalHandlers::TakeResumed()) console.Repaint();
}

}  // namespace pellow
