// Printer echo: while it is on, every line the console writes is also sent to the printer.
// Called on the notifier's thread only.
#pragma once

#include <string_view>

namespace pellow {

class LineEcho {
 public:
  virtual ~LineEcho() = default;
  /// Sends `text` and CR LF to the printer; a printer that fails raises error 57 (Device I/O
  /// error), which fails the step that wrote the line.
  virtual void EchoLine(std::string_view text) = 0;
};

}  // namespace pellow
