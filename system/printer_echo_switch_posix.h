// Printer echo as the break check switches it (Ctrl-P): switching it on opens a print job on the
// standard printer and has the console copy its lines into it; switching it off closes the job.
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
  /// Opens or closes the job, then switches the console's echo; error 57 when the job fails.
  void SetPrinterEcho(bool on) override;

 private:
  ScreenConsole& console_;
  LinePrinter& printer_;
};

}  // namespace pellow
