#include "console/cell_screen.h"

#include <algorithm>
#include <utility>

#include "base/error.h"

namespace pellow {

ScreenSize ModeSizeFor(int terminal_columns, int terminal_rows) {
  // Only a screen of at most 40 columns (the Linux console set to 40 columns, say) is taken for
  // the 40-column mode, whose positions beyond column 40 are refused (error 5). Any wider
  // terminal keeps the 80-column screen: one narrower than 80 shows its columns as far as it
  // reaches (console/terminal_renderer.h), and every text of the endings lies in columns 20 to
  // 62, so a terminal of 62 columns shows all of them.
  const int columns = terminal_columns <= 40 ? 40 : 80;
  if (terminal_rows >= 50) return {columns, 50};
  if (terminal_rows >= 43) return {columns, 43};
  return {columns, 25};
}

CellScreen::CellScreen(ScreenSize size)
    : columns_(size.columns),
      rows_(size.rows),
      cells_(static_cast<size_t>(size.columns * size.rows)) {
  changes_.rows.assign(static_cast<size_t>(rows_), DirtySpan{});
}

void CellScreen::ClearScreen(std::optional<int> selector) {
  if (selector && (*selector < 0 || *selector > 2)) RaiseError(ErrorNumber::kIllegalFunctionCall);
  drawing_started_ = true;
  if (selector == 1) return;  // selector 1 names a graphics area; pellow's screen is text only
  const bool whole_screen = selector != 2;
  BlankRows(1, whole_screen ? rows_ : ScrollBottom());
  if (whole_screen) {
    changes_.full_clear = true;
    changes_.full_clear_attribute = attribute_;
  }
  row_ = 1;
  column_ = 1;
}

void CellScreen::SetColour(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    RaiseError(ErrorNumber::kIllegalFunctionCall);
  }
  attribute_ = AttributeOf(foreground, background);
}

void CellScreen::SetPosition(int row, int column) {
  if (columns_ == 40 && column > columns_) {
    // Only a terminal of at most 40 columns gets this screen: the failure log names that as the
    // cause, since nothing else tells the sysop why the run drew no alert.
    RaiseError(ErrorNumber::kIllegalFunctionCall, FailureFact::kColumnPastNarrowScreen, column);
  }
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    RaiseError(ErrorNumber::kIllegalFunctionCall);
  }
  drawing_started_ = true;
  row_ = row;
  column_ = column;
}

void CellScreen::WriteLine(std::string_view text) {
  WriteLineCells(text, CellWrites::kStore);
}
void CellScreen::SkipLine(std::string_view text) {
  WriteLineCells(text, CellWrites::kSkip);
}
void CellScreen::WriteDirect(std::string_view text) {
  WriteDirectCells(text, CellWrites::kStore);
}
void CellScreen::SkipDirect(std::string_view text) {
  WriteDirectCells(text, CellWrites::kSkip);
}

ScreenChanges CellScreen::TakeChanges() {
  ScreenChanges taken = std::move(changes_);
  changes_ = ScreenChanges{};
  changes_.rows.assign(static_cast<size_t>(rows_), DirtySpan{});
  return taken;
}

void CellScreen::MarkAllChanged() {
  for (int row = 1; row <= rows_; ++row) MarkChanged(row, 1, columns_);
}

void CellScreen::WriteLineCells(std::string_view text, CellWrites writes) {
  drawing_started_ = true;
  // A text that does not fit the rest of the row starts on a fresh one, unless it already
  // starts at the left edge, where a fresh row would not give it more room.
  const size_t room = static_cast<size_t>(columns_ - column_ + 1);
  if (text.size() > room && column_ != 1) EndLine(writes);
  for (const char character : text) {
    // The position may rest one past the last column after a write; only a further character
    // wraps, so a text that ends in the last column gets a single line end.
    if (column_ > columns_) EndLine(writes);
    if (writes == CellWrites::kStore) {
      cells_[Index(row_, column_)] = Cell{static_cast<uint8_t>(character), attribute_};
      MarkChanged(row_, column_, column_);
    }
    ++column_;
  }
  EndLine(writes);
}

void CellScreen::WriteDirectCells(std::string_view text, CellWrites writes) {
  for (const char character : text) {
    if (character == '\r') {
      column_ = 1;
    } else if (character == '\n') {
      NextRow(writes);
    } else {
      if (writes == CellWrites::kStore) {
        cells_[Index(row_, column_)].character = static_cast<uint8_t>(character);
        MarkChanged(row_, column_, column_);
      }
      // The position wraps as soon as the last column is written, so the next character, and
      // the cursor, stand at the start of the next row.
      if (++column_ > columns_) EndLine(writes);
    }
  }
}

void CellScreen::EndLine(CellWrites writes) {
  column_ = 1;
  NextRow(writes);
}

void CellScreen::NextRow(CellWrites writes) {
  // The last row is outside the scrolling area: a line end there scrolls as one on the row
  // above it does, and the position goes back up to the bottom of the area.
  if (row_ >= ScrollBottom()) {
    if (writes == CellWrites::kStore) ScrollUp();
    row_ = ScrollBottom();
  } else {
    ++row_;
  }
}

void CellScreen::ScrollUp() {
  const auto row_begin = [this](int row) { return cells_.begin() + Index(row, 1); };
  std::move(row_begin(2), row_begin(ScrollBottom() + 1), row_begin(1));
  BlankRows(ScrollBottom(), ScrollBottom());
  for (int row = 1; row <= ScrollBottom(); ++row) MarkChanged(row, 1, columns_);
}

void CellScreen::BlankRows(int first_row, int last_row) {
  const Cell blank{' ', attribute_};
  std::fill(cells_.begin() + Index(first_row, 1), cells_.begin() + Index(last_row, columns_) + 1,
            blank);
  for (int row = first_row; row <= last_row; ++row) MarkChanged(row, 1, columns_);
}

void CellScreen::MarkChanged(int row, int first_column, int last_column) {
  DirtySpan& span = changes_.rows[static_cast<size_t>(row - 1)];
  if (span.first == span.last) {
    span = {first_column - 1, last_column};
  } else {
    span.first = std::min(span.first, first_column - 1);
    span.last = std::max(span.last, last_column);
  }
}

}  // namespace pellow
