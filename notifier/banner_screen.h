// The screen every run begins with: the terminal cleared, the banner on row 2 and the credit line
// on row 4, both bright white on black. The endings (notifier/progress_screens.h) draw over it.
// Called once per run on the notifier's thread.
#pragma once

#include <string_view>

#include "base/text_console.h"
#include "notifier/break_check.h"

namespace pellow {

/// The banner of row 2, from column 20 (43 characters).
inline constexpr std::string_view kBanner = "PellowmarchCallChimer   (v 1.1)    08-21-93";
/// The credit line of row 4, from column 22 (39 characters, naming the maker).
inline constexpr std::string_view kCreditLine = "pellow for Linux, by the pellow project";

/// Clears the screen and draws the banner and the credit line, each of the three a step that
/// begins with its break check. A refusal of the console fails the step with its error.
void ShowBanner(TextConsole& console, BreakCheck& break_check);

}  // namespace pellow
