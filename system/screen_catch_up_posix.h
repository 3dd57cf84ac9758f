// Keeps the drawn screen in step with its terminal between waits. While the run was stopped the
// shell owned the terminal and may have drawn over it; when the terminal's size changed it
// reflowed what it showed. Either way the whole screen is painted again, at the terminal's size
// of now; the screen's own size (its mode) stays as chosen at the start.
// The notifier's thread only.
#pragma once

#include "console/screen_console.h"

namespace pellow {

/// Before a flush or the end of the run: has `console` paint its whole screen again when the run
/// was continued or the terminal on `screen_fd` changed its size since the last call.
void CatchUpWithTerminal(ScreenConsole& console, int screen_fd);

}  // namespace pellow
