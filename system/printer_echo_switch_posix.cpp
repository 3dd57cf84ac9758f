/*
 * Sets the console's echo first, then ends the print job.
 */
#include "system/printer_echo_switch_posix.h"

namespace pellow {

void PrinterEchoSwitch::SetPrinterEcho(bool on) {
  console_.SetPrinterEcho(on);
  // A failed job raises here, after the console's switch is set.
  if (!on) printer_.CloseJob();
}

}  // namespace pellow
