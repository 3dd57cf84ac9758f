#include "console/terminal_renderer.h"

#include <algorithm>
#include <utility>

namespace pellow {
namespace {

// The byte a terminal is sent for a cell's character. Anything but printable ASCII would move the
// terminal's cursor (control characters) or start a multi-byte sequence, and the terminal would
// no longer match the cells.
char Printable(uint8_t character) {
  return character >= 0x20 && character < 0x7F ? static_cast<char>(character) : '?';
}

std::string PrintableText(std::string_view text, bool keep_line_moves) {
  std::string shown;
  shown.reserve(text.size());
  for (const char character : text) {
    const bool line_move = character == '\r' || character == '\n';
    shown += keep_line_moves && line_move ? character : Printable(static_cast<uint8_t>(character));
  }
  return shown;
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalOutput& output, TerminalDescription terminal,
                                   int terminal_columns, int terminal_rows)
    : output_(output),
      terminal_(std::move(terminal)),
      terminal_columns_(terminal_columns),
      terminal_rows_(terminal_rows) {}

void TerminalRenderer::Draw(CellScreen& screen) {
  const bool drawing = !gone_ && !finished_ && !plain_text() && screen.drawing_started();
  std::string out;
  if (drawing && repaint_) {
    shown_attribute_.reset();
    cursor_hidden_ = false;
    // Without a whole-screen clear drawn yet, the terminal outside the screen still shows what
    // it showed before the run, and is left so.
    if (erase_attribute_) {
      SelectAttribute(*erase_attribute_, out);
      out += terminal_.ClearScreen();
    }
    screen.MarkAllChanged();
    repaint_ = false;
  }
  // The rows that come into view are painted whole.
  if (drawing && FollowPosition(screen)) screen.MarkAllChanged();
  const ScreenChanges changes = screen.TakeChanges();
  if (!drawing) return;
  if (!cursor_hidden_) {
    out += terminal_.HideCursor();
    cursor_hidden_ = true;
  }
  if (changes.full_clear) {
    // The erase is sent after the clear's colour was selected, so that a terminal that erases in
    // the current background shows that colour past the screen's edges too; the screen's own
    // cells are painted one by one, which is exact on every terminal.
    SelectAttribute(changes.full_clear_attribute, out);
    out += terminal_.ClearScreen();
    erase_attribute_ = changes.full_clear_attribute;
  }
  const int last_row = std::min(screen.rows(), view_top_ + terminal_rows_ - 1);
  for (int row = view_top_; row <= last_row; ++row) {
    DrawSpan(screen, row, changes.rows[static_cast<size_t>(row - 1)], out);
  }
  output_.Write(out);
}

bool TerminalRenderer::FollowPosition(const CellScreen& screen) {
  const int last_top = std::max(1, screen.rows() - terminal_rows_ + 1);
  int top = std::clamp(view_top_, 1, last_top);
  if (screen.row() < top) top = screen.row();
  if (screen.row() > top + terminal_rows_ - 1) top = screen.row() - terminal_rows_ + 1;
  const bool moved = top != view_top_;
  view_top_ = top;
  return moved;
}

void TerminalRenderer::DrawSpan(const CellScreen& screen, int row, DirtySpan span,
                                std::string& out) {
  const int last = std::min({span.last, screen.columns(), terminal_columns_});
  if (span.first >= last) return;
  terminal_.AppendCursorAddress(out, row - view_top_ + 1, span.first + 1);
  for (int column = span.first + 1; column <= last; ++column) {
    const Cell& cell = screen.cell(row, column);
    SelectAttribute(cell.attribute, out);
    out += Printable(cell.character);
  }
}

void TerminalRenderer::SelectAttribute(uint8_t attribute, std::string& out) {
  if (shown_attribute_ == attribute) return;
  terminal_.AppendRendition(out, attribute);
  shown_attribute_ = attribute;
}

void TerminalRenderer::LineWritten(std::string_view text) {
  if (gone_ || finished_ || !plain_text()) return;
  output_.Write(PrintableText(text, false) + "\r\n");
}

void TerminalRenderer::DirectWritten(CellScreen& screen, std::string_view text) {
  if (gone_ || finished_) return;
  if (!plain_text() && screen.drawing_started()) return;  // cells: Draw
  // The model placed these characters at its own position, which is not where they appear.
  screen.TakeChanges();
  output_.Write(PrintableText(text, true));
}

void TerminalRenderer::Flush() {
  if (!gone_ && !output_.Flush()) gone_ = true;
}

void TerminalRenderer::Repaint() {
  repaint_ = true;
}

void TerminalRenderer::Resize(int terminal_columns, int terminal_rows) {
  terminal_columns_ = terminal_columns;
  terminal_rows_ = terminal_rows;
  repaint_ = true;
}

void TerminalRenderer::Finish(const CellScreen& screen) {
  if (finished_) return;
  finished_ = true;
  if (gone_) return;
  if (cursor_hidden_) {
    std::string out = terminal_.ResetRendition();
    // Draw has just moved the view to show the position.
    terminal_.AppendCursorAddress(out, std::clamp(screen.row() - view_top_ + 1, 1, terminal_rows_),
                                  std::min(screen.column(), terminal_columns_));
    out += terminal_.ShowCursor();
    output_.Write(out);
  }
  Flush();
}

}  // namespace pellow
