// Draws the cell screen on a terminal, with its own sequences where terminfo describes it, else
// with ECMA-48's (console/terminal_description.h). Only what changed is drawn, each run
// of cells placed with a cursor position (never a line feed, which could scroll the terminal), in
// the top-left corner of a terminal larger than the screen. A terminal narrower than the screen
// shows its columns as far as it reaches: the cells beyond its last column stay in the model and
// are never drawn, so nothing autowraps onto the next row. A terminal with fewer rows than the
// screen shows a view of them that follows the position: when the position moves below the view
// the view moves down just far enough to show it, and up again when the position moves above it;
// the rows outside the view stay in the model and are painted when the view comes back to them.
// The bytes are queued on the output and sent only by Flush, which the console calls where the
// user must see the screen. The alternate screen is never used: what the run drew stays in the
// terminal after it. A terminal that fails a write is gone, and the run goes on without it.
// Called on the notifier's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/terminal_output.h"
#include "console/cell_screen.h"
#include "console/colour_palette.h"
#include "console/terminal_description.h"

namespace pellow {

class TerminalRenderer {
 public:
  /// Draws on `output`, a terminal of `terminal_columns` by `terminal_rows` cells that
  /// `terminal` describes.
  TerminalRenderer(TerminalOutput& output, TerminalDescription terminal, int terminal_columns,
                   int terminal_rows);

  /// Draws what changed on `screen` since the last Draw. Nothing is drawn before the screen's
  /// drawing has started: until then the terminal shows what it showed before the run.
  void Draw(CellScreen& screen);
  /// Called after `screen.WriteLine(text)`: a plain-text terminal, which cannot place cells, gets
  /// the text and a line end.
  void LineWritten(std::string_view text);
  /// Called after `screen.WriteDirect(text)`. Where cells cannot be placed (a plain-text terminal,
  /// or nothing drawn yet, so the screen's position is not the terminal's cursor), the text goes
  /// to the terminal's cursor as it is.
  void DirectWritten(CellScreen& screen, std::string_view text);
  /// Sends what was drawn. A failure means the terminal is gone: nothing is sent to it again.
  void Flush();
  /// The end of the run: default rendition (so the shell's prompt is not coloured), the cursor
  /// shown at the screen's position, everything sent. Nothing is cleared. Only the first call acts.
  void Finish(const CellScreen& screen);
  /// Has the next Draw erase the terminal and paint the whole screen again, stating every colour
  /// and the cursor's visibility: for a terminal that others wrote to meanwhile (the run was
  /// stopped and continued) or that reflowed its contents (its size changed).
  void Repaint();
  /// The terminal is now `terminal_columns` by `terminal_rows`; the next Draw paints it all.
  void Resize(int terminal_columns, int terminal_rows);

  bool gone() const { return gone_; }
  /// Why the terminal is gone: its output's failure_errno (base/terminal_output.h); 0 while not.
  int failure_errno() const { return gone_ ? output_.failure_errno() : 0; }
  /// The screen's row shown on the terminal's first row (1 unless the terminal has fewer rows
  /// than the screen).
  int view_top() const { return view_top_; }

 private:
  /// Moves the view so that it shows the screen's position; true when it moved.
  bool FollowPosition(const CellScreen& screen);
  void DrawSpan(const CellScreen& screen, int row, DirtySpan span, std::string& out);
  void SelectAttribute(uint8_t attribute, std::string& out);
  /// A terminal that takes no escape sequences: only the written lines reach it.
  bool plain_text() const { return terminal_.rendering == Rendering::kPlainText; }

  TerminalOutput& output_;
  TerminalDescription terminal_;
  int terminal_columns_;
  int terminal_rows_;
  int view_top_ = 1;
  bool repaint_ = false;
  std::optional<uint8_t> erase_attribute_;  // the colour of the last whole-screen clear drawn
  std::optional<uint8_t> shown_attribute_;  // the rendition last sent; none before the first
  bool cursor_hidden_ = false;
  bool finished_ = false;
  bool gone_ = false;
};

}  // namespace pellow
