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

}  // namespace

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
