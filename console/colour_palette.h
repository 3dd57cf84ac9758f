// How a cell's attribute byte is shown on a terminal: the select-graphic-rendition sequence for
// each of the renderings a terminal may ask for. The attribute holds the foreground colour in bits
// 0-3 (bit 3 bright), the background in bits 4-6 and blink in bit 7, and its colour numbers count
// blue, green, red from bit 0 up (1 is blue, 4 red) where ANSI's count red, green, blue (1 red, 4
// blue): so every colour goes through AnsiColourIndex, whether the terminal is sent ECMA-48's
// sequences or its own from terminfo (console/terminal_description.h).
#pragma once

#include <cstdint>
#include <string>

namespace pellow {

/// How cells are shown, chosen from the environment by whoever builds the console.
enum class Rendering {
  kColour16,    // the 16 ANSI colours, bright foregrounds as 90-97
  kColour8,     // the 8 ANSI colours, bright foregrounds as bold with the normal colour
  kTrueColour,  // the 16 colours exactly, as 24-bit colours (PaletteColour)
  kMonochrome,  // no colours: bright foregrounds bold, the rest normal
  kPlainText,   // no escape sequences at all: only the written lines
};

/// A colour as red, green and blue, 0-255 each.
struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

/// Colour 0-15 of the attribute as 24 bits: the normal colours at 0xAA, the bright ones 0x55
/// lighter, and colour 6 brown rather than dark yellow, so that it stands apart from yellow (14).
Rgb PaletteColour(int colour);

/// The ANSI colour index (0-7) of the attribute's colour 0-7, or of a bright colour's normal one.
int AnsiColourIndex(int colour);

/// Appends the SGR sequence that shows `attribute` in `rendering`. Each sequence starts from SGR
/// 0, so it alone decides what the following characters look like. Nothing for kPlainText.
void AppendAttributeSgr(std::string& out, uint8_t attribute, Rendering rendering);

}  // namespace pellow
