// The text screen as a grid of character cells: the truth of what the screen shows, whatever
// terminal (if any) it is drawn on. It keeps the text screen's rules: the current position
// and colour, the line end and the wrap, the scrolling of every row but the last, and the refusal
// of values out of range (error 5, the console left unchanged). It records which cells changed so
// that a renderer can draw only those (see console/terminal_renderer.h).
// Called on the notifier's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text_console.h"

namespace pellow {

/// Light grey on black, the colour before the first SetColour.
inline constexpr uint8_t kInitialAttribute = 0x07;

/// One character cell: a character byte and an attribute byte (bits 0-3 the foreground, bits
/// 4-6 the background, bit 7 blink).
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = kInitialAttribute;
  bool operator==(const Cell&) const = default;
};

/// The attribute byte of a valid colour pair: foreground 0-31 (16-31 blink), background 0-15
/// (only its low three bits are kept).
constexpr uint8_t AttributeOf(int foreground, int background) {
  return static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                              (foreground >= 16 ? 0x80 : 0));
}

/// The size of a text mode, in cells.
struct ScreenSize {
  int columns = 80;
  int rows = 25;
};

/// The text mode kept on a terminal of `terminal_columns` by `terminal_rows`: 50 or 43 rows where
/// the terminal has that many, else 25; 40 columns on a terminal of at most 40, else 80.
ScreenSize ModeSizeFor(int terminal_columns, int terminal_rows);

/// Columns [first, last) of one row, counted from 0, that changed; none when first == last.
struct DirtySpan {
  int first = 0;
  int last = 0;
};

/// What changed on the screen since the last TakeChanges.
struct ScreenChanges {
  bool full_clear = false;           // every cell was blanked (ClearScreen without selector, 0)
  uint8_t full_clear_attribute = 0;  // the colour of the last such clear
  std::vector<DirtySpan> rows;       // one per row, from the top
};

class CellScreen : public TextConsole {
 public:
  /// `size` is 80 or 40 columns by 25, 43 or 50 rows. All cells blank, light grey on black.
  explicit CellScreen(ScreenSize size = {});

  void ClearScreen(std::optional<int> selector = std::nullopt) override;
  void SetColour(int foreground, int background) override;
  void SetPosition(int row, int column) override;
  void WriteLine(std::string_view text) override;
  void WriteDirect(std::string_view text) override;

  /// Moves the position as WriteLine(text) would, leaving every cell as it is (the line went to a
  /// redirected standard output instead of the screen).
  void SkipLine(std::string_view text);
  /// Moves the position as WriteDirect(text) would, leaving every cell as it is.
  void SkipDirect(std::string_view text);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  /// The current position; always on the screen.
  int row() const { return row_; }
  int column() const { return column_; }
  /// The attribute that writes, clears and scrolls use.
  uint8_t attribute() const { return attribute_; }
  /// The cell at `row`, `column` (from 1, on the screen).
  const Cell& cell(int row, int column) const { return cells_[Index(row, column)]; }
  /// Every cell, row by row from the top.
  const std::vector<Cell>& cells() const { return cells_; }
  /// Whether ClearScreen, SetPosition or WriteLine has been called: from then on the position is
  /// the program's own, and the cursor is hidden until the end.
  bool drawing_started() const { return drawing_started_; }

  /// What changed since the last call; afterwards nothing is pending.
  ScreenChanges TakeChanges();
  /// Counts every cell as changed, so that the next drawing paints the whole screen.
  void MarkAllChanged();

 private:
  enum class CellWrites { kStore, kSkip };

  void WriteLineCells(std::string_view text, CellWrites writes);
  void WriteDirectCells(std::string_view text, CellWrites writes);
  /// Column 1 of the next row, scrolling at the bottom of the scrolling area.
  void EndLine(CellWrites writes);
  /// The next row, same column, scrolling at the bottom of the scrolling area.
  void NextRow(CellWrites writes);
  /// Moves rows 2 to the bottom of the scrolling area up one row and blanks the freed row.
  void ScrollUp();
  /// Blanks rows `first_row` to `last_row` in the current colour.
  void BlankRows(int first_row, int last_row);
  void MarkChanged(int row, int first_column, int last_column);
  /// The last row of the scrolling area: every row but the last.
  int ScrollBottom() const { return rows_ - 1; }
  size_t Index(int row, int column) const {
    return static_cast<size_t>((row - 1) * columns_ + (column - 1));
  }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  uint8_t attribute_ = kInitialAttribute;
  bool drawing_started_ = false;
  ScreenChanges changes_;
};

}  // namespace pellow
