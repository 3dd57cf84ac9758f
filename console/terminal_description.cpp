#include "console/terminal_description.h"

namespace pellow {
namespace {

// ECMA-48's sequences (and DEC's private mode 25, which every terminal emulator of today has)
// for a terminal without a terminfo entry.
constexpr std::string_view kEcmaHideCursor = "\x1b[?25l";
constexpr std::string_view kEcmaShowCursor = "\x1b[?25h";
constexpr std::string_view kEcmaDefaultRendition = "\x1b[0m";
// Home, then erase the whole display.
constexpr std::string_view kEcmaClearScreen = "\x1b[H\x1b[2J";

// A rendition from the terminal's own sequences: its reset first, then blink, bold and the
// colours as `rendering` has them. kTrueColour has no terminfo sequences: its 24-bit colours are
// sent as AppendAttributeSgr has them.
void AppendTerminfoRendition(std::string& out, uint8_t attribute, Rendering rendering,
                             const TerminfoSequences& sequences) {
  if (rendering == Rendering::kPlainText) return;
  if (rendering == Rendering::kTrueColour) {
    AppendAttributeSgr(out, attribute, rendering);
    return;
  }
  const int foreground = attribute & 0x0F;
  const auto ansi_foreground = static_cast<size_t>(AnsiColourIndex(foreground));
  const auto ansi_background = static_cast<size_t>(AnsiColourIndex(attribute >> 4));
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

}  // namespace

std::string WithoutTerminfoPadding(std::string_view sequence) {
  std::string sent;
  for (size_t i = 0; i < sequence.size(); ++i) {
    if (sequence.substr(i, 2) == "$<") {
      const size_t end = sequence.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    sent += sequence[i];
  }
  return sent;
}

void TerminalDescription::AppendRendition(std::string& out, uint8_t attribute) const {
  if (terminfo) {
    AppendTerminfoRendition(out, attribute, rendering, *terminfo);
  } else {
    AppendAttributeSgr(out, attribute, rendering);
  }
}

void TerminalDescription::AppendCursorAddress(std::string& out, int row, int column) const {
  if (terminfo && terminfo->cursor_address) {
    out += terminfo->cursor_address(row, column);
    return;
  }
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

std::string TerminalDescription::ResetRendition() const {
  return terminfo ? terminfo->reset_rendition : std::string(kEcmaDefaultRendition);
}

std::string TerminalDescription::ClearScreen() const {
  return terminfo ? terminfo->clear_screen : std::string(kEcmaClearScreen);
}

std::string TerminalDescription::HideCursor() const {
  return terminfo ? terminfo->hide_cursor : std::string(kEcmaHideCursor);
}

std::string TerminalDescription::ShowCursor() const {
  return terminfo ? terminfo->show_cursor : std::string(kEcmaShowCursor);
}

std::string TerminalDescription::GiveBackSequence() const {
  if (rendering == Rendering::kPlainText) return {};
  return ResetRendition() + ShowCursor();
}

std::string TerminalDescription::TakeOverSequence() const {
  if (rendering == Rendering::kPlainText) return {};
  return HideCursor();
}

}  // namespace pellow
