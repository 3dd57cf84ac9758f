#include "notifier/keyboard_watcher.h"

namespace pellow {

bool KeyboardWatcher::OnKey(uint8_t byte) {
  if (flags_.held) {
    // The key that ends a hold does nothing else, whatever it is (Ctrl-C included).
    flags_.hold_ended = true;
    return true;
  }
  switch (byte) {
    case kBreakKey: flags_.break_requested = true; return true;
    case kHoldKey: flags_.hold_requested = true; return true;
    case kPrinterEchoKey: flags_.echo_requested = true; return true;
    default: return false;
  }
}

}  // namespace pellow
