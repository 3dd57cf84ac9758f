// The text screen as the notifier uses it: four operations on a grid of character cells with a
// current position and colour. Rows and columns count from 1. A value out of range leaves the
// console unchanged and fails the step with error 5 (Illegal function call).
// Called on the notifier's thread only.
#pragma once

#include <optional>
#include <string_view>

namespace pellow {

class TextConsole {
 public:
  virtual ~TextConsole() = default;

  /// No selector or 0: blank every cell in the current colour; 2: blank rows 1 to 24 only;
  /// 1: nothing. Selectors 0 and 2 move to row 1, column 1.
  virtual void ClearScreen(std::optional<int> selector = std::nullopt) = 0;
  /// Foreground 0-31 (16-31 blink), background 0-15 (only its low three bits are kept).
  virtual void SetColour(int foreground, int background) = 0;
  /// Row 1 to the last row, column 1 to the width.
  virtual void SetPosition(int row, int column) = 0;
  /// Writes `text` at the position in the current colour, then ends the line.
  virtual void WriteLine(std::string_view text) = 0;

  /// Direct console output ("*Break*", the prompt): the characters go to the position and keep
  /// the colours their cells already have; CR moves to column 1, LF to the next row (scrolling
  /// as a line end does). No line end is added. When standard output is redirected the bytes go
  /// there instead. Never fails.
  virtual void WriteDirect(std::string_view text) = 0;
};

}  // namespace pellow
