// The choice of how cells are shown: from the environment's values first (TERM, NO_COLOR,
// COLORTERM), then from what the terminal's terminfo entry offers. Portable: the system layer
// reads the environment and the entry (system/terminal_capabilities_posix.h) and asks here.
#pragma once

#include "console/colour_palette.h"

namespace pellow {

/// The rendering for the values of COLORTERM, NO_COLOR and TERM (null: not set). TERM=dumb takes
/// no escape sequences at all; a non-empty NO_COLOR asks for no colours; COLORTERM truecolor or
/// 24bit offers 24-bit colour; otherwise the 16 colours, or what the terminfo entry has
/// (FitRenderingToEntry).
Rendering PickRendering(const char* colorterm, const char* no_color, const char* term);

/// What a terminal's terminfo entry offers for the rendering.
struct TerminfoOffer {
  bool places_cursor = false;         // it has cup
  int colours = 0;                    // its colors number; 0 or less where it has none
  bool has_colour_sequences = false;  // it has both setaf and setab
};

/// The rendering for `chosen` (PickRendering's choice) on a terminal whose entry offers `offer`:
/// plain text where it cannot place the cursor; the 16 colours and 24-bit colour become
/// monochrome on an entry of fewer than 8 colours or without colour sequences, and the 16
/// colours become 8 on an entry of fewer than 16; monochrome stays.
Rendering FitRenderingToEntry(Rendering chosen, const TerminfoOffer& offer);

}  // namespace pellow
