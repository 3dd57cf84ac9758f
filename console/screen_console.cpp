/*
 * Applies clears, colours, positions and text to the cell screen, from which the renderer later
 * draws. A separate standard output takes the text instead, and the screen then only moves its
 * position. Finish closes drawing for good, through a flag that Flush also checks.
 */
#include "console/screen_console.h"

#include <string>

#include "base/error.h"

namespace pellow {

ScreenConsole::ScreenConsole(ScreenSize size, TerminalRenderer* renderer,
                             TerminalOutput* standard_output, LineEcho* printer)
    : screen_(size), renderer_(renderer), standard_output_(standard_output), printer_(printer) {}

void ScreenConsole::ClearScreen(std::optional<int> selector) {
  screen_.ClearScreen(selector);
}

void ScreenConsole::SetColour(int foreground, int background) {
  screen_.SetColour(foreground, background);
}

void ScreenConsole::SetPosition(int row, int column) {
  screen_.SetPosition(row, column);
}

void ScreenConsole::WriteLine(std::string_view text) {
  if (standard_output_ != nullptr) {
    std::string line(text);
    line += "\r\n";
    standard_output_->Write(line);
    // A failure leaves here, before the position moves and before the printer echo.
    if (!standard_output_->Flush()) {
      RaiseError(ErrorNumber::kDeviceIoError, FailureFact::kStandardOutputFailed,
                 standard_output_->failure_errno());
    }
    // The line is not on the screen, but the position moves as if it were, so that whatever
    // comes next (and the cursor at the end) stays where it would have been.
    screen_.SkipLine(text);
  } else {
    screen_.WriteLine(text);
    // Acts on plain-text terminals only; others get the line from the cells at the next Draw.
    if (renderer_ != nullptr) renderer_->LineWritten(text);
  }
  if (printer_echo_ && printer_ != nullptr) printer_->EchoLine(text);
}

void ScreenConsole::WriteDirect(std::string_view text) {
  if (standard_output_ != nullptr) {
    standard_output_->Write(text);
    standard_output_->Flush();  // direct output never fails the run
    screen_.SkipDirect(text);
    return;
  }
  screen_.WriteDirect(text);
  // The screen goes along because the renderer drops its pending changes when it sends the text
  // raw.
  if (renderer_ != nullptr) renderer_->DirectWritten(screen_, text);
}

void ScreenConsole::Flush() {
  if (renderer_ == nullptr || finished_) return;
  renderer_->Draw(screen_);
  renderer_->Flush();
}

void ScreenConsole::Repaint() {
  if (renderer_ == nullptr) return;
  renderer_->Repaint();
}

void ScreenConsole::TerminalResized(int columns, int rows) {
  if (renderer_ != nullptr) renderer_->Resize(columns, rows);
}

void ScreenConsole::Finish() {
  if (finished_) return;
  finished_ = true;
  if (renderer_ == nullptr) return;
  // Draw must precede the renderer's Finish, which places the cursor relative to the view: with 25
  // screen rows on 10 terminal rows, position row 25 makes the view start at 16 and the cursor
  // land on row 10.
  renderer_->Draw(screen_);
  renderer_->Finish(screen_);
}

}  // namespace pellow
