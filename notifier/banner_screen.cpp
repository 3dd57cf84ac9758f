/*
 * Draws the fixed opening screen in three steps, so a break or hold requested between them takes
 * effect before the next one draws.
 */
#include "notifier/banner_screen.h"

namespace pellow {
namespace {

// Colours of the console's 16-colour palette.
constexpr int kBrightWhite = 15;
constexpr int kBlack = 0;

}  // namespace

void ShowBanner(TextConsole& console, BreakCheck& break_check) {
  break_check();
  // Clearing later would wipe the rows.
  console.ClearScreen();
  break_check();
  console.SetColour(kBrightWhite, kBlack);
  console.SetPosition(2, 20);
  console.WriteLine(kBanner);
  break_check();
  console.SetColour(kBrightWhite, kBlack);
  console.SetPosition(4, 22);
  console.WriteLine(kCreditLine);
}

}  // namespace pellow
