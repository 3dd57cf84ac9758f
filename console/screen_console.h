// The console the program uses: the cell screen, drawn on the terminal when there is one. Writes
// change the cells at once and reach the terminal at the next Flush (before every wait) or at
// Finish (the end of the run). When standard output is not the screen, written lines go there
// instead, and the screen only takes the clears, colours and positions. Printer echo, switched by
// the break check, copies every written line to the printer.
// Called on the notifier's thread only.
#pragma once

#include <string_view>

#include "base/line_echo.h"
#include "base/terminal_output.h"
#include "console/cell_screen.h"
#include "console/terminal_renderer.h"

namespace pellow {

class ScreenConsole : public TextConsole {
 public:
  /// A screen of `size`, drawn by `renderer` (null: no terminal). `standard_output` is where
  /// lines go when standard output is not the screen (null when it is). `printer` takes the
  /// printer echo (null: the echo goes nowhere). All must outlive the console.
  ScreenConsole(ScreenSize size, TerminalRenderer* renderer, TerminalOutput* standard_output,
                LineEcho* printer);
  /// Finishes the terminal, whatever way the run ends.
  ~ScreenConsole() override { Finish(); }
  ScreenConsole(const ScreenConsole&) = delete;
  ScreenConsole& operator=(const ScreenConsole&) = delete;

  void ClearScreen(std::optional<int> selector = std::nullopt) override;
  void SetColour(int foreground, int background) override;
  void SetPosition(int row, int column) override;
  /// A standard output that fails the line raises error 57 (Device I/O error), with the errno of
  /// the failed write, as a printer that fails the echo does. A terminal that fails does not:
  /// the run goes on without it, and whoever waits learns why from TerminalFailureErrno.
  void WriteLine(std::string_view text) override;
  void WriteDirect(std::string_view text) override;

  /// Switches printer echo; from the next WriteLine on.
  void SetPrinterEcho(bool on) { printer_echo_ = on; }

  /// Draws what changed and sends it to the terminal.
  void Flush();
  /// Has the next Flush paint the whole screen again, stating every colour: for a terminal that
  /// others wrote to meanwhile (the run was stopped and continued).
  void Repaint();
  /// The terminal is now `columns` by `rows`: the next Flush paints the whole screen at that size.
  void TerminalResized(int columns, int rows);
  /// Draws what changed, then shows the cursor at the position with the default rendition, and
  /// sends it all. Only the first call acts; nothing is drawn after it.
  void Finish();

  /// Why the screen's terminal took no more (base/terminal_output.h's failure_errno); 0 while it
  /// takes what is drawn, or when there is none.
  int TerminalFailureErrno() const { return renderer_ != nullptr ? renderer_->failure_errno() : 0; }

  const CellScreen& screen() const { return screen_; }

 private:
  CellScreen screen_;
  TerminalRenderer* renderer_;
  TerminalOutput* standard_output_;
  LineEcho* printer_;
  bool printer_echo_ = false;
  bool finished_ = false;
};

}  // namespace pellow
