// The three variables a terminal's rendering is chosen from, as a table of cases holds them, and
// how a failed case names them: the same for the portable choice (console/rendering_choice.h) and
// for the one that reads the terminfo entry (system/terminal_capabilities_posix.h).
#pragma once

#include <ostream>

namespace pellow::testing {

/// COLORTERM, NO_COLOR and TERM; null: unset.
struct TerminalEnvironment {
  const char* colorterm;
  const char* no_color;
  const char* term;
};

/// "COLORTERM=truecolor NO_COLOR=(unset) TERM=xterm".
inline std::ostream& operator<<(std::ostream& out, const TerminalEnvironment& environment) {
  const auto shown = [](const char* value) { return value != nullptr ? value : "(unset)"; };
  return out << "COLORTERM=" << shown(environment.colorterm)
             << " NO_COLOR=" << shown(environment.no_color) << " TERM=" << shown(environment.term);
}

}  // namespace pellow::testing
