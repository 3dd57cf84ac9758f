// How a PC attribute byte is shown on a terminal: the select-graphic-rendition sequence for each
// of the renderings a terminal may ask for. PC colour numbers are not ANSI's (PC 1 is blue, ANSI 1
// red), so every colour goes through a table here and nowhere else, whether the terminal is sent
// ECMA-48's sequences or its own from terminfo.
#pragma once

#include <cstdint>
#include <string>

namespace pellow {

/// How cells are shown, chosen from the environment by whoever builds the console.
enum class Rendering {
  kColour16,    // the 16 ANSI colours, bright foregrounds as 90-97
  kColour8,     // the 8 ANSI colours, bright foregrounds as bold with the normal colour
  kTrueColour,  // the exact VGA palette as 24-bit colours
  kMonochrome,  // no colours: bright foregrounds bold, the rest normal
  kPlainText,   // no escape sequences at all: only the written lines
};

/// A colour as red, green and blue, 0-255 each.
struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

/// The VGA text palette: PC colours 0-15 as the VGA's DAC shows them.
Rgb VgaColour(int pc_colour);

/// Appends the SGR sequence that shows `attribute` in `rendering`. Each sequence starts from SGR
/// 0, so it alone decides what the following characters look like. Nothing for kPlainText.
void AppendAttributeSgr(std::string& out, uint8_t attribute, Rendering rendering);

struct TerminfoSequences;
/// The same from a terminal's own sequences: its reset first, then blink, bold and the colours
/// as `rendering` has them. kTrueColour has no terminfo sequences: its 24-bit colours are sent as
/// AppendAttributeSgr has them.
void AppendTerminfoRendition(std::string& out, uint8_t attribute, Rendering rendering,
                             const TerminfoSequences& sequences);

}  // namespace pellow
