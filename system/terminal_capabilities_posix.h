// What the terminal the screen is drawn on can do, read from the terminfo database through
// ncurses' libtinfo, as terminal programs on Linux do: its number of colours, and its sequences
// for colour, cursor position and cursor visibility. The environment's choices come first:
// TERM=dumb takes no escape sequences at all, a non-empty NO_COLOR no colours, and COLORTERM
// truecolor or 24bit the exact 24-bit palette as ECMA-48 sequences. A TERM that is unset or
// unknown to terminfo keeps ECMA-48's sequences and the 16 colours.
// Called once, on the main thread, before the console is built.
#pragma once

#include "console/terminal_description.h"

namespace pellow {

/// The description for the values of COLORTERM, NO_COLOR and TERM (null: not set). A terminfo
/// entry of 16 colours or more gives the 16-colour rendering, one of 8 the 8-colour rendering
/// (bright colours as bold), one with fewer or without colour sequences the monochrome one; an
/// entry that cannot place the cursor gives plain text.
TerminalDescription DescribeTerminal(const char* colorterm, const char* no_color, const char* term);
/// DescribeTerminal for this process's environment.
TerminalDescription TerminalFromEnvironment();

}  // namespace pellow
