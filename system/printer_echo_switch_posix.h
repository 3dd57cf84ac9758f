// Printer echo as the break check switches it (Ctrl-P): switching it on has the console copy its
// lines to the standard printer, whose print job the first of them starts; switching it off ends
// the job.
// The notifier's thread only.
#pragma once

#include "console/screen_console.h"
#include "notifier/break_check.h"
#include "system/line_printer_posix.h"

namespace pellow {

class PrinterEchoSwitch : public EchoSwitch {
 public:
  PrinterEchoSwitch(ScreenConsole& console, LinePrinter& printer)
      : console_(console), printer_(printer) {}
  /// Switches the console's echo; switching it off ends the job, error 57 when the job failed.
  void SetPrinterEcho(bool on) override;

 private:
  ScreenConsole& console_;
  LinePrinter& printer_;
};

}  // namespace pellow
