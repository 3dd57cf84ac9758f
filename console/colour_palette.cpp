#include "console/colour_palette.h"

#include <array>

#include "console/terminal_description.h"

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
    case Rendering::kColour8:
      if (foreground >= 8) out += ";1";
      out += ';';
      out += std::to_string(30 + kAnsiOfPc[static_cast<size_t>(foreground & 0x07)]);
      out += ';';
      out += std::to_string(40 + kAnsiOfPc[static_cast<size_t>(background)]);
      break;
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

void AppendTerminfoRendition(std::string& out, uint8_t attribute, Rendering rendering,
                             const TerminfoSequences& sequences) {
  if (rendering == Rendering::kPlainText) return;
  if (rendering == Rendering::kTrueColour) {
    AppendAttributeSgr(out, attribute, rendering);
    return;
  }
  const int foreground = attribute & 0x0F;
  const size_t ansi_foreground =
      static_cast<size_t>(kAnsiOfPc[static_cast<size_t>(foreground & 7)]);
  const size_t ansi_background =
      static_cast<size_t>(kAnsiOfPc[static_cast<size_t>((attribute >> 4) & 0x07)]);
  const bool bright = foreground >= 8;
  out += sequences.reset_rendition;
  if ((attribute & 0x80) != 0) out += sequences.blink;
  if (rendering == Rendering::kMonochrome) {
    if (bright) out += sequences.bold;
    return;
  }
  const size_t bright_index = ansi_foreground + 8;
  if (rendering == Rendering::kColour16 && bright && bright_index < sequences.foreground.size()) {
    out += sequences.foreground[bright_index];
  } else {
    // Eight colours: a bright colour is the normal one in bold, as on the terminals that have
    // no more.
    if (bright) out += sequences.bold;
    if (ansi_foreground < sequences.foreground.size()) out += sequences.foreground[ansi_foreground];
  }
  if (ansi_background < sequences.background.size()) out += sequences.background[ansi_background];
}

}  // namespace pellow
