#include "console/colour_palette.h"

#include <array>

namespace pellow {
namespace {

// The ANSI colour index of each of the attribute's colours 0-7: the attribute counts blue, green,
// red as bits 0, 1, 2, ANSI counts red, green, blue.
constexpr std::array<int, 8> kAnsiOfColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 colours: each of red, green and blue at 0 or 0xAA for the normal colours, 0x55 added for
// the bright ones; colour 6 has green at 0x55, brown rather than the dark yellow its bits give.
constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

void AppendRgb(std::string& out, int selector, Rgb colour) {
  out += ';';
  out += std::to_string(selector);
  out += ";2;";
  out += std::to_string(colour.red);
  out += ';';
  out += std::to_string(colour.green);
  out += ';';
  out += std::to_string(colour.blue);
}

}  // namespace

Rgb PaletteColour(int colour) {
  return kPalette[static_cast<size_t>(colour & 0x0F)];
}

int AnsiColourIndex(int colour) {
  return kAnsiOfColour[static_cast<size_t>(colour & 0x07)];
}

void AppendAttributeSgr(std::string& out, uint8_t attribute, Rendering rendering) {
  if (rendering == Rendering::kPlainText) return;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  out += "\x1b[0";
  if (blink) out += ";5";
  switch (rendering) {
    case Rendering::kColour16: {
      out += ';';
      out += std::to_string((foreground >= 8 ? 90 : 30) + AnsiColourIndex(foreground));
      out += ';';
      out += std::to_string(40 + AnsiColourIndex(background));
      break;
    }
    case Rendering::kColour8:
      if (foreground >= 8) out += ";1";
      out += ';';
      out += std::to_string(30 + AnsiColourIndex(foreground));
      out += ';';
      out += std::to_string(40 + AnsiColourIndex(background));
      break;
    case Rendering::kTrueColour:
      AppendRgb(out, 38, PaletteColour(foreground));
      AppendRgb(out, 48, PaletteColour(background));
      break;
    case Rendering::kMonochrome:
      if (foreground >= 8) out += ";1";
      break;
    case Rendering::kPlainText: break;
  }
  out += 'm';
}

}  // namespace pellow
