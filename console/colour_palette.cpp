#include "console/colour_palette.h"

#include <array>

namespace pellow {
namespace {

// The ANSI colour index of each PC colour 0-7: the PC counts blue, green, red as bits 0, 1, 2,
// ANSI counts red, green, blue.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA's default DAC values (6-bit 0x2A and 0x15 scaled to 8 bits); PC 6 is brown, not the
// dark yellow the bit pattern would give.
constexpr std::array<Rgb, 16> kVgaPalette = {{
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

Rgb VgaColour(int pc_colour) {
  return kVgaPalette[static_cast<size_t>(pc_colour & 0x0F)];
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
      const int ansi_foreground = kAnsiOfPc[static_cast<size_t>(foreground & 0x07)];
      out += ';';
      out += std::to_string((foreground >= 8 ? 90 : 30) + ansi_foreground);
      out += ';';
      out += std::to_string(40 + kAnsiOfPc[static_cast<size_t>(background)]);
      break;
    }
    case Rendering::kTrueColour:
      AppendRgb(out, 38, VgaColour(foreground));
      AppendRgb(out, 48, VgaColour(background));
      break;
    case Rendering::kMonochrome:
      if (foreground >= 8) out += ";1";
      break;
    case Rendering::kPlainText: break;
  }
  out += 'm';
}

}  // namespace pellow
