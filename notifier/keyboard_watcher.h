// Decodes the keystrokes that reach the notifier from the terminal: Ctrl-C asks for a user break,
// Ctrl-S holds the run until the next key, and Ctrl-P switches printer echo. These are the control
// keys a terminal sends as single bytes, so every terminal can give them. The watcher only raises
// request flags; the break check acts on them.
// Called on the notifier's thread, as bytes are read from the terminal.
#pragma once

#include <cstdint>

#include "base/run_events.h"

namespace pellow {

inline constexpr uint8_t kBreakKey = 0x03;        // Ctrl-C
inline constexpr uint8_t kHoldKey = 0x13;         // Ctrl-S
inline constexpr uint8_t kPrinterEchoKey = 0x10;  // Ctrl-P

class KeyboardWatcher {
 public:
  explicit KeyboardWatcher(RunFlags& flags) : flags_(flags) {}

  /// Takes one byte typed on the terminal. Returns true when the watcher used it up; false for a
  /// key it leaves for whatever runs after the notifier.
  bool OnKey(uint8_t byte);

 private:
  RunFlags& flags_;
};

}  // namespace pellow
