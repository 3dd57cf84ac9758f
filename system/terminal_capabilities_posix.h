// What the terminal the screen is drawn on can do, read from the terminfo database through
// ncurses' libtinfo, as terminal programs on Linux do: its number of colours, and its sequences
// for colour, cursor position and cursor visibility. The environment's choices come first and the
// entry's offer after them, both by the rules of console/rendering_choice.h; a TERM that is unset
// or unknown to terminfo keeps ECMA-48's sequences and the 16 colours.
// Called once, on the main thread, before the console is built.
#pragma once

#include "console/terminal_description.h"

namespace pellow {

/// The description for the values of COLORTERM, NO_COLOR and TERM (null: not set): the rendering
/// PickRendering chooses, fitted to the terminfo entry (FitRenderingToEntry), and the entry's
/// sequences.
TerminalDescription DescribeTerminal(const char* colorterm, const char* no_color, const char* term);
/// DescribeTerminal for this process's environment.
TerminalDescription TerminalFromEnvironment();

}  // namespace pellow
