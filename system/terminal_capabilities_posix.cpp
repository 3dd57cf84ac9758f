#include "system/terminal_capabilities_posix.h"

#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/rendering_choice.h"

// Last: term.h defines every capability's name as a macro, two of them names of ours.
#include <term.h>
#undef clear_screen
#undef cursor_address

namespace pellow {
namespace {

/// The string capability `name` of the current entry; empty when it has none.
std::string StringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return WithoutTerminfoPadding(value);
}

/// `format` with its one or two parameters filled in; empty when that fails.
std::string Filled(const std::string& format, int first, int second = 0) {
  const char* filled = tiparm(format.c_str(), first, second);
  return filled != nullptr ? WithoutTerminfoPadding(filled) : std::string();
}

/// The sequences of the terminfo entry now loaded, and its rendering when `rendering` (16
/// colours, 24-bit colour or monochrome) leaves it to the entry. 24-bit colour, where the entry
/// has colour at all, keeps the program's own sequences.
TerminalDescription FromLoadedEntry(Rendering rendering) {
  const std::string cursor_address = StringCapability("cup");
  const int colours = tigetnum("colors");
  const std::string foreground_format = StringCapability("setaf");
  const std::string background_format = StringCapability("setab");
  rendering = FitRenderingToEntry(
      rendering,
      {!cursor_address.empty(), colours, !foreground_format.empty() && !background_format.empty()});
  if (rendering == Rendering::kPlainText || rendering == Rendering::kTrueColour) return {rendering};
  TerminfoSequences sequences;
  sequences.cursor_address = [cursor_address](int row, int column) {
    return Filled(cursor_address, row - 1, column - 1);  // terminfo counts from 0
  };
  sequences.reset_rendition = StringCapability("sgr0");
  sequences.bold = StringCapability("bold");
  sequences.blink = StringCapability("blink");
  sequences.hide_cursor = StringCapability("civis");
  sequences.show_cursor = StringCapability("cnorm");
  sequences.clear_screen = StringCapability("clear");
  if (rendering != Rendering::kMonochrome) {
    for (int i = 0; i < (colours >= 16 ? 16 : 8); ++i) {
      sequences.foreground.push_back(Filled(foreground_format, i));
    }
    for (int i = 0; i < 8; ++i) sequences.background.push_back(Filled(background_format, i));
  }
  return {rendering, std::move(sequences)};
}

}  // namespace

TerminalDescription DescribeTerminal(const char* colorterm, const char* no_color,
                                     const char* term) {
  const Rendering chosen = PickRendering(colorterm, no_color, term);
  if (chosen == Rendering::kPlainText) return {chosen};
  if (term == nullptr || *term == '\0') return {chosen};
  int result = 0;
  // With a place for the result, a TERM unknown to terminfo is reported, never printed.
  if (setupterm(term, STDOUT_FILENO, &result) != 0) return {chosen};  // 0: OK, the entry is loaded
  TerminalDescription description = FromLoadedEntry(chosen);
  del_curterm(cur_term);
  return description;
}

TerminalDescription TerminalFromEnvironment() {
  return DescribeTerminal(getenv("COLORTERM"), getenv("NO_COLOR"), getenv("TERM"));
}

}  // namespace pellow
