#include "notifier/banner_screen.h"

namespace pellow {

void ShowBanner(TextConsole& console, BreakCheck& break_check) {
  break_check();
  console.ClearScreen();
  break_check();
  console.SetColour(15, 0);
  console.SetPosition(2, 20);
  console.WriteLine(kBanner);
  break_check();
  console.SetColour(15, 0);
  console.SetPosition(4, 22);
  console.WriteLine(kCreditLine);
}

}  // namespace pellow
