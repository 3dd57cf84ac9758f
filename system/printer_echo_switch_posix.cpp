#include "system/printer_echo_switch_posix.h"

namespace pellow {

void PrinterEchoSwitch::SetPrinterEcho(bool on) {
  if (on) {
    printer_.OpenJob();
  } else {
    printer_.CloseJob();
  }
  console_.SetPrinterEcho(on);
}

}  // namespace pellow
